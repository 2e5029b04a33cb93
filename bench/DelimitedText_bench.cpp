/*
 * Times writing and reading a comma-separated quote file of four columns with
 * WriteDelimitedColumns and ReadDelimitedColumns. QuoteFile builds the columns and their names in
 * memory, and on destruction frees them and deletes the file. The write benchmark rewrites the
 * whole file in each iteration. The read benchmark writes it once, outside the timed loop, then
 * reads it back into four separate columns in each iteration. KALVORIS_BENCH_QUICK cuts the rows
 * from a million to 100.
 */
#include "core/base/DelimitedText.h"
#include "core/base/HeapText.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace kalvoris;

namespace {

bool Quick() {
    return std::getenv("KALVORIS_BENCH_QUICK") != nullptr;
}

// A quote data file: date, time, bid and offer per row.
struct QuoteFile {
    // The process id in the name keeps two runs at once from writing the same file.
    std::string path = "/tmp/kalvoris-bench-" + std::to_string(getpid()) + ".csv";
    DynArray<DynArray<double>*> columns;
    DynArray<char*> names;

    explicit QuoteFile(int rows) {
        for (const char* name : {"Date", "Time", "Bid", "Offer"}) {
            PushHeapText(names, name);
            columns.Push(new DynArray<double>);
        }
        for (int i = 0; i < rows; ++i) {
            // The date steps once every 100,000 rows, so row 250,000 gives 20240317; bid and offer
            // repeat with periods 97 and 89.
            columns.Items[0]->Push(20240315 + i / 100000);
            columns.Items[1]->Push(100000 + (i % 86400) + 0.125);
            columns.Items[2]->Push(101.25 + (i % 97) * 0.01);
            columns.Items[3]->Push(101.5 + (i % 89) * 0.01);
        }
    }
    ~QuoteFile() {
        for (DynArray<double>* column : columns)
            delete column;
        FreeHeapTexts(names);
        // The file is removed even if only the data was built and nothing was written.
        std::remove(path.c_str());
    }
};

void BM_WriteQuotes(benchmark::State& state) {
    QuoteFile file(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            WriteDelimitedColumns(file.path, file.columns, file.names, ',', 0, -1));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadQuotes(benchmark::State& state) {
    QuoteFile file(static_cast<int>(state.range(0)));
    WriteDelimitedColumns(file.path, file.columns, file.names, ',', 0, -1);
    DynArray<DynArray<double>*> read;
    for (int i = 0; i < 4; ++i)
        read.Push(new DynArray<double>);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadDelimitedColumns(file.path, read, file.names, ","));
    for (DynArray<double>* column : read)
        delete column;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void RowCounts(benchmark::internal::Benchmark* bench) {
    bench->Arg(Quick() ? 100 : 1000000);
}

BENCHMARK(BM_WriteQuotes)->Apply(RowCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadQuotes)->Apply(RowCounts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
