// The main thread waiting for an event, a lock or a worker's end while another thread sends it
// synchronised calls now and then, as the programs' main thread does when it stops a script or
// shuts down: the main thread's CPU over the wait, and how long after the awaited thing happened
// the wait returned.
#include "platform/thread/Clock.h"
#include "platform/thread/CriticalSection.h"
#include "platform/thread/Event.h"
#include "platform/thread/MainThreadDispatcher.h"
#include "platform/thread/WorkerThread.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

using namespace kalvoris;
using SteadyClock = std::chrono::steady_clock;

namespace {

double ThreadCpuUs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// What the other thread does while the main thread waits: a few synchronised calls, a pause
// between them, then the awaited thing (run by `happen`, which records its moment).
struct Producer {
    Producer(MainThreadDispatcher* d, std::chrono::milliseconds p, int c)
        : dispatcher(d), pause(p), calls(c) {}

    MainThreadDispatcher* dispatcher;
    std::chrono::milliseconds pause;
    int calls;
    std::atomic<int> served{0};
    SteadyClock::time_point happened;

    template <class Happen> void Run(Happen&& happen) {
        for (int i = 0; i < calls; ++i) {
            std::this_thread::sleep_for(pause);
            dispatcher->Send([this] { ++served; });
        }
        std::this_thread::sleep_for(pause);
        happened = SteadyClock::now();
        happen();
    }
};

class ProducerThread : public WorkerThread {
public:
    explicit ProducerThread(Producer& producer) : producer_(producer) {}

protected:
    void Execute() override {
        producer_.Run([] {});
    }

private:
    Producer& producer_;
};

// Arg: 0 an event set by the other thread, 1 a lock it leaves, 2 the other thread's end.
void BM_MainThreadWait(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const bool quick = std::getenv("KALVORIS_BENCH_QUICK") != nullptr;
    MainThreadDispatcher dispatcher;
    ScopedMainDispatcher main(dispatcher);
    std::vector<double> wakeUs;
    double cpuUs = 0;
    double wallUs = 0;
    int served = 0;
    for (auto _ : state) {
        Producer producer(&dispatcher, std::chrono::milliseconds(quick ? 2 : 20), 4);
        Event event;
        CriticalSection lock;
        std::shared_ptr<ProducerThread> worker;
        std::thread other;
        std::atomic<bool> holding{false};
        if (kind == 0) {
            other = std::thread([&] { producer.Run([&] { event.Set(); }); });
        } else if (kind == 1) {
            other = std::thread([&] {
                lock.Enter();
                holding = true;
                producer.Run([&] { lock.Leave(); });
            });
            while (!holding) {
                std::this_thread::yield();
            }
        } else {
            worker = WorkerThread::Create<ProducerThread>(producer);
            worker->Resume();
        }
        const auto start = SteadyClock::now();
        const double cpuStart = ThreadCpuUs();
        if (kind == 0) {
            event.WaitFor(Infinite);
        } else if (kind == 1) {
            lock.Enter();
        } else {
            worker->WaitFor();
        }
        const auto end = SteadyClock::now();
        cpuUs += ThreadCpuUs() - cpuStart;
        if (kind == 1) {
            lock.Leave();
        }
        if (other.joinable()) {
            other.join();
        }
        wallUs += std::chrono::duration<double, std::micro>(end - start).count();
        wakeUs.push_back(
            std::chrono::duration<double, std::micro>(end - producer.happened).count());
        served += producer.served;
    }
    state.counters["main_cpu_percent"] = wallUs > 0 ? 100.0 * cpuUs / wallUs : 0;
    state.counters["main_cpu_us_per_wait"] = cpuUs / static_cast<double>(wakeUs.size());
    state.counters["wake_p50_us"] = Median(wakeUs);
    state.counters["calls_served"] = served;
}

BENCHMARK(BM_MainThreadWait)
    ->ArgName("event_lock_worker")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
