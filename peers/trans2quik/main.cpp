// The transaction side of the simulated QUIK terminal as a program of its own:
//   quik-transactions <QUIK folder>
// Installs the transaction library and info.exe in the folder, serves the library's connections,
// keeps "orders.txt" in the folder up to date, and ends on SIGTERM or SIGINT. SIGUSR1 drops the
// terminal's connection to its server, SIGUSR2 restores it.
#include "peers/trans2quik/QuikOrdersSnapshot.h"
#include "peers/trans2quik/QuikTransactionServer.h"
#include "peers/trans2quik/Trans2QuikEntryPoints.h"
#include "platform/ipc/SharedLibrary.h"
#include "platform/thread/LoopWake.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>

namespace {
// Wakes the main loop for a signal or a change of orders.
kalvoris::LoopWake loopWake;
std::atomic<bool> stopping{false};
std::atomic<int> serverChange{0};
void onStop(int) {
    stopping = true;
    loopWake.Wake();
}
void onServer(int signal) {
    serverChange = signal == SIGUSR1 ? 9 : 8;
    loopWake.Wake();
}
} // namespace

int main(int argc, char** argv) {
    using namespace kalvoris::quikpeer;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <QUIK folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::string error;
    const std::string library = kalvoris::ipc::SharedLibrary::programDir() + "/" + LibraryFileName;
    if (!QuikTransactionServer::PrepareFolder(folder, library, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    QuikTransactionServer server(folder);
    std::atomic<bool> changed{true};
    server.SetOrdersChanged([&changed] {
        changed = true;
        loopWake.Wake();
    });
    if (!server.Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::signal(SIGTERM, onStop);
    std::signal(SIGINT, onStop);
    std::signal(SIGUSR1, onServer);
    std::signal(SIGUSR2, onServer);
    std::printf("ready\n");
    std::fflush(stdout);
    while (!stopping) {
        if (changed.exchange(false)) {
            QuikOrdersSnapshot::Write(folder, server.Book().Orders());
        }
        if (const int event = serverChange.exchange(0); event != 0) {
            server.SetServerConnected(event == 8);
        }
        loopWake.Sleep(-1);
    }
    server.Stop();
    return 0;
}
