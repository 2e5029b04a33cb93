// Quote data files from outside: read for a project with two collecting legs and written; the
// written text, read and written again, must come out identical.
#include "core/series/TMultiTimeSerie.h"
#include "core/series/TTimeSeriesSet.h"
#include "project/files/QuoteDataFile.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kalvoris;

namespace {

struct Data {
    TTimeSeriesSet Set;
    TTimeSerie Legs[4] = {TTimeSerie("SBER Bid"), TTimeSerie("SBER Offer"),
                          TTimeSerie("EURUSD Bid"), TTimeSerie("EURUSD Offer")};
    std::vector<QuoteDataLeg> Columns{{0, "SBER", &Legs[0], &Legs[1]},
                                      {7, "EURUSD", &Legs[2], &Legs[3]}};

    Data() {
        for (const char* name : {"Bid", "Offer"}) {
            auto* group = new TMultiTimeSerie(&Set);
            group->Name = name;
            group->Series.Append(new TTimeSerie(name));
            Set.Groups.Append(group);
        }
    }
};

// The input and the written file, in memory where there is /dev/shm: the writer syncs every file
// it saves.
std::string DataFile(const char* name) {
    static const std::string prefix = [] {
        std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                           "/kalvoris-fuzz-quotes-" + std::to_string(getpid());
        return path;
    }();
    return prefix + "-" + name + ".txt";
}

std::string ReadFile(const std::string& path) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        std::abort();
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    std::fclose(file);
    return text;
}

// The text written after reading the file at path.
std::string ReadAndWrite(const std::string& path) {
    Data data;
    std::vector<bool> loaded;
    ReadQuoteDataFile(path, data.Set, data.Columns, loaded);
    const std::string written = DataFile("written");
    if (!WriteQuoteDataFile(written, data.Set, data.Columns, INT_MAX))
        std::abort();
    return ReadFile(written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = DataFile("input");
    std::FILE* file = std::fopen(input.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const std::string first = ReadAndWrite(input);
    std::FILE* again = std::fopen(input.c_str(), "wb");
    if (again == nullptr)
        std::abort();
    std::fwrite(first.data(), 1, first.size(), again);
    std::fclose(again);
    if (ReadAndWrite(input) != first) {
        std::fprintf(stderr, "first write:\n%s\n", first.c_str());
        std::abort();
    }
    // Gone after every input: libFuzzer ends without running exit handlers.
    std::remove(input.c_str());
    std::remove(DataFile("written").c_str());
    return 0;
}
