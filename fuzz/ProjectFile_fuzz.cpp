// Project files from outside: read whole (Common, legs, indicators, global variables) and saved;
// the saved text, read and saved again, must come out identical (nothing changes from one save
// to the next).
#include "core/series/TMultiTimeSerie.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TBBandSerieFunction.h"
#include "core/series/indicators/TEMASerieFunction.h"
#include "core/series/indicators/TMASerieFunction.h"
#include "core/series/indicators/TMeanPriceSerieFunction.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/services/ProjectHost.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/TradingStructure.h"
#include "project/files/IniProfileFile.h"
#include "project/files/ProjectFile.h"
#include "project/files/ProjectObjects.h"
#include "project/localization/MainFormTexts.h"
#include "script/TVariantList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace kalvoris;

namespace {

// The chart timer interval is the only thing stored, starting at 1000. The timer always reports
// disabled, and the other calls do nothing.
class Host : public ProjectHost {
public:
    int ChartTimerInterval() const override { return interval_; }
    void SetChartTimerInterval(int intervalMs) override { interval_ = intervalMs; }
    bool ChartTimerEnabled() const override { return false; }
    void SetChartTimerEnabled(bool) override {}
    void SetScriptText(const std::string&) override {}
    void DisconnectTerminalsButQuik() override {}
    void ResetQuikTables(std::uint8_t) override {}

private:
    int interval_ = 1000;
};

// A fresh program: the spread's two series and the four indicators one can put on the chart.
struct Program {
    TradingStructure Structure;
    ProjectSettings Settings;
    TTimeSeriesSet Series;
    TSerieFunctionSet Prototypes;
    TSerieFunctionSet Functions;
    TVariantList GlobalVariables;
    MainFormTexts Texts;
    PlainMainWindowServices Services;
    Host ChartHost;
    // Built from references to the members above. Members are initialised in declaration order, so
    // Objects must stay declared after all of them.
    ProjectObjects Objects{Structure,  Settings,        Series, Functions,
                           Prototypes, GlobalVariables, Texts,  Services};

    Program() {
        Texts.UseBuiltIn();
        Services.BindHost(&ChartHost);
        // Two groups, Bid and Offer, each holding one series of the same name.
        for (const char* name : {"Bid", "Offer"}) {
            auto* group = new TMultiTimeSerie(&Series);
            group->Name = name;
            group->Series.Append(new TTimeSerie(name));
            Series.Groups.Append(group);
        }
        Prototypes.Append(new TMeanPriceSerieFunction());
        Prototypes.Append(new TMASerieFunction());
        Prototypes.Append(new TEMASerieFunction());
        Prototypes.Append(new TBBandSerieFunction());
    }
    ~Program() {
        // The guard is needed because with Count 0 the last index would be -1.
        if (Functions.Count > 0)
            Functions.DeleteRange(0, Functions.Count - 1);
    }
};

// One folder per process, in memory when /dev/shm is writable and otherwise under /tmp. The static
// makes sure it is computed only once.
const std::string& Folder() {
    static const std::string folder = [] {
        std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                           "/kalvoris-fuzz-project-" + std::to_string(getpid());
        return path;
    }();
    return folder;
}

// Aborts when the file cannot be opened, since the run has nothing to read without it.
void WriteFile(const std::string& path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

// The project file's text as a fresh program saves it after reading the file at path.
std::string ReadAndSave(const std::string& path) {
    // A fresh program on each call, so the second read carries nothing over from the first.
    Program program;
    {
        // The reader is scoped so that it is gone before the saved file is opened.
        IniProfileFile file(path);
        ReadProject(file, path, program.Objects);
        ReadProjectFunctions(file, program.Objects);
        ReadGlobalVariables(file, program.GlobalVariables);
    }
    const std::string saved = Folder() + "/saved.ini";
    // The old saved.ini is removed so the new IniProfileFile starts with none of the earlier
    // content.
    std::remove(saved.c_str());
    IniProfileFile file(saved);
    WriteProject(file, path, program.Objects);
    // The saved text is taken from the file object in memory; it is not read back from disk.
    return file.Ini().Text();
}

// The files go after every input: libFuzzer ends without running exit handlers.
void RemoveFiles() {
    // The empty name removes the folder itself. The files go first so that the folder is empty by
    // then.
    for (const char* name : {"/input.ini", "/saved.ini", ""})
        std::remove((Folder() + name).c_str());
}

} // namespace

// mkdir simply fails once the folder exists. The input is read and saved, that save becomes the
// input, and then it is read and saved again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mkdir(Folder().c_str(), 0700);
    const std::string input = Folder() + "/input.ini";
    WriteFile(input, data, size);
    const std::string first = ReadAndSave(input);
    WriteFile(input, first.data(), first.size());
    const std::string second = ReadAndSave(input);
    // Both saves are printed before aborting, so the lines that changed can be seen.
    if (first != second) {
        std::fprintf(stderr, "first save:\n%s\nsecond save:\n%s\n", first.c_str(), second.c_str());
        std::abort();
    }
    RemoveFiles();
    return 0;
}
