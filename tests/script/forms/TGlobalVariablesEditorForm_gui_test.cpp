#include "script/forms/TGlobalVariablesEditorForm.h"

#include "project/TLocalizator.h"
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

struct GlobalsRig {
    GlobalsRig() {
        test::TestApplication();
        variables.AddVariable("level", Variant::fromReal(1.0 / 3));
        variables.AddVariable("name", Variant::fromText("SBER"));
        variables.AddVariable("off", Variant::null());
    }
    TempFolder dir;
    TLocalizator localizator{dir.Path()};
    TVariantList variables;
};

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
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Переменная");
    EXPECT_EQ(Text(grid, 0, 1), "0.3333333333");
    EXPECT_EQ(Text(grid, 1, 1), "SBER");
    EXPECT_EQ(Text(grid, 2, 1), "null");

    grid->item(1, 1)->setText("2,5");
    QTest::mouseClick(form.findChild<QPushButton*>("AddB"), Qt::LeftButton);
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->currentRow(), 3);
    grid->item(3, 0)->setText("extra");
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

TEST(TGlobalVariablesEditorFormGui, ARepeatedNameShowsTheErrorAndStaysInTheNameCell) {
    GlobalsRig rig;
    TGlobalVariablesEditorForm form(rig.variables, rig.localizator);
    std::vector<std::string> errors;
    form.SetErrorBox([&](const std::string& text) { errors.push_back(text); });
    form.LoadVariables();
    form.show();
    QTableWidget* grid = form.Grid();
    grid->setCurrentCell(2, 0);
    grid->item(2, 0)->setText(" level");
    EXPECT_EQ(errors, std::vector<std::string>{"Уже существует переменная с таким именем"});
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_EQ(grid->currentColumn(), 0);
    EXPECT_NE(grid->viewport()->findChild<QLineEdit*>(), nullptr); // the name cell's editor
    EXPECT_FALSE(form.CheckVariableName());

    grid->item(2, 0)->setText("Level"); // names are compared exactly
    EXPECT_EQ(errors.size(), 2u);       // the check above showed the box once more
    EXPECT_TRUE(form.CheckVariableName());
}

TEST(TGlobalVariablesEditorFormGui, OpensThroughItsCommandFunction) {
    GlobalsRig rig;
    rig.dir.Write("English.lng", "[GlobalVariablesEditorForm]\n"
                                 "GlobalVariablesEditorForm_Caption=Script parameters\n"
                                 "AddB_Caption=Add\nRS_Title_Value=Value\n");
    ASSERT_TRUE(rig.localizator.SetLanguage("English"));
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TGlobalVariablesEditorForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        seen = form->windowTitle() == "Script parameters" &&
               form->findChild<QPushButton*>("AddB")->text() == "Add" &&
               form->Grid()->horizontalHeaderItem(1)->text() == "Value";
        form->OkbClick();
    });
    EXPECT_TRUE(ShowGlobalVariables(nullptr, rig.variables, rig.localizator));
    EXPECT_TRUE(seen);
    EXPECT_EQ(rig.variables.Count, 3);
}

} // namespace
