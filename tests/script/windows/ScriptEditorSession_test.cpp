/*
 * Tests the script editor session, which sits between a ScriptEditorView and the project's script
 * text and file names; the Editor fixture owns those strings, and the session changes them in
 * place. Prepare loads the text and caption. Save, Open, New and QueryClose drive the view's
 * dialogs, and only a completed save copies the editor text and chosen file name back into the
 * project's strings. A script not yet saved under a chosen name proposes NewScript.txt beside the
 * project, or in the program folder when there is none. Files are written with LF line ends and
 * read back with CR LF for the editor.
 */
#include "script/windows/ScriptEditorSession.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

using namespace kalvoris;

namespace {

// The window: an editor text with its modified mark and answers queued by the test.
class FakeView : public ScriptEditorView {
public:
    std::string EditorText() const override { return text; }
    void SetEditorText(const std::string& t) override { text = t; }
    bool Modified() const override { return modified; }
    void SetModified(bool m) override { modified = m; }
    void SetCaption(const std::string& c) override { caption = c; }
    // Records each question with its title and pops one queued answer; with nothing queued the
    // answer is No.
    bool AskYesNo(const std::string& question, const std::string& title) override {
        questions.push_back(question + " | " + title);
        bool yes = !answers.empty() && answers.front();
        if (!answers.empty())
            answers.pop_front();
        return yes;
    }
    // Records each proposed name. An empty queue or an empty entry acts as a cancelled dialog, and
    // the empty entry is consumed so the next call takes the following one.
    bool ChooseSaveFile(const std::string& proposed, std::string& chosen) override {
        proposals.push_back(proposed);
        if (saveAs.empty() || saveAs.front().empty()) {
            if (!saveAs.empty())
                saveAs.pop_front();
            return false;
        }
        chosen = saveAs.front();
        saveAs.pop_front();
        return true;
    }
    bool ChooseOpenFile(const std::string& file, const std::string& folder,
                        std::string& chosen) override {
        // Notes where the dialog starts, which is the current file or the folder when there is
        // none; an empty open string acts as a cancel.
        openedAt = file.empty() ? folder : file;
        if (open.empty())
            return false;
        chosen = open;
        return true;
    }
    void ShowError(const std::string& t) override { errors.push_back(t); }

    // open is the path the open dialog returns, and openedAt is where that dialog started.
    std::string text, caption, open, openedAt;
    bool modified = false;
    std::deque<bool> answers;
    std::deque<std::string> saveAs; // "" cancels
    std::vector<std::string> questions, proposals, errors;
};

// Owns the strings the session edits, so a test can check what reached the project. The session is
// built on first use, so a test may change scriptText or the names before calling Session.
struct Editor {
    explicit Editor(std::string script = {}, std::string project = {})
        : scriptFileName(std::move(script)), projectFileName(std::move(project)) {}
    ScriptEditorSession& Session() {
        if (!session)
            session = std::make_unique<ScriptEditorSession>(view, scriptFileName, projectFileName,
                                                            scriptText, programDir.Path());
        return *session;
    }
    TempFolder programDir;
    FakeView view;
    // The CR LF starting text lets a test see whether a save replaced it.
    std::string scriptFileName, projectFileName, scriptText = "old\r\ntext";
    std::unique_ptr<ScriptEditorSession> session;
};

// A project with no script proposes NewScript.txt in the project's folder, but the project's
// script name stays empty until a save picks a name.
TEST(ScriptEditorSession, ProjectWithoutScriptSavesUnderAChosenName) {
    TempFolder project;
    Editor e("", project.File("p.kvp"));
    e.scriptText.clear();
    ScriptEditorSession& s = e.Session();
    s.Prepare();
    EXPECT_EQ(e.view.text, "");
    EXPECT_EQ(e.view.caption, "Редактор кода - NewScript.txt");
    EXPECT_EQ(s.FileName(), project.File("NewScript.txt"));
    EXPECT_EQ(e.scriptFileName, ""); // not before a save

    e.view.text = "var a;\r\nfunction main() { return 1; }";
    e.view.modified = true;
    e.view.saveAs = {project.File("mine.txt")};
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(e.view.proposals, std::vector<std::string>{project.File("NewScript.txt")});
    EXPECT_EQ(e.scriptFileName, project.File("mine.txt"));
    EXPECT_EQ(e.scriptText, e.view.text);
    EXPECT_FALSE(e.view.modified);
    EXPECT_EQ(e.view.caption, "Редактор кода - mine.txt");
    // The editor's CR LF becomes LF in the file, and one final newline is added.
    EXPECT_EQ(TempFolder::Read(project.File("mine.txt")),
              "var a;\nfunction main() { return 1; }\n");

    // Confirmed now: the next save writes without asking.
    e.view.text = "x";
    ASSERT_TRUE(s.Save());
    // The name is now confirmed, so no second proposal is recorded.
    EXPECT_EQ(e.view.proposals.size(), 1u);
    EXPECT_EQ(TempFolder::Read(project.File("mine.txt")), "x\n");
}

// Without a project file the proposal lies in the program folder, and the first save must ask for
// a name.
TEST(ScriptEditorSession, WithoutAProjectTheDefaultLiesInTheProgramFolder) {
    Editor e;
    e.Session().Prepare();
    EXPECT_EQ(e.Session().FileName(), e.programDir.File("NewScript.txt"));
    EXPECT_TRUE(e.Session().SaveAsNeeded());
}

// Opening a file from another folder shows its text with CR LF line ends, its Windows-1251 bytes
// converted and its final line end dropped. The session's file name moves beside the project, so
// the next save must ask for a name.
TEST(ScriptEditorSession, AnOpenedScriptIsPlacedBesideTheProject) {
    TempFolder project, other;
    const std::string script = project.Write("main.txt", "a\n");
    // A file of the Windows system: CR LF and Windows-1251.
    const std::string opened = other.Write("s.txt", "// \xcf\xf0\xe8\xe2\xe5\xf2\r\nb\r\n");
    Editor e(script, project.File("p.kvp"));
    ScriptEditorSession& s = e.Session();
    s.Prepare();
    EXPECT_FALSE(s.SaveAsNeeded());
    e.view.open = opened;
    s.Open();
    // The open dialog starts at the current script.
    EXPECT_EQ(e.view.openedAt, script);
    EXPECT_EQ(e.view.text, "// Привет\r\nb");
    EXPECT_EQ(e.view.caption, "Редактор кода - s.txt");
    EXPECT_EQ(s.FileName(), project.File("s.txt"));
    EXPECT_TRUE(s.SaveAsNeeded());
    // Nothing saved: the project keeps its script and text.
    EXPECT_EQ(e.scriptFileName, script);
    EXPECT_EQ(e.scriptText, "old\r\ntext");
    // Closing is allowed here; with no answer queued, any question is answered No.
    EXPECT_TRUE(s.QueryClose());

    e.view.saveAs = {""};
    // A cancelled save dialog makes Save fail and leaves the project's script name as it was.
    EXPECT_FALSE(s.Save());
    EXPECT_EQ(e.view.proposals, std::vector<std::string>{project.File("s.txt")});
    EXPECT_EQ(e.scriptFileName, script);
}

// Yes followed by a cancelled dialog asks again, which gives two questions and one proposal. The
// second answer, No, clears the editor without touching the project's strings.
TEST(ScriptEditorSession, NewAsksAboutEditsUntilSavedOrDiscarded) {
    TempFolder project;
    Editor e("", project.File("p.kvp"));
    ScriptEditorSession& s = e.Session();
    s.Prepare();
    e.view.text = "edited";
    e.view.modified = true;
    // Yes with a cancelled save dialog asks again; No discards.
    e.view.answers = {true, false};
    s.New();
    ASSERT_EQ(e.view.questions.size(), 2u);
    EXPECT_EQ(e.view.questions[0], "Сохранить изменения для NewScript.txt ? | Подтвердите");
    EXPECT_EQ(e.view.proposals.size(), 1u);
    EXPECT_EQ(e.view.text, "");
    EXPECT_FALSE(e.view.modified);
    EXPECT_EQ(e.scriptFileName, "");
    EXPECT_EQ(e.scriptText, "old\r\ntext");

    // A confirmed script is saved in place on Yes before the new one starts.
    Editor saved(project.Write("main.txt", "a\n"), project.File("p.kvp"));
    saved.Session().Prepare();
    saved.view.text = "edited";
    saved.view.modified = true;
    saved.view.answers = {true};
    saved.Session().New();
    EXPECT_EQ(TempFolder::Read(project.File("main.txt")), "edited\n");
    EXPECT_EQ(saved.scriptText, "edited");
    EXPECT_EQ(saved.view.text, "");
    EXPECT_EQ(saved.Session().FileName(), project.File("NewScript.txt"));
    EXPECT_EQ(saved.scriptFileName, project.File("main.txt"));
}

// QueryClose lets the window close only when the save succeeds or the user declines to save.
TEST(ScriptEditorSession, ClosingKeepsTheWindowWhenTheSaveDoesNotHappen) {
    TempFolder project;
    Editor e("", project.File("p.kvp"));
    ScriptEditorSession& s = e.Session();
    s.Prepare();
    e.view.text = "edited";
    e.view.modified = true;

    e.view.answers = {true};
    e.view.saveAs = {""}; // cancelled
    EXPECT_FALSE(s.QueryClose());
    EXPECT_TRUE(e.view.modified);

    e.view.answers = {true};
    // The write fails because the folder does not exist. The error names the path, and neither
    // project string changes.
    e.view.saveAs = {project.File("missing/folder/s.txt")};
    EXPECT_FALSE(s.QueryClose());
    ASSERT_EQ(e.view.errors.size(), 1u);
    EXPECT_NE(e.view.errors[0].find("missing/folder/s.txt"), std::string::npos);
    EXPECT_EQ(e.scriptText, "old\r\ntext");
    EXPECT_EQ(e.scriptFileName, "");

    // No discards the edits and allows closing, and the project's text stays as before.
    e.view.answers = {false};
    EXPECT_TRUE(s.QueryClose());
    EXPECT_EQ(e.scriptText, "old\r\ntext");
}

// A file that cannot be read reports an error and leaves the editor text and file name as they
// were.
TEST(ScriptEditorSession, FailedOpenChangesNothing) {
    TempFolder project;
    Editor e(project.Write("main.txt", "a\n"), project.File("p.kvp"));
    ScriptEditorSession& s = e.Session();
    s.Prepare();
    e.view.text = "a";
    e.view.open = project.File("gone.txt");
    s.Open();
    ASSERT_EQ(e.view.errors.size(), 1u);
    EXPECT_NE(e.view.errors[0].find("Cannot open file"), std::string::npos);
    EXPECT_EQ(e.view.text, "a");
    EXPECT_EQ(s.FileName(), project.File("main.txt"));
}

// Each case pairs editor text with file content. CR LF becomes LF and one newline is appended,
// except that empty text gives an empty file. Reading drops that final newline and restores CR LF,
// so "a\r\n" is written as "a\n\n" and read back unchanged.
TEST(ScriptEditorSession, FilesKeepTheirLines) {
    TempFolder dir;
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"a", "a\n"}, {"a\r\nb", "a\nb\n"}, {"a\r\n", "a\n\n"}, {"\r\n\r\nx", "\n\nx\n"},
    };
    for (const auto& [text, file] : cases) {
        std::string error, back;
        ASSERT_TRUE(ScriptEditorSession::WriteScriptFile(dir.File("s.txt"), text, error));
        EXPECT_EQ(TempFolder::Read(dir.File("s.txt")), file);
        ASSERT_TRUE(ScriptEditorSession::ReadScriptFile(dir.File("s.txt"), back, error));
        EXPECT_EQ(back, text);
    }
}

} // namespace
