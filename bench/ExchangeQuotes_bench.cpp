// Quotes from one process to another through Ostrix (SetDataForSystem, the window
// notification, GetData) against Boost.Interprocess message_queue as the reference, and the
// cost of one uncontended operation. Prints the ratio of the two transfer rates at the end.

#include "exchange/Ostrix.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/ipc/RuntimeDir.h"
#include "platform/ipc/SharedSection.h"
#include "platform/thread/BriefPoll.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <boost/interprocess/ipc/message_queue.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kalvoris;

extern char** environ;

namespace {

using kalvoris::exchange::OstrixLibrary;
using kalvoris::exchange::QuoteEntry;
namespace bip = boost::interprocess;

constexpr std::int64_t InFlight = 500;
// How often the reader tells the writer how far it has read.
constexpr std::int64_t ReadStep = 64;

bool quick() {
    return std::getenv("KALVORIS_BENCH_QUICK") != nullptr;
}
std::int64_t transferCount() {
    return quick() ? 2000 : 1000000;
}

struct Control {
    std::atomic<std::int64_t> read;
    std::atomic<int> ready;
    std::atomic<int> go;
};

// The writer is started and set up before the clock runs.
Control* readyAndWait(kalvoris::ipc::SharedSection& section) {
    if (!section.open("bench", sizeof(Control), nullptr)) {
        return nullptr;
    }
    auto* control = static_cast<Control*>(section.data());
    control->ready = 1;
    while (control->go.load() == 0) {
        std::this_thread::yield();
    }
    return control;
}

void startWriter(Control* control) {
    while (control->ready.load() == 0) {
        std::this_thread::yield();
    }
    control->go = 1;
}

std::string queueName() {
    return "kalvoris-bench-" + std::to_string(getppid() == 1 ? getpid() : getpid());
}

bool loadOstrix(OstrixLibrary& o) {
    return o.load(std::string(KALVORIS_BIN_DIR) + "/libostrix.so");
}

pid_t spawnSelf(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"/proc/self/exe"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

// Child: writes `count` quotes to system 0, never more than InFlight ahead of the reader.
int ostrixWriter(std::int64_t count) {
    OstrixLibrary o;
    kalvoris::ipc::SharedSection section;
    Control* control = loadOstrix(o) ? readyAndWait(section) : nullptr;
    if (control == nullptr) {
        return 1;
    }
    // The reader's count is looked at only near the limit, so the flow control costs the
    // transfer no shared cache line per quote.
    std::int64_t read = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        while (i - read >= InFlight) {
            read = control->read.load(std::memory_order_relaxed);
            if (i - read >= InFlight) {
                std::this_thread::yield();
            }
        }
        o.SetDataForSystem(0, 5, "EURUSD", 1, 2, 2024, 10, 11, 12, 1.1 + i, 1.0, 0);
    }
    return 0;
}

// Child: sends `count` quote-sized messages; the queue's bound blocks it when full.
int boostWriter(const std::string& name, std::int64_t count) {
    bip::message_queue queue(bip::open_only, name.c_str());
    kalvoris::ipc::SharedSection section;
    if (readyAndWait(section) == nullptr) {
        return 1;
    }
    QuoteEntry q{};
    for (std::int64_t i = 0; i < count; ++i) {
        q.price1 = 1.1 + static_cast<double>(i);
        queue.send(&q, sizeof q, 0);
    }
    return 0;
}

// Rates over every iteration of each side.
double ostrixRate = 0;
double boostRate = 0;
double ostrixSeconds = 0;
double boostSeconds = 0;

void BM_OstrixQuotesBetweenProcesses(benchmark::State& state) {
    OstrixLibrary o;
    kalvoris::ipc::SharedSection section;
    if (!loadOstrix(o) || !section.open("bench", sizeof(Control), nullptr)) {
        state.SkipWithError("cannot load libostrix.so");
        return;
    }
    kalvoris::ipc::MessageWindow window;
    window.create();
    o.SetHandle(0, window.handle());
    auto* control = static_cast<Control*>(section.data());
    const std::int64_t count = transferCount();
    ostrixSeconds = 0;
    // How the reader met the stream: the times it found the queue dry, and slept.
    std::int64_t dry = 0;
    std::int64_t sleeps = 0;
    for (auto _ : state) {
        control->read = 0;
        control->ready = 0;
        control->go = 0;
        QuoteEntry q{};
        while (o.GetData(0, &q) == 1) {
        }
        const pid_t child = spawnSelf({"--child", "ostrix", std::to_string(count)});
        startWriter(control);
        const auto start = std::chrono::steady_clock::now();
        std::int64_t received = 0;
        while (received < count) {
            if (o.GetData(0, &q) == 1) {
                // Published in steps, and whenever the queue runs dry.
                if (++received % ReadStep == 0) {
                    control->read.store(received, std::memory_order_relaxed);
                }
                continue;
            }
            control->read.store(received, std::memory_order_relaxed);
            ++dry;
            // As the program's consumer does: it looks a little longer before it sleeps.
            if (kalvoris::PollBriefly([&] { return o.GetData(0, &q) == 1; })) {
                if (++received % ReadStep == 0) {
                    control->read.store(received, std::memory_order_relaxed);
                }
                continue;
            }
            kalvoris::ipc::WindowMessage m{};
            ++sleeps;
            window.waitReceive(m, 1);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        waitpid(child, nullptr, 0);
        ostrixSeconds += seconds;
    }
    state.SetItemsProcessed(state.iterations() * count);
    ostrixRate = static_cast<double>(state.iterations() * count) / ostrixSeconds;
    const double records = static_cast<double>(state.iterations() * count);
    state.counters["quotes_per_dry_queue"] = dry > 0 ? records / static_cast<double>(dry) : records;
    state.counters["sleeps"] = static_cast<double>(sleeps);
    o.SetHandle(0, 0);
}
BENCHMARK(BM_OstrixQuotesBetweenProcesses)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_BoostQueueQuotesBetweenProcesses(benchmark::State& state) {
    const std::string name = queueName();
    bip::message_queue::remove(name.c_str());
    bip::message_queue queue(bip::create_only, name.c_str(), 1000, sizeof(QuoteEntry),
                             bip::permissions(0600));
    kalvoris::ipc::SharedSection section;
    if (!section.open("bench", sizeof(Control), nullptr)) {
        state.SkipWithError("cannot share the control block");
        return;
    }
    auto* control = static_cast<Control*>(section.data());
    const std::int64_t count = transferCount();
    boostSeconds = 0;
    for (auto _ : state) {
        control->ready = 0;
        control->go = 0;
        const pid_t child = spawnSelf({"--child", "boost", name, std::to_string(count)});
        startWriter(control);
        const auto start = std::chrono::steady_clock::now();
        QuoteEntry q{};
        std::size_t size = 0;
        unsigned int priority = 0;
        for (std::int64_t i = 0; i < count; ++i) {
            queue.receive(&q, sizeof q, size, priority);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        waitpid(child, nullptr, 0);
        boostSeconds += seconds;
    }
    state.SetItemsProcessed(state.iterations() * count);
    boostRate = static_cast<double>(state.iterations() * count) / boostSeconds;
    bip::message_queue::remove(name.c_str());
}
BENCHMARK(BM_BoostQueueQuotesBetweenProcesses)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// One quote in and out, uncontended, in one process.
void BM_OstrixSetDataForSystemThenGetData(benchmark::State& state) {
    OstrixLibrary o;
    if (!loadOstrix(o)) {
        state.SkipWithError("cannot load libostrix.so");
        return;
    }
    const bool notify = state.range(0) != 0;
    kalvoris::ipc::MessageWindow window;
    if (notify) {
        window.create();
    }
    o.SetHandle(1, notify ? window.handle() : 0);
    QuoteEntry q{};
    for (auto _ : state) {
        o.SetDataForSystem(1, 5, "EURUSD", 1, 2, 2024, 10, 11, 12, 1.1, 1.0, 0);
        benchmark::DoNotOptimize(o.GetData(1, &q));
    }
    o.SetHandle(1, 0);
    state.SetLabel(notify ? "with notification pending" : "no window");
}
BENCHMARK(BM_OstrixSetDataForSystemThenGetData)->Arg(0)->Arg(1);

void BM_OstrixSetCommandThenNextCommand(benchmark::State& state) {
    OstrixLibrary o;
    if (!loadOstrix(o)) {
        state.SkipWithError("cannot load libostrix.so");
        return;
    }
    o.SetRelation(2, 77, "EURUSD");
    for (auto _ : state) {
        o.SetCommand(2, 1, 77, "EURUSD", 1, 0.1, 1.1, 3, 0, 0);
        benchmark::DoNotOptimize(o.NextCommand(77));
    }
    o.DeleteRelation(2, 77, "EURUSD");
}
BENCHMARK(BM_OstrixSetCommandThenNextCommand);

void BM_BoostQueueSendThenReceive(benchmark::State& state) {
    const std::string name = queueName() + "-local";
    bip::message_queue::remove(name.c_str());
    bip::message_queue queue(bip::create_only, name.c_str(), 1000, sizeof(QuoteEntry),
                             bip::permissions(0600));
    QuoteEntry q{};
    std::size_t size = 0;
    unsigned int priority = 0;
    for (auto _ : state) {
        queue.send(&q, sizeof q, 0);
        queue.receive(&q, sizeof q, size, priority);
    }
    bip::message_queue::remove(name.c_str());
}
BENCHMARK(BM_BoostQueueSendThenReceive);

} // namespace

void removeNamespace() {
    std::error_code ec;
    std::filesystem::remove_all(kalvoris::ipc::RuntimeDir::namespaceDir(), ec);
}

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
        if (std::strcmp(argv[2], "ostrix") == 0) {
            return ostrixWriter(std::atoll(argv[3]));
        }
        if (std::strcmp(argv[2], "boost") == 0 && argc >= 5) {
            return boostWriter(argv[3], std::atoll(argv[4]));
        }
        return 2;
    }
    setenv("KALVORIS_IPC_NS", ("bench" + std::to_string(getpid())).c_str(), 1);
    // Registered before any IPC object exists, so it runs after they are all closed.
    std::atexit(removeNamespace);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ostrixRate > 0 && boostRate > 0) {
        std::printf("Quotes per second between processes: Ostrix %.0f, Boost message_queue %.0f, "
                    "ratio Ostrix/Boost %.2f\n",
                    ostrixRate, boostRate, ostrixRate / boostRate);
    }
    return 0;
}
