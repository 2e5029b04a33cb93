/*
 * Reads and writes the Common section and the per-leg sections of a project file. ReadProject
 * clears the current legs and their series and reads Common. It then expands the stored paths
 * against the project's folder and builds one TradeInstrument per section holding ClassCode,
 * sorted into the long or short list by SpredSide. Last, it applies the signal index and creates
 * series for the collecting legs. WriteProject erases everything, writes Common, then the long
 * list and the short list under unique section names, then the indicators and global variables.
 */
#include "project/files/ProfileFile.h"
#include "project/files/ProjectFile.h"

#include "core/base/NumberText.h"
#include "core/series/InstrumentSeries.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/MainWindowServices.h"
#include "core/services/ProjectHost.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/TradingStructure.h"
#include "platform/text/CrLfText.h"
#include "platform/text/ReadableFile.h"
#include "platform/text/TIniFile.h"
#include "platform/text/TextDecoding.h"
#include "platform/text/Trim.h"
#include "project/dialogs/TimeFrameList.h"
#include "project/files/ProjectObjects.h"
#include "project/files/RecentProjects.h"
#include "project/files/StoredPath.h"
#include "project/files/UnreadFiles.h"
#include "project/localization/MainFormTexts.h"
#include "script/TVariantList.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace kalvoris {

namespace {

// The chart refresh periods the settings dialog offers, 1 s to 1,000,000 s, in milliseconds.
constexpr int kChartPeriodMinimumMs = 1000;
constexpr int kChartPeriodMaximumMs = 1000000000;

const char kCommon[] = "Common";
// 09:55:00 as a fraction of a day.
constexpr double kDefaultResetTime = (9 * 3600 + 55 * 60) / 86400.0;

std::string FolderOf(const std::string& path) {
    // The project's folder, against which DataFileName and ScriptFileName are stored; a bare file
    // name gives an empty folder.
    return std::filesystem::path(path).parent_path().string();
}

bool ReadTextFile(const std::string& path, std::string& text) {
    // A device or a pipe would be read without end.
    if (!IsReadableFile(path))
        return false;
    // Binary mode keeps the bytes as stored; they are decoded only after the whole file is read.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::string bytes;
    char chunk[1 << 16];
    std::size_t got;
    // Reads 64 KiB at a time until fread returns 0, at end of file or on an error.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, got);
    // A read error discards everything read; text is left unchanged whenever this returns false.
    bool ok = std::ferror(file) == 0;
    std::fclose(file);
    if (!ok)
        return false;
    // Only a complete read reaches DecodeText and JoinLinesWithCrLf, and their result replaces
    // text.
    text = JoinLinesWithCrLf(DecodeText(bytes));
    return true;
}

// Fills every field of leg from its section. Each key that is missing or does not parse gives the
// default shown, so even a sparse section yields a leg, for instance with LotSize 1 and SpredSide
// 1, which makes it a long leg.
void ReadLeg(const ProfileFile& file, const std::string& section, TradeInstrument& leg) {
    auto integer = [&](const char* key, int def) {
        return ReadProfileInteger(file, section, key, def);
    };
    auto real = [&](const char* key, double def) {
        return ReadProfileReal(file, section, key, def);
    };
    leg.Terminal = static_cast<uint8_t>(integer("Terminal", 0));
    leg.ClassCode = file.ReadString(section, "ClassCode", "");
    leg.SecCode = file.ReadString(section, "SecCode", "");
    leg.LotSize = integer("LotSize", 1);
    leg.MinPriceStep = real("MinPriceStep", 0.01);
    leg.Weight = real("Weight", 1.0);
    leg.MinSharesCountStep = real("MinSharesCountStep", 1.0);
    leg.StepPriceMode = static_cast<uint8_t>(integer("StepPriceMode", 0));
    leg.StepPrice = real("StepPrice", 1.0);
    leg.SpredSide = integer("SpredSide", 1);
    leg.DeltaOpenPrice = real("DeltaOpenPrice", 0);
    leg.DeltaOpenPricePerc = real("DeltaOpenPricePerc", 0);
    leg.DeltaOpenPriceType = static_cast<uint8_t>(integer("DeltaOpenPriceType", 1));
    leg.DeltaMarketPrice = real("DeltaMarketPrice", 0);
    leg.DeltaMarketPricePerc = real("DeltaMarketPricePerc", 0);
    leg.DeltaMarketPriceType = static_cast<uint8_t>(integer("DeltaMarketPriceType", 1));
    leg.DateTimeSource = static_cast<uint8_t>(integer("DateTimeSource", 1));
    leg.TimeZoneShift = integer("TimeZoneShift", 0);
    leg.Account = integer("Account", 0);
    leg.TakeProfit = real("TakeProfit", 0);
    leg.StopLoss = real("StopLoss", 0);
    leg.BidDDEItem = file.ReadString(section, "BidDDEItem", "");
    leg.AskDDEItem = file.ReadString(section, "AskDDEItem", "");
    // Stored as 0 or 1; any non-zero integer in the file counts as set.
    leg.CollectData = ReadProfileBoolean(file, section, "CollectData", false) ? 1 : 0;
}

// Writes the same keys ReadLeg reads, under the same names, so a leg's fields come back after a
// save and reload.
void WriteLeg(ProfileFile& file, const std::string& section, const TradeInstrument& leg, int side) {
    auto integer = [&](const char* key, int value) {
        WriteProfileInteger(file, section, key, value);
    };
    auto real = [&](const char* key, double value) { WriteProfileReal(file, section, key, value); };
    integer("Terminal", leg.Terminal);
    file.WriteString(section, "ClassCode", leg.ClassCode);
    file.WriteString(section, "SecCode", leg.SecCode);
    integer("LotSize", leg.LotSize);
    real("MinPriceStep", leg.MinPriceStep);
    real("Weight", leg.Weight);
    real("MinSharesCountStep", leg.MinSharesCountStep);
    integer("StepPriceMode", leg.StepPriceMode);
    real("StepPrice", leg.StepPrice);
    // The side passed in is written, not leg.SpredSide: the list a leg is saved from (1 for long,
    // -1 for short) decides which list it joins on reading.
    integer("SpredSide", side);
    real("DeltaOpenPrice", leg.DeltaOpenPrice);
    real("DeltaOpenPricePerc", leg.DeltaOpenPricePerc);
    integer("DeltaOpenPriceType", leg.DeltaOpenPriceType);
    real("DeltaMarketPrice", leg.DeltaMarketPrice);
    real("DeltaMarketPricePerc", leg.DeltaMarketPricePerc);
    integer("DeltaMarketPriceType", leg.DeltaMarketPriceType);
    integer("DateTimeSource", leg.DateTimeSource);
    integer("TimeZoneShift", leg.TimeZoneShift);
    integer("Account", leg.Account);
    real("TakeProfit", leg.TakeProfit);
    real("StopLoss", leg.StopLoss);
    file.WriteString(section, "BidDDEItem", leg.BidDDEItem);
    file.WriteString(section, "AskDDEItem", leg.AskDDEItem);
    WriteProfileBoolean(file, section, "CollectData", leg.CollectData != 0);
}

// The leg's own section name; a name already taken (another leg with the same codes, or a section
// of the project's other kinds) gets "_2", "_3", .. so no leg is written over another.
std::string LegSection(const TradeInstrument& leg, std::vector<std::string>& taken) {
    // QUIK legs are named by class code and all others by account number: class "TQBR" with code
    // "ABC" gives "TQBR_ABC", and account 5 with code "ABC" gives "5_ABC".
    std::string base =
        (leg.Terminal == TerminalQuik ? leg.ClassCode : std::to_string(leg.Account)) + "_" +
        leg.SecCode;
    // As the profile writes it (control characters as blanks), so two names that are written
    // alike count as one; a ']' would end the name when it is read back and file the leg under
    // another section.
    base = TIniFile::LineText(std::move(base));
    std::replace(base.begin(), base.end(), ']', '_');
    // Trimmed last, so the name compared is the one the file will hold.
    base = TrimmedText(base);
    std::string name = base;
    // Each suffix extends the base, not the previous try: if "TQBR_ABC" and "TQBR_ABC_2" are both
    // taken, the next leg becomes "TQBR_ABC_3", not "TQBR_ABC_2_2".
    for (int n = 2;; ++n) {
        bool used = std::any_of(taken.begin(), taken.end(), [&](const std::string& t) {
            // Case is ignored, as the profile compares section names, so "tqbr_abc" clashes with
            // "TQBR_ABC".
            return SameTextIgnoringCase(t, name);
        });
        if (!used)
            break;
        name = base + "_" + std::to_string(n);
    }
    // Recorded so that later legs of the same write see the name as taken.
    taken.push_back(name);
    return name;
}

// A time frame the settings do not offer (a hand-edited project) is taken as the settings dialog
// shows it, bars of its minutes, or as every quote when it is not positive, so that no point is
// dated 0; the log says which, once per load.
int OfferedTimeFrame(int minutes, const kalvoris::ProjectObjects& objects) {
    // An offered time frame is kept unchanged, and nothing is logged.
    if (MinutesToTimeFrameIndex(minutes) >= 0)
        return minutes;
    // Example: 7 minutes, if not offered, is kept as 7 and logged as "M7"; -5 becomes 0 and is
    // logged as "Tick".
    const int taken = minutes > 0 ? minutes : 0;
    objects.Services.AddLogLine(objects.Texts.Text("RS_TF_Not_Offered") + " " +
                                (taken > 0 ? "M" + std::to_string(taken) : "Tick"));
    return taken;
}

// A quantity of the trading panel as its spin box would take it: a value the box refuses (a
// negative maximum would turn every buy into a sell) is logged and the default kept.
int BoxInteger(const ProfileFile& file, const char* key, int defaultValue,
               const kalvoris::ProjectObjects& objects) {
    constexpr int kMinimum = 1;
    constexpr int kMaximum = 999999;
    const int value = ReadProfileInteger(file, kCommon, key, defaultValue);
    // Example: 0 or 1000000 is refused, logged with its key, and replaced by defaultValue. The
    // default itself is returned without a range check.
    if (value >= kMinimum && value <= kMaximum)
        return value;
    objects.Services.AddLogLine(objects.Texts.Text("RS_Value_Refused") + " " + key + "=" +
                                std::to_string(value));
    return defaultValue;
}

int IndexIn(const DynArray<TradeInstrument*>& list, const TradeInstrument* leg) {
    // Linear search by pointer; -1 when the leg is not in the list.
    for (int i = 0; i < list.Count; ++i)
        if (list.Items[i] == leg)
            return i;
    return -1;
}

// Gives the signal leg's index in the long-then-short order in which the legs are written and read
// back, or -1 for none. With 2 long legs, the second short leg gives 2 + 1 = 3.
int SignalIndex(const TradingStructure& structure) {
    const TradeInstrument* signal = structure.SignalInstrument;
    if (!signal)
        return -1;
    // SpredSide picks the list to search, the same test ReadProject sorts by; a leg missing from
    // that list gives -1.
    if (signal->SpredSide >= 0)
        return IndexIn(structure.LongLegs, signal);
    int index = IndexIn(structure.ShortLegs, signal);
    return index < 0 ? -1 : structure.LongLegs.Count + index;
}

} // namespace

void ReadProject(const ProfileFile& file, const std::string& path,
                 const kalvoris::ProjectObjects& objects) {
    TradingStructure& structure = objects.Structure;
    kalvoris::ProjectSettings& settings = objects.Settings;
    ProjectHost& host = objects.Host();
    // The series of collecting legs are removed while those legs are still listed; the lists are
    // emptied only afterwards.
    for (TradeInstrument* leg : structure.Instruments)
        if (leg && leg->CollectData)
            RemoveInstrumentSeries(objects.Series, leg);
    structure.ShortLegs.SetCount(0);
    structure.LongLegs.SetCount(0);
    structure.SignalInstrument = nullptr;
    structure.Instruments.SetCount(0);
    // Bumped once the lists are empty, so the generation changes on every read, even when the same
    // legs come back.
    ++structure.LegsGeneration;

    auto text = [&](const char* key, const char* def) {
        return file.ReadString(kCommon, key, def);
    };
    auto integer = [&](const char* key, int def) {
        return ReadProfileInteger(file, kCommon, key, def);
    };
    settings.QuikPath = text("QuikPath", "");
    structure.ClientCode = text("ClientCode", "");
    structure.MicexAccount = text("MicexAccount", "");
    structure.FortsAccount = text("FortsAccount", "");
    structure.MicexForwardAccount = text("MicexForwardAccount", "");
    settings.DdeServiceName = text("DdeServiceName", "Kalvoris");
    structure.SystemID = integer("SystemID", 0);
    structure.TransID = integer("TransID", 1);
    // Only held here, because it indexes legs that are read near the end.
    const int signal = integer("SignalInstrument", -1);
    structure.QuikHistorySource = static_cast<uint8_t>(integer("QuikHistorySource", 0));
    settings.QuikResetTime = ReadProfileTime(file, kCommon, "QuikResetTime", kDefaultResetTime);
    settings.DataFileName = text("DataFileName", "");
    settings.LastRow = integer("LastRow", -1);
    objects.Series.TimeFrame = OfferedTimeFrame(integer("TimeFrame", 0), objects);
    // These keys default to the current settings, so a project without them keeps the values in
    // effect before loading.
    settings.MaxDataSize = integer("MaxDataSize", settings.MaxDataSize);
    settings.MaxPointsCount = integer("MaxPointsCount", settings.MaxPointsCount);
    settings.DeletedPointsCount = integer("DeletedPointsCount", settings.DeletedPointsCount);
    settings.ChartUpdateMode = integer("ChartUpdateMode", settings.ChartUpdateMode);
    // A period the settings dialog cannot give (below its 1 s, or beyond its largest) is taken
    // as the nearest one it can: a 0 ms timer would redraw the chart on a core of its own.
    host.SetChartTimerInterval(std::clamp(integer("ChartUpdatePeriod", host.ChartTimerInterval()),
                                          kChartPeriodMinimumMs, kChartPeriodMaximumMs));
    settings.ScriptFileName = text("ScriptFileName", "");

    const std::string folder = FolderOf(path);
    // Stored paths are expanded against the project's folder; WriteProject stores them with
    // RelativeStoredPath against the same folder.
    settings.DataFileName = ExpandStoredPath(settings.DataFileName, folder);
    settings.ScriptFileName = ExpandStoredPath(settings.ScriptFileName, folder);
    std::string script;
    // An empty script name, or one naming a file that does not exist, leaves the host's script
    // text and the unread list as they were.
    if (!settings.ScriptFileName.empty()) {
        std::error_code error;
        if (ReadTextFile(settings.ScriptFileName, script)) {
            host.SetScriptText(script);
            // A successful read clears any earlier unread mark for this file.
            ForgetUnread(settings.UnreadScriptFiles, settings.ScriptFileName);
        } else if (std::filesystem::exists(settings.ScriptFileName, error)) {
            // The script text held is another's: saved, it would replace the file.
            MarkUnread(settings.UnreadScriptFiles, settings.ScriptFileName);
        }
    }

    // Both quantities go through BoxInteger, which refuses values outside 1 .. 999999.
    structure.MaxQuantity = BoxInteger(file, "MaxQuantity", 2, objects);
    structure.TradeQuantity = BoxInteger(file, "TradeQuantity", 1, objects);
    settings.ConnectOnSignal = integer("ConnectOnSignal", settings.ConnectOnSignal);
    settings.SessionOpenTime = integer("SessionOpenTime", settings.SessionOpenTime);
    settings.SessionCloseTime = integer("SessionCloseTime", settings.SessionCloseTime);

    // Sections come in file order, and a section counts as a leg only when it holds ClassCode, so
    // Common, Function_N and GlobVar_N are passed over unless they hold that key.
    for (const std::string& section : file.ReadSections()) {
        if (!file.ValueExists(section, "ClassCode"))
            continue;
        // The unique_ptr owns the leg until Instruments holds it: if Push throws, the leg is
        // freed, and the release afterwards hands ownership to the list.
        auto leg = std::make_unique<TradeInstrument>();
        // Lock and Unlock bracket the field writes, just as WriteProject brackets reading the
        // leg's fields.
        leg->Lock();
        ReadLeg(file, section, *leg);
        leg->Unlock();
        TradeInstrument* added = leg.get();
        structure.Instruments.Push(added);
        leg.release();
        // Sorted by the side read from the file: a negative side goes to the short list, zero or
        // positive to the long list.
        if (added->SpredSide < 0)
            structure.ShortLegs.Push(added);
        else
            structure.LongLegs.Push(added);
    }
    // The index counts legs in file order, which matches SignalIndex's long-then-short order for
    // files this code wrote. An out-of-range index leaves no signal leg.
    if (signal >= 0 && signal < structure.Instruments.Count) {
        TradeInstrument* leg = structure.Instruments.Items[signal];
        // Only a MetaTrader leg reports what it filled; led by any other, the followers would
        // never trade. The project opens without leading mode and is saved so.
        if (leg->Terminal == TerminalMetaTrader) {
            structure.SignalInstrument = leg;
        } else {
            objects.Services.AddLogLine(objects.Texts.Text("RS_Signal_Leg_Not_MT4") + " " +
                                        std::string(leg->SecCode));
        }
    }
    // Series are created only after every leg exists, and only for legs marked CollectData.
    for (TradeInstrument* leg : structure.Instruments)
        if (leg->CollectData)
            CreateInstrumentSeries(objects.Series, leg);
}

void WriteProject(ProfileFile& file, const std::string& path,
                  const kalvoris::ProjectObjects& objects) {
    // Every section is erased first, so legs, indicators or variables no longer in the project
    // leave nothing behind.
    for (const std::string& section : file.ReadSections())
        file.EraseSection(section);

    const TradingStructure& structure = objects.Structure;
    const kalvoris::ProjectSettings& settings = objects.Settings;
    const ProjectHost& host = objects.Host();
    // Paths are written relative to this folder, which ReadProject expands against.
    const std::string folder = FolderOf(path);
    auto text = [&](const char* key, const std::string& value) {
        file.WriteString(kCommon, key, value);
    };
    auto integer = [&](const char* key, int value) {
        WriteProfileInteger(file, kCommon, key, value);
    };
    text("QuikPath", settings.QuikPath);
    text("ClientCode", structure.ClientCode);
    text("MicexAccount", structure.MicexAccount);
    text("FortsAccount", structure.FortsAccount);
    text("MicexForwardAccount", structure.MicexForwardAccount);
    text("DdeServiceName", settings.DdeServiceName);
    integer("SystemID", structure.SystemID);
    integer("TransID", structure.TransID);
    // Computed from the current lists: -1 when there is no signal leg or it is in neither list.
    integer("SignalInstrument", SignalIndex(structure));
    integer("QuikHistorySource", structure.QuikHistorySource);
    WriteProfileTime(file, kCommon, "QuikResetTime", settings.QuikResetTime);
    text("DataFileName", RelativeStoredPath(settings.DataFileName, folder));
    integer("LastRow", settings.LastRow);
    integer("TimeFrame", objects.Series.TimeFrame);
    integer("MaxDataSize", settings.MaxDataSize);
    integer("MaxPointsCount", settings.MaxPointsCount);
    integer("DeletedPointsCount", settings.DeletedPointsCount);
    integer("ChartUpdateMode", settings.ChartUpdateMode);
    // The period written is the timer's current interval; ReadProject clamps it when reading.
    integer("ChartUpdatePeriod", host.ChartTimerInterval());
    text("ScriptFileName", RelativeStoredPath(settings.ScriptFileName, folder));
    integer("MaxQuantity", structure.MaxQuantity);
    integer("TradeQuantity", structure.TradeQuantity);
    integer("ConnectOnSignal", settings.ConnectOnSignal);
    integer("SessionOpenTime", settings.SessionOpenTime);
    integer("SessionCloseTime", settings.SessionCloseTime);

    // The names the later writes will use are reserved up front, so no leg section takes Common or
    // a Function_N or GlobVar_N name. A leg that would be named "Function_0" becomes
    // "Function_0_2".
    std::vector<std::string> taken{kCommon};
    for (int i = 0; i < objects.Functions.Count; ++i)
        taken.push_back("Function_" + std::to_string(i));
    for (int i = 0; i < objects.GlobalVariables.Count; ++i)
        taken.push_back("GlobVar_" + std::to_string(i));
    // Long legs go first with side 1, then short legs with -1. SignalIndex counts in this order,
    // and ReadProject reads the sections back in it.
    for (int side : {1, -1}) {
        const DynArray<TradeInstrument*>& list =
            side > 0 ? structure.LongLegs : structure.ShortLegs;
        for (TradeInstrument* leg : list) {
            if (!leg)
                continue;
            // The leg stays locked while its fields are read for writing.
            leg->Lock();
            WriteLeg(file, LegSection(*leg, taken), *leg, side);
            leg->Unlock();
        }
    }
    // Indicators and variables come last, under the names reserved above.
    WriteProjectFunctions(file, objects);
    WriteGlobalVariables(file, objects.GlobalVariables);
}

} // namespace kalvoris
