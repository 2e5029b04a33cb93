/*
 * Tests TFunctionParamsForm built from indicator functions, through DialogRig, which supplies a
 * series set with spread groups and fake chart and menus bound to the services. OK writes the
 * edited inputs into the function and adds chart lines and an edit-menu item, while Cancel leaves
 * the function as it was. For a function with an attached source the source combo is disabled.
 * Real inputs accept only numbers. Labels come from language keys built from the indicator's name,
 * and missing keys are written back with their Russian defaults.
 */
#include "script/forms/TFunctionParamsForm.h"

#include "core/series/indicators/TBBandSerieFunction.h"
#include "core/series/indicators/TMASerieFunction.h"
#include "core/services/PlainMainWindowServices.h"
#include "platform/thread/CriticalSection.h"
#include "project/localization/TLocalizator.h"
#include "script/forms/LineColorBox.h"
#include "script/forms/ScriptWindows.h"

#include "support/FakeChart.h"
#include "support/SeriesTestKit.h"
#include "support/TempFolder.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace kalvoris;

namespace {

struct DialogRig {
    DialogRig() {
        test::TestApplication();
        AddSpreadGroups(set);
        // The chart and menus are bound before any form is built, so OK has a chart to add lines
        // to.
        services.BindChart(&chart, &edit, &remove);
    }
    IndicatorDialogContext Context() { return {set, lock, services, localizator}; }
    TempFolder dir;
    TLocalizator localizator{dir.Path()};
    TTimeSeriesSet set;
    CriticalSection lock;
    FakeSeriesChart chart;
    FakeChartMenu edit, remove;
    PlainMainWindowServices services;
};

TEST(TFunctionParamsFormGui, OkCreatesTheIndicatorsLinesAndMenuItems) {
    DialogRig rig;
    TBBandSerieFunction bands;
    bands.DataSet = &rig.set;
    int result = 0;
    TFunctionParamsForm form(rig.Context());
    form.BuildParamFrames(bands, result);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Bollinger Bands");
    EXPECT_EQ(form.InputLabel(1)->text(), "Период:");
    EXPECT_EQ(form.SourceCombo(0)->count(), 2);
    EXPECT_TRUE(form.SourceCombo(0)->isEnabled());
    // 7 is the period default, and the Cancel test relies on it too.
    EXPECT_EQ(form.IntegerSpin(1)->value(), 7);
    EXPECT_EQ(form.RealEdit(2)->text(), "2");
    EXPECT_EQ(form.IdNameEdit(1)->text(), "BBandTop");

    // Index 1 is the offer series, as the check after OK shows.
    form.SourceCombo(0)->setCurrentIndex(1);
    form.IntegerSpin(1)->setValue(20);
    QLineEdit* deviation = form.RealEdit(2);
    deviation->clear();
    // The value typed with a comma is stored as 1.5.
    QTest::keyClicks(deviation, "1,5");
    form.IdNameEdit(0)->setText("Mid");
    form.ColorBox(0)->SetSelected(0x00FF00);
    QTest::mouseClick(form.findChild<QPushButton*>("OkB"), Qt::LeftButton);

    EXPECT_EQ(result, 1);
    EXPECT_EQ(bands.Inputs.Items[0]->SourceRef, rig.set.OfferSerie());
    EXPECT_EQ(bands.Inputs.Items[1]->Value, 20);
    EXPECT_EQ(bands.Inputs.Items[2]->Value, 1.5);
    ASSERT_NE(bands.OutputGroup, nullptr);
    // Three lines are created, each titled with the indicator's name and its output id in
    // brackets. The renamed first line shows "Mid".
    ASSERT_EQ(rig.chart.Series.size(), 3u);
    EXPECT_EQ(rig.chart.Series[0]->Title, "Bollinger Bands [Mid]");
    EXPECT_EQ(rig.chart.Series[0]->LineColor, 0x00FF00u);
    EXPECT_EQ(rig.chart.Series[1]->Title, "Bollinger Bands [BBandTop]");
    EXPECT_EQ(rig.edit.Items, std::vector<std::string>{"EditFunction2MI"});
    EXPECT_TRUE(rig.edit.Enabled);
}

TEST(TFunctionParamsFormGui, EditingShowsTheSourceFixedAndCancelChangesNothing) {
    DialogRig rig;
    TMASerieFunction ma;
    ma.DataSet = &rig.set;
    AttachOutputs(ma, rig.set);
    SetSource(ma, 0, rig.set.OfferSerie());
    // result starts at 7, so the 0 written by Cancel can be seen.
    int result = 7;
    TFunctionParamsForm form(rig.Context());
    form.BuildParamFrames(ma, result);
    EXPECT_EQ(form.SourceCombo(0)->currentText(), "Offer");
    // A function whose source is already attached shows that source and does not let it change.
    EXPECT_FALSE(form.SourceCombo(0)->isEnabled());
    form.IntegerSpin(1)->setValue(3);
    QTest::mouseClick(form.findChild<QPushButton*>("CancelB"), Qt::LeftButton);
    EXPECT_EQ(result, 0);
    // The spin moved to 3, yet Cancel leaves the input at its default 7 and adds no menu item.
    EXPECT_EQ(ma.Inputs.Items[1]->Value, 7);
    EXPECT_TRUE(rig.edit.Items.empty());

    // A real input holds no text that is no number.
    TBBandSerieFunction bands;
    bands.DataSet = &rig.set;
    TFunctionParamsForm other(rig.Context());
    other.BuildParamFrames(bands, result);
    QLineEdit* deviation = other.RealEdit(2);
    deviation->clear();
    QTest::keyClicks(deviation, "x");
    // The non-numeric key press is rejected outright.
    EXPECT_EQ(deviation->text(), "");
    emit deviation->editingFinished();
    // Finishing the edit with empty text puts "0" back.
    EXPECT_EQ(deviation->text(), "0");
}

TEST(TFunctionParamsFormGui, LabelsComeFromKeysNamedAfterTheIndicator) {
    DialogRig rig;
    rig.dir.Write("English.lng", "[FunctionParamsForm]\nRS_Moving Average_input_1=Period\n"
                                 "RS_Output_Param_ID=Identifier:\n");
    ASSERT_TRUE(rig.localizator.SetLanguage("English"));
    TMASerieFunction ma;
    ma.DataSet = &rig.set;
    bool shown = false;
    // ShowIndicatorDialog runs the form modally. The zero-delay timer fires inside its event loop,
    // checks the active modal form and presses OK, so the call returns true.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TFunctionParamsForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        // A ':' is appended to the "Period" value, while the ID key already holds its colon. Input
        // 0 has no key, so its Russian default shows.
        shown = form->InputLabel(1)->text() == "Period:" &&
                form->InputLabel(0)->text() == "Источник:" &&
                form->findChild<QLabel*>("IDL")->text() == "Identifier:";
        form->OkBClick();
    });
    EXPECT_TRUE(ShowIndicatorDialog(nullptr, ma, rig.Context()));
    EXPECT_TRUE(shown);
    const std::string file = TempFolder::Read(rig.dir.File("English.lng"));
    // Keys missing from the file are added with their Russian texts, without the label colon.
    EXPECT_NE(file.find("RS_Moving Average_input_0=Источник"), std::string::npos);
    EXPECT_NE(file.find("RS_Moving Average_output_0=Линия средней"), std::string::npos);
}

} // namespace
