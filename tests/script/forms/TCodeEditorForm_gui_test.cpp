/*
 * Drives TCodeEditorForm through its actions and close, with EditorRig answering every prompt and
 * recording what was asked. The form is given the caller's script file name and text and updates
 * them in place only when a save succeeds. Saving writes LF lines and a final newline to disk,
 * while the in-memory text keeps CRLF. New and Open change only what the editor shows. Captions
 * come from the language file, which gains the keys it lacks. Interpreter error line numbers equal
 * the editor's zero-based block number and its gutter label.
 */
#include "script/forms/TCodeEditorForm.h"

#include "project/localization/TLocalizator.h"
#include "script/TCInterp.h"
#include "widgets/editor/CodeEditor.h"

#include "support/TempFolder.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTextBlock>

using namespace kalvoris;

namespace {

// questions, proposals and errors record every prompt the form raised. yes, saveAs and open are
// the canned answers, and an empty saveAs or open means the dialog was cancelled.
struct EditorRig {
    EditorRig() {
        test::TestApplication();
        // On disk the script has LF ends and a final newline, while the text handed to the form
        // uses CRLF with none.
        scriptFileName = project.Write("main.txt", "main() {\n  return 1;\n}\n");
        projectFileName = project.File("p.kvp");
        scriptText = "main() {\r\n  return 1;\r\n}";
    }
    TCodeEditorForm::Prompts Answers() {
        TCodeEditorForm::Prompts prompts;
        prompts.AskYesNo = [this](const std::string& text, const std::string&) {
            questions.push_back(text);
            return yes;
        };
        prompts.ChooseSaveFile = [this](const std::string& proposed, std::string& chosen) {
            proposals.push_back(proposed);
            chosen = saveAs;
            return !saveAs.empty();
        };
        prompts.ChooseOpenFile = [this](const std::string&, const std::string&,
                                        std::string& chosen) {
            chosen = open;
            return !open.empty();
        };
        prompts.ShowError = [this](const std::string& text) { errors.push_back(text); };
        return prompts;
    }
    TempFolder project;
    TLocalizator localizator{project.Path()};
    std::string scriptFileName, projectFileName, scriptText;
    bool yes = false;
    std::string saveAs, open;
    std::vector<std::string> questions, proposals, errors;
};

TEST(TCodeEditorFormGui, EditsAndSavesTheProjectScript) {
    EditorRig rig;
    TCodeEditorForm form(rig.localizator, rig.scriptFileName, rig.projectFileName, rig.scriptText);
    form.SetPrompts(rig.Answers());
    form.PrepareEditor();
    form.show();
    EXPECT_EQ(form.windowTitle(), "Редактор кода - main.txt");
    CodeEditor* editor = form.Editor();
    EXPECT_EQ(editor->blockCount(), 3);
    EXPECT_FALSE(editor->document()->isModified());

    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, " // done");
    EXPECT_TRUE(editor->document()->isModified());
    form.findChild<QAction*>("ASave")->trigger();
    // The script already has a file name, so saving raises no Save As dialog.
    EXPECT_TRUE(rig.proposals.empty()); // a confirmed file is written at once
    // The caller's text keeps CRLF and no final newline, while the file receives LF ends plus a
    // trailing newline.
    EXPECT_EQ(rig.scriptText, "main() {\r\n  return 1;\r\n} // done");
    EXPECT_EQ(TempFolder::Read(rig.scriptFileName), "main() {\n  return 1;\n} // done\n");
    EXPECT_FALSE(editor->document()->isModified());

    form.findChild<QAction*>("AExit")->trigger();
    EXPECT_FALSE(form.isVisible());
    // The document is unmodified after saving, so exit asks nothing.
    EXPECT_TRUE(rig.questions.empty());
}

TEST(TCodeEditorFormGui, CancellingTheSaveFromTheCloseQuestionKeepsTheWindow) {
    EditorRig rig;
    // With no file name the form calls the script NewScript.txt.
    rig.scriptFileName.clear();
    TCodeEditorForm form(rig.localizator, rig.scriptFileName, rig.projectFileName, rig.scriptText);
    form.SetPrompts(rig.Answers());
    form.PrepareEditor();
    form.show();
    EXPECT_EQ(form.windowTitle(), "Редактор кода - NewScript.txt");
    form.Editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(form.Editor(), "x");

    // Answering yes while saveAs is empty makes ChooseSaveFile return false. The save fails, the
    // close is refused, the document stays modified and the caller's file name stays empty. The
    // proposal is NewScript.txt in the project's folder.
    rig.yes = true; // save, then cancel the dialog
    form.close();
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(rig.questions.size(), 1u);
    EXPECT_EQ(rig.questions[0], "Сохранить изменения для NewScript.txt ?");
    EXPECT_EQ(rig.proposals, std::vector<std::string>{rig.project.File("NewScript.txt")});
    EXPECT_TRUE(form.Editor()->document()->isModified());
    EXPECT_EQ(rig.scriptFileName, "");

    // With a path to choose, the second close saves there, writes the name back and closes.
    rig.saveAs = rig.project.File("chosen.txt");
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(rig.scriptFileName, rig.project.File("chosen.txt"));
    EXPECT_EQ(rig.scriptText.back(), 'x');
}

TEST(TCodeEditorFormGui, NewAndOpenLeaveTheProjectScriptUntilSaved) {
    EditorRig rig;
    TempFolder other;
    rig.open = other.Write("s.txt", "print(1);\n");
    const std::string original = rig.scriptFileName;
    TCodeEditorForm form(rig.localizator, rig.scriptFileName, rig.projectFileName, rig.scriptText);
    form.SetPrompts(rig.Answers());
    form.PrepareEditor();
    form.show();
    form.findChild<QAction*>("AOpen")->trigger();
    // The opened file's trailing newline does not show in the editor.
    EXPECT_EQ(form.Editor()->toPlainText(), "print(1);");
    EXPECT_EQ(form.windowTitle(), "Редактор кода - s.txt");
    form.findChild<QAction*>("ANew")->trigger();
    EXPECT_EQ(form.Editor()->toPlainText(), "");
    EXPECT_EQ(form.windowTitle(), "Редактор кода - NewScript.txt");
    form.close();
    EXPECT_FALSE(form.isVisible());
    // After Open and New the caller's file name and text are untouched, because nothing was saved.
    EXPECT_EQ(rig.scriptFileName, original);
    EXPECT_EQ(rig.scriptText, "main() {\r\n  return 1;\r\n}");
}

TEST(TCodeEditorFormGui, MenusAndActionsTakeTheLanguageFile) {
    EditorRig rig;
    // Only three keys are given, so other captions keep their Russian defaults. The file then
    // gains the keys it lacked, such as RS_Save_Qst and ACut_Caption, but no bare "_Caption" key
    // and none for the form's own name.
    rig.project.Write("English.lng", "[CodeEditorForm]\nFileMI_Caption=File\nASave_Caption=Save\n"
                                     "RS_Caption=Code editor\n");
    ASSERT_TRUE(rig.localizator.SetLanguage("English"));
    TCodeEditorForm form(rig.localizator, rig.scriptFileName, rig.projectFileName, rig.scriptText);
    form.PrepareEditor();
    EXPECT_EQ(form.windowTitle(), "Code editor - main.txt");
    EXPECT_EQ(form.findChild<QMenu*>("FileMI")->title(), "File");
    EXPECT_EQ(form.findChild<QAction*>("ASave")->text(), "Save");
    EXPECT_EQ(form.findChild<QAction*>("ACut")->text(), "Вырезать");
    const std::string file = TempFolder::Read(rig.project.File("English.lng"));
    EXPECT_NE(file.find("RS_Save_Qst="), std::string::npos);
    EXPECT_NE(file.find("ACut_Caption="), std::string::npos);
    EXPECT_EQ(file.find("\n_Caption"), std::string::npos);
    EXPECT_EQ(file.find("CodeEditorForm_Caption"), std::string::npos);
}

TEST(TCodeEditorFormGui, TheInterpretersErrorLineIsTheEditorsLineNumber) {
    EditorRig rig;
    rig.scriptText = "/* a comment\r\n   over two lines */\r\nvar a;\r\n\r\nmain() {\r\n"
                     "  a = 1;\r\n  a = missing + 1;\r\n}";
    TCodeEditorForm form(rig.localizator, rig.scriptFileName, rig.projectFileName, rig.scriptText);
    form.PrepareEditor();
    TCInterp interp;
    std::string error;
    interp.ErrorCallback = [](void* data, const std::string& message) {
        *static_cast<std::string*>(data) = message;
    };
    interp.ErrorData = &error;
    interp.SetProgram(form.Editor()->ScriptText().toStdString());
    interp.Run();
    const auto at = error.find(" in line ");
    ASSERT_NE(at, std::string::npos) << error;
    // at + 9 skips the nine characters of " in line ".
    const int line = std::stoi(error.substr(at + 9));
    EXPECT_EQ(line, 6);
    form.Editor()->GoToLine(line);
    EXPECT_EQ(form.Editor()->textCursor().block().text(), "  a = missing + 1;");
    // LineLabel maps block 6 back to 6, so the gutter and the message agree.
    EXPECT_EQ(CodeEditor::LineLabel(form.Editor()->textCursor().blockNumber()), line);
}

// An error on the fifth line is numbered 4 in the message and beside that line, wherever the
// scan stops: inside the line, on its line end, or after a leading empty line.
TEST(TCodeEditorFormGui, AnErrorOnTheFifthLineHasTheSameNumberInTheMessageAndTheGutter) {
    const struct {
        const char* script;
        const char* fifthLine;
    } cases[] = {
        {"var a;\r\n\r\nmain() {\r\n  a = 1;\r\n  a = missing + 1;\r\n}", "  a = missing + 1;"},
        {"var a;\r\n\r\nmain() {\r\n  a = 1;\r\n  a = 1 / 0;\r\n}", "  a = 1 / 0;"},
        {"var a;\r\n\r\nmain() {\r\n  a = 1;\r\n  a = \"open;\r\n}", "  a = \"open;"},
        {"\r\nvar a;\r\nmain() {\r\n  a = 1;\r\n  a = missing;\r\n}", "  a = missing;"},
    };
    for (const auto& c : cases) {
        EditorRig rig;
        rig.scriptText = c.script;
        TCodeEditorForm form(rig.localizator, rig.scriptFileName, rig.projectFileName,
                             rig.scriptText);
        form.PrepareEditor();
        TCInterp interp;
        std::string error;
        interp.ErrorCallback = [](void* data, const std::string& message) {
            *static_cast<std::string*>(data) = message;
        };
        interp.ErrorData = &error;
        interp.SetProgram(form.Editor()->ScriptText().toStdString());
        // Run gives 0 when the script stops on an error.
        EXPECT_EQ(interp.Run(), 0);
        const auto at = error.find(" in line ");
        ASSERT_NE(at, std::string::npos) << error;
        EXPECT_EQ(std::stoi(error.substr(at + 9)), 4) << error;
        // Block 4 is the fifth line in every case. In the last one the leading empty line is block
        // 0.
        const QTextBlock fifth = form.Editor()->document()->findBlockByNumber(4);
        EXPECT_EQ(fifth.text(), c.fifthLine);
        EXPECT_EQ(CodeEditor::LineLabel(fifth.blockNumber()), 4);
    }
}

} // namespace
