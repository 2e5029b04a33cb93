/*
 * Checks how a project is written to and read from a profile file, and how it is opened as a
 * whole. WriteProject and ReadProject work on a profile-file object, and SaveProject and
 * LoadProject work on a path. OpenProject also loads the quote data and script while holding the
 * shared locks. The fixture keeps the trading structure, series, variables, settings and services
 * in one ProjectObjectsKit and binds a recording host to it. Each test can then check both the
 * restored objects and the calls made to the host and the services.
 */
#include "project/files/ProjectFile.h"

#include "core/series/InstrumentSeries.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/services/ProjectHost.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradingStructure.h"
#include "project/files/OpenProject.h"
#include "project/files/QuoteData.h"
#include "project/localization/MainFormTexts.h"
#include "script/TVariantList.h"
#include "support/MemoryProfileFile.h"
#include "support/ProjectObjectsKit.h"
#include "support/SeriesTestKit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace kalvoris;

namespace {

// Host that keeps each value the project code sets and counts the terminal disconnections, so a
// test can read back what opening or reading did to the chart timer, the script text and the QUIK
// tables.
class RecordingProjectHost : public ProjectHost {
public:
    int ChartTimerInterval() const override { return Interval; }
    void SetChartTimerInterval(int intervalMs) override { Interval = intervalMs; }
    bool ChartTimerEnabled() const override { return Enabled; }
    void SetChartTimerEnabled(bool enabled) override { Enabled = enabled; }
    void SetScriptText(const std::string& text) override { Script = text; }
    void DisconnectTerminalsButQuik() override { ++Disconnects; }
    void ResetQuikTables(std::uint8_t source) override { HistorySource = source; }

    // Each start value differs from what a read would set, so a value still unchanged shows that
    // the read left that setting alone.
    int Interval = 1000;
    bool Enabled = false;
    std::string Script = "(none)";
    int Disconnects = 0;
    int HistorySource = -1;
};

// Creates a leg and adds it to the instrument list, then to the short legs for a negative side or
// the long legs otherwise; the structure's lists hold the returned pointer.
TradeInstrument* AddLeg(TradingStructure& ProjectStructure, const char* classCode,
                        const char* secCode, int account, int side, bool collect = false) {
    auto* leg = new TradeInstrument();
    leg->ClassCode = classCode;
    leg->SecCode = secCode;
    leg->Account = account;
    leg->SpredSide = side;
    leg->CollectData = collect ? 1 : 0;
    ProjectStructure.Instruments.Push(leg);
    (side < 0 ? ProjectStructure.ShortLegs : ProjectStructure.LongLegs).Push(leg);
    return leg;
}

class ProjectFileCommon : public ::testing::Test {
protected:
    // TearDown is not overridden, so tests that call TearDown and SetUp again only rebind the
    // host, add the spread groups again and reset Path; the kit's objects are not rebuilt, and the
    // following read must replace what they hold.
    void SetUp() override {
        kit.Services.BindHost(&Host);
        // These two groups are what remains after a read drops every leg, as the group count
        // checked below shows.
        AddSpreadGroups(SeriesSet);
        Path = Folder.File("p.ini");
    }
    TradeInstrument* AddLeg(const char* classCode, const char* secCode, int account, int side,
                            bool collect = false) {
        return ::AddLeg(ProjectStructure, classCode, secCode, account, side, collect);
    }

    TempFolder Folder;
    std::string Path;
    MemoryProfileFile File;
    RecordingProjectHost Host;
    kalvoris::test::ProjectObjectsKit kit;
    // Shorthand references into the kit's objects.
    TradingStructure& ProjectStructure = kit.Structure;
    TTimeSeriesSet& SeriesSet = kit.Series;
    TVariantList& GlobalVariables = kit.GlobalVariables;
    kalvoris::ProjectSettings& settings = kit.Settings;
    kalvoris::PlainMainWindowServices& services = kit.Services;
};

// Writes a project with three legs, a Meta Trader signal leg, a script, a global variable and
// timing settings, then reads it back into the same objects.
TEST_F(ProjectFileCommon, WholeProjectRoundTrips) {
    TradeInstrument* gazp = AddLeg("TQBR", "GAZP", 0, 1, true);
    gazp->Weight = 2.5;
    gazp->DeltaOpenPricePerc = 0.75;
    TradeInstrument* mt = AddLeg("", "EURUSD", 71, -1);
    mt->Terminal = TerminalMetaTrader;
    mt->BidDDEItem = "bid item";
    AddLeg("SPBFUT", "SiH4", 0, 1);
    ProjectStructure.SignalInstrument = mt;
    // A non-ASCII client code shows that text survives the round trip as UTF-8.
    ProjectStructure.ClientCode = "Клиент";
    ProjectStructure.SystemID = 3;
    ProjectStructure.TransID = 77;
    ProjectStructure.MaxQuantity = 5;
    settings.DataFileName = Folder.File("data/q.txt");
    settings.ScriptFileName = Folder.File("s.txt");
    Folder.Write("s.txt", "func main()\nend\n");
    GlobalVariables.AddVariable("Level", Variant::fromReal(1.5));
    // A time of day as a fraction of a day: 10:05 is 36300 of 86400 seconds, and it is written as
    // "10:05:00".
    settings.QuikResetTime = (10 * 3600 + 5 * 60) / 86400.0;
    settings.MaxDataSize = 1234;
    Host.Interval = 2500;

    // Paths are stored relative to the project file's folder, so the data file under data/ is
    // written as "data/q.txt".
    WriteProject(File, Path, kit.Objects);
    EXPECT_EQ(File.ReadString("Common", "DataFileName", ""), "data/q.txt");
    // The signal leg is written by its place in the written order, long legs before short ones:
    // EURUSD, the only short leg, comes third, at index 2.
    EXPECT_EQ(File.ReadString("Common", "SignalInstrument", ""), "2");
    EXPECT_EQ(File.ReadString("Common", "QuikResetTime", ""), "10:05:00");
    // Long-leg sections come first in list order, then the short ones; the QUIK legs are named by
    // class code and code, and the Meta Trader leg here by its account and code.
    EXPECT_EQ(File.ReadSections(), (std::vector<std::string>{"Common", "TQBR_GAZP", "SPBFUT_SiH4",
                                                             "71_EURUSD", "GlobVar_0"}));

    // Interval is set to 1 before the read, so a 2500 afterwards can only come from the file.
    TearDown();
    SetUp();
    Host.Interval = 1;
    ReadProject(File, Path, kit.Objects);
    ASSERT_EQ(ProjectStructure.Instruments.Count, 3);
    ASSERT_EQ(ProjectStructure.LongLegs.Count, 2);
    ASSERT_EQ(ProjectStructure.ShortLegs.Count, 1);
    // Long legs come back first and in file order, so GAZP is the first long leg.
    TradeInstrument* back = ProjectStructure.LongLegs.Items[0];
    EXPECT_EQ(back->SecCode, "GAZP");
    EXPECT_EQ(back->Weight, 2.5);
    EXPECT_EQ(back->DeltaOpenPricePerc, 0.75);
    // Reading creates the series of a leg that collects data, named after its code.
    ASSERT_NE(back->Series, nullptr);
    EXPECT_EQ(back->Series->Series.Items[0]->Name, "GAZP Bid");
    // The stored index 2 again points at the only short leg.
    EXPECT_EQ(ProjectStructure.SignalInstrument, ProjectStructure.ShortLegs.Items[0]);
    EXPECT_EQ(ProjectStructure.SignalInstrument->Terminal, TerminalMetaTrader);
    EXPECT_EQ(ProjectStructure.SignalInstrument->BidDDEItem, "bid item");
    EXPECT_EQ(ProjectStructure.ClientCode, "Клиент");
    EXPECT_EQ(ProjectStructure.TransID.load(), 77);
    EXPECT_EQ(ProjectStructure.MaxQuantity.load(), 5);
    EXPECT_EQ(settings.DataFileName, Folder.File("data/q.txt"));
    EXPECT_EQ(settings.ScriptFileName, Folder.File("s.txt"));
    // The script file's text reaches the host with CR LF line ends and without its final line
    // break.
    EXPECT_EQ(Host.Script, "func main()\r\nend");
    EXPECT_EQ(Host.Interval, 2500);
    EXPECT_EQ(settings.MaxDataSize, 1234);
    EXPECT_NEAR(settings.QuikResetTime, (10 * 3600 + 5 * 60) / 86400.0, 1e-9);
}

// A section is a leg when it has a ClassCode key, whatever its name, so NotALeg, which has only a
// SecCode, is ignored.
TEST_F(ProjectFileCommon, LegsAreSectionsWithClassCodeUnderAnyName) {
    File.WriteString("Common", "SignalInstrument", "0");
    File.WriteString("Common", "ScriptFileName", "");
    File.WriteString("Anything", "ClassCode", "TQBR");
    File.WriteString("Anything", "SecCode", "LKOH");
    // A SpredSide of 0 is read as a long leg and written back as 1.
    File.WriteString("Anything", "SpredSide", "0");
    File.WriteString("NotALeg", "SecCode", "SBER");
    settings.MaxDataSize = 777;
    ReadProject(File, Path, kit.Objects);
    ASSERT_EQ(ProjectStructure.LongLegs.Count, 1);
    EXPECT_EQ(ProjectStructure.LongLegs.Items[0]->SecCode, "LKOH");
    EXPECT_EQ(ProjectStructure.Instruments.Count, 1);
    // A QUIK leg reports no fills, so it cannot lead: the project opens without leading mode.
    EXPECT_EQ(ProjectStructure.SignalInstrument, nullptr);
    // The refusal is logged once, naming the leg's code.
    EXPECT_EQ(services
                  .CallsStartingWith("AddLogLine Ведущим может быть только инструмент Meta "
                                     "Trader, ведущий режим выключен для инструмента LKOH")
                  .size(),
              1u);
    EXPECT_EQ(settings.MaxDataSize, 777); // no key: the previous project's value
    EXPECT_EQ(Host.Script, "(none)");     // no script file: the script stays
    // A key missing from the leg's section reads as 0.
    EXPECT_EQ(ProjectStructure.LongLegs.Items[0]->DeltaOpenPricePerc, 0);

    MemoryProfileFile written;
    WriteProject(written, Path, kit.Objects);
    EXPECT_EQ(written.ReadString("TQBR_LKOH", "SpredSide", ""), "1");
    // With no signal leg the index is written as -1.
    EXPECT_EQ(written.ReadString("Common", "SignalInstrument", ""), "-1");
}

// A hand-edited time frame: one the settings do not offer is taken as the settings dialog shows
// it, bars of its minutes, or as every quote when it is not positive, and the log says so once.
TEST_F(ProjectFileCommon, ATimeFrameNotOfferedIsTakenAsTheDialogShowsItOrAsTicks) {
    const std::string note = "Таймфрейма проекта нет в списке, принят таймфрейм ";
    const struct {
        const char* value;
        int frame;
        std::vector<std::string> log;
    } cases[] = {
        {"0", 0, {}},
        {"240", 240, {}},
        {"43200", 43200, {}},
        {"7", 7, {note + "M7"}},
        {"2880", 2880, {note + "M2880"}},
        {"-5", 0, {note + "Tick"}},
        {"", 0, {}}, // no number: the default
    };
    // Each case starts from a fresh file and a TimeFrame of 1, so a result of 1 would mean the key
    // had been ignored.
    for (const auto& c : cases) {
        MemoryProfileFile file;
        file.WriteString("Common", "TimeFrame", c.value);
        services.ClearCalls();
        SeriesSet.TimeFrame = 1;
        ReadProject(file, Path, kit.Objects);
        EXPECT_EQ(SeriesSet.TimeFrame, c.frame) << c.value;
        EXPECT_EQ(services.LogLines(), c.log) << c.value;
    }
}

// The panel's quantities as its spin boxes take them (1..999999): any other value in the file is
// refused with a log line and the default kept, so a negative maximum never reaches the bound.
TEST_F(ProjectFileCommon, QuantitiesTheSpinBoxesRefuseKeepTheirDefaults) {
    const std::string note =
        "Значение из файла вне допустимых пределов, оставлено значение по умолчанию: ";
    const struct {
        const char* key;
        const char* value;
        int max, trade;
        std::vector<std::string> log;
    } cases[] = {
        {"MaxQuantity", "7", 7, 1, {}},
        {"MaxQuantity", "999999", 999999, 1, {}},
        {"MaxQuantity", "-3", 2, 1, {note + "MaxQuantity=-3"}},
        {"MaxQuantity", "0", 2, 1, {note + "MaxQuantity=0"}},
        {"MaxQuantity", "1000000", 2, 1, {note + "MaxQuantity=1000000"}},
        {"MaxQuantity", "5000000000", 2, 1, {}}, // no integer: the default, as before
        {"TradeQuantity", "4", 2, 4, {}},
        {"TradeQuantity", "-1", 2, 1, {note + "TradeQuantity=-1"}},
    };
    // Both quantities start at 9 and only one key is in the file, so the other quantity shows its
    // default: 2 for the maximum, 1 for the trade quantity.
    for (const auto& c : cases) {
        MemoryProfileFile file;
        file.WriteString("Common", c.key, c.value);
        services.ClearCalls();
        ProjectStructure.MaxQuantity = 9;
        ProjectStructure.TradeQuantity = 9;
        ReadProject(file, Path, kit.Objects);
        EXPECT_EQ(ProjectStructure.MaxQuantity.load(), c.max) << c.key << "=" << c.value;
        EXPECT_EQ(ProjectStructure.TradeQuantity.load(), c.trade) << c.key << "=" << c.value;
        EXPECT_EQ(services.LogLines(), c.log) << c.key << "=" << c.value;
    }
}

// A chart period the settings dialog cannot give is taken as the nearest it can: 0 ms would redraw
// the chart without end.
TEST_F(ProjectFileCommon, AChartPeriodOutsideTheDialogsRangeIsTakenAsItsNearest) {
    const std::pair<const char*, int> cases[] = {
        {"0", 1000},
        {"-20", 1000},
        {"500", 1000},
        {"1000", 1000},
        {"1500", 1500},
        {"1000000000", 1000000000},
        {"2000000000", 1000000000},
        {"", 1000}, // no number: the timer's own
    };
    // Values below 1000 ms are raised to 1000 and values above 1000000000 are lowered to it; a
    // missing number leaves the host's 1000.
    for (const auto& [value, interval] : cases) {
        MemoryProfileFile file;
        file.WriteString("Common", "ChartUpdatePeriod", value);
        Host.Interval = 1000;
        ReadProject(file, Path, kit.Objects);
        EXPECT_EQ(Host.Interval, interval) << value;
    }
}

// A file with only a Common section drops the previous project's legs and its signal leg.
TEST_F(ProjectFileCommon, OnlyCommonMeansNoLegsAndNoSignalLeg) {
    File.WriteString("Common", "SignalInstrument", "0");
    AddLeg("TQBR", "OLD", 0, 1, true);
    ReadProject(File, Path, kit.Objects);
    EXPECT_EQ(ProjectStructure.Instruments.Count, 0);
    EXPECT_EQ(ProjectStructure.SignalInstrument, nullptr);
    EXPECT_EQ(SeriesSet.Groups.Count, 2); // the old leg's group went with it
}

// Texts that the profile reader would change (quotes around the whole, blanks at the ends) come
// back from the file as they were, save after save; two legs whose names are written alike keep
// their own sections.
TEST_F(ProjectFileCommon, TextsComeBackAsTheyWereSaveAfterSave) {
    // The SecCode carries single quotes and the DDE item double quotes and brackets. Two codes
    // differ only by a newline and a blank, and a class code ends in ']' as a section header
    // would.
    TradeInstrument* leg = AddLeg("TQBR", "'SBER'", 0, 1);
    leg->BidDDEItem = "\"[Kalvoris]Params\"";
    AddLeg("TQBR", "A\nB", 0, -1);
    AddLeg("TQBR", "A B", 0, -1);
    AddLeg("Common]", "", 0, -1);
    ProjectStructure.ClientCode = " padded ";
    GlobalVariables.AddVariable("Note", Variant::fromText("\"quoted\""));
    // Three rounds of save, SetUp and load show that the texts do not drift from one save to the
    // next.
    for (int save = 0; save < 3; ++save) {
        ASSERT_TRUE(SaveProject(Path, kit.Objects));
        TearDown();
        SetUp();
        LoadProject(Path, kit.Objects);
        LoadGlobalVariables(Path, GlobalVariables);
        SCOPED_TRACE("save " + std::to_string(save));
        ASSERT_EQ(ProjectStructure.Instruments.Count, 4);
        // Legs keep their order of adding within each side, so ShortLegs[1] is the "A B" leg and
        // ShortLegs[2] the one with the ']' class code.
        EXPECT_EQ(ProjectStructure.LongLegs.Items[0]->SecCode, "'SBER'");
        EXPECT_EQ(ProjectStructure.LongLegs.Items[0]->BidDDEItem, "\"[Kalvoris]Params\"");
        EXPECT_EQ(ProjectStructure.ShortLegs.Items[1]->SecCode, "A B");
        EXPECT_EQ(ProjectStructure.ShortLegs.Items[2]->ClassCode, "Common]");
        EXPECT_EQ(ProjectStructure.ClientCode, " padded ");
        ASSERT_EQ(GlobalVariables.Count, 1);
        EXPECT_EQ(GlobalVariables.Items[0]->Value.textValue(), "\"quoted\"");
    }
}

// A project file whose leg codes (and so its section names) hold control bytes: they read as the
// blanks a save writes, every leg keeps its own section, and the second save writes what the first
// did. Two codes that differ only after a NUL once shared one section, the second leg's values
// over the first's.
TEST_F(ProjectFileCommon, ControlBytesInLegCodesReadAsBlanksAndSaveAlike) {
    using namespace std::string_literals;
    const struct {
        std::vector<std::string> codes; // as the file holds them, the section named after each
        std::vector<std::string> read;  // the codes read, long legs in file order
    } cases[] = {
        {{"A\0X"s, "A\0Y"s}, {"A X", "A Y"}},
        // Sections whose names read alike are one section: the first is read.
        {{"A\0"s, "A"}, {"A"}},
        {{"A\x0b"
          "B",
          "A\x11"
          "B"},
         {"A B"}},
        {{"\x11SBER", "GAZP\x7f"}, {"SBER", "GAZP"}},
        {{"\0"s}, {""}},
        {{"\x01\x02\x1f"}, {""}},
        {{"A\tB"}, {"A\tB"}}, // a tab is text
    };
    // Each case builds a file by hand, with one section named TQBR_ plus the raw code per leg,
    // then loads and saves it twice.
    for (const auto& c : cases) {
        std::string text = "[Common]\r\nSignalInstrument=-1\r\n";
        for (const std::string& code : c.codes)
            text +=
                "[TQBR_" + code + "]\r\nClassCode=TQBR\r\nSecCode=" + code + "\r\nSpredSide=1\r\n";
        Folder.Write("p.ini", text);
        std::string saves[2];
        // The first round loads the hand-made file and the second loads the first save, so equal
        // saves show that a save reads back as it was written.
        for (std::string& saved : saves) {
            LoadProject(Path, kit.Objects);
            std::vector<std::string> read;
            for (const TradeInstrument* leg : ProjectStructure.LongLegs)
                read.push_back(leg->SecCode);
            EXPECT_EQ(read, c.read) << testing::PrintToString(c.codes);
            ASSERT_TRUE(SaveProject(Path, kit.Objects));
            saved = TempFolder::Read(Path);
        }
        EXPECT_EQ(saves[0], saves[1]) << testing::PrintToString(c.codes);
        // No control byte other than tab, CR and LF, and no DEL, may appear in a save.
        EXPECT_FALSE(std::any_of(saves[0].begin(), saves[0].end(), [](char ch) {
            return (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\r' &&
                    ch != '\n') ||
                   ch == 0x7f;
        })) << testing::PrintToString(c.codes);
    }
}

// GlobVar_0 is kept for the variable, so the leg whose name would match it becomes GlobVar_0_2,
// and the second TQBR_GAZP, the short leg, becomes TQBR_GAZP_2.
TEST_F(ProjectFileCommon, LegsWithTheSameCodesKeepTheirOwnSections) {
    AddLeg("TQBR", "GAZP", 0, 1)->Weight = 1;
    AddLeg("TQBR", "GAZP", 0, -1)->Weight = 2;
    AddLeg("GlobVar", "0", 0, 1)->Weight = 3;
    GlobalVariables.AddVariable("x", Variant::fromReal(1));
    WriteProject(File, Path, kit.Objects);
    EXPECT_EQ(File.ReadSections(), (std::vector<std::string>{"Common", "TQBR_GAZP", "GlobVar_0_2",
                                                             "TQBR_GAZP_2", "GlobVar_0"}));
    TearDown();
    SetUp();
    ReadProject(File, Path, kit.Objects);
    ASSERT_EQ(ProjectStructure.Instruments.Count, 3);
    // The short leg, read from TQBR_GAZP_2, keeps its own weight of 2.
    EXPECT_EQ(ProjectStructure.ShortLegs.Items[0]->Weight, 2);
    ReadGlobalVariables(File, GlobalVariables);
    ASSERT_EQ(GlobalVariables.Count, 1);
    // The leg's GlobVar_0_2 section is not read as a second variable.
    EXPECT_EQ(GlobalVariables.Items[0]->Name, "x");
}

// Two collecting legs of one account and code, the short one made first (so the reload turns
// their order round): each gets its own history back after the project and its data are saved and
// the project is opened again.
TEST_F(ProjectFileCommon, LegsWithTheSameCodesKeepTheirOwnHistoryThroughASaveAndReload) {
    TradeInstrument* shortLeg = AddLeg("SPBFUT", "GZH5", 7, -1, true);
    TradeInstrument* longLeg = AddLeg("SPBFUT", "GZH5", 7, 1, true);
    // Series are created for both legs before any value is set, and the set's two dates and times
    // give two rows.
    for (TradeInstrument* leg : {shortLeg, longLeg})
        CreateInstrumentSeries(SeriesSet, leg);
    for (double date : {20240101, 20240102})
        SeriesSet.Dates.Push(date);
    for (double time : {100000, 100001})
        SeriesSet.Times.Push(time);
    SetValues(*SeriesSet.BidSerie(), {1, 2});
    SetValues(*SeriesSet.OfferSerie(), {3, 4});
    SetValues(*shortLeg->Series->Series.Items[0], {10, 11});
    SetValues(*shortLeg->Series->Series.Items[1], {12, 13});
    SetValues(*longLeg->Series->Series.Items[0], {20, 21});
    SetValues(*longLeg->Series->Series.Items[1], {22, 23});
    settings.DataFileName = Folder.File("data.txt");
    ASSERT_TRUE(SaveProject(Path, kit.Objects));
    // SaveQuoteData writes the date, time, bid and offer columns, followed by the two columns of
    // each collecting leg.
    ASSERT_TRUE(SaveQuoteData(CollectingLegs(ProjectStructure), kit.Objects));
    const std::string before = TempFolder::Read(settings.DataFileName);

    kalvoris::SharedLocks locks;
    // OpenProject reads the project and its data file, and each leg's values come back to that leg
    // even though the reload turned the legs' order round.
    ASSERT_TRUE(OpenProject(Path, kit.Objects, locks));
    ASSERT_EQ(ProjectStructure.LongLegs.Count, 1);
    ASSERT_EQ(ProjectStructure.ShortLegs.Count, 1);
    TradeInstrument* longBack = ProjectStructure.LongLegs.Items[0];
    TradeInstrument* shortBack = ProjectStructure.ShortLegs.Items[0];
    ASSERT_NE(longBack->Series, nullptr);
    ASSERT_NE(shortBack->Series, nullptr);
    EXPECT_EQ(Values(*longBack->Series->Series.Items[0]), (std::vector<double>{20, 21}));
    EXPECT_EQ(Values(*longBack->Series->Series.Items[1]), (std::vector<double>{22, 23}));
    EXPECT_EQ(Values(*shortBack->Series->Series.Items[0]), (std::vector<double>{10, 11}));
    EXPECT_EQ(Values(*shortBack->Series->Series.Items[1]), (std::vector<double>{12, 13}));

    // The short leg, later in the file's order, had the second names; saved again from the
    // reloaded order, each leg keeps its names.
    EXPECT_EQ(before, "<DATE>,<TIME>,<BID>,<OFFER>,<7_GZH5_BID_2>,<7_GZH5_OFFER_2>,<7_GZH5_BID>,"
                      "<7_GZH5_OFFER>\r\n20240101,100000,1,3,10,12,20,22\r\n"
                      "20240102,100001,2,4,11,13,21,23\r\n");
    // Saved again from the reloaded order, the long leg, now first, takes the names without a
    // suffix, and the rows follow the new column order.
    ASSERT_TRUE(SaveQuoteData(CollectingLegs(ProjectStructure), kit.Objects));
    EXPECT_EQ(TempFolder::Read(settings.DataFileName),
              "<DATE>,<TIME>,<BID>,<OFFER>,<7_GZH5_BID>,<7_GZH5_OFFER>,<7_GZH5_BID_2>,"
              "<7_GZH5_OFFER_2>\r\n20240101,100000,1,3,20,22,10,12\r\n"
              "20240102,100001,2,4,21,23,11,13\r\n");
}

// A project made by hand on Windows: Windows-1251, CR LF, backslashes in the data file's path.
TEST_F(ProjectFileCommon, OpenProjectSwitchesToAWindowsProject) {
    // The script lies under P/sub and the data file beside P, so both paths in the file are
    // relative to P's folder.
    std::filesystem::create_directories(Folder.File("P/sub"));
    Folder.Write("data.txt", "<DATE>,<TIME>,<BID>,<OFFER>,<0_\xc3\xc0\xc7\xcf_BID>,"
                             "<0_\xc3\xc0\xc7\xcf_OFFER>\r\n20240101,100000,1,2,3,4\r\n");
    Folder.Write("P/sub/s.txt", "func main()\r\nend\r\n");
    std::string path = Folder.Write(
        "P/p.ini", "[Common]\r\nClientCode=\xca\xeb\xe8\xe5\xed\xf2\r\n"
                   "DataFileName=..\\data.txt\r\nScriptFileName=sub\\s.txt\r\n"
                   "ChartUpdateMode=1\r\nSignalInstrument=0\r\n"
                   "[TQBR_\xc3\xc0\xc7\xcf]\r\nClassCode=TQBR\r\nSecCode=\xc3\xc0\xc7\xcf\r\n"
                   "CollectData=1\r\n"
                   "[GlobVar_0]\r\nName=Level\r\nValue=2,5\r\n");
    kalvoris::SharedLocks locks;
    Host.Enabled = true;
    // A variable from the previous project must be replaced by the file's single variable.
    GlobalVariables.AddVariable("old", Variant::null());

    EXPECT_TRUE(OpenProject(path, kit.Objects, locks));
    // Opening disconnects the terminals other than QUIK once and resets the QUIK tables with
    // source 0.
    EXPECT_EQ(Host.Disconnects, 1);
    EXPECT_TRUE(Host.Enabled); // periodic refresh: the timer runs again
    EXPECT_EQ(Host.HistorySource, 0);
    EXPECT_EQ(Host.Script, "func main()\r\nend");
    EXPECT_EQ(ProjectStructure.ClientCode, "Клиент");
    ASSERT_EQ(ProjectStructure.Instruments.Count, 1);
    TradeInstrument* leg = ProjectStructure.Instruments.Items[0];
    EXPECT_EQ(leg->SecCode, "ГАЗП");
    EXPECT_EQ(ProjectStructure.SignalInstrument, nullptr) << "a QUIK leg cannot lead";
    EXPECT_EQ(settings.DataFileName, Folder.File("data.txt"));
    EXPECT_EQ(Values(*SeriesSet.BidSerie()), (std::vector<double>{1}));
    ASSERT_NE(leg->Series, nullptr);
    // Items[1] is the leg's offer series, which holds the last column of the single data row.
    EXPECT_EQ(Values(*leg->Series->Series.Items[1]), (std::vector<double>{4}));
    ASSERT_EQ(GlobalVariables.Count, 1);
    EXPECT_EQ(GlobalVariables.Items[0]->Value.realValue(), 2.5);
    // The services see exactly these calls in this order: the script is stopped, the signal
    // refusal is logged, then the title and the trade panel are updated.
    EXPECT_EQ(services.Calls(),
              (std::vector<std::string>{"StopScript",
                                        "AddLogLine Ведущим может быть только инструмент Meta "
                                        "Trader, ведущий режим выключен для инструмента ГАЗП",
                                        "UpdateTitle", "UpdateTradePanel"}));
    // Every lock released, every pause flag cleared.
    EXPECT_EQ(locks.DDETablesPaused.load(), 0);
    EXPECT_EQ(locks.MTUpdatePaused.load(), 0);
    // Each lock is tried from another thread, because a lock held by this thread might be entered
    // again from here.
    for (kalvoris::CriticalSection* lock :
         {&locks.DDETablesLock, &locks.MTUpdateLock, &locks.QuotesLock}) {
        std::thread other([&] {
            bool taken = lock->TryEnter();
            EXPECT_TRUE(taken);
            if (taken)
                lock->Leave();
        });
        other.join();
    }

    // Saved back: the relative paths with '/', in UTF-8.
    ASSERT_TRUE(SaveProject(path, kit.Objects));
    std::string saved = TempFolder::Read(path);
    EXPECT_NE(saved.find("DataFileName=../data.txt\r\n"), std::string::npos);
    EXPECT_NE(saved.find("ScriptFileName=sub/s.txt\r\n"), std::string::npos);
    EXPECT_NE(saved.find("[TQBR_ГАЗП]\r\n"), std::string::npos);
}

// Each file that holds no project must be refused before the open project changes: one load error
// naming the file, no disconnect, the leg and signal leg kept, and the file left as it was.
TEST_F(ProjectFileCommon, OpenProjectRefusesAFileThatHoldsNoProject) {
    TradeInstrument* held = AddLeg("TQBR", "GAZP", 0, 1);
    ProjectStructure.SignalInstrument = held;
    std::filesystem::create_directory(Folder.File("dir.ini"));
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"binary", Folder.Write("bin.ini", std::string("\x7f"
                                                       "ELF\0\x01\x02[x]",
                                                       10))},
        {"no Common section", Folder.Write("legs.ini", "[TQBR_SBER]\r\nClassCode=TQBR\r\n")},
        {"empty", Folder.Write("empty.ini", "")},
        {"a folder", Folder.File("dir.ini")},
    };
    kalvoris::SharedLocks locks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder cannot be read as a file, so its before text stays empty and its content is not
        // compared.
        const std::string before =
            std::filesystem::is_directory(c.path) ? "" : TempFolder::Read(c.path);
        services.ClearCalls();
        EXPECT_FALSE(OpenProject(c.path, kit.Objects, locks));
        EXPECT_EQ(services.CallsStartingWith("ShowMessage Error"),
                  (std::vector<std::string>{"ShowMessage Error Ошибка загрузки файла " +
                                            std::filesystem::path(c.path).filename().string()}));
        EXPECT_EQ(Host.Disconnects, 0); // nothing was begun
        ASSERT_EQ(ProjectStructure.Instruments.Count, 1);
        EXPECT_EQ(ProjectStructure.SignalInstrument, held);
        if (!std::filesystem::is_directory(c.path)) {
            EXPECT_EQ(TempFolder::Read(c.path), before);
        }
    }
}

// A folder at the target path and a path in a folder that does not exist each fail with one write
// error naming the file, and the folder is left in place.
TEST_F(ProjectFileCommon, FailedProjectSaveIsReportedAndKeepsTheOldFile) {
    std::filesystem::create_directory(Folder.File("dir.ini"));
    EXPECT_FALSE(SaveProject(Folder.File("dir.ini"), kit.Objects));
    EXPECT_FALSE(SaveProject(Folder.File("missing/p.ini"), kit.Objects));
    EXPECT_EQ(services.CallsStartingWith("ShowMessage Error"),
              (std::vector<std::string>{"ShowMessage Error Ошибка записи файла dir.ini",
                                        "ShowMessage Error Ошибка записи файла p.ini"}));
    EXPECT_TRUE(std::filesystem::is_directory(Folder.File("dir.ini")));
}

} // namespace
