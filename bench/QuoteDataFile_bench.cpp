// Loading and saving the quote data file with the spread and two collecting legs, written by the
// program's own writer, against Python's csv module loading the same file into columns. Two
// shapes of values: prices in whole cents (the two-decimal file) and prices of a random walk that
// the writer keeps to 15 significant digits; 500,000 rows (the default number of rows kept) and
// 10,000,000. The quick mode (KALVORIS_BENCH_QUICK) uses 2,000 rows and leaves Python out.

#include "bench/ProcessStatus.h"
#include "core/series/TTimeSeriesSet.h"
#include "project/files/QuoteDataFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kalvoris;

namespace {

bool Quick() {
    return std::getenv("KALVORIS_BENCH_QUICK") != nullptr;
}

TTimeSerie* AddSerie(TMultiTimeSerie* group, const char* name) {
    auto* serie = new TTimeSerie(name);
    group->Series.Append(serie);
    return serie;
}

// Ticks of the spread and two legs, ten a second, a missing value now and then. With `cents`
// the prices keep whole cents (short fields); without, they are a raw random walk that the
// writer prints with 15 significant digits.
struct QuoteFixture {
    QuoteFixture(int rows, bool cents) {
        auto* bidGroup = new TMultiTimeSerie(&Set);
        auto* offerGroup = new TMultiTimeSerie(&Set);
        TTimeSerie* bid = AddSerie(bidGroup, "Bid");
        TTimeSerie* offer = AddSerie(offerGroup, "Offer");
        Set.Groups.Append(bidGroup);
        Set.Groups.Append(offerGroup);
        for (const char* code : {"GAZP", "SBER"}) {
            auto* group = new TMultiTimeSerie(&Set);
            group->Visible = false;
            group->Name = code;
            QuoteDataLeg leg;
            leg.SecCode = code;
            leg.Bid = AddSerie(group, (std::string(code) + " Bid").c_str());
            leg.Offer = AddSerie(group, (std::string(code) + " Offer").c_str());
            Set.Groups.Append(group);
            Legs.push_back(leg);
        }
        std::mt19937 random(1);
        std::normal_distribution<double> step(0.0, 0.02);
        auto price = [cents](double p) { return cents ? std::round(p * 100) / 100 : p; };
        const double tick = cents ? 0.01 : 0.0137;
        double gazp = 160.5, sber = 270.25;
        for (int i = 0; i < rows; ++i) {
            gazp = price(gazp + step(random));
            sber = price(sber + step(random));
            int second = i / 10;
            Set.Dates.Push(20240115 + second / 86400);
            int s = second % 86400;
            Set.Times.Push(s / 3600 * 10000 + s / 60 % 60 * 100 + s % 60 + (i % 10) * 0.1);
            bool gap = i % 997 == 0;
            bid->Data.Push(gap ? MissingValue : sber - 2 * (gazp + tick));
            offer->Data.Push(sber + tick - 2 * gazp);
            Legs[0].Bid->Data.Push(gazp);
            Legs[0].Offer->Data.Push(gazp + tick);
            Legs[1].Bid->Data.Push(sber);
            Legs[1].Offer->Data.Push(gap ? MissingValue : sber + tick);
        }
        char pattern[] = "/tmp/kalvoris-bench-XXXXXX";
        if (mkdtemp(pattern))
            Folder = pattern;
        Path = Folder + "/data.txt";
        Written = WriteQuoteDataFile(Path, Set, Legs, rows);
        std::error_code error;
        Bytes = static_cast<std::int64_t>(std::filesystem::file_size(Path, error));
    }
    ~QuoteFixture() {
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }

    TTimeSeriesSet Set;
    std::vector<QuoteDataLeg> Legs;
    std::string Folder;
    std::string Path;
    bool Written = false;
    std::int64_t Bytes = 0;
};

// One fixture at a time: the large ones take a gigabyte of disk and as much memory.
QuoteFixture& Fixture(const benchmark::State& state) {
    static std::unique_ptr<QuoteFixture> fixture;
    static std::int64_t key = -1;
    const std::int64_t rows = Quick() ? 2000 : state.range(0);
    const std::int64_t wanted = rows * 2 + state.range(1);
    if (key != wanted) {
        fixture.reset();
        fixture = std::make_unique<QuoteFixture>(static_cast<int>(rows), state.range(1) == 0);
        key = wanted;
    }
    return *fixture;
}

// A fresh set shaped like the fixture's, for loading into.
struct LoadTarget {
    explicit LoadTarget(const QuoteFixture& f) {
        for (const char* name : {"Bid", "Offer"}) {
            auto* group = new TMultiTimeSerie(&Set);
            AddSerie(group, name);
            Set.Groups.Append(group);
        }
        for (const QuoteDataLeg& from : f.Legs) {
            auto* group = new TMultiTimeSerie(&Set);
            QuoteDataLeg leg = from;
            leg.Bid = AddSerie(group, "Bid");
            leg.Offer = AddSerie(group, "Offer");
            Set.Groups.Append(group);
            Legs.push_back(leg);
        }
    }
    TTimeSeriesSet Set;
    std::vector<QuoteDataLeg> Legs;
};

bool Ready(benchmark::State& state, const QuoteFixture& f) {
    if (!f.Written || f.Bytes <= 0) {
        state.SkipWithError("the file could not be written");
        return false;
    }
    return true;
}

void SetThroughput(benchmark::State& state, const QuoteFixture& f) {
    state.SetBytesProcessed(state.iterations() * f.Bytes);
    state.counters["rows"] = f.Set.Dates.Count;
    state.counters["bytes_per_row"] = static_cast<double>(f.Bytes) / f.Set.Dates.Count;
}

void BM_SaveQuoteData(benchmark::State& state) {
    QuoteFixture& f = Fixture(state);
    const std::string path = f.Folder + "/saved.txt";
    for (auto _ : state) {
        if (!WriteQuoteDataFile(path, f.Set, f.Legs, f.Set.Dates.Count))
            state.SkipWithError("save failed");
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    SetThroughput(state, f);
}

void BM_LoadQuoteData(benchmark::State& state) {
    QuoteFixture& f = Fixture(state);
    if (!Ready(state, f))
        return;
    LoadTarget target(f);
    std::vector<bool> loaded;
    for (auto _ : state) {
        if (ReadQuoteDataFile(f.Path, target.Set, target.Legs, loaded) != QuoteDataStatus::Loaded)
            state.SkipWithError("load failed");
    }
    if (target.Set.Dates.Count != f.Set.Dates.Count)
        state.SkipWithError("rows lost");
    SetThroughput(state, f);
}

// Runs python3 on the file and returns its CPU seconds (steady on a busy machine), the median of
// three, for loading it into one list of floats per column as a Python user writes it, or a
// negative number when it could not run.
double PythonCsvSeconds(const std::string& path) {
    static const char* script = R"(import csv, sys, time
def load(path):
    with open(path, newline='') as f:
        rows = csv.reader(f)
        header = next(rows)
        columns = [[] for _ in header]
        for row in rows:
            for column, field in zip(columns, row):
                column.append(float(field) if field != 'NONE' else None)
    return columns
times = []
for _ in range(3):
    t = time.process_time()
    columns = load(sys.argv[1])
    times.append(time.process_time() - t)
    columns = None
print(sorted(times)[1])
)";
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeFd[1], 1);
        close(pipeFd[0]);
        close(pipeFd[1]);
        execlp("python3", "python3", "-c", script, path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFd[1]);
    std::string out;
    char buffer[256];
    ssize_t got;
    while ((got = read(pipeFd[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(got));
    close(pipeFd[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) < 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    double seconds = -1;
    if (std::sscanf(out.c_str(), "%lf", &seconds) != 1)
        return -1;
    return seconds;
}

double SystemSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
}

double WallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One row, in CPU seconds: Python's median of three, our load's median of three in the same run,
// and the ratio (how many times faster our load is); the same for our first load alone.
void BM_PythonCsvReference(benchmark::State& state) {
    QuoteFixture& f = Fixture(state);
    if (!Ready(state, f))
        return;
    for (auto _ : state) {
        const double python = PythonCsvSeconds(f.Path);
        if (python < 0) {
            state.SkipWithError("python3 did not run");
            break;
        }
        LoadTarget target(f);
        std::vector<bool> loaded;
        std::vector<double> runs;
        double firstSystem = 0, firstWall = 0;
        for (int i = 0; i < 3; ++i) {
            const double start = CpuSeconds();
            const double startSystem = SystemSeconds();
            const double startWall = WallSeconds();
            if (ReadQuoteDataFile(f.Path, target.Set, target.Legs, loaded) !=
                QuoteDataStatus::Loaded)
                state.SkipWithError("load failed");
            runs.push_back(CpuSeconds() - start);
            if (i == 0) {
                firstSystem = SystemSeconds() - startSystem;
                firstWall = WallSeconds() - startWall;
            }
        }
        // The first load fills empty series with pages the kernel must clear; the others are
        // reloads into the blocks of the data they replace.
        const double first = runs[0];
        std::sort(runs.begin(), runs.end());
        const double ours = runs[1];
        state.counters["first_load_s"] = first;
        state.counters["first_ratio"] = python / first;
        // The kernel's share of the first load (clearing fresh pages), and its time on the clock:
        // CPU time counts every thread, while pages made resident on another CPU shorten the
        // wait. Python's CPU time stands for its own wait (one thread), which it never exceeds.
        state.counters["first_sys_s"] = firstSystem;
        state.counters["first_wall_s"] = firstWall;
        state.counters["first_wall_ratio"] = python / firstWall;
        state.SetIterationTime(python);
        state.counters["py_csv_columns_s"] = python;
        state.counters["load_s"] = ours;
        state.counters["ratio"] = python / ours;
    }
    SetThroughput(state, f);
}

using kalvoris::bench::StatusKb;

// The resident memory a load adds at its peak, against the bytes of the columns it filled: the
// peak is reset (clear_refs 5) before a load into empty series.
void BM_LoadPeakMemory(benchmark::State& state) {
    QuoteFixture& f = Fixture(state);
    if (!Ready(state, f))
        return;
    for (auto _ : state) {
        LoadTarget target(f);
        std::vector<bool> loaded;
        const long before = StatusKb("VmRSS");
        std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
        const bool reset = clear && std::fputs("5", clear) >= 0;
        if (clear)
            std::fclose(clear);
        if (!reset || before < 0) {
            state.SkipWithError("peak memory cannot be reset here");
            break;
        }
        ReadQuoteDataFile(f.Path, target.Set, target.Legs, loaded);
        const long peak = StatusKb("VmHWM");
        double columns = 0;
        columns += 2.0 * target.Set.Dates.Count * sizeof(double);
        for (int g = 0; g < target.Set.Groups.Count; ++g) {
            const TMultiTimeSerie* group = target.Set.Groups.Items[g];
            for (int i = 0; i < group->Series.Count; ++i)
                columns += static_cast<double>(group->Series.Items[i]->Data.Count) * sizeof(double);
        }
        state.counters["peak_MB"] = (peak - before) / 1024.0;
        state.counters["columns_MB"] = columns / (1024.0 * 1024.0);
        state.counters["peak_per_columns"] = (peak - before) * 1024.0 / columns;
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Arguments: rows, then 0 for the two-decimal file or 1 for the 15-digit one. Each file's
    // benchmarks run together, so that one file is kept at a time.
    for (int rows : {500000, 10000000}) {
        if (Quick() && rows > 500000)
            break;
        for (int digits : {0, 1}) {
            const std::vector<std::int64_t> args{rows, digits};
            auto* save = benchmark::RegisterBenchmark("BM_SaveQuoteData", BM_SaveQuoteData)
                             ->Args(args)
                             ->Unit(benchmark::kMillisecond);
            auto* load = benchmark::RegisterBenchmark("BM_LoadQuoteData", BM_LoadQuoteData)
                             ->Args(args)
                             ->Unit(benchmark::kMillisecond);
            if (rows > 500000) {
                save->Iterations(1);
                load->Iterations(3);
            }
            benchmark::RegisterBenchmark("BM_LoadPeakMemory", BM_LoadPeakMemory)
                ->Args(args)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
            if (!Quick())
                benchmark::RegisterBenchmark("BM_PythonCsvReference", BM_PythonCsvReference)
                    ->Args(args)
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
