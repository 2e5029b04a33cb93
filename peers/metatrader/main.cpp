// The simulated MetaTrader side:
//   metatrader-side <terminal number> <folder> [--sample-history] [--print-orders]
// Serves its Ostrix relation until it is stopped (SIGTERM or SIGINT); SIGUSR1 reports its
// positions again. --sample-history gives the built-in symbols histories a pair-trading project
// can be made of; --print-orders prints "order ID SYMBOL OPERATION VOLUME" as each order
// command is served.
#include "peers/metatrader/MetaTraderSide.h"
#include "platform/ipc/SharedLibrary.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::atomic<bool> stopping{false};
std::atomic<bool> reportPositions{false};
void onSignal(int) {
    stopping = true;
}
void onReport(int) {
    reportPositions = true;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <terminal number> <folder> [--sample-history]\n", argv[0]);
        return 2;
    }
    kalvoris::exchange::OstrixLibrary ostrix;
    const std::string path = kalvoris::ipc::SharedLibrary::programDir() + "/" +
                             kalvoris::exchange::OstrixLibrary::fileName;
    if (!ostrix.load(path)) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), ostrix.error().c_str());
        return 1;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    // SIGUSR1: every position held is reported again, as the expert does on its timer.
    std::signal(SIGUSR1, onReport);
    kalvoris::peers::MetaTraderSide side(ostrix, std::atoi(argv[1]), argv[2]);
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--sample-history") {
            side.sampleHistories = true;
        } else if (option == "--print-orders") {
            side.onOrder = [](int id, const std::string& symbol, int operation, double volume) {
                std::printf("order %d %s %d %.2f\n", id, symbol.c_str(), operation, volume);
                std::fflush(stdout);
            };
        }
    }
    if (!side.Start()) {
        std::fprintf(stderr, "cannot register terminal %s\n", argv[1]);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    // The longest the side sleeps between looks at the signals' flags and the quotes' time; also
    // how late a command of a program of an older build, which wakes nobody, may be served.
    constexpr int TurnMs = 10;
    auto lastQuotes = std::chrono::steady_clock::now();
    while (!stopping) {
        if (reportPositions.exchange(false)) {
            side.ReportPositions();
        }
        const int served = side.Poll();
        const auto now = std::chrono::steady_clock::now();
        if (now - lastQuotes > std::chrono::milliseconds(200)) {
            side.PublishQuotes();
            lastQuotes = now;
        }
        if (served == 0) {
            side.WaitForCommand(TurnMs);
        }
    }
    side.Stop();
    return 0;
}
