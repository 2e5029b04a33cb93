/*
 * Tests the script built-ins through a host that runs one assignment at a time. Builtins builds on
 * ScriptHost: its constructor puts the live bar at 4 and the tester at index 2, and Eval wraps an
 * expression as `r = expression;` in main, then turns r into a "Kind text" string or the first
 * error into "error N". Parameterised suites run the mode-free built-ins and the market readers in
 * both modes, each on a fresh host per mode. The standalone tests cover times, globals, trading,
 * logging and text files, and change host fields such as dates, the tester index or the mode
 * between calls.
 */
#include "script/ScriptBuiltins.h"

#include "ScriptHostFixture.h"
#include "core/base/DateCodes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

using namespace kalvoris;

namespace {

// Folds a Variant into one comparable string. Kinds outside the four named ones, such as the
// result of a comparison, fall under "other", which is why the "==" cases expect "other True".
std::string Describe(const Variant& v) {
    switch (v.kind()) {
    case Variant::Kind::Null:
        return "Null";
    case Variant::Kind::Integer:
        return "Integer " + v.toText();
    case Variant::Kind::Real:
        return "Real " + v.toText();
    case Variant::Kind::Text:
        return "Text " + v.toText();
    default:
        return "other " + v.toText();
    }
}

// Live sets the host's ScriptTestMode to 0 and Testing sets it to 1.
enum class Mode { Live, Testing };

// Runs `r = expression;` in main and describes r, or names the error as "error N".
struct Builtins : ScriptHost {
    // The market expectations are written for these positions. Live barcount() gives 5 and testing
    // gives 3, one more than CurrentBar 4 and CurrentIndex 2.
    explicit Builtins(const std::string& fileFolder = "") : ScriptHost(nullptr, 5, fileFolder) {
        thread->CurrentBar = 4;
        tester.CurrentIndex = 2;
    }
    // Only the flag changes, so a test can switch modes mid-way on the same host, as the bar-time
    // test does.
    void SetMode(Mode mode) { locks.ScriptTestMode = mode == Mode::Testing ? 1 : 0; }

    // Clearing errors first keeps an earlier expression's message from being matched again. The
    // program uses CR LF line ends.
    std::string Eval(const std::string& expression) {
        errors.clear();
        interp.SetProgram("var r;\r\nmain() {\r\nr = " + expression + ";\r\n}");
        // A run result of 1 is success; r always exists because the program declares it.
        if (interp.Run() == 1)
            return Describe(*interp.FindGlobal("r"));
        // The loop tries error numbers 0 to 19 and picks the lowest one whose ErrorText starts the
        // first message (rfind at 0 is a starts-with test). For example, "abs(1, 2)" yields "error
        // 12". If no number matches, the result is "error ?".
        for (int i = 0; i < 20; ++i)
            if (!errors.empty() && errors[0].rfind(TCInterp::ErrorText(i), 0) == 0)
                return "error " + std::to_string(i);
        return "error ?";
    }
    // The description is discarded, so use this only for expressions expected to succeed.
    double EvalReal(const std::string& expression) {
        Eval(expression);
        return interp.FindGlobal("r")->toReal();
    }
};

// The context is an int's address cast to ScriptThread*, and the test only compares it with each
// slot's Context. The set of 60 names shows that the BuiltinFunctionCount slots hold no
// duplicates.
TEST(ScriptBuiltinsTable, FillsSixtyDistinctLowerCaseNamesAndAnEmptyEnd) {
    BuiltinFunctionTable table{};
    int context = 0;
    FillBuiltinFunctionTable(table, reinterpret_cast<ScriptThread*>(&context));
    std::set<std::string> names;
    for (int i = 0; i < BuiltinFunctionCount; ++i) {
        ASSERT_NE(table[i].Function, nullptr) << i;
        EXPECT_EQ(table[i].Context, &context);
        std::string name = table[i].Name;
        // The cast to unsigned char avoids passing a negative char to islower. islower is also
        // false for digits and underscores, so those fail too.
        for (char c : name)
            EXPECT_TRUE(std::islower(static_cast<unsigned char>(c))) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 60u);
    EXPECT_EQ(std::string(table[0].Name), "toint");
    EXPECT_EQ(std::string(table[33].Name), "serievalue");
    EXPECT_EQ(std::string(table[55].Name), "reserved");
    EXPECT_EQ(std::string(table[59].Name), "field");
    // Slot 60, with a null name and a null function, ends the table.
    EXPECT_EQ(table[60].Name, nullptr);
    EXPECT_EQ(table[60].Function, nullptr);
}

// Built-ins that give the same in both modes.
struct PlainCase {
    const char* expression;
    const char* expected;
};

// Each case is checked in both modes. A new host per mode keeps the testing flag from leaking into
// the live run.
class PlainBuiltins : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainBuiltins, GiveTheirResultInBothModes) {
    for (Mode mode : {Mode::Live, Mode::Testing}) {
        Builtins host;
        host.SetMode(mode);
        EXPECT_EQ(host.Eval(GetParam().expression), GetParam().expected)
            << GetParam().expression << (mode == Mode::Testing ? " testing" : " live");
    }
}

// 45296 is Friday 5 January 2024; 45296.75 its 18:00.
INSTANTIATE_TEST_SUITE_P(
    ScriptBuiltins, PlainBuiltins,
    ::testing::Values(
        // conversions: their own failures give Null, Null prints as "null"
        PlainCase{"toint(\"12\")", "Integer 12"}, PlainCase{"toint(\"abc\")", "Null"},
        PlainCase{"toint(null)", "Null"}, PlainCase{"toint(2.5)", "Integer 2"},
        PlainCase{"tofloat(\"1.5\")", "Real 1.5"}, PlainCase{"tofloat(\"x\")", "Null"},
        PlainCase{"tostr(null)", "Text null"}, PlainCase{"tostr(12)", "Text 12"},
        PlainCase{"texttodatetime(\"nonsense\")", "Null"},
        PlainCase{"texttodate(datetext(45296)) == 45296", "other True"},
        PlainCase{"texttotime(timetext(0.75)) == 0.75", "other True"},
        PlainCase{"texttodatetime(datetimetext(45296.75)) == 45296.75", "other True"},
        // date parts; a text that is no date is the script's error 0
        PlainCase{"day(45296.75)", "Integer 5"}, PlainCase{"month(45296.75)", "Integer 1"},
        PlainCase{"year(45296.75)", "Integer 2024"}, PlainCase{"hour(45296.75)", "Integer 18"},
        PlainCase{"minute(45296 + 61 / 1440)", "Integer 1"},
        PlainCase{"second(45296 + 0.5 / 1440)", "Integer 30"},
        PlainCase{"millisecond(45296 + 0.25 / 86400)", "Integer 250"},
        PlainCase{"dayofweek(45296)", "Integer 5"}, PlainCase{"dayofweek(45298.9)", "Integer 7"},
        PlainCase{"dayofweek(45299)", "Integer 1"}, PlainCase{"day(\"x\")", "error 0"},
        // maths: Reals even for Integers; Power and Sqrt give Null on failure
        PlainCase{"abs(-2)", "Real 2"}, PlainCase{"ceil(1.2)", "Real 2"},
        PlainCase{"floor(-1.2)", "Real -2"}, PlainCase{"sign(-3.5)", "Integer -1"},
        PlainCase{"sign(0)", "Integer 0"}, PlainCase{"sign(0.1)", "Integer 1"},
        PlainCase{"min(2, 1)", "Real 1"}, PlainCase{"max(1, 2)", "Real 2"},
        PlainCase{"min(3, 3)", "Real 3"}, PlainCase{"power(2, 10)", "Real 1024"},
        PlainCase{"power(-8, 0.5)", "Null"}, PlainCase{"power(0, -1)", "Null"},
        PlainCase{"sqrt(9)", "Real 3"}, PlainCase{"sqrt(-1)", "Null"},
        PlainCase{"abs(\"x\")", "error 0"}, PlainCase{"abs(null)", "error 0"},
        // texts
        PlainCase{"length(\"abc\")", "Integer 3"}, PlainCase{"length(null)", "Null"},
        PlainCase{"substr(\"abcdef\", 2, 3)", "Text cde"},
        PlainCase{"substr(\"abc\", 5, 1)", "Text "}, PlainCase{"substr(\"abc\", 1, 99)", "Text bc"},
        PlainCase{"substr(null, 0, 1)", "Null"},
        // Characters, not bytes, in UTF-8 texts.
        PlainCase{"length(\"привет\")", "Integer 6"},
        PlainCase{"substr(\"привет\", 1, 3)", "Text рив"},
        PlainCase{"substr(\"aпb\", 1, 1)", "Text п"}, PlainCase{"substr(\"aпb\", 2, 9)", "Text b"},
        PlainCase{"substr(\"пп\", 2, 1)", "Text "},
        PlainCase{"field(\"a;b;c\", 1, \";\")", "Text b"},
        PlainCase{"field(\"a;b;c\", 3, \";\")", "Null"},
        PlainCase{"field(\"a;;c\", 1, \";\")", "Text "},
        PlainCase{"field(\"a<>b\", 1, \"<>\")", "Text b"},
        PlainCase{"field(\"a;b\", 0, \"\")", "Text a;b"},
        PlainCase{"field(\"a;b\", 1, \"\")", "Null"}, PlainCase{"field(null, 0, \";\")", "Null"},
        PlainCase{"trim(\"  a b \t\")", "Text a b"}, PlainCase{"trim(null)", "Null"},
        // the unsettled slot, and argument counts caught by the protocol
        PlainCase{"reserved()", "Null"}, PlainCase{"reserved(1)", "error 12"},
        PlainCase{"abs(1, 2)", "error 12"}, PlainCase{"min(1)", "error 17"},
        PlainCase{"now", "error 12"}));

// now() must fall between Now() taken before and after the call, with one second (1/86400 of a
// day) of slack on each side.
TEST(ScriptBuiltins, NowIsTheCurrentDateTime) {
    Builtins host;
    const double before = Now();
    const double now = host.EvalReal("now()");
    EXPECT_GE(now, before - 1.0 / 86400);
    EXPECT_LE(now, Now() + 1.0 / 86400);
}

// setglobal answers Integer 0. Names are case-sensitive, so "level" finds nothing. Setting "Level"
// again replaces the value in place: the kind becomes Text and Count stays 1.
TEST(ScriptBuiltins, GlobalsAreFoundByTheExactNameAndKeepTheirKind) {
    Builtins host;
    EXPECT_EQ(host.Eval("setglobal(\"Level\", 5)"), "Integer 0");
    EXPECT_EQ(host.Eval("getglobal(\"Level\")"), "Integer 5");
    EXPECT_EQ(host.Eval("getglobal(\"level\")"), "Null");
    host.Eval("setglobal(\"Level\", \"high\")");
    EXPECT_EQ(host.Eval("getglobal(\"Level\")"), "Text high");
    EXPECT_EQ(host.globals.Count, 1);
}

// Built-ins that read the market: live from the structure at bar 4, testing from the tester
// at index 2.
struct MarketCase {
    const char* expression;
    const char* live;
    const char* testing;
};

class MarketBuiltins : public ::testing::TestWithParam<MarketCase> {};

// In testing, StartTest(10) is followed by setting the index back to 2, so both modes read at the
// constructor's positions. The 10 is the maximum that getmaxquantity() reports when testing.
TEST_P(MarketBuiltins, ReadTheStructureLiveAndTheTesterWhileTesting) {
    for (Mode mode : {Mode::Live, Mode::Testing}) {
        Builtins host;
        host.SetMode(mode);
        if (mode == Mode::Testing)
            host.tester.StartTest(10), host.tester.CurrentIndex = 2;
        EXPECT_EQ(host.Eval(GetParam().expression),
                  mode == Mode::Live ? GetParam().live : GetParam().testing)
            << GetParam().expression << (mode == Mode::Testing ? " testing" : " live");
    }
}

// Offsets count back from the current point. Live at bar 4, serievalue offset 0 reads bar 4,
// offset 4 reads bar 0 and offset 5 falls before the start (Null). Testing at index 2, offset 2
// reads index 0 and offset 4 is Null. barindex subtracts without clamping: 4 − 9 = −5 and 2 − 9 =
// −7.
INSTANTIATE_TEST_SUITE_P(
    ScriptBuiltins, MarketBuiltins,
    ::testing::Values(MarketCase{"barcount()", "Integer 5", "Integer 3"},
                      MarketCase{"serievalue(\"MA\", 0)", "Real 14", "Real 12"},
                      MarketCase{"serievalue(\"MA\", 1)", "Null", "Real 11"},
                      MarketCase{"serievalue(\"MA\", 2)", "Real 12", "Real 10"},
                      MarketCase{"serievalue(\"MA\", 4)", "Real 10", "Null"},
                      MarketCase{"serievalue(\"MA\", 5)", "Null", "Null"},
                      MarketCase{"serievalue(\"MA\", -1)", "Null", "Null"},
                      MarketCase{"serievalue(\"ma\", 0)", "Null", "Null"},
                      MarketCase{"serievalue(\"MA\", \"x\")", "error 0", "error 0"},
                      // leg addresses: side and index, or code and account
                      MarketCase{"legbid(-1, 0)", "Real 0", "Real 52"},
                      MarketCase{"legoffer(-1, 0)", "Real 0", "Real 53"},
                      MarketCase{"legbid(\"SBER\", 5)", "Real 0", "Real 52"},
                      MarketCase{"legbid(\"GAZP\", 7)", "Real 150.5", "Null"},
                      MarketCase{"legoffer(1, 0)", "Real 151", "Null"},
                      MarketCase{"legbid(1, 1)", "Null", "Null"},
                      MarketCase{"legbid(\"SBER\", 6)", "Null", "Null"},
                      MarketCase{"legbidat(-1, 0, 1)", "Real 52", "Real 51"},
                      MarketCase{"legofferat(-1, 0, 2)", "Real 53", "Real 51"},
                      MarketCase{"legbidat(1, 0, 0)", "Null", "Null"},
                      MarketCase{"legbidat(-1, 0, 3)", "Real 51", "Null"},
                      // bar arithmetic
                      MarketCase{"barindex(1)", "Integer 3", "Integer 1"},
                      MarketCase{"barindex(9)", "Integer -5", "Integer -7"},
                      MarketCase{"barindexof(1.5)", "Real 2.5", "Real 0.5"},
                      MarketCase{"barindexof(3)", "Integer 1", "Null"},
                      MarketCase{"barindexof(-1)", "Null", "Null"},
                      MarketCase{"bartime(5)", "Null", "Null"},
                      // quantities: testing reads the tester's position and maximum and has
                      // nothing unbalanced
                      MarketCase{"getbalancedquantity()", "Integer 3", "Integer 0"},
                      MarketCase{"getunbalancedquantity()", "Integer 1", "Integer 0"},
                      MarketCase{"gettradequantity()", "Integer 2", "Integer 2"},
                      MarketCase{"getmaxquantity()", "Integer 4", "Integer 10"}, // the test's own
                      MarketCase{"getspreadbid() > 1000000000", "other True", "other False"},
                      MarketCase{"getspreadoffer() > 1000000000", "other True", "other False"},
                      MarketCase{"getspreadbid() == 102 && getspreadoffer() == 103", "other False",
                                 "other True"}));

// 5 January 2024 at hh:mm.
double At(int hour, int minute) {
    // Adds the minutes as a fraction of the day, e.g. At(10, 4) = 45296 + 604/1440 ≈ 45296.41944.
    return 45296 + (hour * 60 + minute) / 1440.0;
}

// %.15g keeps 15 significant digits, ten decimals at 45296, which is fine enough for the minute
// times pasted into script text.
std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// bartime(0) is the current bar at 10:04 and bartime(4) the first at 10:00. barsbackto gives 2 for
// 10:02, Null before the first bar and 0 after the current one.
TEST(ScriptBuiltins, TimesOfBarsAndLegsAreDateTimes) {
    Builtins host;
    EXPECT_NEAR(host.EvalReal("bartime(0)"), At(10, 4), 1e-9);
    EXPECT_NEAR(host.EvalReal("bartime(4)"), At(10, 0), 1e-9);
    EXPECT_NEAR(host.EvalReal("legtime(1, 0)"), 45296.25, 1e-9);
    EXPECT_EQ(host.Eval("barsbackto(" + Number(At(10, 2)) + ")"), "Integer 2");
    EXPECT_EQ(host.Eval("barsbackto(" + Number(At(9, 0)) + ")"), "Null");
    EXPECT_EQ(host.Eval("barsbackto(" + Number(At(11, 0)) + ")"), "Integer 0");

    // Index 4 holds the current bar's date. A missing or impossible date makes bartime Null, while
    // a missing time counts as midnight and gives exactly 45296.
    host.set.Dates.Items[4] = MissingValue;
    EXPECT_EQ(host.Eval("bartime(0)"), "Null");
    host.set.Dates.Items[4] = 20241399; // no such date
    EXPECT_EQ(host.Eval("bartime(0)"), "Null");
    host.set.Dates.Items[4] = 20240105;
    host.set.Times.Items[4] = MissingValue; // midnight
    EXPECT_NEAR(host.EvalReal("bartime(0)"), 45296, 1e-9);

    // Testing: the leg's time is that of the latest earlier point whose quote differs.
    host.SetMode(Mode::Testing);
    // Moving the tester index changes which earlier differing quote sets the leg time. Leg 1 has
    // no such point, and index −1 has none either.
    host.tester.CurrentIndex = 4;
    EXPECT_NEAR(host.EvalReal("legtime(-1, 0)"), At(10, 1), 1e-9);
    host.tester.CurrentIndex = 0;
    EXPECT_NEAR(host.EvalReal("legtime(-1, 0)"), At(10, 0), 1e-9);
    EXPECT_EQ(host.Eval("legtime(1, 0)"), "Null");
    host.tester.CurrentIndex = -1;
    EXPECT_EQ(host.Eval("legtime(-1, 0)"), "Null");
}

// Step moves the tester past StartTest before trading. setmaxquantity changes the tester's
// MaxPosition while the project's Max stays 4. buyspread(5) stops at 2, then sellspread(3) moves
// from 2 to −1, so trades are relative moves.
TEST(ScriptBuiltins, TestingTradesTheTesterAndLeavesTheProjectAlone) {
    Builtins host;
    host.SetMode(Mode::Testing);
    host.tester.StartTest(10);
    host.tester.Step();
    EXPECT_EQ(host.Eval("setmaxquantity(2)"), "Integer 0");
    EXPECT_EQ(host.tester.MaxPosition, 2);
    EXPECT_EQ(host.Eval("getmaxquantity()"), "Integer 2"); // the test's own maximum
    EXPECT_EQ(host.market.Max, 4);
    host.Eval("buyspread(5)");
    EXPECT_EQ(host.tester.Position, 2); // capped at the test's own maximum
    EXPECT_EQ(host.Eval("getbalancedquantity()"), "Integer 2");
    host.Eval("sellspread(3)");
    EXPECT_EQ(host.tester.Position, -1);
    host.Eval("closespread()");
    EXPECT_EQ(host.tester.Position, 0);
    EXPECT_TRUE(host.market.Targets.empty());
    EXPECT_TRUE(host.services.CallsStartingWith("UpdateTradePanel").empty());
}

// Every accepted move sets Busy, and a busy signal blocks the move. INT_MAX + 4 is kept at
// INT_MAX, while 4 − 2147483647 = −2147483643 fits the int range as it is.
TEST(ScriptBuiltins, LiveTradesMoveTheBalanceTargetUnlessASignalIsBusy) {
    struct Case {
        const char* expression;
        bool busy;
        std::vector<int> targets;
        bool busyAfter;
    };
    // Balanced 3 and unbalanced 1: the target is 4 moved by n. No units neither rebalance nor
    // turn the position; a target past the int range is kept at its edge.
    for (const Case& c :
         {Case{"buyspread(2)", false, {6}, true}, Case{"sellspread(5)", false, {-1}, true},
          Case{"closespread()", false, {0}, true}, Case{"buyspread(2)", true, {}, true},
          Case{"buyspread(0)", false, {}, false}, Case{"sellspread(-2)", false, {}, false},
          Case{"buyspread(2147483647)", false, {2147483647}, true},
          Case{"sellspread(2147483647)", false, {-2147483643}, true}}) {
        // A fresh host per case means Targets and Busy start from the fixture's values each time.
        Builtins host;
        host.market.Busy = c.busy;
        // A trade answers Integer 0 whether or not it moved the target.
        EXPECT_EQ(host.Eval(c.expression), "Integer 0");
        EXPECT_EQ(host.market.Targets, c.targets) << c.expression;
        EXPECT_EQ(host.market.Busy, c.busyAfter) << c.expression;
    }
}

// The 0 is ignored and leaves 4. A single UpdateTradePanel call shows that only the 7 refreshed
// the panel.
TEST(ScriptBuiltins, LiveSetMaxQuantityChangesTheProjectAndRefreshesThePanel) {
    Builtins host;
    host.Eval("setmaxquantity(0)");
    EXPECT_EQ(host.market.Max, 4);
    host.Eval("setmaxquantity(7)");
    EXPECT_EQ(host.market.Max, 7);
    EXPECT_EQ(host.services.CallsStartingWith("UpdateTradePanel").size(), 1u);
}

// print(null) logs "null", like tostr. alert sends its text to ShowAlert after one space.
TEST(ScriptBuiltins, PrintAndAlertGoToTheLogAndTheAlertWindow) {
    Builtins host;
    host.Eval("print(null)");
    host.Eval("print(1.5)");
    host.Eval("alert(\"go\")");
    EXPECT_EQ(host.services.LogLines(), (std::vector<std::string>{"null", "1.5"}));
    EXPECT_EQ(host.services.CallsStartingWith("ShowAlert").size(), 1u);
    EXPECT_EQ(host.services.CallsStartingWith("ShowAlert")[0], "ShowAlert go");
}

// Clearing an absent file answers 0 and creates nothing. Counting and reading an absent file give
// 0 and Null.
TEST(ScriptBuiltins, TextFilesEndLinesInCrLfAndReadEitherEnd) {
    TempFolder folder;
    Builtins host;
    const std::string file = folder.File("out.txt");
    const std::string quoted = "\"" + file + "\"";
    EXPECT_EQ(host.Eval("clearfile(" + quoted + ")"), "Integer 0");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(host.Eval("linecount(" + quoted + ")"), "Integer 0");
    EXPECT_EQ(host.Eval("readline(" + quoted + ", 0)"), "Null");

    // appendline answers 1 and writes numbers as text, each followed by CR LF, as the Read check
    // shows.
    EXPECT_EQ(host.Eval("appendline(" + quoted + ", \"first\")"), "Integer 1");
    EXPECT_EQ(host.Eval("appendline(" + quoted + ", 2)"), "Integer 1");
    EXPECT_EQ(TempFolder::Read(file), "first\r\n2\r\n");
    EXPECT_EQ(host.Eval("readline(" + quoted + ", 0)"), "Text first");
    EXPECT_EQ(host.Eval("readline(" + quoted + ", 1)"), "Text 2");
    EXPECT_EQ(host.Eval("readline(" + quoted + ", 2)"), "Null");
    EXPECT_EQ(host.Eval("readline(" + quoted + ", -1)"), "Null");
    EXPECT_EQ(host.Eval("linecount(" + quoted + ")"), "Integer 2");

    // Clearing an existing file answers 1 and leaves it empty rather than deleting it.
    EXPECT_EQ(host.Eval("clearfile(" + quoted + ")"), "Integer 1");
    EXPECT_EQ(TempFolder::Read(file), "");
    EXPECT_EQ(host.Eval("linecount(" + quoted + ")"), "Integer 0");

    // A file of another program: LF ends, a last line without an end, a stray CR.
    const std::string lf = "\"" + folder.Write("lf.txt", "one\ntwo\r\nth\rree") + "\"";
    // LF alone ends a line, a CR not followed by LF stays inside the line, and an unterminated
    // last line still counts, giving 3.
    EXPECT_EQ(host.Eval("readline(" + lf + ", 0)"), "Text one");
    EXPECT_EQ(host.Eval("readline(" + lf + ", 1)"), "Text two");
    EXPECT_EQ(host.Eval("readline(" + lf + ", 2)"), "Text th\rree");
    EXPECT_EQ(host.Eval("linecount(" + lf + ")"), "Integer 3");

    // A Ctrl-Z ends the text, at a line's start or within it; what follows is never read, not
    // even to tell how the file is encoded.
    const std::string eof =
        "\"" + folder.Write("eof.txt", "one\r\ntwo\r\n\x1athree\r\nfour\r\n") + "\"";
    // The Ctrl-Z at the start of the third line cuts the count to 2.
    EXPECT_EQ(host.Eval("linecount(" + eof + ")"), "Integer 2");
    EXPECT_EQ(host.Eval("readline(" + eof + ", 1)"), "Text two");
    EXPECT_EQ(host.Eval("readline(" + eof + ", 2)"), "Null");
    const std::string within =
        "\"" + folder.Write("within.txt", "один\r\nдва\x1a\xff\r\nthree\r\n") + "\"";
    // The 0xFF after the Ctrl-Z is never read, so it cannot turn the file into Windows-1251, and
    // "один" still decodes as UTF-8.
    EXPECT_EQ(host.Eval("linecount(" + within + ")"), "Integer 2");
    EXPECT_EQ(host.Eval("readline(" + within + ", 0)"), "Text один");
    EXPECT_EQ(host.Eval("readline(" + within + ", 1)"), "Text два");
    const std::string afterCr = "\"" + folder.Write("cr.txt", "a\r\x1a\nb\n") + "\"";
    EXPECT_EQ(host.Eval("linecount(" + afterCr + ")"), "Integer 1");
    EXPECT_EQ(host.Eval("readline(" + afterCr + ", 0)"), "Text a\r");
}

// Text files are read as UTF-8, or as Windows-1251 when the file is no valid UTF-8, and written
// in UTF-8; relative names lie in the program's folder, whatever the current one is.
TEST(ScriptBuiltins, TextFilesAreDecodedAsEveryTextFileAndRelativeNamesLieInTheProgramFolder) {
    // Passing the folder as the host's file folder makes relative names resolve there.
    TempFolder folder;
    Builtins host(folder.Path());
    const std::string word = "привет";
    // This file is not valid UTF-8, so it is read as Windows-1251. Its first line must equal word,
    // six characters long.
    folder.Write("cp1251.txt", "\xef\xf0\xe8\xe2\xe5\xf2\r\n\xc0\xc1\r\n");
    // EF BB BF is the UTF-8 byte-order mark, and reading drops it.
    folder.Write("utf8.txt", "\xef\xbb\xbf" + word + "\r\nok\r\n");
    struct Case {
        std::string expression;
        std::string expected;
    };
    const Case cases[] = {
        {"readline(\"cp1251.txt\", 0)", "Text " + word},
        {"readline(\"cp1251.txt\", 1)", "Text АБ"},
        {"length(readline(\"cp1251.txt\", 0))", "Integer 6"},
        {"readline(\"utf8.txt\", 0)", "Text " + word}, // the byte-order mark dropped
        {"linecount(\"utf8.txt\")", "Integer 2"},
        {"appendline(\"new.txt\", \"" + word + "\")", "Integer 1"},
        {"readline(\"new.txt\", 0)", "Text " + word},
        {"clearfile(\"new.txt\")", "Integer 1"},
    };
    // The cases run in order: new.txt is written, read back, then cleared.
    for (const Case& c : cases)
        EXPECT_EQ(host.Eval(c.expression), c.expected) << c.expression;
    // After clearfile the file still exists, and the next append gives exactly one line, so
    // clearing emptied it.
    EXPECT_TRUE(std::filesystem::exists(folder.File("new.txt")));
    host.Eval("appendline(\"new.txt\", \"" + word + "\")");
    EXPECT_EQ(TempFolder::Read(folder.File("new.txt")), word + "\r\n");

    // Pieces of 999 characters never cut a letter in two: 1000 two-byte letters.
    std::string letters;
    // The 1000 two-byte letters are 2000 bytes. Read as 999 characters and then 1, they form two
    // lines, and no letter is split.
    for (int i = 0; i < 1000; ++i)
        letters += "ж";
    folder.Write("long.txt", letters + "\r\n");
    EXPECT_EQ(host.Eval("linecount(\"long.txt\")"), "Integer 2");
    EXPECT_EQ(host.Eval("length(readline(\"long.txt\", 0))"), "Integer 999");
    EXPECT_EQ(host.Eval("readline(\"long.txt\", 1)"), "Text ж");
    // One invalid byte anywhere makes the whole file Windows-1251.
    folder.Write("mixed.txt", word + "\r\n\xe0\r\n");
    EXPECT_EQ(host.Eval("readline(\"mixed.txt\", 1)"), "Text а");
    EXPECT_EQ(host.Eval("length(readline(\"mixed.txt\", 0))"), "Integer 12");
}

// Files in folders that do not exist are not created: appending and clearing answer 0, counting
// gives 0 and reading gives Null. An empty name answers 0 as well.
TEST(ScriptBuiltins, TextFilesSurviveMissingFoldersLongLinesAndBinaryContent) {
    TempFolder folder;
    Builtins host;
    const std::string missing = "\"" + folder.File("no/such/folder/x.txt") + "\"";
    EXPECT_EQ(host.Eval("appendline(" + missing + ", \"a\")"), "Integer 0");
    EXPECT_EQ(host.Eval("clearfile(" + missing + ")"), "Integer 0");
    EXPECT_EQ(host.Eval("linecount(" + missing + ")"), "Integer 0");
    EXPECT_EQ(host.Eval("readline(" + missing + ", 0)"), "Null");
    EXPECT_EQ(host.Eval("appendline(\"\", \"a\")"), "Integer 0");

    // A line of 2500 characters reads as pieces of 999.
    const std::string longFile =
        "\"" + folder.Write("long.txt", std::string(2500, 'x') + "\r\nend\r\n") + "\"";
    // 2500 = 999 + 999 + 502, so three pieces plus "end" give 4 lines, and piece 2 holds 502
    // characters.
    EXPECT_EQ(host.Eval("linecount(" + longFile + ")"), "Integer 4");
    EXPECT_EQ(host.Eval("length(readline(" + longFile + ", 0))"), "Integer 999");
    EXPECT_EQ(host.Eval("length(readline(" + longFile + ", 2))"), "Integer 502");
    EXPECT_EQ(host.Eval("readline(" + longFile + ", 3)"), "Text end");

    const std::string binary =
        "\"" + folder.Write("bin.dat", std::string("a\0b\xff\n\x01", 6)) + "\"";
    EXPECT_EQ(host.Eval("linecount(" + binary + ")"), "Integer 2");
    EXPECT_EQ(host.Eval("length(readline(" + binary + ", 0))"), "Integer 4");

    // A failed call leaves nothing behind for the next one.
    const std::string one = "\"" + folder.Write("one.txt", "only\r\n") + "\"";
    // The reads that failed above left nothing behind that could spoil this normal read.
    EXPECT_EQ(host.Eval("readline(" + one + ", 0)"), "Text only");
}

} // namespace
