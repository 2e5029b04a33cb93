/*
 * Tests drive the common settings dialog. The fixture fills a CommonSettingsValues set, and each
 * test builds the form, calls LoadSettings with a localizator and then reads or edits the widgets.
 * After OK is clicked, the tests read the edited set back through Values().
 * PlainMainWindowServices records the calls made through it, so a test can check which messages
 * the form showed. LoadSettings must come before any widget is checked, because the form hides
 * pages until it runs.
 */
#include "project/forms/TCommonSettingsForm.h"

#include "core/services/PlainMainWindowServices.h"
#include "project/localization/TLocalizator.h"

#include "support/TempFolder.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>

using namespace kalvoris;

namespace {

class TCommonSettingsFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        kalvoris::test::TestApplication();
        values.QuikPath = "/opt/quik";
        values.ClientCode = "C1";
        values.MicexAccount = "L01";
        values.FortsAccount = "SPB1";
        values.MicexForwardAccount = "F01";
        values.DdeServiceName = "Kalvoris";
        values.TransID = 120;
        values.QuikHistorySource = 1;
        // The reset time is a fraction of a day: 9:55 is 35700 s, and 35700 / 86400 ≈ 0.4132,
        // which the form shows as QTime(9, 55, 0).
        values.QuikResetTime = (9 * 3600 + 55 * 60) / 86400.0;
        values.MaxPointsCount = 50000;
        values.MaxDataSize = 300000;
        values.ChartUpdateMode = 1;
        // The time frame is in minutes: 240 shows as "H4", and the "MN" entry gives back 43200 (30
        // × 24 × 60).
        values.TimeFrame = 240;
        values.SystemID = 4;
        values.ChartUpdatePeriodMs = 1500;
    }

    TLocalizator localizator;
    PlainMainWindowServices services;
    CommonSettingsValues values;
};

TEST_F(TCommonSettingsFormTest, FieldsShowTheSettingsAndEveryPageIsShown) {
    TCommonSettingsForm form(nullptr, services);
    // Page 1 stays hidden on a fresh form and only appears once LoadSettings has run.
    EXPECT_FALSE(form.PageControl->isTabVisible(1));
    form.LoadSettings(localizator, values);
    EXPECT_TRUE(form.PageControl->isTabVisible(1));
    EXPECT_TRUE(form.PageControl->isTabVisible(2));
    EXPECT_EQ(form.QuikPathE->text(), "/opt/quik");
    EXPECT_EQ(form.ClientCodeE->text(), "C1");
    EXPECT_EQ(form.MICEXAccountE->text(), "L01");
    EXPECT_EQ(form.FORTSAccountE->text(), "SPB1");
    EXPECT_EQ(form.MICEXForwardAccountE->text(), "F01");
    EXPECT_EQ(form.DDEServiceNameE->text(), "Kalvoris");
    EXPECT_EQ(form.TransIDSCE->value(), 120);
    EXPECT_TRUE(form.HistorySourceRB2->isChecked());
    EXPECT_EQ(form.QuikResetTimeDTP->time(), QTime(9, 55, 0));
    EXPECT_EQ(form.TimeFrameCombo->currentText(), "H4");
    EXPECT_EQ(form.MaxPointsCountCSE->value(), 50000);
    EXPECT_EQ(form.MaxDataSizeCSE->value(), 300000);
    EXPECT_TRUE(form.ChartUpdateModeRB2->isChecked());
    EXPECT_EQ(form.ChartUpdatePeriodCSE->value(), 1); // 1500 ms
    EXPECT_TRUE(form.ChartUpdatePeriodCSE->isEnabled());
    EXPECT_EQ(form.SystemIDCSE->value(), 4);

    // Chart update mode 0, the first button, disables the period field, and mode 1 enables it
    // again.
    form.ChartUpdateModeRB1->setChecked(true);
    EXPECT_FALSE(form.ChartUpdatePeriodCSE->isEnabled());
}

TEST_F(TCommonSettingsFormTest, OkHandsBackTheEditedValues) {
    TCommonSettingsForm form(nullptr, services);
    form.LoadSettings(localizator, values);
    form.TimeFrameCombo->setCurrentText("MN");
    form.SystemIDCSE->setValue(7);
    form.HistorySourceRB1->setChecked(true);
    form.QuikResetTimeDTP->setTime(QTime(10, 0, 0));
    form.FORTSAccountE->setText("SPB2");
    form.OkB->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const CommonSettingsValues edited = form.Values();
    EXPECT_EQ(edited.TimeFrame, 43200);
    EXPECT_EQ(edited.SystemID, 7);
    EXPECT_EQ(edited.QuikHistorySource, 0);
    // 10:00 is 36000 s, and 36000 / 86400 = 10/24 of a day.
    EXPECT_DOUBLE_EQ(edited.QuikResetTime, 10.0 / 24);
    EXPECT_EQ(edited.FortsAccount, "SPB2");
    EXPECT_EQ(edited.ChartUpdatePeriodMs, 1500); // the period was not touched
    // The DDE name was left as it was, so OK shows no message.
    EXPECT_TRUE(services.CallsStartingWith("ShowMessage").empty());
}

TEST_F(TCommonSettingsFormTest, AChangedDdeNameShowsTheRestartNotice) {
    TCommonSettingsForm form(nullptr, services);
    form.LoadSettings(localizator, values);
    form.DDEServiceNameE->setText("Kalvoris2");
    form.OkB->click();
    // The message is shown only when the DDE name differs from the loaded one, and only once OK is
    // clicked.
    EXPECT_EQ(services.CallsStartingWith("ShowMessage"),
              std::vector<std::string>{"ShowMessage Information Изменение имени DDE-сервера "
                                       "вступит в силу только после перезапуска системы"});
    EXPECT_EQ(form.Values().DdeServiceName, "Kalvoris2");
}

TEST_F(TCommonSettingsFormTest, AnUnlistedTimeFrameShowsItsMinutesAndStays) {
    values.TimeFrame = 120;
    TCommonSettingsForm form(nullptr, services);
    form.LoadSettings(localizator, values);
    // A frame with no list entry selects nothing and shows its minutes as placeholder text. It
    // comes back unchanged until the user picks an entry.
    EXPECT_EQ(form.TimeFrameCombo->currentIndex(), -1);
    EXPECT_EQ(form.TimeFrameCombo->placeholderText(), "M120");
    EXPECT_EQ(form.Values().TimeFrame, 120);
    form.TimeFrameCombo->setCurrentText("M5");
    EXPECT_EQ(form.Values().TimeFrame, 5);
}

TEST_F(TCommonSettingsFormTest, TheNoticeIsReadFromTheLanguageFile) {
    TempFolder dir;
    dir.Write("English.lng", "[CommonSettingsForm]\n"
                             "CommonSettingsForm_Caption=Common settings\n"
                             "RS_DDE_Notification=Restart to use the new DDE name\n");
    // The caption and the notice are read from the CommonSettingsForm section, so the form's texts
    // follow the language file passed to LoadSettings.
    TLocalizator english(dir.Path());
    ASSERT_TRUE(english.SetLanguage("English"));
    TCommonSettingsForm form(nullptr, services);
    form.LoadSettings(english, values);
    EXPECT_EQ(form.windowTitle(), "Common settings");
    EXPECT_EQ(form.DdeNotification(), "Restart to use the new DDE name");
}

} // namespace
