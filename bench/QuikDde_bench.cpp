// Blocks a second from the simulated QUIK terminal (its own process) into the Params table, and
// the time from a poke leaving the terminal to its block being merged into the table (median and
// 99th percentile), at 1,000 and 10,000 blocks a second. The terminal stamps each block's "last"
// with the monotonic clock, which both processes share.
//
// StreamToScript: the same stream through the market-data thread and the table handlers of a
// two-leg spread: blocks a second turned into spread points, and for every block that changes a
// quote the time from its poke leaving the terminal to the first script pass that sees it (a pass
// woken once for several blocks counts each of them against its own stamp), with the main thread
// serving the window's refreshes at their cost, as the program's does, with the chart refreshed on
// its timer or on new data. Beside it, the floor of the same run: the same stream over a bare
// socket through as many thread hand-offs, streamed at the same time, and the ratio of the two
// 99th percentiles.
#include "core/marketdata/quik/QuikTables.h"
#include "core/marketdata/quik/TDdeExcel.h"
#include "core/series/SpreadPointWriter.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "engine/Engine.h"
#include "platform/thread/Event.h"
#include "platform/thread/MainThreadDispatcher.h"

#include "core/marketdata/DDEUpdateThread.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/structure/SharedLocks.h"
#include "support/QuikLeg.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kalvoris;

extern char** environ;

namespace {

double MonotonicMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

void StreamBlocks(benchmark::State& state) {
    const long rate = state.range(0);
    const bool quick = std::getenv("KALVORIS_BENCH_QUICK") != nullptr;
    const long count = quick ? 200 : rate * 3;
    std::string ns = "bench" + std::to_string(getpid()) + "_" + std::to_string(rate);
    setenv("KALVORIS_IPC_NS", ns.c_str(), 1);
    std::string scenario = "/tmp/kalvoris-quikdde-" + ns + ".txt";
    std::ofstream(scenario) << "param SBER Sber 100 100.02 0 0.01\nparam GAZP Gazprom 100 100.02 0 "
                               "0.01\nexport Params\nstream SBER GAZP "
                            << count << " " << rate << "\n";

    for (auto _ : state) {
        TQuikDDEProvider provider;
        CreateQuikTables(provider);
        TQuikTable* params = provider.GetTable(qtParams);
        std::vector<double> latencies;
        latencies.reserve(static_cast<size_t>(count));
        std::mutex tablesLock;
        std::atomic<bool> done{false};
        double firstStamp = 0, lastMerge = 0;
        TDdeExcel dde("Kalvoris"); // handlers on the server's own thread: it only queues
        dde.OnPoke = [&](const std::string& topic, TPokeAction& action, TIncomingQueue*& queue) {
            TQuikTable* table = provider.FindTable(topic);
            action = table ? paAccept : paReject;
            queue = table ? &table->Queue : nullptr;
        };
        // The market-data thread's part: take blocks and merge them.
        std::thread consumer([&] {
            while (!done || params->Queue.Count() > 0) {
                int n;
                auto item = params->Queue.TakeFirst(n);
                if (!item) {
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                    continue;
                }
                if (!params->ProcessBlock(*item, tablesLock) || params->Table.RowCount < 2)
                    continue;
                double now = MonotonicMicros();
                auto* block = item->DataAs<TDdeQueItem>();
                int row = block->Item[1] - '2'; // R2.. or R3..: the row of the stamped block
                double stamp = params->Table.GetDouble(4, row, 0);
                if (stamp <= 0 || block->Item == "R1C1:R3C6")
                    continue;
                if (latencies.empty())
                    firstStamp = stamp;
                lastMerge = now;
                latencies.push_back(now - stamp);
            }
        });
        std::string program = std::string(KALVORIS_BIN_DIR) + "/quik-terminal";
        const char* argv[] = {program.c_str(), "--scenario", scenario.c_str(), nullptr};
        pid_t pid = -1;
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn(&pid, program.c_str(), &quiet, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
        int status = 0;
        waitpid(pid, &status, 0);
        done = true;
        consumer.join();
        // From the first stamped poke to the last merge: the stream's own pace.
        double seconds = (lastMerge - firstStamp) / 1e6;
        std::sort(latencies.begin(), latencies.end());
        auto pct = [&](double p) {
            return latencies.empty() ? 0.0
                                     : latencies[static_cast<size_t>(p * (latencies.size() - 1))];
        };
        state.counters["blocks"] = static_cast<double>(latencies.size());
        state.counters["blocks_per_s"] =
            seconds > 0 ? static_cast<double>(latencies.size()) / seconds : 0.0;
        state.counters["latency_p50_us"] = pct(0.5);
        state.counters["latency_p99_us"] = pct(0.99);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the terminal failed");
    }
    unlink(scenario.c_str());
}

BENCHMARK(StreamBlocks)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The simulated terminal streaming count blocks at rate a second into this process.
struct TerminalRun {
    std::string scenario;
    pid_t pid = -1;

    TerminalRun(long rate, long count) {
        std::string ns = "bench" + std::to_string(getpid()) + "_s" + std::to_string(rate);
        setenv("KALVORIS_IPC_NS", ns.c_str(), 1);
        scenario = "/tmp/kalvoris-quikdde-" + ns + ".txt";
        std::ofstream(scenario) << "param SBER Sber 100 100.02 0 0.01\nparam GAZP Gazprom 100 "
                                   "100.02 0 0.01\nexport Params\nstream SBER GAZP "
                                << count << " " << rate << "\n";
    }
    void Start() {
        std::string program = std::string(KALVORIS_BIN_DIR) + "/quik-terminal";
        const char* argv[] = {program.c_str(), "--scenario", scenario.c_str(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn(&pid, program.c_str(), &quiet, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
    }
    bool Wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ~TerminalRun() { unlink(scenario.c_str()); }
};

// Marks the last point check as inside the session, as a running day leaves it.
void MarkInSession(kalvoris::Engine& engine) {
    engine.SpreadPoints().InSession = true;
}

// The stamps of the blocks that change a leg's quote, in the order the market-data thread merged
// them: written by that thread alone, read by the script thread up to the published count.
// Beside each stamp, when the middle thread took the block: the first two hand-offs of its way.
class StampLog {
public:
    explicit StampLog(size_t capacity) : stamps_(capacity), taken_(capacity) {}
    void Add(double stamp) {
        size_t n = count_.load(std::memory_order_relaxed);
        if (n == stamps_.size())
            return;
        stamps_[n] = stamp;
        taken_[n] = MonotonicMicros() - stamp;
        count_.store(n + 1, std::memory_order_release);
    }
    size_t Count() const { return count_.load(std::memory_order_acquire); }
    double operator[](size_t i) const { return stamps_[i]; }
    // After the producer has stopped: from each stamp to its block's taking.
    std::vector<double> Taken() const {
        return std::vector<double>(taken_.begin(), taken_.begin() + static_cast<long>(Count()));
    }

private:
    std::vector<double> stamps_;
    std::vector<double> taken_;
    std::atomic<size_t> count_{0};
};

// The script's side of a run: woken by the event, it reads the newest stamp the producer has made
// visible; every logged block up to it is measured against this pass, the first that saw it.
class ScriptSide {
public:
    ScriptSide(kalvoris::Event& wake, const StampLog& log, std::function<double()> newestStamp,
               size_t capacity)
        : wake_(wake), log_(log), newest_(std::move(newestStamp)) {
        latencies_.reserve(capacity);
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptSide() { Stop(); }

    size_t Seen() const { return seen_; }
    void Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // After Stop.
    std::vector<double>& Latencies() { return latencies_; }
    int Passes() const { return passes_; }

private:
    void Run() {
        size_t next = 0;
        while (!stop_) {
            if (wake_.WaitFor(50) != kalvoris::WaitResult::Signaled)
                continue;
            wake_.Reset();
            const double now = MonotonicMicros();
            const double stamp = newest_();
            ++passes_;
            const size_t logged = log_.Count();
            for (; next < logged && log_[next] <= stamp; ++next)
                latencies_.push_back(now - log_[next]);
            seen_ = next;
        }
    }

    kalvoris::Event& wake_;
    const StampLog& log_;
    std::function<double()> newest_;
    std::vector<double> latencies_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> seen_{0};
    int passes_ = 0;
    std::thread thread_;
};

double Percentile(std::vector<double>& values, double p) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

void SpinMicros(double micros) {
    const double until = MonotonicMicros() + micros;
    while (MonotonicMicros() < until) {
    }
}

// The main window as the main thread runs it, with the work its refreshes cost: the trading
// panel and the status bar are formatted and redrawn, and a chart refresh asked for repaints the
// chart once the thread comes back to its loop.
class ModelWindow : public kalvoris::PlainMainWindowServices {
public:
    static constexpr double PanelRepaintUs = 50;
    static constexpr double StatusRepaintUs = 10;
    static constexpr double ChartRepaintUs = 500;

    explicit ModelWindow(kalvoris::MainThreadDispatcher& dispatcher)
        : PlainMainWindowServices(&dispatcher) {}
    // The structure whose spread the panel shows and the series the chart draws; the engine
    // made for this window owns them.
    void Show(TradingStructure& structure, const TTimeSeriesSet& series,
              kalvoris::CriticalSection& seriesLock) {
        structure_ = &structure;
        series_ = &series;
        seriesLock_ = &seriesLock;
    }

    void UpdateTradePanel() override {
        if (!structure_)
            return;
        structure_->Lock();
        const double bid = structure_->SpreadBid, offer = structure_->SpreadOffer;
        structure_->Unlock();
        std::snprintf(panel_, sizeof panel_, "%.4f %.4f", bid, offer);
        SpinMicros(PanelRepaintUs);
        ++panelRepaints_;
    }
    void ShowQueueLength(int table, int length) override {
        std::snprintf(status_, sizeof status_, "%d %d", table, length);
        SpinMicros(StatusRepaintUs);
    }
    void ShowLastQuoteTime(int code) override {
        std::snprintf(status_, sizeof status_, "%06d", code);
        SpinMicros(StatusRepaintUs);
    }
    void RefreshChart() override { chartDue_ = true; }

    // One turn of the main thread's loop: the queued calls, then the chart when it is due.
    void Turn(kalvoris::MainThreadDispatcher& dispatcher) {
        dispatcher.WaitAndServe(1);
        if (chartDue_) {
            chartDue_ = false;
            // The new points are copied under the series lock, and drawn outside it.
            if (series_) {
                std::lock_guard<kalvoris::CriticalSection> lock(*seriesLock_);
                drawnPoints_ = series_->Dates.Count;
            }
            SpinMicros(ChartRepaintUs);
            ++chartRepaints_;
        }
    }

    // How often the main thread repainted each: the work the quote path left it.
    int PanelRepaints() const { return panelRepaints_; }
    int ChartRepaints() const { return chartRepaints_; }

private:
    int panelRepaints_ = 0, chartRepaints_ = 0;
    TradingStructure* structure_ = nullptr;
    const TTimeSeriesSet* series_ = nullptr;
    kalvoris::CriticalSection* seriesLock_ = nullptr;
    int drawnPoints_ = 0;
    char panel_[64] = {};
    char status_[32] = {};
    bool chartDue_ = false;
};

// The floor of a run: the same stream of stamped blocks from a process of its own over a bare
// Unix socket, through as many thread hand-offs as the quote path makes (the receiving thread
// queues each block and wakes a consumer thread, which wakes the script side), with nothing done
// to a block on the way. It streams while the quote path does, so both meet the same load of the
// machine: a floor taken before or after meets another. Gives the latencies of every block, to
// the script side and to the consumer.
struct FloorRun {
    std::vector<double> latencies;
    std::vector<double> taken;
};

class FloorStream {
public:
    static constexpr size_t BlockBytes = 128; // about the size of a Params row block on the wire

    // Forks the sending process, which waits for Go.
    FloorStream(long rate, long count)
        : log_(static_cast<size_t>(count)),
          script_(
              woken_, log_, [this] { return newest_.load(); }, static_cast<size_t>(count)) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            return;
        child_ = fork();
        if (child_ == 0)
            Send(fds[1], rate, count);
        close(fds[1]);
        if (child_ < 0) {
            close(fds[0]);
            return;
        }
        fd_ = fds[0];
    }
    ~FloorStream() {
        if (fd_ >= 0)
            close(fd_);
    }

    // Starts the stream.
    void Go() {
        if (fd_ < 0)
            return;
        consumer_ = std::thread([this] { Consume(); });
        receiver_ = std::thread([this] { Receive(); });
        const char go = 1;
        (void)!write(fd_, &go, 1);
    }

    // After the stream: every block's latencies (empty when the floor could not be made).
    FloorRun Finish() {
        if (receiver_.joinable())
            receiver_.join();
        if (consumer_.joinable())
            consumer_.join();
        if (child_ > 0) {
            int status = 0;
            waitpid(child_, &status, 0);
        }
        const double deadline = MonotonicMicros() + 10e6;
        while (script_.Seen() < log_.Count() && MonotonicMicros() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        script_.Stop();
        return {std::move(script_.Latencies()), log_.Taken()};
    }

private:
    // The sending process: only async-signal-safe calls past the fork.
    [[noreturn]] static void Send(int fd, long rate, long count) {
        char go = 0;
        if (read(fd, &go, 1) != 1)
            _exit(1);
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        char block[BlockBytes] = {};
        for (long i = 0; i < count; ++i) {
            const long long slotNs = static_cast<long long>(static_cast<double>(i) * 1e9 / rate);
            timespec slot{start.tv_sec + static_cast<time_t>((start.tv_nsec + slotNs) / 1000000000),
                          static_cast<long>((start.tv_nsec + slotNs) % 1000000000)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &slot, nullptr) != 0) {
            }
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const double stamp =
                static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
            std::memcpy(block, &stamp, sizeof stamp);
            for (size_t sent = 0; sent < BlockBytes;) {
                const ssize_t n = write(fd, block + sent, BlockBytes - sent);
                if (n <= 0)
                    _exit(1);
                sent += static_cast<size_t>(n);
            }
        }
        _exit(0);
    }

    // The receiving thread: waits for the socket, reads whole blocks, queues them.
    void Receive() {
        char block[BlockBytes];
        size_t have = 0;
        pollfd pfd{fd_, POLLIN, 0};
        for (;;) {
            if (poll(&pfd, 1, -1) < 0)
                continue;
            const ssize_t n = read(fd_, block + have, BlockBytes - have);
            if (n <= 0)
                break;
            have += static_cast<size_t>(n);
            if (have < BlockBytes)
                continue;
            have = 0;
            double stamp = 0;
            std::memcpy(&stamp, block, sizeof stamp);
            {
                std::lock_guard<std::mutex> lock(queueLock_);
                queue_.push_back(stamp);
            }
            queued_.Set();
        }
        received_ = true;
        queued_.Set();
    }

    // The consumer: takes each block, logs it and wakes the script side.
    void Consume() {
        for (;;) {
            double stamp = 0;
            {
                std::lock_guard<std::mutex> lock(queueLock_);
                if (queue_.empty()) {
                    if (received_)
                        return;
                } else {
                    stamp = queue_.front();
                    queue_.pop_front();
                }
            }
            if (stamp == 0) {
                queued_.WaitFor(50);
                queued_.Reset();
                continue;
            }
            log_.Add(stamp);
            newest_ = stamp;
            woken_.Set();
        }
    }

    int fd_ = -1;
    pid_t child_ = -1;
    std::mutex queueLock_;
    std::deque<double> queue_;
    kalvoris::Event queued_, woken_;
    StampLog log_;
    std::atomic<double> newest_{0};
    std::atomic<bool> received_{false};
    ScriptSide script_;
    std::thread consumer_, receiver_;
};

// The stream through the real quote path of a running program: the terminal's pokes, the DDE
// server, the market-data thread with the table handlers of a two-leg spread, and the script's
// wake-up, with the main thread serving the window's refreshes as the program's does. The floor
// of the same rate streams at the same time.
void StreamToScript(benchmark::State& state) {
    const long rate = state.range(0);
    const bool quick = std::getenv("KALVORIS_BENCH_QUICK") != nullptr;
    const long count = quick ? 200 : rate * 3;
    TerminalRun run(rate, count);

    for (auto _ : state) {
        FloorStream floorStream(rate, count);

        kalvoris::MainThreadDispatcher mainThread;
        kalvoris::ScopedMainDispatcher asMain(mainThread);
        ModelWindow window(mainThread);
        kalvoris::Engine engine(window, {.ProgramFolder = KALVORIS_BIN_DIR});
        TradingStructure& structure = engine.Structure();
        window.Show(structure, engine.Series(), engine.Locks().SeriesLock);
        kalvoris::SharedLocks& locks = engine.Locks();
        TradeInstrument* legs[2] = {kalvoris::test::AddQuikLeg(structure, "SBER", 1),
                                    kalvoris::test::AddQuikLeg(structure, "GAZP", -1)};
        // The whole day is the session, so the run does not depend on the hour it is made at:
        // outside the session the quotes make no points and wake no script.
        engine.Settings().SessionOpenTime = 0;
        engine.Settings().SessionCloseTime = 240000;
        engine.Settings().ChartUpdateMode = static_cast<int>(state.range(1));
        engine.Start();
        MarkInSession(engine);
        TTimeSeriesSet& series = engine.Series();
        series.TimeFrame = 0;

        std::string error;
        if (!engine.StartQuik(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        // Every block that changes a leg's quote is logged before the handler applies it, so
        // a script pass that sees a leg's stamp finds that block and the ones before it logged.
        StampLog log(static_cast<size_t>(count));
        TQuikTable* params = engine.QuikProvider().GetTable(qtParams);
        std::atomic<int> pointsMade{0};
        params->OnUpdate = [&log, &series, &pointsMade, legs,
                            apply = params->OnUpdate](TQuikTable& table) {
            // Runs on the market-data thread, the only writer of the cells and the quotes.
            const DynTable& cells = table.Table;
            int newest = -1;
            for (int r = 0; r < cells.RowCount; ++r) {
                if (newest < 0 || cells.GetDouble(4, r, 0) > cells.GetDouble(4, newest, 0))
                    newest = r;
            }
            if (newest >= 0 && cells.GetDouble(4, newest, 0) > 0) {
                for (TradeInstrument* leg : legs) {
                    if (leg->SecCode == cells.GetString(1, newest, "") &&
                        (leg->Bid != cells.GetDouble(2, newest, 0) ||
                         leg->Offer != cells.GetDouble(3, newest, 0)))
                        log.Add(cells.GetDouble(4, newest, 0));
                }
            }
            apply(table);
            // The series' one writer reads it without the lock, and the main thread's loop does
            // not take the lock the quote path needs just to count.
            pointsMade = series.Dates.Count;
        };

        ScriptSide script(
            locks.ScriptEvent, log,
            [legs] {
                double stamp = 0;
                for (TradeInstrument* leg : legs) {
                    leg->Lock();
                    stamp = std::max(stamp, leg->Last);
                    leg->Unlock();
                }
                return stamp;
            },
            static_cast<size_t>(count));
        // The export's point, then one for every block but the first two, which repeat it.
        const int expected = static_cast<int>(count) - 1;
        int points = 0;
        run.Start();
        floorStream.Go();
        // The main thread runs its loop while the terminal streams.
        std::atomic<bool> streamed{false};
        bool terminalOk = true;
        std::thread waiter([&] {
            terminalOk = run.Wait();
            streamed = true;
        });
        double deadline = MonotonicMicros() + 60e6;
        while (!streamed || ((points < expected || script.Seen() < log.Count()) &&
                             MonotonicMicros() < deadline)) {
            window.Turn(mainThread);
            points = pointsMade;
        }
        waiter.join();
        if (!terminalOk)
            state.SkipWithError("the terminal failed");
        engine.ShutDown();
        script.Stop();
        FloorRun floorRun = floorStream.Finish();
        std::vector<double>& floor = floorRun.latencies;
        std::vector<double>& latencies = script.Latencies();
        const double p99 = Percentile(latencies, 0.99), floorP99 = Percentile(floor, 0.99);
        state.counters["points"] = points;
        state.counters["blocks"] = static_cast<double>(latencies.size());
        state.counters["wakeups"] = script.Passes();
        state.counters["panel_repaints"] = window.PanelRepaints();
        state.counters["chart_repaints"] = window.ChartRepaints();
        state.counters["latency_p50_us"] = Percentile(latencies, 0.5);
        state.counters["latency_p99_us"] = p99;
        state.counters["latency_max_us"] = latencies.empty() ? 0.0 : latencies.back();
        state.counters["floor_p50_us"] = Percentile(floor, 0.5);
        state.counters["floor_p99_us"] = floorP99;
        state.counters["p99_over_floor"] = floorP99 > 0 ? p99 / floorP99 : 0.0;
        // Where the tail is made: the first two hand-offs (to the market-data thread's merge,
        // to the floor's consumer) against the whole way.
        std::vector<double> taken = log.Taken();
        state.counters["taken_p99_us"] = Percentile(taken, 0.99);
        state.counters["floor_taken_p99_us"] = Percentile(floorRun.taken, 0.99);
        if (points < expected)
            state.SkipWithError("points missing");
        else if (static_cast<long>(latencies.size()) != count - 2)
            state.SkipWithError("blocks the script never saw");
        else if (static_cast<long>(floor.size()) != count)
            state.SkipWithError("floor blocks lost");
    }
}

// Blocks a second, and the chart's refresh mode: 1 on its timer (the default), 0 on new data.
BENCHMARK(StreamToScript)
    ->ArgNames({"rate", "chart_mode"})
    ->ArgsProduct({{1000, 10000}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
