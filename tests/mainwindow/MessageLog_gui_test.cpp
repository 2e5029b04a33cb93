// The message log with its file, the alert window and the progress window.
#include "MainFormFixture.h"
#include "core/structure/ProjectSettings.h"
#include "engine/Engine.h"
#include "mainwindow/MessageLog.h"
#include "mainwindow/TMessageForm.h"
#include "mainwindow/TProgressForm.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextBlock>

#include <thread>

using namespace kalvoris;
using namespace kalvoris::test;

namespace {

// Splits the file's text at each "\r\n" and keeps the pieces before them, so text after the last
// terminator is dropped: "a\r\nb\r\n" gives {"a","b"}, but "a\r\nb" gives only {"a"}.
std::vector<std::string> FileLines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text = TempFolder::Read(path);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(MessageLog, The101stLineLeavesTheLast90) {
    MessageLog log;
    int dropped = 0;
    for (int i = 1; i <= 101; ++i)
        dropped += log.Add("line " + std::to_string(i));
    EXPECT_EQ(dropped, 11);
    ASSERT_EQ(log.Lines().size(), 90u);
    EXPECT_EQ(log.Lines().front(), "line 12");
    EXPECT_EQ(log.Lines().back(), "line 101");
}

// SaveBeside returns false and writes nothing for an empty path or a project file that does not
// exist; the log takes the project's name with only the last extension changed, so a dot in a
// folder name stays.
TEST(MessageLog, TheFileIsWrittenOnlyBesideAnExistingProject) {
    TempFolder dir;
    MessageLog log;
    log.Add("first");
    EXPECT_FALSE(log.SaveBeside(""));
    EXPECT_FALSE(log.SaveBeside(dir.File("Missing.ini")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("Missing.log")));
    const std::string project = dir.Write("Pair.ini", "[Common]\n");
    ASSERT_TRUE(log.SaveBeside(project));
    EXPECT_EQ(FileLines(dir.File("Pair.log")), std::vector<std::string>{"first"});
    EXPECT_EQ(MessageLog::FileNameFor("/a/b.c/Pair.ini"), "/a/b.c/Pair.log");
}

using MessageLogWindow = MainFormFixture;

// The memo's lines carry a prefix ending in ": " before the text, and the file receives the same
// prefixed text, trimmed to the same 90 lines.
TEST_F(MessageLogWindow, TheMemoAndTheFileHoldTheSameTrimmedLines) {
    TMainForm& f = Create();
    f.SetLogProject(program.Write("Pair.ini", "[Common]\n"));
    for (int i = 1; i <= 101; ++i)
        f.AddLogLine("line " + std::to_string(i));
    QTextDocument* memo = f.LogMemo->document();
    ASSERT_EQ(memo->blockCount(), 90);
    EXPECT_TRUE(memo->firstBlock().text().endsWith(": line 12"));
    EXPECT_TRUE(memo->lastBlock().text().endsWith(": line 101"));
    const std::vector<std::string> file = FileLines(program.File("Pair.log"));
    ASSERT_EQ(file.size(), 90u);
    EXPECT_EQ(QString::fromStdString(file.front()), memo->firstBlock().text());
    EXPECT_EQ(QString::fromStdString(file.back()), memo->lastBlock().text());
}

TEST_F(MessageLogWindow, WithoutAProjectFileNoLogFileIsWritten) {
    TMainForm& f = Create();
    f.SetLogProject(program.File("NotSaved.ini"));
    f.AddLogLine("shown only");
    EXPECT_EQ(f.LogMemo->document()->blockCount(), 1);
    EXPECT_FALSE(std::filesystem::exists(program.File("NotSaved.log")));
}

TEST_F(MessageLogWindow, AWorkerThreadsLineArrivesThroughTheServicesOnTheWindowsThread) {
    TMainForm& f = Create();
    std::thread worker([&] { f.Services().AddLogLine("from a worker"); });
    worker.join();
    // Queued, not written by the worker itself.
    EXPECT_TRUE(f.Log().Lines().empty());
    // The worker only queued the line; ServeUntil pumps Qt events and the call dispatcher until
    // the window's thread has added it.
    ASSERT_TRUE(ServeUntil([&] { return !f.Log().Lines().empty(); }));
    EXPECT_TRUE(f.LogMemo->toPlainText().endsWith(": from a worker"));
}

TEST_F(MessageLogWindow, AlertsShareOneWindowUntilItIsClosed) {
    TMainForm& f = Create();
    // A second alert while the window is open is appended to that same window, which is why the
    // memo holds two blocks.
    f.ShowAlert("Alert!", "first");
    f.ShowAlert("Alert!", "second");
    TMessageForm* alert = f.MessageForm();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "Alert!");
    EXPECT_TRUE(alert->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(alert->MessageMemo->document()->blockCount(), 2);
    alert->close();
    // MessageForm is null right after close, and the next alert builds a fresh window holding only
    // its own line.
    EXPECT_EQ(f.MessageForm(), nullptr);
    ServeUntil([] { return true; });
    f.Services().ShowAlert("third");
    TMessageForm* next = f.MessageForm();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->MessageMemo->document()->blockCount(), 1);
    EXPECT_TRUE(next->MessageMemo->toPlainText().endsWith(": third"));
}

TEST_F(MessageLogWindow, TheProgressWindowStepsAndCloses) {
    CopyLanguage("English");
    // Only English.lng is copied, so the German system language ends up with the English title
    // checked below.
    TMainForm& f = Create("German");
    f.Services().ShowProgress(1, 10);
    TProgressForm* progress = f.ProgressForm();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowTitle(), "Computing ...");
    EXPECT_FALSE(progress->isEnabled());
    f.Services().StepProgress();
    f.Services().StepProgress();
    // ShowProgress(1, 10) starts the bar at 1, and two steps bring it to 3.
    EXPECT_EQ(progress->ProgressBar->value(), 3);
    f.Services().CloseProgress();
    // Closing is waited for by serving events, so the window may still exist right after
    // CloseProgress returns.
    ASSERT_TRUE(ServeUntil([&] { return f.ProgressForm() == nullptr; }));
}

} // namespace
