/*
 * Checks that TLocalizator translates a real Qt widget tree through the QtLocalizable adapter.
 * Texts are looked up under the form's objectName as section, with keys made of a child's
 * objectName plus _Caption or _Hint. The test calls SetLanguage, OpenLanguageFile, LocalizeForm
 * and CloseLanguageFile in that order, and only then reads the file to see what was written back.
 * The widgets cover the cases that differ: translated classes, a derived class left alone, QFrame
 * descendants that get no hint, a plain QFrame that does, and unnamed menus and actions.
 */
#include "project/forms/QtLocalizable.h"
#include "project/localization/TLocalizator.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace kalvoris;

namespace {

// A push button with a meta-object of its own: a widget derived from a known control.
class DerivedButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};

// A grid of the program's own: derived from QFrame through QTableWidget.
class DerivedGrid : public QTableWidget {
    Q_OBJECT
public:
    using QTableWidget::QTableWidget;
};

TEST(TLocalizatorGui, LocalizesAQtWindow) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    // Widgets need a QApplication, and this one lives only for this test.
    QApplication app(argc, argv);

    TempFolder dir;
    dir.Write("English.lng", "[SettingsForm]\n"
                             "SettingsForm_Caption=Settings\n"
                             "OkButton_Caption=OK\n"
                             "OkButton_Hint=Accept the settings\n"
                             "CodeEdit_Hint=Security code\n"
                             "CommonTab_Caption=Common\n"
                             "SaveAction_Caption=Save\n"
                             "CloseButton_Caption=Close\n"
                             "CloseButton_Hint=Close it\n"
                             "TradesGrid_Hint=Trades\n"
                             "NotesList_Hint=Notes\n"
                             "ScriptText_Hint=Script\n"
                             "InfoPanel_Caption=Info\n"
                             "InfoPanel_Hint=Information\n");
    // This objectName is both the section name and the prefix of the window caption key.
    QWidget form;
    form.setObjectName("SettingsForm");
    form.setWindowTitle("Настройки");
    auto* ok = new QPushButton("Да", &form);
    ok->setObjectName("OkButton");
    ok->setToolTip("Принять настройки");
    auto* edit = new QLineEdit("SBER", &form);
    edit->setObjectName("CodeEdit");
    edit->setToolTip("Код бумаги");
    auto* tabs = new QTabWidget(&form);
    // The page gets its parent through addTab, and its objectName keys the tab's text.
    auto* page = new QWidget;
    page->setObjectName("CommonTab");
    tabs->addTab(page, "Общие");
    auto* check = new QCheckBox("Собирать данные", page);
    check->setObjectName("CollectCheck");
    auto* derived = new DerivedButton("Закрыть", &form);
    derived->setObjectName("CloseButton");
    derived->setToolTip("Закрыть окно");
    // Grids, lists and text boxes derive from QFrame but are no panels; a plain QFrame is one.
    auto* grid = new DerivedGrid(2, 2, &form);
    grid->setObjectName("TradesGrid");
    auto* list = new QListWidget(&form);
    list->setObjectName("NotesList");
    auto* text = new QPlainTextEdit(&form);
    text->setObjectName("ScriptText");
    for (QWidget* w : std::initializer_list<QWidget*>{grid, list, text})
        w->setToolTip("Подсказка");
    auto* panel = new QFrame(&form);
    panel->setObjectName("InfoPanel");
    panel->setToolTip("Сведения");
    // Unnamed objects have no key: two unnamed menus must not share one.
    auto* fileMenu = new QMenu("Файл", &form);
    auto* editMenu = new QMenu("Правка", &form);
    auto* unnamedAction = new QAction("Открыть", &form);
    auto* action = new QAction("Сохранить", &form);
    action->setObjectName("SaveAction");

    TLocalizator loc(dir.Path());
    ASSERT_TRUE(loc.SetLanguage("English"));
    ASSERT_TRUE(loc.OpenLanguageFile());
    QtLocalizable window(&form);
    loc.LocalizeForm(window, true);
    // The texts gathered while localising are written to the file here, which is why the file is
    // read only after this call.
    loc.CloseLanguageFile();

    EXPECT_EQ(form.windowTitle(), "Settings");
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(ok->toolTip(), "Accept the settings");
    // For a line edit, the text is the user's input and not a caption, so only its tool tip is
    // translated.
    EXPECT_EQ(edit->text(), "SBER"); // the user's input is never touched
    EXPECT_EQ(edit->toolTip(), "Security code");
    EXPECT_EQ(tabs->tabText(0), "Common");
    EXPECT_EQ(check->text(), "Собирать данные"); // written back, kept
    // DerivedButton has a meta-object of its own, so its keys are ignored even though the file
    // holds both of them.
    EXPECT_EQ(derived->text(), "Закрыть");       // a derived class is left as designed
    EXPECT_EQ(derived->toolTip(), "Закрыть окно");
    EXPECT_EQ(grid->toolTip(), "Подсказка");
    EXPECT_EQ(list->toolTip(), "Подсказка");
    EXPECT_EQ(text->toolTip(), "Подсказка");
    EXPECT_EQ(panel->toolTip(), "Information");
    EXPECT_EQ(fileMenu->title(), "Файл");
    EXPECT_EQ(editMenu->title(), "Правка");
    EXPECT_EQ(unnamedAction->text(), "Открыть");
    EXPECT_EQ(action->text(), "Save");
    std::string file = TempFolder::Read(dir.File("English.lng"));
    EXPECT_NE(file.find("CollectCheck_Caption=Собирать данные"), std::string::npos);
    // No key starts with an empty name, so the unnamed menus and action wrote nothing.
    EXPECT_EQ(file.find("\n_Caption"), std::string::npos);
    EXPECT_EQ(file.find("\n_Hint"), std::string::npos);
    EXPECT_EQ(file.find("Подсказка"), std::string::npos); // nothing written for them either
}

} // namespace

#include "TLocalizator_gui_test.moc"
