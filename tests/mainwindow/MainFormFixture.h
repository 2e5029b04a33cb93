#pragma once

#include "mainwindow/QtMainWindowServices.h"
#include "mainwindow/TMainForm.h"
#include "mainwindow/commands/MainCommands.h"
#include "support/AnsweringWindow.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kalvoris::test {

// A main window over a program folder of its own: the language files copied from the build, the
// exchange libraries and bridges linked in when asked, each test in its own IPC namespace. The
// program's commands reach the window through answered, which a test gives its dialogs' answers.
class MainFormFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        ASSERT_FALSE(program.Path().empty());
    }
    void TearDown() override {
        form.reset();
        std::filesystem::current_path(startFolder);
    }

    void CopyLanguage(const std::string& language) {
        std::filesystem::copy_file(std::string(KALVORIS_BIN_DIR) + "/" + language + ".lng",
                                   program.File(language + ".lng"));
    }
    // The build's programs and libraries, under their own names.
    void LinkFromBuild(const std::string& name) {
        std::filesystem::create_symlink(std::string(KALVORIS_BIN_DIR) + "/" + name,
                                        program.File(name));
    }
    void LinkExchangeLibraries() {
        for (const char* name : {"libgorrick.so", "libostrix.so", "libvenlow.so"})
            LinkFromBuild(name);
    }

    TMainForm& Create(const std::string& systemLanguage = "Russian") {
        Build(systemLanguage);
        form->FormCreate();
        return *form;
    }

    // The window made but not yet created, for a test that answers some of its windows first.
    TMainForm& Build(const std::string& systemLanguage = "Russian") {
        form = std::make_unique<TMainForm>(TMainForm::Options{
            .ProgramFolder = program.Path(),
            .SystemLanguage = [systemLanguage] { return systemLanguage; },
        });
        answered = std::make_unique<AnsweringWindow>(form->Commands());
        form->Commands().Program().SetWindow(*answered);
        // Questions take the queued answers (then No), message boxes are noted, never shown.
        form->QtServices().Answer = [this](const std::string& text) {
            asked.push_back(text);
            if (answers.empty())
                return false;
            const bool answer = answers.front();
            answers.pop_front();
            return answer;
        };
        form->QtServices().Message = [this](MessageKind, const std::string& text) {
            messages.push_back(text);
        };
        return *form;
    }

    // Serves the window's events and queued calls until done holds.
    bool ServeUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return done();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            form->CallDispatcher().WaitAndServe(1);
        }
        return true;
    }

    std::filesystem::path startFolder = std::filesystem::current_path();
    IpcTestNamespace ns{2000};
    TempFolder program;
    // Outlives the window, whose shut-down still goes through it.
    std::unique_ptr<AnsweringWindow> answered;
    std::unique_ptr<TMainForm> form;
    std::deque<bool> answers;
    std::vector<std::string> asked;
    std::vector<std::string> messages;
};

} // namespace kalvoris::test
