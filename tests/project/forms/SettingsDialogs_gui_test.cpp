/*
 * Checks the functions that open a settings dialog modally and copy its values back to the caller
 * only when OK is pressed. Each test registers a handler with OnNextModal before the call, because
 * the call blocks until the dialog closes. The handler edits the boxes and presses a button.
 * Dialogs that open other dialogs are driven by registering the next handler inside the current
 * one, just before the click that opens the inner dialog. The ChartTimer host records the chart
 * interval the common settings command sets, and its other members do nothing.
 */
#include "project/forms/SettingsDialogs.h"

#include "core/services/PlainMainWindowServices.h"
#include "core/services/ProjectHost.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/TradingStructure.h"
#include "project/forms/TCommonSettingsForm.h"
#include "project/forms/TComplexInstrumentSettingsForm.h"
#include "project/forms/TInstrumentSettingsForm.h"
#include "project/forms/TMTInstrumentSettingsForm.h"
#include "project/forms/TSimpleLeadingInstrumentSettingsForm.h"
#include "project/forms/TTerminalSelectionForm.h"
#include "project/localization/TLocalizator.h"

#include "support/ModalDialogDriver.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

using namespace kalvoris;
using kalvoris::test::OnNextModal;

namespace {

// The chart timer of the main window.
class ChartTimer : public ProjectHost {
public:
    int ChartTimerInterval() const override { return Interval; }
    void SetChartTimerInterval(int intervalMs) override { Interval = intervalMs; }
    bool ChartTimerEnabled() const override { return false; }
    void SetChartTimerEnabled(bool) override {}
    void SetScriptText(const std::string&) override {}
    void DisconnectTerminalsButQuik() override {}
    void ResetQuikTables(std::uint8_t) override {}

    // Starts at 1500 ms so that a cancelled dialog can be seen to leave the interval alone.
    int Interval = 1500;
};

class SettingsDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { kalvoris::test::TestApplication(); }

    TLocalizator localizator;
};

TEST_F(SettingsDialogsTest, ALegDialogWritesTheLegOnOkOnly) {
    TradeInstrument leg;
    leg.SecCode = "SiZ6";
    bool signal = false;
    // The box is edited but the dialog is closed, so the call returns false and the leg keeps its
    // code.
    OnNextModal<TInstrumentSettingsForm>([](TInstrumentSettingsForm* form) {
        form->SecCodeE->setText("SiH7");
        form->CloseB->click();
    });
    EXPECT_FALSE(ShowLegDialog(nullptr, localizator, leg, signal));
    EXPECT_EQ(leg.SecCode, "SiZ6");

    OnNextModal<TInstrumentSettingsForm>([](TInstrumentSettingsForm* form) {
        form->SecCodeE->setText("SiH7");
        form->OkB->click();
    });
    EXPECT_TRUE(ShowLegDialog(nullptr, localizator, leg, signal));
    EXPECT_EQ(leg.SecCode, "SiH7");
    // A Quik leg's dialog has no signal checkbox, so the flag comes back false.
    EXPECT_FALSE(signal);
}

TEST_F(SettingsDialogsTest, TheMetaTraderDialogSetsTheSignalFlag) {
    TradeInstrument leg;
    leg.Terminal = TerminalMetaTrader;
    bool signal = false;
    OnNextModal<TMTInstrumentSettingsForm>([](TMTInstrumentSettingsForm* form) {
        form->SignalInstrumentCB->setChecked(true);
        form->OkB->click();
    });
    EXPECT_TRUE(ShowLegDialog(nullptr, localizator, leg, signal));
    EXPECT_TRUE(signal);
}

// No handler is registered: a QuoteSpeed leg opens no dialog at all and the call returns false at
// once.
TEST_F(SettingsDialogsTest, AQuoteSpeedLegHasNoDialog) {
    TradeInstrument leg;
    leg.Terminal = TerminalQuoteSpeed;
    bool signal = false;
    EXPECT_FALSE(ShowLegDialog(nullptr, localizator, leg, signal));
}

TEST_F(SettingsDialogsTest, AddingAShortCqgLegGoesThroughTheChoiceAndItsDialog) {
    TradingStructure project;
    auto* leg = new TradeInstrument;
    leg->SecCode = "SiZ6";
    leg->SpredSide = 1;
    project.Instruments.Append(leg);
    project.LongLegs.Push(leg);
    std::unique_ptr<TradingStructure> copy = project.Clone();
    // Session times are whole numbers of the form HHMMSS, here 10:00:00 to 23:50:00.
    ComplexInstrumentSettings::SessionTimes session{100000, 235000};

    bool timeSourceEnabled = true;
    QString caption;
    OnNextModal<TComplexInstrumentSettingsForm>([&](TComplexInstrumentSettingsForm* form) {
        // This handler is registered inside the outer one, just before the click that opens the
        // terminal choice. The leg dialog's handler is registered the same way before the choice's
        // OK.
        OnNextModal<TTerminalSelectionForm>([&](TTerminalSelectionForm* choice) {
            OnNextModal<TSimpleLeadingInstrumentSettingsForm>(
                [&](TSimpleLeadingInstrumentSettingsForm* dialog) {
                    caption = dialog->windowTitle();
                    timeSourceEnabled = dialog->TimeSourceCombo->isEnabled();
                    dialog->SecCodeE->setText("F.US.EPZ6");
                    dialog->OkB->click();
                });
            choice->TerminalList->setCurrentRow(2); // CQG, the bridges being absent
            choice->OkB->click();
        });
        form->AddShortB->click();
        form->SessionCloseDTP->setTime(QTime(23, 0, 0));
        form->OkB->click();
    });
    ASSERT_TRUE(
        ShowTradeInstrumentDialog(nullptr, localizator, TerminalAvailability{}, *copy, session));
    EXPECT_EQ(caption, QString::fromUtf8("Настройки инструмента CQG"));
    // The time source list is disabled for the CQG leg. The CQG leg is added with Bid as its bid
    // item and DateTimeSource 1.
    EXPECT_FALSE(timeSourceEnabled);
    ASSERT_EQ(copy->ShortLegs.Count, 1);
    TradeInstrument* added = copy->ShortLegs[0];
    EXPECT_EQ(added->SecCode, "F.US.EPZ6");
    EXPECT_EQ(added->Terminal, TerminalCqg);
    EXPECT_EQ(added->BidDDEItem, "Bid");
    EXPECT_EQ(added->DateTimeSource, 1);
    EXPECT_EQ(session.OpenTime, 100000);
    // The close time of 23:00:00 is written back as 230000, while the open time stays 100000.
    EXPECT_EQ(session.CloseTime, 230000);
    // The dialog works on the clone only, so the original project has no short leg.
    EXPECT_EQ(project.ShortLegs.Count, 0);
}

TEST_F(SettingsDialogsTest, ClosingTheTradeInstrumentDialogKeepsTheSession) {
    TradingStructure project;
    std::unique_ptr<TradingStructure> copy = project.Clone();
    ComplexInstrumentSettings::SessionTimes session{100000, 235000};
    OnNextModal<TComplexInstrumentSettingsForm>([](TComplexInstrumentSettingsForm* form) {
        form->SessionOpenDTP->setTime(QTime(8, 0, 0));
        form->CloseB->click();
    });
    EXPECT_FALSE(
        ShowTradeInstrumentDialog(nullptr, localizator, TerminalAvailability{}, *copy, session));
    // Close discards the edited open time, so the session stays as it was passed in.
    EXPECT_EQ(session.OpenTime, 100000);
}

TEST_F(SettingsDialogsTest, TheCommonSettingsChangeOnOkOnly) {
    PlainMainWindowServices services;
    CommonSettingsValues values;
    values.TimeFrame = 1;
    values.SystemID = 2;
    OnNextModal<TCommonSettingsForm>([](TCommonSettingsForm* form) {
        form->SystemIDCSE->setValue(5);
        form->CancelB->click();
    });
    EXPECT_FALSE(ShowCommonSettingsDialog(nullptr, localizator, services, values));
    EXPECT_EQ(values.SystemID, 2);

    OnNextModal<TCommonSettingsForm>([](TCommonSettingsForm* form) {
        form->SystemIDCSE->setValue(5);
        // "H4" is stored as 240 in TimeFrame.
        form->TimeFrameCombo->setCurrentText("H4");
        form->OkB->click();
    });
    EXPECT_TRUE(ShowCommonSettingsDialog(nullptr, localizator, services, values));
    EXPECT_EQ(values.SystemID, 5);
    EXPECT_EQ(values.TimeFrame, 240);
}

TEST_F(SettingsDialogsTest, TheCommonSettingsCommandWritesTheProjectOnOkOnly) {
    PlainMainWindowServices services;
    TradingStructure structure;
    structure.TransID = 40;
    structure.ClientCode = "C1";
    ProjectSettings settings;
    ChartTimer timer;
    int timeFrame = 120; // not in the list
    int systemId = 3;
    OnNextModal<TCommonSettingsForm>([](TCommonSettingsForm* form) {
        form->ClientCodeE->setText("C2");
        // The chart period in seconds becomes the timer interval in milliseconds: 5 becomes 5000.
        form->ChartUpdatePeriodCSE->setValue(5);
        form->CancelB->click();
    });
    EXPECT_FALSE(ShowCommonSettingsDialog(nullptr, localizator, services, structure, settings,
                                          timer, timeFrame, systemId));
    EXPECT_EQ(structure.ClientCode, "C1");
    EXPECT_EQ(timer.Interval, 1500);

    OnNextModal<TCommonSettingsForm>([&structure](TCommonSettingsForm* form) {
        form->ClientCodeE->setText("C2");
        form->ChartUpdatePeriodCSE->setValue(5);
        form->SystemIDCSE->setValue(6);
        // The transaction counter moves on while the dialog is open. It ends at 41, not 40, so OK
        // keeps the live counter rather than the value from when the dialog opened.
        structure.NextTransID(); // an order sent while the dialog is open
        form->OkB->click();
    });
    EXPECT_TRUE(ShowCommonSettingsDialog(nullptr, localizator, services, structure, settings, timer,
                                         timeFrame, systemId));
    EXPECT_EQ(structure.ClientCode, "C2");
    EXPECT_EQ(timer.Interval, 5000);
    // A time frame not in the list is kept as it was, and the system ID comes back only through
    // the out value.
    EXPECT_EQ(timeFrame, 120);
    EXPECT_EQ(systemId, 6);
    EXPECT_EQ(structure.SystemID, 0); // the command applies it with its reconnect notice
    EXPECT_EQ(structure.TransID.load(), 41);
}

TEST_F(SettingsDialogsTest, TheInstrumentCommandWritesTheSessionOnOk) {
    TradingStructure copy;
    ProjectSettings settings;
    OnNextModal<TComplexInstrumentSettingsForm>([](TComplexInstrumentSettingsForm* form) {
        form->SessionOpenDTP->setTime(QTime(10, 0, 0));
        form->SessionCloseDTP->setTime(QTime(23, 50, 0));
        form->OkB->click();
    });
    // The open time from before the dialog is replaced on OK. 10:00:00 becomes 100000 and 23:50:00
    // becomes 235000.
    settings.SessionOpenTime = 90000;
    EXPECT_TRUE(
        ShowTradeInstrumentDialog(nullptr, localizator, TerminalAvailability{}, copy, settings));
    EXPECT_EQ(settings.SessionOpenTime, 100000);
    EXPECT_EQ(settings.SessionCloseTime, 235000);
}

} // namespace
