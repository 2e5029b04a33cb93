// Renders every script window in Russian and English to PNG files for a look by eye. Runs only
// when KALVORIS_PICTURES_DIR names a folder.
#include "script/forms/ScriptWindows.h"

#include "core/series/indicators/TBBandSerieFunction.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "platform/text/FormatSettings.h"
#include "platform/thread/CriticalSection.h"
#include "project/TLocalizator.h"
#include "script/TVariantList.h"
#include "script/forms/TCodeEditorForm.h"
#include "script/forms/TGlobalVariablesEditorForm.h"

#include "support/FakeChart.h"
#include "support/SeriesTestKit.h"
#include "support/TempFolder.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <QTabWidget>

#include <cstdlib>
#include <filesystem>

using namespace kalvoris;

namespace {

void Save(QWidget& window, const std::string& name) {
    window.show();
    QCoreApplication::processEvents();
    const std::string dir = std::getenv("KALVORIS_PICTURES_DIR");
    window.grab().save(QString::fromStdString(dir + "/" + name + ".png"));
}

TEST(ScriptWindowsPictures, RendersEveryWindowInBothLanguages) {
    if (!std::getenv("KALVORIS_PICTURES_DIR"))
        GTEST_SKIP() << "KALVORIS_PICTURES_DIR is not set";
    test::TestApplication();
    FormatSettings settings;
    settings.ShortDateFormat = "dd/mm/yyyy";
    settings.DateSeparator = '.';
    SetCurrentFormatSettings(settings);

    for (const char* language : {"Russian", "English"}) {
        TempFolder dir;
        const std::string source =
            std::string(KALVORIS_SOURCE_DIR) + "/lng/" + language + "/ScriptForms.lng";
        std::filesystem::copy_file(source, dir.File(std::string(language) + ".lng"));
        TLocalizator localizator(dir.Path());
        ASSERT_TRUE(localizator.SetLanguage(language));
        const std::string suffix = std::string("_") + language;

        // Tester with the results of a few trades.
        TTimeSeriesSet set;
        AddSpreadGroups(set);
        std::vector<double> bids, offers;
        for (int i = 0; i < 40; ++i) {
            set.Dates.Push(20240105);
            set.Times.Push(100000 + (i / 60) * 10000 + (i % 60) * 100);
            bids.push_back(100 + (i * 7 % 11) - i / 5.0);
            offers.push_back(bids.back() + 1);
        }
        SetValues(*set.BidSerie(), bids);
        SetValues(*set.OfferSerie(), offers);
        TradingStructure structure;
        TMultiTimeSerie* legGroup = AddGroup(set, "ES", {"Bid", "Offer"}, false);
        auto* leg = new TradeInstrument();
        leg->SecCode = "ES";
        leg->Account = 71;
        leg->SpredSide = 1;
        leg->CollectData = 1;
        leg->Series = legGroup;
        structure.Instruments.Push(leg);
        structure.LongLegs.Push(leg);
        TSystemTester tester;
        tester.Series = &set;
        tester.StartIndex = 0;
        tester.EndIndex = 39;
        tester.Commission = 0.5;
        tester.StartTest(5);
        for (int i = 0; i < 39; ++i) {
            tester.Step();
            if (i % 6 == 1)
                tester.ChangePosition(i % 12 == 1 ? 2 : -1);
        }
        tester.ChangePosition(0);
        SharedLocks locks;
        PlainMainWindowServices services;
        TesterWindowContext context{tester, set, structure, locks, nullptr, services, localizator};
        TTesterForm tester_form(context);
        tester_form.PrepareTester();
        auto* pages = tester_form.findChild<QTabWidget*>("PageControl");
        const char* pageNames[] = {"settings", "report", "trades", "chart"};
        for (int page = 0; page < 4; ++page) {
            pages->setCurrentIndex(page);
            Save(tester_form, std::string("tester_") + pageNames[page] + suffix);
        }

        std::string scriptFile = dir.Write("script.txt", "");
        std::string project = dir.File("p.kvp");
        std::string text = "/* Spread reversion */\r\nvar level;\r\n\r\nmain() {\r\n"
                           "  // buy below the band\r\n  if (bid() < level) { buyspread(1); }\r\n"
                           "  ELSE { print(\"wait\"); }\r\n  return 0;\r\n}";
        TCodeEditorForm editor(localizator, scriptFile, project, text);
        editor.PrepareEditor();
        Save(editor, "editor" + suffix);

        TVariantList globals;
        globals.AddVariable("level", Variant::fromReal(101.25));
        globals.AddVariable("symbol", Variant::fromText("SBER"));
        globals.AddVariable("stop", Variant::null());
        TGlobalVariablesEditorForm globalsForm(globals, localizator);
        globalsForm.LoadVariables();
        Save(globalsForm, "globals" + suffix);

        FakeSeriesChart chart;
        FakeChartMenu edit, remove;
        services.BindChart(&chart, &edit, &remove);
        CriticalSection lock;
        TBBandSerieFunction bands;
        bands.DataSet = &set;
        int result = 0;
        TFunctionParamsForm params({set, lock, services, localizator});
        params.BuildParamFrames(bands, result);
        Save(params, "indicator" + suffix);
    }
}

} // namespace
