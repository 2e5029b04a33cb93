/*
 * GUI tests of the script tester window. TesterRig builds the locks, interpreter, series set,
 * tester, trading structure, services and a script thread over them, binds the test thread as the
 * main-thread dispatcher, and fixes the date and time formats; its destructor stops the thread and
 * restores the formats. A full run clicks Test, then ServeUntil serves the script thread's calls
 * and the Qt events until Test is enabled again. TesterServices passes the end-of-test notice on
 * to the window, which then fills the report table, the trades grid and the equity chart. Other
 * tests fill the tester directly and call TestFinished, or check a wrong period, a set with no
 * points, and localisation with missing texts written back to the language file.
 */
#include "script/forms/ScriptWindows.h"

#include "core/services/PlainMainWindowServices.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradingStructure.h"
#include "platform/text/FormatSettings.h"
#include "platform/thread/MainThreadDispatcher.h"
#include "project/files/QuoteDataFile.h"
#include "project/localization/TLocalizator.h"
#include "script/BuiltinFunctionTable.h"
#include "script/ScriptBuiltins.h"
#include "script/ScriptTester.h"
#include "script/ScriptThread.h"
#include "script/StructureScriptMarket.h"
#include "script/TCInterp.h"
#include "script/TVariantList.h"
#include "script/forms/EquityChart.h"

#include "support/SeriesTestKit.h"
#include "support/TempFolder.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>

#include <chrono>

using namespace kalvoris;

namespace {

// The main window's side of the end of a test: the open tester window shows the results.
class TesterServices : public PlainMainWindowServices {
public:
    using PlainMainWindowServices::PlainMainWindowServices;
    // The base behaviour runs first. The window is told only when a test has set open, so rigs
    // without a window still work.
    void TestFinished() override {
        PlainMainWindowServices::TestFinished();
        if (open != nullptr)
            open->TestFinished();
    }
    TTesterForm* open = nullptr;
};

// Six recorded points of 5 January 2024, a minute apart from 10:00.
const char* const QuoteFile = "<DATE>,<TIME>,<BID>,<OFFER>\r\n"
                              "20240105,100000,100,101\r\n"
                              "20240105,100100,102,103\r\n"
                              "20240105,100200,105,106\r\n"
                              "20240105,100300,104,105\r\n"
                              "20240105,100400,107,108\r\n"
                              "20240105,100500,103,104\r\n";

// The program's objects that a test run needs, with the script thread over them.
struct TesterRig {
    TesterRig() {
        // The dispatcher is bound to the test thread, so calls that the script thread sends to the
        // main thread are served by ServeUntil here.
        dispatcher.BindToCurrentThread();
        // The current settings are saved before they are replaced, so the destructor can restore
        // them. The new ones put dots between day, month and year and give times with seconds, as
        // the expected grid texts use.
        saved = CurrentFormatSettings();
        FormatSettings settings;
        settings.ShortDateFormat = "dd/mm/yyyy";
        settings.DateSeparator = '.';
        settings.LongTimeFormat = "hh:nn:ss";
        SetCurrentFormatSettings(settings);
        AddSpreadGroups(set);
        // The tester reads its points from the same set that the quotes are loaded into.
        tester.Series = &set;

        // Every part points at a rig member. thread is declared last, so it is destroyed before
        // the members it points at.
        ScriptThread::Parts parts;
        parts.Locks = &locks;
        parts.Interp = &interp;
        parts.Tester = &bound;
        parts.Services = &services;
        parts.Series = &set;
        parts.Globals = &globals;
        parts.Market = &market;
        parts.Dispatcher = &dispatcher;
        thread = WorkerThread::Create<ScriptThread>(parts);
        // The table is filled with the thread, and the interpreter keeps the table's data pointer,
        // so table must live as long as interp is used.
        FillBuiltinFunctionTable(table, thread.get());
        interp.AddGlobal("null", Variant::null());
        interp.BuiltinTable = table.data();
    }
    ~TesterRig() {
        // The thread is stopped and joined before the members it uses are destroyed, and only then
        // are the formats restored.
        thread->Terminate();
        thread->WaitFor();
        SetCurrentFormatSettings(saved);
    }
    void LoadQuotes() {
        // Writes the six points into the temporary folder and loads them into the set; the load
        // must report Loaded.
        const std::string path = dir.Write("quotes.txt", QuoteFile);
        std::vector<bool> loaded;
        ASSERT_EQ(ReadQuoteDataFile(path, set, {}, loaded), QuoteDataStatus::Loaded);
    }
    void SetScript(const std::string& text) {
        interp.SetProgram(text);
        thread->HasScriptText = true;
    }
    // The window keeps references to rig members, so the rig must outlive any form built from this
    // context.
    TesterWindowContext Context() {
        return {tester, set, structure, locks, thread.get(), services, localizator};
    }
    // Serves the script thread's calls and the window's events until done.
    bool ServeUntil(const std::function<bool()>& done) {
        // After 30 seconds it gives up and returns false, so a hung run fails the test instead of
        // blocking it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Each pass serves the dispatcher for a bounded wait and then runs the pending Qt
            // events, so both the script thread and the window make progress.
            dispatcher.WaitAndServe(20);
            QCoreApplication::processEvents();
        }
        return true;
    }

    MainThreadDispatcher dispatcher;
    ScopedMainDispatcher scoped{dispatcher};
    FormatSettings saved;
    TempFolder dir;
    SharedLocks locks;
    TCInterp interp;
    TTimeSeriesSet set;
    TSystemTester tester;
    BoundScriptTester<TradeInstrument> bound{tester};
    TradingStructure structure;
    StructureScriptMarket market{structure};
    TVariantList globals;
    TesterServices services{&dispatcher};
    TLocalizator localizator{dir.Path()};
    BuiltinFunctionTable table{};
    std::shared_ptr<ScriptThread> thread;
};

QString Cell(QTableWidget* grid, int row, int column) {
    QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

TEST(TTesterFormGui, RunsAScriptOverRecordedQuotesAndShowsTheReport) {
    test::TestApplication();
    TesterRig rig;
    rig.LoadQuotes();
    rig.SetScript("main() {\r\n"
                  "  if (barcount() == 2) { buyspread(2); }\r\n"
                  "  if (barcount() == 3) { sellspread(1); }\r\n"
                  "}");
    rig.locks.ScriptTestMode = 1;

    TTesterForm form(rig.Context());
    rig.services.open = &form;
    // PrepareTester fills the pickers from the loaded points: the start from the first point at
    // 10:00 and the end from the last at 10:05.
    form.PrepareTester();
    form.show();
    EXPECT_EQ(form.findChild<QDateEdit*>("StartDatePicker")->date(), QDate(2024, 1, 5));
    EXPECT_EQ(form.findChild<QTimeEdit*>("StartTimePicker")->time(), QTime(10, 0));
    EXPECT_EQ(form.findChild<QTimeEdit*>("EndTimePicker")->time(), QTime(10, 5));
    auto* instruments = form.findChild<QComboBox*>("InstrumentCombo");
    ASSERT_EQ(instruments->count(), 1);
    EXPECT_EQ(instruments->itemText(0), "СПРЕД");

    auto* commission = form.findChild<QLineEdit*>("CommissionE");
    commission->clear();
    // Typed with a comma; after the run the tester holds the commission as 0.5.
    QTest::keyClicks(commission, "0,5");
    EXPECT_EQ(commission->text(), "0,5");
    auto* testB = form.findChild<QPushButton*>("TestB");
    auto* closeB = form.findChild<QPushButton*>("CloseB");
    QTest::mouseClick(testB, Qt::LeftButton);
    // Test and Close are disabled while the run lasts, and close() is refused.
    EXPECT_FALSE(testB->isEnabled());
    EXPECT_FALSE(closeB->isEnabled());
    // The window stays while the test runs.
    form.close();
    EXPECT_TRUE(form.isVisible());

    ASSERT_TRUE(rig.ServeUntil([&] { return testB->isEnabled(); }));
    EXPECT_TRUE(closeB->isEnabled());
    EXPECT_DOUBLE_EQ(rig.tester.Commission, 0.5);
    const auto calls = rig.services.Calls();
    // The progress bar is shown first with a range of 1 to 100, then steps once for each of the
    // five points after the first.
    EXPECT_EQ(calls.front(), "ShowProgress 1 100");
    EXPECT_EQ(rig.services.CallsStartingWith("StepProgress").size(), 5u);
    EXPECT_EQ(rig.services.CallsStartingWith("CloseProgress").size(), 1u);

    // Worked out by hand: 2 bought at 103 (spread 2 and commission 1), one sold at 105
    // (+2 - 1 = 1, commission 0.5), the other closed at the last point's 103 (-1, 0.5); the
    // balance peaks at 4.5 on 10:04 and ends at 0.
    auto* report = form.findChild<QTableWidget*>("CommonReportVLE");
    const char* const expected[][2] = {
        {"Доход", "0"},
        {"Общая прибыль", "1"},
        {"Общий убыток", "-1"},
        {"Количество сделок", "2"},
        {"Количество прибыльных сделок", "1"},
        {"Процент прибыльных сделок (%)", "50"},
        {"Количество убыточных сделок", "1"},
        {"Процент убыточных сделок (%)", "50"},
        {"Средняя прибыльность сделки", "0"},
        {"Средняя прибыль прибыльной сделки", "1"},
        {"Средний убыток убыточной сделки", "-1"},
        {"Максимальная просадка", "-4.5"},
    };
    ASSERT_EQ(report->rowCount(), 12);
    for (int row = 0; row < 12; ++row) {
        EXPECT_EQ(Cell(report, row, 0), QString::fromUtf8(expected[row][0]));
        EXPECT_EQ(Cell(report, row, 1), expected[row][1]) << row;
    }
    EXPECT_EQ(report->horizontalHeaderItem(0)->text(), "Показатель");

    auto* trades = form.findChild<QTableWidget*>("TradesGrid");
    ASSERT_EQ(trades->rowCount(), 3);
    EXPECT_EQ(trades->horizontalHeaderItem(5)->text(), "Баланс");
    // Columns run date, time, side, quantity, price, position and balance. Example: the first buy
    // of 2 at 103 pays spread 2 and commission 1, so the balance is -3.
    const char* const rows[][7] = {
        {"05.01.2024", "10:01:00", "Покупка", "2", "103", "2", "-3"},
        {"05.01.2024", "10:02:00", "Продажа", "-1", "105", "1", "2.5"},
        {"05.01.2024", "10:05:00", "Продажа", "-1", "103", "0", "0"},
    };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 7; ++column)
            EXPECT_EQ(Cell(trades, row, column), QString::fromUtf8(rows[row][column]))
                << row << " " << column;

    auto* chart = form.findChild<EquityChart*>("EquityChart");
    // One point has an empty bottom label, and each of the three trades adds a labelled point.
    ASSERT_EQ(chart->PointCount(), 4);
    EXPECT_EQ(chart->BottomLabel(0), "");
    EXPECT_EQ(chart->BottomLabel(1), "05.01.2024\n10:01:00");
    EXPECT_EQ(chart->BottomLabel(3), "05.01.2024\n10:05:00");
    // The axis text groups thousands with commas and uses a point for decimals.
    EXPECT_EQ(EquityChart::LeftAxisText(-1234.5), "-1,234.5");

    form.close();
    EXPECT_FALSE(form.isVisible());
}

TEST(TTesterFormGui, TradePricesShowTheirDecimalsOnOneLineThatFits) {
    test::TestApplication();
    TesterRig rig;
    // Bids like 100.1 - 0.2 * i carry binary noise (99.89999999999999).
    std::vector<double> bids, offers;
    for (int i = 0; i < 8; ++i) {
        rig.set.Dates.Push(20240105);
        rig.set.Times.Push(100000 + i * 100);
        // Example: with i = 3, the bid 100.1 - 0.6 is not exactly 99.5 in binary.
        bids.push_back(100.1 - 0.2 * i);
        offers.push_back(102.5 - 0.1 * i);
    }
    SetValues(*rig.set.BidSerie(), bids);
    SetValues(*rig.set.OfferSerie(), offers);
    // The tester is run directly with no script: each step advances one point, and the position
    // alternates between 1000 and 0, giving seven trades.
    rig.tester.StartIndex = 0;
    rig.tester.EndIndex = 7;
    rig.tester.StartTest(5);
    for (int i = 0; i < 7; ++i) {
        rig.tester.Step();
        rig.tester.ChangePosition(i % 2 == 0 ? 1000 : 0);
    }

    TTesterForm form(rig.Context());
    rig.services.open = &form;
    form.PrepareTester();
    form.show();
    form.findChild<QTabWidget*>("PageControl")->setCurrentIndex(2);
    // Called directly, since no run sends the end-of-test notice here.
    form.TestFinished();
    QCoreApplication::processEvents();

    auto* trades = form.findChild<QTableWidget*>("TradesGrid");
    ASSERT_EQ(trades->rowCount(), 7);
    // Row 0 is the first step at index 1, where the offer is 102.5 - 0.1 = 102.4. Row 1 is at
    // index 2, where the bid is 100.1 - 0.4 = 99.7 and is shown without the binary noise.
    EXPECT_EQ(Cell(trades, 0, 4), "102.4"); // bought at the offer
    EXPECT_EQ(Cell(trades, 1, 4), "99.7");  // sold at the bid
    EXPECT_FALSE(trades->wordWrap());
    const QFontMetrics cells(trades->font());
    const QFontMetrics titles(trades->horizontalHeader()->font());
    // Each header and each cell must be narrower than its column, since wrapping is off and
    // nothing may be cut.
    for (int column = 0; column < 7; ++column) {
        const int width = trades->columnWidth(column);
        EXPECT_LT(titles.horizontalAdvance(trades->horizontalHeaderItem(column)->text()), width)
            << column;
        for (int row = 0; row < trades->rowCount(); ++row)
            EXPECT_LT(cells.horizontalAdvance(Cell(trades, row, column)), width)
                << row << " " << column;
    }
}

TEST(TTesterFormGui, AWrongPeriodShowsTheErrorAndKeepsTheSettings) {
    test::TestApplication();
    TesterRig rig;
    rig.LoadQuotes();
    // With StartIndex at 2, the start picker shows the third point at 10:02.
    rig.tester.StartIndex = 2;
    TTesterForm form(rig.Context());
    rig.services.open = &form;
    form.PrepareTester();
    EXPECT_EQ(form.findChild<QTimeEdit*>("StartTimePicker")->time(), QTime(10, 2));
    // Both ends fall between the 10:02 and 10:03 points, so no recorded point lies in the period
    // and the test is refused.
    form.findChild<QTimeEdit*>("StartTimePicker")->setTime(QTime(10, 2, 30));
    form.findChild<QTimeEdit*>("EndTimePicker")->setTime(QTime(10, 2, 50));
    form.TestBClick();
    EXPECT_EQ(rig.services.CallsStartingWith("ShowMessage Error"),
              std::vector<std::string>{"ShowMessage Error Указан неверный период тестирования"});
    EXPECT_TRUE(form.findChild<QPushButton*>("TestB")->isEnabled());
    // The refused start changes no setting and leaves the script thread suspended.
    EXPECT_EQ(rig.tester.StartIndex, 2);
    EXPECT_TRUE(rig.thread->Suspended());
}

TEST(TTesterFormGui, WithoutPointsTheTestCannotStart) {
    test::TestApplication();
    TesterRig rig;
    // A tenth of a second, expressed as a fraction of a day, is shown as 100 in the delay box.
    rig.tester.TimeDelay = 0.1 / 86400;
    rig.tester.Commission = 1.25;
    rig.tester.TestStep = 3;
    TTesterForm form(rig.Context());
    rig.services.open = &form;
    form.PrepareTester();
    EXPECT_FALSE(form.findChild<QPushButton*>("TestB")->isEnabled());
    EXPECT_EQ(form.findChild<QSpinBox*>("TimeDelayCSE")->value(), 100);
    EXPECT_EQ(form.findChild<QSpinBox*>("TesterStepCSE")->value(), 3);
    EXPECT_EQ(form.findChild<QLineEdit*>("CommissionE")->text(), "1.25");
    // With no points, the end date falls back to the current date.
    EXPECT_EQ(form.findChild<QDateEdit*>("EndDatePicker")->date(), QDate::currentDate());

    auto* commission = form.findChild<QLineEdit*>("CommissionE");
    commission->clear();
    // A letter is rejected as it is typed; when editing ends, the empty field is set to "0".
    QTest::keyClicks(commission, "a");
    EXPECT_EQ(commission->text(), "");
    emit commission->editingFinished();
    EXPECT_EQ(commission->text(), "0");
}

TEST(TTesterFormGui, TakesItsTextsFromTheLanguageFile) {
    test::TestApplication();
    TesterRig rig;
    // The file gives only some of the keys; the rest are filled with built-in texts and written
    // back.
    rig.dir.Write("English.lng", "[TesterForm]\nTesterForm_Caption=Script tester\n"
                                 "TestB_Caption=Test\nTabSheet1_Caption=Report\n"
                                 "RS_Parameter=Parameter\nRS_Spread=SPREAD\n");
    ASSERT_TRUE(rig.localizator.SetLanguage("English"));
    TTesterForm form(rig.Context());
    rig.services.open = &form;
    form.PrepareTester();
    EXPECT_EQ(form.windowTitle(), "Script tester");
    EXPECT_EQ(form.findChild<QPushButton*>("TestB")->text(), "Test");
    EXPECT_EQ(form.findChild<QTabWidget*>("PageControl")->tabText(1), "Report");
    EXPECT_EQ(form.findChild<QComboBox*>("InstrumentCombo")->itemText(0), "SPREAD");
    EXPECT_EQ(form.findChild<QTableWidget*>("CommonReportVLE")->horizontalHeaderItem(0)->text(),
              "Parameter");
    // The texts the file lacked were written back, and none under an empty name.
    const std::string file = TempFolder::Read(rig.dir.File("English.lng"));
    EXPECT_NE(file.find("RS_Wrong_Test_Period="), std::string::npos);
    EXPECT_NE(file.find("CloseB_Caption="), std::string::npos);
    EXPECT_EQ(file.find("\n_Caption"), std::string::npos);
}

} // namespace
