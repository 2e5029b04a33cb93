// Quotes from one process to another through Ostrix against Boost.Interprocess message_queue
// as the reference, and the cost of one uncontended operation.
//
// Between processes, each side in three streams (as fast as the reader takes them; 10,000 and
// 100,000 quotes a second, the writer keeping to its pace), on an idle machine and with a
// CPU-burning process on every core. The Ostrix side works as the programs do: the writer is a
// bridge calling SetData with its key and symbol, routed to the system that subscribed to them,
// and waits for room in the library when the reader is behind; the reader is Kalvoris, which
// holds the window the library posts to (drained by a second thread, as its GUI thread does)
// and takes its quotes with GetData, asleep in WaitData while there are none. The Boost writer
// makes the same record the library makes (symbol, times, the receipt stamp from the clock) and
// blocks while the queue is full. Counters: quotes a second, quotes lost (Ostrix drops its
// oldest quotes when its writer waited for room in vain), and the CPU time of the reader (with
// the window's thread) and of the writer per quote. Prints the ratios at the end.

#include "exchange/Ostrix.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/ipc/RuntimeDir.h"
#include "platform/ipc/SharedSection.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <boost/interprocess/ipc/message_queue.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kalvoris;

extern char** environ;

namespace {

using kalvoris::exchange::OstrixLibrary;
using kalvoris::exchange::QuoteEntry;
namespace bip = boost::interprocess;

// A reader's sleep between looks at the end of the stream, as Kalvoris's poller sleeps in turns.
constexpr int ReaderWaitMs = 10;
// How often the window's thread looks whether the benchmark ends.
constexpr int WindowTurnMs = 100;
// The bridge's key and symbol of every quote.
constexpr int QuoteKey = 5;
constexpr const char* QuoteSymbol = "EURUSD";

bool quick() {
    return std::getenv("KALVORIS_BENCH_QUICK") != nullptr;
}

// Quotes per iteration: a million unpaced, two seconds' worth paced.
std::int64_t transferCount(std::int64_t rate) {
    if (quick()) {
        return 2000;
    }
    return rate == 0 ? 1000000 : rate * 2;
}

struct Control {
    std::atomic<int> ready;
    std::atomic<int> go;
    std::atomic<int> done;
    std::atomic<std::int64_t> writerCpuNs;
    std::atomic<std::int64_t> writerSleeps;
};

std::int64_t threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Times the calling thread (or process) gave up its CPU to wait.
std::int64_t sleeps(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_nvcsw;
}

std::int64_t processCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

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
    control->done = 0;
    control->writerCpuNs = 0;
    control->writerSleeps = 0;
    while (control->ready.load() == 0) {
        std::this_thread::yield();
    }
    control->go = 1;
}

std::string queueName() {
    return "kalvoris-bench-" + std::to_string(getpid());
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

// The neighbours of the loaded runs: one process spinning on every core, until killed.
int burner() {
    volatile std::uint64_t n = 0;
    for (;;) {
        n = n + 1;
    }
}

class Burners {
public:
    explicit Burners(bool on) {
        if (!on) {
            return;
        }
        const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < cpus; ++i) {
            const pid_t pid = spawnSelf({"--child", "burn", "0"});
            if (pid > 0) {
                pids_.push_back(pid);
            }
        }
    }
    ~Burners() {
        for (pid_t pid : pids_) {
            kill(pid, SIGKILL);
        }
        for (pid_t pid : pids_) {
            waitpid(pid, nullptr, 0);
        }
    }
    Burners(const Burners&) = delete;
    Burners& operator=(const Burners&) = delete;

private:
    std::vector<pid_t> pids_;
};

// Keeps a writer to `rate` quotes a second from `start`: sleeps until quote i is due. Rate 0:
// no pace.
class Pace {
public:
    explicit Pace(std::int64_t rate) : rate_(rate) { clock_gettime(CLOCK_MONOTONIC, &start_); }
    void waitFor(std::int64_t i) const {
        if (rate_ == 0) {
            return;
        }
        const std::int64_t ns = i * 1000000000 / rate_;
        timespec due = start_;
        due.tv_sec += ns / 1000000000;
        due.tv_nsec += ns % 1000000000;
        if (due.tv_nsec >= 1000000000) {
            due.tv_nsec -= 1000000000;
            ++due.tv_sec;
        }
        // Behind its pace, the writer writes at once: a sleep asked for a time already past
        // would still cost a system call per quote.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > due.tv_sec || (now.tv_sec == due.tv_sec && now.tv_nsec >= due.tv_nsec)) {
            return;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) != 0) {
        }
    }

private:
    std::int64_t rate_;
    timespec start_{};
};

// The receipt stamp as the library makes it: the local time broken down once a second.
void stampReceipt(QuoteEntry& q) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    static std::time_t cachedSecond = -1;
    static std::tm tm{};
    if (tv.tv_sec != cachedSecond) {
        const std::time_t seconds = tv.tv_sec;
        localtime_r(&seconds, &tm);
        cachedSecond = tv.tv_sec;
    }
    q.receiptDay = static_cast<std::uint16_t>(tm.tm_mday);
    q.receiptMonth = static_cast<std::uint16_t>(tm.tm_mon + 1);
    q.receiptYear = static_cast<std::uint16_t>(tm.tm_year + 1900);
    q.receiptHour = static_cast<std::uint16_t>(tm.tm_hour);
    q.receiptMinute = static_cast<std::uint16_t>(tm.tm_min);
    q.receiptSecond = static_cast<std::uint16_t>(tm.tm_sec);
    q.receiptMillisecond = static_cast<std::uint16_t>(tv.tv_usec / 1000);
}

// Child: a bridge writing `count` quotes (their number in price1) at `rate` with SetData, as
// bridges write them; when the reader is behind, the library holds it.
int ostrixWriter(std::int64_t count, std::int64_t rate) {
    OstrixLibrary o;
    kalvoris::ipc::SharedSection section;
    Control* control = loadOstrix(o) ? readyAndWait(section) : nullptr;
    if (control == nullptr) {
        return 1;
    }
    const std::int64_t cpuStart = processCpuNs();
    const std::int64_t sleepsStart = sleeps(RUSAGE_SELF);
    const Pace pace(rate);
    for (std::int64_t i = 0; i < count; ++i) {
        pace.waitFor(i);
        o.SetData(QuoteKey, QuoteSymbol, 1, 2, 2024, 10, 11, 12, static_cast<double>(i), 1.0,
                  exchange::QUOTE_STATUS_LIVE);
    }
    control->writerCpuNs = processCpuNs() - cpuStart;
    control->writerSleeps = sleeps(RUSAGE_SELF) - sleepsStart;
    control->done = 1;
    o.WakeData(0);
    return 0;
}

// Child: sends `count` quotes at `rate`, each made as the library makes its record; the
// queue's bound blocks it when full.
int boostWriter(const std::string& name, std::int64_t count, std::int64_t rate) {
    bip::message_queue queue(bip::open_only, name.c_str());
    kalvoris::ipc::SharedSection section;
    Control* control = readyAndWait(section);
    if (control == nullptr) {
        return 1;
    }
    const std::int64_t cpuStart = processCpuNs();
    const std::int64_t sleepsStart = sleeps(RUSAGE_SELF);
    const Pace pace(rate);
    for (std::int64_t i = 0; i < count; ++i) {
        pace.waitFor(i);
        QuoteEntry q{};
        q.key = QuoteKey;
        std::strncpy(q.symbol, QuoteSymbol, 15);
        q.day = 1;
        q.month = 2;
        q.year = 2024;
        q.hour = 10;
        q.minute = 11;
        q.second = 12;
        stampReceipt(q);
        q.price1 = static_cast<double>(i);
        q.price2 = 1.0;
        q.status = exchange::QUOTE_STATUS_LIVE;
        queue.send(&q, sizeof q, 0);
    }
    control->writerCpuNs = processCpuNs() - cpuStart;
    control->writerSleeps = sleeps(RUSAGE_SELF) - sleepsStart;
    control->done = 1;
    return 0;
}

// Kalvoris's window for the library's notifications: a thread takes its messages as the GUI
// thread does, for as long as it lives.
class NotifiedWindow {
public:
    NotifiedWindow() {
        if (!window_.create()) {
            return;
        }
        thread_ = std::thread([this] {
            kalvoris::ipc::WindowMessage m{};
            while (stop_.load() == 0) {
                // Its turns only let it see the end: the GUI thread sleeps until a message.
                if (window_.waitReceive(m, WindowTurnMs)) {
                    received_.fetch_add(1, std::memory_order_relaxed);
                }
            }
            cpuNs_ = threadCpuNs();
        });
    }
    ~NotifiedWindow() { stop(); }
    NotifiedWindow(const NotifiedWindow&) = delete;
    NotifiedWindow& operator=(const NotifiedWindow&) = delete;

    kalvoris::ipc::WindowHandle handle() const { return window_.handle(); }
    // Ends the thread; its CPU time from then on.
    void stop() {
        stop_ = 1;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    std::int64_t cpuNs() const { return cpuNs_; }
    std::int64_t received() const { return received_.load(); }

private:
    kalvoris::ipc::MessageWindow window_;
    std::atomic<int> stop_{0};
    std::atomic<std::int64_t> received_{0};
    std::int64_t cpuNs_ = 0;
    std::thread thread_;
};

// What one side measured over all its iterations, by variant.
struct Totals {
    double quotes = 0;
    double seconds = 0;
    double lost = 0;
    double readerCpuNs = 0;
    double writerCpuNs = 0;
    double readerSleeps = 0;
    double writerSleeps = 0;
    double waits = 0;
    double messages = 0;
};
std::map<std::string, Totals> ostrixTotals;
std::map<std::string, Totals> boostTotals;

std::string variantName(const benchmark::State& state) {
    const std::int64_t rate = state.range(0);
    return std::string(rate == 0 ? "unpaced" : std::to_string(rate) + "/s") +
           (state.range(1) != 0 ? ", loaded" : ", idle");
}

void report(benchmark::State& state, const Totals& t) {
    state.SetItemsProcessed(static_cast<std::int64_t>(t.quotes - t.lost));
    state.counters["quotes_per_s"] = (t.quotes - t.lost) / t.seconds;
    state.counters["lost"] = t.lost;
    state.counters["lost_pct"] = 100.0 * t.lost / t.quotes;
    state.counters["reader_cpu_ns_per_quote"] = t.readerCpuNs / (t.quotes - t.lost);
    state.counters["writer_cpu_ns_per_quote"] = t.writerCpuNs / t.quotes;
    // Sleeps of the reader's thread and of the writer's process per 1,000 quotes; with a pace,
    // the writer's own sleeps between quotes count too.
    state.counters["reader_sleeps_per_kquote"] = 1000 * t.readerSleeps / t.quotes;
    state.counters["writer_sleeps_per_kquote"] = 1000 * t.writerSleeps / t.quotes;
    if (t.waits > 0) {
        state.counters["quotes_per_wait"] = (t.quotes - t.lost) / t.waits;
    }
    if (t.messages > 0) {
        state.counters["quotes_per_message"] = (t.quotes - t.lost) / t.messages;
    }
    state.SetLabel(variantName(state));
}

void BM_OstrixQuotesBetweenProcesses(benchmark::State& state) {
    OstrixLibrary o;
    kalvoris::ipc::SharedSection section;
    if (!loadOstrix(o) || !section.open("bench", sizeof(Control), nullptr)) {
        state.SkipWithError("cannot load libostrix.so");
        return;
    }
    auto* control = static_cast<Control*>(section.data());
    const std::int64_t rate = state.range(0);
    const std::int64_t count = transferCount(rate);
    // Kalvoris subscribes its system to the bridge's symbol.
    if (o.SetRelation(0, QuoteKey, QuoteSymbol) != 1) {
        state.SkipWithError("cannot subscribe");
        return;
    }
    Burners burners(state.range(1) != 0);
    Totals totals;
    for (auto _ : state) {
        control->ready = 0;
        control->go = 0;
        QuoteEntry q{};
        while (o.GetData(0, &q) == 1) {
        }
        NotifiedWindow window;
        o.SetHandle(0, window.handle());
        const pid_t child =
            spawnSelf({"--child", "ostrix", std::to_string(count), std::to_string(rate)});
        startWriter(control);
        const auto start = std::chrono::steady_clock::now();
        const std::int64_t cpuStart = threadCpuNs();
        const std::int64_t sleepsStart = sleeps(RUSAGE_THREAD);
        std::int64_t received = 0;
        for (;;) {
            // Taken before the queue is drained: once the writer is done, a drain empties it.
            const bool done = control->done.load() != 0;
            while (o.GetData(0, &q) == 1) {
                ++received;
            }
            if (done) {
                break;
            }
            ++totals.waits;
            o.WaitData(0, ReaderWaitMs);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::int64_t readerCpu = threadCpuNs() - cpuStart;
        totals.readerSleeps += static_cast<double>(sleeps(RUSAGE_THREAD) - sleepsStart);
        state.SetIterationTime(seconds);
        o.SetHandle(0, 0);
        window.stop();
        totals.readerCpuNs += static_cast<double>(readerCpu + window.cpuNs());
        totals.messages += static_cast<double>(window.received());
        waitpid(child, nullptr, 0);
        totals.quotes += static_cast<double>(count);
        totals.lost += static_cast<double>(count - received);
        totals.seconds += seconds;
        totals.writerCpuNs += static_cast<double>(control->writerCpuNs.load());
        totals.writerSleeps += static_cast<double>(control->writerSleeps.load());
    }
    o.DeleteRelation(0, QuoteKey, QuoteSymbol);
    report(state, totals);
    ostrixTotals[variantName(state)] = totals;
}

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
    const std::int64_t rate = state.range(0);
    const std::int64_t count = transferCount(rate);
    Burners burners(state.range(1) != 0);
    Totals totals;
    for (auto _ : state) {
        control->ready = 0;
        control->go = 0;
        const pid_t child =
            spawnSelf({"--child", "boost", name, std::to_string(count), std::to_string(rate)});
        startWriter(control);
        const auto start = std::chrono::steady_clock::now();
        const std::int64_t cpuStart = threadCpuNs();
        const std::int64_t sleepsStart = sleeps(RUSAGE_THREAD);
        QuoteEntry q{};
        std::size_t size = 0;
        unsigned int priority = 0;
        for (std::int64_t i = 0; i < count; ++i) {
            queue.receive(&q, sizeof q, size, priority);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        totals.readerCpuNs += static_cast<double>(threadCpuNs() - cpuStart);
        totals.readerSleeps += static_cast<double>(sleeps(RUSAGE_THREAD) - sleepsStart);
        state.SetIterationTime(seconds);
        waitpid(child, nullptr, 0);
        totals.quotes += static_cast<double>(count);
        totals.seconds += seconds;
        totals.writerCpuNs += static_cast<double>(control->writerCpuNs.load());
        totals.writerSleeps += static_cast<double>(control->writerSleeps.load());
    }
    report(state, totals);
    boostTotals[variantName(state)] = totals;
    bip::message_queue::remove(name.c_str());
}

// Both sides of each variant one after the other, so that they meet much the same load.
void registerStreams() {
    for (std::int64_t loaded : {0, 1}) {
        for (std::int64_t rate : {0, 10000, 100000}) {
            for (auto* b : {benchmark::RegisterBenchmark("BM_OstrixQuotesBetweenProcesses",
                                                         BM_OstrixQuotesBetweenProcesses),
                            benchmark::RegisterBenchmark("BM_BoostQueueQuotesBetweenProcesses",
                                                         BM_BoostQueueQuotesBetweenProcesses)}) {
                b->Args({rate, loaded})
                    ->UseManualTime()
                    ->Iterations(3)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
}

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
        if (std::strcmp(argv[2], "burn") == 0) {
            return burner();
        }
        if (std::strcmp(argv[2], "ostrix") == 0 && argc >= 5) {
            return ostrixWriter(std::atoll(argv[3]), std::atoll(argv[4]));
        }
        if (std::strcmp(argv[2], "boost") == 0 && argc >= 6) {
            return boostWriter(argv[3], std::atoll(argv[4]), std::atoll(argv[5]));
        }
        return 2;
    }
    setenv("KALVORIS_IPC_NS", ("bench" + std::to_string(getpid())).c_str(), 1);
    // Registered before any IPC object exists, so it runs after they are all closed.
    std::atexit(removeNamespace);
    registerStreams();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [variant, o] : ostrixTotals) {
        const auto b = boostTotals.find(variant);
        if (b == boostTotals.end()) {
            continue;
        }
        const Totals& t = b->second;
        const double oRate = (o.quotes - o.lost) / o.seconds;
        const double bRate = (t.quotes - t.lost) / t.seconds;
        std::printf("%-16s quotes/s Ostrix %.0f, Boost %.0f (ratio %.2f); lost Ostrix %.0f "
                    "(%.3f%%), Boost %.0f; reader CPU ns/quote Ostrix %.0f, Boost %.0f; writer "
                    "CPU ns/quote Ostrix %.0f, Boost %.0f\n",
                    variant.c_str(), oRate, bRate, oRate / bRate, o.lost, 100.0 * o.lost / o.quotes,
                    t.lost, o.readerCpuNs / (o.quotes - o.lost),
                    t.readerCpuNs / (t.quotes - t.lost), o.writerCpuNs / o.quotes,
                    t.writerCpuNs / t.quotes);
    }
    return 0;
}
