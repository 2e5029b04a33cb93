// Loading and saving the quote data file: 500,000 rows (the default number of rows kept) with the
// spread and two collecting legs, and Python's csv module reading the same file as a reference.
// The quick mode (KALVORIS_BENCH_QUICK) uses 2,000 rows and leaves Python out.

#include "core/series/TTimeSeriesSet.h"
#include "project/QuoteDataFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kalvoris;

namespace {

bool Quick() {
    return std::getenv("KALVORIS_BENCH_QUICK") != nullptr;
}

int Rows() {
    return Quick() ? 2000 : 500000;
}

TTimeSerie* AddSerie(TMultiTimeSerie* group, const char* name) {
    auto* serie = new TTimeSerie(name);
    group->Series.Append(serie);
    return serie;
}

// A day of ticks: the spread and two legs, a missing value now and then.
struct QuoteFixture {
    QuoteFixture() {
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
        double gazp = 160.5, sber = 270.25;
        const int rows = Rows();
        for (int i = 0; i < rows; ++i) {
            gazp = std::round((gazp + step(random)) * 100) / 100;
            sber = std::round((sber + step(random)) * 100) / 100;
            int second = i / 10;
            Set.Dates.Push(20240115 + second / 86400);
            int s = second % 86400;
            Set.Times.Push(s / 3600 * 10000 + s / 60 % 60 * 100 + s % 60 + (i % 10) * 0.1);
            bool gap = i % 997 == 0;
            bid->Data.Push(gap ? MissingValue : sber - 2 * (gazp + 0.01));
            offer->Data.Push(sber + 0.01 - 2 * gazp);
            Legs[0].Bid->Data.Push(gazp);
            Legs[0].Offer->Data.Push(gazp + 0.01);
            Legs[1].Bid->Data.Push(sber);
            Legs[1].Offer->Data.Push(gap ? MissingValue : sber + 0.01);
        }
        char pattern[] = "/tmp/kalvoris-bench-XXXXXX";
        if (mkdtemp(pattern))
            Folder = pattern;
        Path = Folder + "/data.txt";
        WriteQuoteDataFile(Path, Set, Legs, 500000);
        Bytes = static_cast<std::int64_t>(std::filesystem::file_size(Path));
    }
    ~QuoteFixture() {
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }

    TTimeSeriesSet Set;
    std::vector<QuoteDataLeg> Legs;
    std::string Folder;
    std::string Path;
    std::int64_t Bytes = 0;
};

QuoteFixture& Fixture() {
    static QuoteFixture fixture;
    return fixture;
}

// A fresh set shaped like the fixture's, for loading into.
struct LoadTarget {
    LoadTarget() {
        for (const char* name : {"Bid", "Offer"}) {
            auto* group = new TMultiTimeSerie(&Set);
            AddSerie(group, name);
            Set.Groups.Append(group);
        }
        for (const QuoteDataLeg& from : Fixture().Legs) {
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

void SetThroughput(benchmark::State& state) {
    const QuoteFixture& f = Fixture();
    state.SetBytesProcessed(state.iterations() * f.Bytes);
    state.counters["rows"] = f.Set.Dates.Count;
    state.counters["MB"] = static_cast<double>(f.Bytes) / 1e6;
}

void BM_SaveQuoteData(benchmark::State& state) {
    QuoteFixture& f = Fixture();
    const std::string path = f.Folder + "/saved.txt";
    for (auto _ : state) {
        if (!WriteQuoteDataFile(path, f.Set, f.Legs, 500000))
            state.SkipWithError("save failed");
    }
    SetThroughput(state);
}

void BM_LoadQuoteData(benchmark::State& state) {
    QuoteFixture& f = Fixture();
    LoadTarget target;
    std::vector<bool> loaded;
    for (auto _ : state) {
        if (ReadQuoteDataFile(f.Path, target.Set, target.Legs, loaded) != QuoteDataStatus::Loaded)
            state.SkipWithError("load failed");
    }
    if (target.Set.Dates.Count != f.Set.Dates.Count)
        state.SkipWithError("rows lost");
    SetThroughput(state);
}

// Runs python3 on the file and returns its own timings in CPU seconds (steady on a busy machine),
// each the median of three: csv.reader alone, and with every field turned into a float (what a
// load does); negative when it could not run.
std::vector<double> PythonCsvSeconds(const std::string& path) {
    static const char* script = R"(import csv, sys, time
def run(convert):
    times = []
    for _ in range(3):
        t = time.process_time()
        with open(sys.argv[1], newline='') as f:
            r = csv.reader(f)
            next(r)
            if convert:
                rows = [[float(x) if x != 'NONE' else None for x in row] for row in r]
            else:
                rows = list(r)
        times.append(time.process_time() - t)
        rows = None
    return sorted(times)[1]
print(run(False), run(True))
)";
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return {-1, -1};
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
        return {-1, -1};
    double plain = -1, converted = -1;
    if (std::sscanf(out.c_str(), "%lf %lf", &plain, &converted) != 2)
        return {-1, -1};
    return {plain, converted};
}

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One row, in CPU seconds: Python's median of three for each way of reading, our load's median of
// three in the same run, and the ratios (how many times faster our load is).
void BM_PythonCsvReference(benchmark::State& state) {
    QuoteFixture& f = Fixture();
    LoadTarget target;
    std::vector<bool> loaded;
    for (auto _ : state) {
        std::vector<double> python = PythonCsvSeconds(f.Path);
        if (python[0] < 0) {
            state.SkipWithError("python3 did not run");
            break;
        }
        std::vector<double> runs;
        for (int i = 0; i < 3; ++i) {
            double start = CpuSeconds();
            ReadQuoteDataFile(f.Path, target.Set, target.Legs, loaded);
            runs.push_back(CpuSeconds() - start);
        }
        std::sort(runs.begin(), runs.end());
        const double ours = runs[1];
        state.SetIterationTime(python[0]);
        state.counters["py_csv_s"] = python[0];
        state.counters["py_csv_float_s"] = python[1];
        state.counters["load_s"] = ours;
        state.counters["ratio_csv"] = python[0] / ours;
        state.counters["ratio_csv_float"] = python[1] / ours;
    }
    SetThroughput(state);
}

// A field of /proc/self/status in kB, or -1.
long StatusKb(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            kb = std::strtol(line + length + 1, nullptr, 10);
    std::fclose(status);
    return kb;
}

// The resident memory a load adds at its peak, against the bytes of the columns it filled: the
// peak is reset (clear_refs 5) before a load into empty series.
void BM_LoadPeakMemory(benchmark::State& state) {
    QuoteFixture& f = Fixture();
    for (auto _ : state) {
        LoadTarget target;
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
    benchmark::RegisterBenchmark("BM_SaveQuoteData", BM_SaveQuoteData)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LoadQuoteData", BM_LoadQuoteData)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LoadPeakMemory", BM_LoadPeakMemory)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    if (!Quick())
        benchmark::RegisterBenchmark("BM_PythonCsvReference", BM_PythonCsvReference)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
