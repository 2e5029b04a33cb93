/*
 * Tests the dialog that edits the short and long legs of a project and its session hours. SetUp
 * builds a project with one short leg and two long legs, clones it and loads only the clone, with
 * session codes 100000 and 235000. The form takes two callbacks. One chooses a terminal by
 * returning `terminal`. The other is a leg editor that writes `typedCode` into the leg, or reports
 * a cancel when it is empty. Every edit lands on the clone, so the tests check that the original
 * project is unchanged.
 */
#include "project/forms/TComplexInstrumentSettingsForm.h"

#include "core/structure/TradingStructure.h"
#include "project/localization/TLocalizator.h"

#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>

using namespace kalvoris;

namespace {

// Collects the item texts in row order, so list contents can be compared as a whole.
QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// A copy of a project with a short and two long legs in the dialog, with a terminal choice and a
// leg dialog that answer as the test says.
class TComplexInstrumentSettingsFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A leg with side -1 goes to ShortLegs and any other leg to LongLegs, and each leg is also
        // appended to Instruments.
        for (auto [code, side] : {std::pair{"SiZ6", -1}, {"RIZ6", 1}, {"GZZ6", 1}}) {
            auto* leg = new TradeInstrument;
            leg->SecCode = code;
            leg->SpredSide = side;
            project.Instruments.Append(leg);
            (side < 0 ? project.ShortLegs : project.LongLegs).Push(leg);
        }
        // The clone is made before LoadStructure, so the dialog never holds the original project.
        copy = project.Clone();
        form.LoadStructure(localizator, *copy, {100000, 235000});
    }

    // Members are initialised in declaration order, so this one runs before `form`, which is
    // declared below.
    QApplication& app = kalvoris::test::TestApplication(); // before the form
    TLocalizator localizator;
    TradingStructure project;
    std::unique_ptr<TradingStructure> copy;
    // This stays -1 until a test sets it, and is handed to the form whenever it asks for a
    // terminal.
    int terminal = -1;
    std::string typedCode;
    TComplexInstrumentSettingsForm form{nullptr, [this] { return terminal; },
                                        [this](TradeInstrument& leg, bool&) {
                                            if (typedCode.empty())
                                                return false;
                                            leg.SecCode = typedCode;
                                            return true;
                                        }};
};

TEST_F(TComplexInstrumentSettingsFormTest, ListsAndSessionShowTheStructure) {
    EXPECT_EQ(Texts(form.ShortList), QStringList{"SiZ6"});
    EXPECT_EQ(Texts(form.LongList), (QStringList{"RIZ6", "GZZ6"}));
    // Session codes are HHMMSS: 100000 shows as 10:00:00 and 235000 as 23:50:00.
    EXPECT_EQ(form.SessionOpenDTP->time(), QTime(10, 0, 0));
    EXPECT_EQ(form.SessionCloseDTP->time(), QTime(23, 50, 0));
    EXPECT_FALSE(form.EditShortB->isEnabled());
    EXPECT_FALSE(form.MoveRightB->isEnabled());
    EXPECT_FALSE(form.MoveLeftB->isEnabled());
    EXPECT_TRUE(form.AddShortB->isEnabled());
}

TEST_F(TComplexInstrumentSettingsFormTest, SelectingEnablesTheButtonsOfThatList) {
    form.LongList->setCurrentRow(1);
    EXPECT_TRUE(form.MoveLeftB->isEnabled());
    EXPECT_TRUE(form.EditLongB->isEnabled());
    EXPECT_TRUE(form.UpLongB->isEnabled());
    // Row 1 is the last row, so Down is disabled while Up is enabled.
    EXPECT_FALSE(form.DownLongB->isEnabled());
    EXPECT_FALSE(form.EditShortB->isEnabled());
    form.UpLongB->click();
    EXPECT_EQ(Texts(form.LongList), (QStringList{"GZZ6", "RIZ6"}));
    EXPECT_EQ(form.LongList->currentRow(), 0);
    EXPECT_FALSE(form.UpLongB->isEnabled());
    EXPECT_TRUE(form.DownLongB->isEnabled());
}

TEST_F(TComplexInstrumentSettingsFormTest, MovingAShortLegAppendsItToTheLongList) {
    form.ShortList->setCurrentRow(0);
    form.MoveRightB->click();
    EXPECT_EQ(Texts(form.ShortList), QStringList{});
    EXPECT_EQ(Texts(form.LongList), (QStringList{"RIZ6", "GZZ6", "SiZ6"}));
    // A leg moved to the long list gets SpredSide 1 on the copy.
    EXPECT_EQ(copy->LongLegs[2]->SpredSide, 1);
    EXPECT_FALSE(form.MoveRightB->isEnabled());
    EXPECT_EQ(project.ShortLegs.Count, 1); // the project waits for the caller
}

TEST_F(TComplexInstrumentSettingsFormTest, AddEditAndDeleteWorkOnTheCopy) {
    terminal = TerminalQuik;
    typedCode = "BRF7";
    form.AddShortB->click();
    EXPECT_EQ(Texts(form.ShortList), (QStringList{"SiZ6", "BRF7"}));
    form.ShortList->setCurrentRow(0);
    typedCode = "SiH7";
    form.EditShortB->click();
    EXPECT_EQ(Texts(form.ShortList), (QStringList{"SiH7", "BRF7"}));
    EXPECT_EQ(form.ShortList->currentRow(), 0);
    form.DeleteShortB->click();
    EXPECT_EQ(Texts(form.ShortList), QStringList{"BRF7"});
    // After one add and one delete, the copy holds three instruments.
    EXPECT_EQ(copy->Instruments.Count, 3);
    EXPECT_FALSE(form.DeleteShortB->isEnabled());

    typedCode.clear(); // the leg dialog is closed
    form.AddLongB->click();
    EXPECT_EQ(Texts(form.LongList), (QStringList{"RIZ6", "GZZ6"}));
    // The edit to SiH7 happened on the copy; the project still holds SiZ6.
    EXPECT_EQ(project.ShortLegs[0]->SecCode, "SiZ6");
}

TEST_F(TComplexInstrumentSettingsFormTest, OkHandsBackTheSessionAsCodes) {
    form.SessionOpenDTP->setTime(QTime(9, 30, 15));
    form.SessionCloseDTP->setTime(QTime(18, 45, 0));
    form.OkB->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // 9:30:15 gives 9 × 10000 + 30 × 100 + 15 = 93015.
    EXPECT_EQ(form.Session().OpenTime, 93015);
    EXPECT_EQ(form.Session().CloseTime, 184500);
}

} // namespace
