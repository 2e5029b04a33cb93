/*
 * GUI tests of the global variables editor dialog over the three-variable list that GlobalsRig
 * builds. They check that each value is shown as text, that the grid is written back into the list
 * only on OK, and that Close discards the edits. EditorHand plays the user on a shown, active
 * window: clicks land on cell centres in the grid's viewport, keys go to the focused cell editor,
 * and error boxes are collected through SetErrorBox instead of being shown. The repeated-name
 * tests try each way of leaving an edited name cell and check that a clashing name raises one box
 * per attempt, stays held in its cell, and stores nothing until it is unique. The last test opens
 * the dialog modally through ShowGlobalVariables and answers it from a zero-delay timer.
 */
#include "script/forms/TGlobalVariablesEditorForm.h"

#include "project/localization/TLocalizator.h"
#include "script/TVariantList.h"
#include "script/forms/ScriptWindows.h"

#include "support/TempFolder.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace kalvoris;

namespace {

// Holds a real whose decimal form never ends, a text value and a null. The localizator reads its
// language files from the temporary folder, so a test gets a language only by writing a file
// there.
struct GlobalsRig {
    GlobalsRig() {
        test::TestApplication();
        variables.AddVariable("level", Variant::fromReal(1.0 / 3));
        variables.AddVariable("name", Variant::fromText("SBER"));
        variables.AddVariable("off", Variant::null());
    }
    TempFolder dir;
    // Members are built in declaration order, so dir already exists when its path is handed to the
    // localizator.
    TLocalizator localizator{dir.Path()};
    TVariantList variables;
};

// A cell with no item gives an empty string, so a missing cell fails the comparison instead of
// dereferencing null.
QString Text(QTableWidget* grid, int row, int column) {
    return grid->item(row, column) ? grid->item(row, column)->text() : QString();
}

TEST(TGlobalVariablesEditorFormGui, ShowsEditsAndWritesBackOnOk) {
    GlobalsRig rig;
    TGlobalVariablesEditorForm form(rig.variables, rig.localizator);
    form.LoadVariables();
    form.show();
    QTableWidget* grid = form.Grid();
    ASSERT_EQ(grid->rowCount(), 3);
    // No language is set here, so the header keeps the form's built-in caption.
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Переменная");
    // One third is shown with ten decimals. That text is only for display: the stored value keeps
    // its full precision after OK.
    EXPECT_EQ(Text(grid, 0, 1), "0.3333333333");
    EXPECT_EQ(Text(grid, 1, 1), "SBER");
    EXPECT_EQ(Text(grid, 2, 1), "null");

    // The comma is read as a decimal separator on write-back, so the text "2,5" turns the former
    // text variable into the real 2.5.
    grid->item(1, 1)->setText("2,5");
    // Add appends a row at the end and makes it current, so the new row is index 3.
    QTest::mouseClick(form.findChild<QPushButton*>("AddB"), Qt::LeftButton);
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->currentRow(), 3);
    grid->item(3, 0)->setText("extra");
    // "Null" with a capital stays text, while the lowercase "null" shown in row 2 goes back as a
    // null value.
    grid->item(3, 1)->setText("Null");
    QTest::mouseClick(form.findChild<QPushButton*>("OkB"), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);

    ASSERT_EQ(rig.variables.Count, 4);
    EXPECT_EQ(rig.variables.Items[0]->Value.realValue(), 1.0 / 3); // not re-read from 10 digits
    EXPECT_EQ(rig.variables.Items[1]->Value.realValue(), 2.5);
    EXPECT_TRUE(rig.variables.Items[2]->Value.isNull());
    EXPECT_EQ(rig.variables.Items[3]->Name, "extra");
    EXPECT_EQ(rig.variables.Items[3]->Value.textValue(), "Null");
}

// Delete changes only the grid, so Close rejects the dialog and the list keeps its three
// variables.
TEST(TGlobalVariablesEditorFormGui, CloseDiscardsTheEdits) {
    GlobalsRig rig;
    TGlobalVariablesEditorForm form(rig.variables, rig.localizator);
    form.LoadVariables();
    form.show();
    form.Grid()->setCurrentCell(0, 0);
    QTest::mouseClick(form.findChild<QPushButton*>("DeleteB"), Qt::LeftButton);
    EXPECT_EQ(form.Grid()->rowCount(), 2);
    QTest::mouseClick(form.findChild<QPushButton*>("CloseB"), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(rig.variables.Count, 3);
}

// The user's hand on a shown, active editor window: mouse clicks on cells and buttons, keys into
// the editor that has the focus.
class EditorHand {
public:
    // Error boxes go into errors so that a refused name neither blocks the test nor goes unseen.
    // The window must be active before any input, because keys reach the cell editor only through
    // the focus.
    explicit EditorHand(TGlobalVariablesEditorForm& form) : form_(form), grid_(form.Grid()) {
        form.SetErrorBox([this](const std::string& text) { errors.push_back(text); });
        form.LoadVariables();
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    void ClickCell(int row, int column) {
        // visualRect is in viewport coordinates, so the click is sent to the viewport at the cell
        // centre, as a real mouse would.
        const QRect cell = grid_->visualRect(grid_->model()->index(row, column));
        QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, cell.center());
    }
    void ClickButton(const char* name) {
        QTest::mouseClick(form_.findChild<QPushButton*>(name), Qt::LeftButton);
    }
    // The open cell editor, which has the focus.
    QLineEdit* Editor() const {
        // Only a line edit inside the grid's viewport counts. Focus on a button or any other field
        // gives null, so the typing helpers fail instead of typing elsewhere.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return editor && grid_->viewport()->isAncestorOf(editor) ? editor : nullptr;
    }
    void TypeOver(const QString& text) {
        QLineEdit* editor = Editor();
        ASSERT_NE(editor, nullptr);
        // Ctrl+A selects the editor's whole text, so the typed text replaces it instead of being
        // appended.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
    }
    void Key(Qt::Key key) {
        QLineEdit* editor = Editor();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, key);
    }
    // Lets the events that follow a user action run, as the dialog's own loop would.
    static void Settle() {
        // Several passes let events that are posted while handling an earlier pass run as well.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    std::vector<std::string> errors;

private:
    TGlobalVariablesEditorForm& form_;
    QTableWidget* grid_;
};

// Keeps list order and repeats, so comparisons check the order and catch doubled names.
std::vector<std::string> Names(const TVariantList& variables) {
    std::vector<std::string> names;
    for (const TVarType* variable : variables)
        names.push_back(variable->Name);
    return names;
}

// Renaming "off" to "level" and then trying every way out of the cell: the box, the edit back in
// the name cell, and nothing stored until the name is unique.
TEST(TGlobalVariablesEditorFormGui, ARepeatedNameHoldsTheEditInItsCellUntilItIsChanged) {
    // boxes is the number of error boxes the way raises: one for a single refused leave, two when
    // Enter is refused first and a second leave follows.
    struct Way {
        const char* name;
        std::function<void(EditorHand&)> leave;
        std::size_t boxes;
    };
    const Way ways[] = {
        {"another cell", [](EditorHand& hand) { hand.ClickCell(0, 1); }, 1},
        {"Tab", [](EditorHand& hand) { hand.Key(Qt::Key_Tab); }, 1},
        {"Enter, then another cell",
         [](EditorHand& hand) {
             hand.Key(Qt::Key_Return);
             EditorHand::Settle();
             hand.ClickCell(1, 0);
         },
         2},
        // Once held, Enter and Escape take the name as the first Enter did.
        {"Enter twice",
         [](EditorHand& hand) {
             hand.Key(Qt::Key_Return);
             EditorHand::Settle();
             hand.Key(Qt::Key_Return);
         },
         2},
        {"Enter, then Escape",
         [](EditorHand& hand) {
             hand.Key(Qt::Key_Return);
             EditorHand::Settle();
             hand.Key(Qt::Key_Escape);
         },
         2},
        {"Ok", [](EditorHand& hand) { hand.ClickButton("OkB"); }, 1},
        {"Add", [](EditorHand& hand) { hand.ClickButton("AddB"); }, 1},
    };
    // The box text expected for a repeated name, with no language loaded.
    const std::string exists = "Уже существует переменная с таким именем";
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // A fresh rig, form and hand for each way, so boxes and held edits do not carry over into
        // the next way.
        GlobalsRig rig;
        TGlobalVariablesEditorForm form(rig.variables, rig.localizator);
        EditorHand hand(form);
        QTableWidget* grid = form.Grid();
        hand.ClickCell(2, 0);
        // The leading space still clashes with "level", while the held editor keeps the text
        // exactly as typed.
        hand.TypeOver(" level");
        way.leave(hand);
        EditorHand::Settle();
        // The expected value is way.boxes copies of the same message, one per refused attempt.
        EXPECT_EQ(hand.errors, std::vector<std::string>(way.boxes, exists));
        EXPECT_EQ(grid->rowCount(), 3);
        // Held means the current cell is still the name cell of row 2, with its editor open again.
        EXPECT_EQ(grid->currentRow(), 2);
        EXPECT_EQ(grid->currentColumn(), 0);
        ASSERT_NE(hand.Editor(), nullptr) << "the name cell is edited again";
        EXPECT_EQ(hand.Editor()->text(), " level");

        // Once more by the mouse, then Ok: still refused, nothing stored.
        hand.ClickCell(0, 0);
        EditorHand::Settle();
        EXPECT_EQ(grid->currentRow(), 2);
        hand.ClickButton("OkB");
        EditorHand::Settle();
        // The click on another cell and the OK click each add one more box.
        EXPECT_EQ(hand.errors.size(), way.boxes + 2);
        EXPECT_TRUE(form.isVisible());
        EXPECT_NE(form.result(), QDialog::Accepted);
        EXPECT_EQ(Names(rig.variables), (std::vector<std::string>{"level", "name", "off"}));

        // Names are compared exactly: "Level" is another variable.
        hand.TypeOver("Level");
        hand.ClickButton("OkB");
        EditorHand::Settle();
        // The new name passes, so no further box is raised.
        EXPECT_EQ(hand.errors.size(), way.boxes + 2);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(Names(rig.variables), (std::vector<std::string>{"level", "name", "Level"}));
        EXPECT_TRUE(rig.variables.Items[2]->Value.isNull());
    }
}

// A project file may hold a name twice: both rows are shown, OK on them as they came keeps both,
// and either may be fixed; a name the user gives must still be unique.
TEST(TGlobalVariablesEditorFormGui, NamesRepeatedInTheProjectAreShownAndMayBeKeptOrFixed) {
    // Puts "band" in twice, as a project file may hold it.
    const auto loaded = [](TVariantList& variables) {
        variables.AddVariable("band", Variant::fromReal(0.5));
        variables.AddVariable("band", Variant::fromReal(0.25));
        variables.AddVariable("size", Variant::fromReal(2));
    };
    {
        GlobalsRig rig;
        // Clear drops the rig's three variables, so only the loaded rows are shown.
        rig.variables.Clear();
        loaded(rig.variables);
        TGlobalVariablesEditorForm form(rig.variables, rig.localizator);
        EditorHand hand(form);
        ASSERT_EQ(form.Grid()->rowCount(), 3);
        EXPECT_EQ(Text(form.Grid(), 1, 0), "band");
        EXPECT_EQ(Text(form.Grid(), 1, 1), "0.25");
        // The name cell opened and left as it was asks nothing.
        hand.ClickCell(1, 0);
        hand.Key(Qt::Key_Return);
        EditorHand::Settle();
        // A value edit elsewhere passes, because the pair of names that came with the project is
        // not a name the user gave.
        hand.ClickCell(2, 1);
        hand.TypeOver("3");
        hand.ClickButton("OkB");
        EditorHand::Settle();
        EXPECT_TRUE(hand.errors.empty());
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(Names(rig.variables), (std::vector<std::string>{"band", "band", "size"}));
        EXPECT_EQ(rig.variables.Items[0]->Value.realValue(), 0.5);
        EXPECT_EQ(rig.variables.Items[1]->Value.realValue(), 0.25);
        EXPECT_EQ(rig.variables.Items[2]->Value.realValue(), 3.0);
    }
    {
        GlobalsRig rig;
        rig.variables.Clear();
        loaded(rig.variables);
        TGlobalVariablesEditorForm form(rig.variables, rig.localizator);
        EditorHand hand(form);
        // The third row renamed to the repeated name is held; the second fixed goes through.
        hand.ClickCell(2, 0);
        // Renaming row 2 to "band" is a name the user gave, so it is checked against both existing
        // rows and refused.
        hand.TypeOver("band");
        hand.ClickButton("OkB");
        EditorHand::Settle();
        EXPECT_EQ(hand.errors.size(), 1u);
        EXPECT_NE(form.result(), QDialog::Accepted);
        // The refused editor stays open, so typing over it puts back the row's own name.
        hand.TypeOver("size");
        hand.Key(Qt::Key_Return);
        EditorHand::Settle();
        hand.ClickCell(1, 0);
        // The fix leaves one "band", and row 1's value 0.25 is kept under the new name.
        hand.TypeOver("band2");
        hand.ClickButton("OkB");
        EditorHand::Settle();
        EXPECT_EQ(hand.errors.size(), 1u);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(Names(rig.variables), (std::vector<std::string>{"band", "band2", "size"}));
        EXPECT_EQ(rig.variables.Items[1]->Value.realValue(), 0.25);
    }
}

// Row 1 is renamed to "off", which clashes with row 2; Delete then removes the held row together
// with its pending edit.
TEST(TGlobalVariablesEditorFormGui, DeletingTheRepeatedRowLetsOkThrough) {
    GlobalsRig rig;
    TGlobalVariablesEditorForm form(rig.variables, rig.localizator);
    EditorHand hand(form);
    hand.ClickCell(1, 0);
    hand.TypeOver("off");
    hand.Key(Qt::Key_Return);
    EditorHand::Settle();
    ASSERT_EQ(hand.errors.size(), 1u);
    hand.ClickButton("DeleteB");
    EditorHand::Settle();
    EXPECT_EQ(form.Grid()->rowCount(), 2);
    // Row 1 is now the original "off", whose null value is replaced by 7.
    hand.ClickCell(1, 1);
    hand.TypeOver("7");
    hand.ClickButton("OkB");
    EditorHand::Settle();
    EXPECT_EQ(hand.errors.size(), 1u);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Names(rig.variables), (std::vector<std::string>{"level", "off"}));
    EXPECT_EQ(rig.variables.Items[1]->Value.realValue(), 7.0);
}

// ShowGlobalVariables runs the dialog modally, so the check runs from a zero-delay timer inside
// the dialog's loop. It finds the dialog as the active modal widget and accepts it through
// OkbClick.
TEST(TGlobalVariablesEditorFormGui, OpensThroughItsCommandFunction) {
    GlobalsRig rig;
    // Only three keys are given; every other text keeps its built-in value.
    rig.dir.Write("English.lng", "[GlobalVariablesEditorForm]\n"
                                 "GlobalVariablesEditorForm_Caption=Script parameters\n"
                                 "AddB_Caption=Add\nRS_Title_Value=Value\n");
    ASSERT_TRUE(rig.localizator.SetLanguage("English"));
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TGlobalVariablesEditorForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        // seen is true only if all three texts are the localised ones. The ASSERT inside the
        // lambda returns only from the lambda, and seen then stays false.
        seen = form->windowTitle() == "Script parameters" &&
               form->findChild<QPushButton*>("AddB")->text() == "Add" &&
               form->Grid()->horizontalHeaderItem(1)->text() == "Value";
        form->OkbClick();
    });
    EXPECT_TRUE(ShowGlobalVariables(nullptr, rig.variables, rig.localizator));
    EXPECT_TRUE(seen);
    // Accepting with no edits leaves the list at its three variables.
    EXPECT_EQ(rig.variables.Count, 3);
}

} // namespace
