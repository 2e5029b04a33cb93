// The frame of the main window: its title, its place and the central error handler.
#include "MainFormFixture.h"
#include "engine/Engine.h"
#include "mainwindow/KalvorisApplication.h"
#include "support/ModalDialogDriver.h"
#include "support/QuikLeg.h"

#include <QDialog>
#include <QScreen>

#include <cstdlib>
#include <stdexcept>
#include <thread>

using namespace kalvoris;
using namespace kalvoris::test;

namespace {

class CentralErrors : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        KalvorisApplication::ErrorHandler = [this](const QString& message) {
            shown.push_back(message);
        };
    }
    void TearDown() override {
        KalvorisApplication::ErrorHandler = nullptr;
        MainFormFixture::TearDown();
    }
    std::vector<QString> shown;
};

TEST_F(CentralErrors, AWorkersFailingCallIsShownAndTheWindowGoesOn) {
    TMainForm& f = Create();
    std::thread worker([&] {
        f.Services().RunOnMainThread([] { throw std::runtime_error("disk full"); }, false);
        f.Services().RunOnMainThread([] { throw 42; }, false);
        f.Services().AddLogLine("still here");
    });
    worker.join();
    ASSERT_TRUE(ServeUntil([&] { return !f.Log().Lines().empty(); }));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "disk full");
    EXPECT_EQ(shown[1], ""); // not a std::exception: reported with an empty message
}

TEST_F(CentralErrors, TheTitleFollowsTheProject) {
    TMainForm& f = Create();
    TradingStructure& s = f.engine().Structure();
    s.SystemID = 3;
    AddQuikLeg(s, "SBER", 1);
    f.Services().UpdateTitle();
    EXPECT_EQ(f.windowTitle(), "Kalvoris 2.2 - ID:3 - [SBER]");
}

using MainWindowFrame = MainFormFixture;

TEST_F(MainWindowFrame, TheWindowOpensAtTheCentreOfTheScreenAndStaysWhereTheUserPutsIt) {
    TMainForm& f = Create();
    f.show();
    ASSERT_NE(f.screen(), nullptr);
    const QRect area = f.screen()->availableGeometry();
    EXPECT_EQ(f.size(), QSize(540, 479));
    // Centred to within the pixel that an odd difference leaves.
    const QPoint off = f.frameGeometry().center() - area.center();
    EXPECT_LE(std::abs(off.x()), 1) << off.x();
    EXPECT_LE(std::abs(off.y()), 1) << off.y();

    f.hide();
    f.move(area.topLeft() + QPoint(7, 9));
    f.show();
    EXPECT_EQ(f.pos(), area.topLeft() + QPoint(7, 9));
}

// How far a window's frame lies from the middle of its screen's work area.
QPoint OffTheCentre(QWidget& window) {
    return window.frameGeometry().center() - window.screen()->availableGeometry().center();
}

// The start dialog and the arbitrage wizard open in the middle of the screen: at start-up, before
// the main window is shown, and from a main window the user put in a corner.
TEST_F(MainWindowFrame, TheStartDialogAndTheArbitrageWizardOpenAtTheCentreOfTheScreen) {
    program.Write("Recent.ini", "[Common]\n");
    program.Write("Kalvoris.ini",
                  "[CurrentSettings]\n[LastProjects]\nPath_0=" + program.File("Recent.ini") + "\n");
    std::vector<std::pair<std::string, QPoint>> off;
    const auto note = [&off](const std::string& name) {
        OnNextModal<QDialog>([&off, name](QDialog* dialog) {
            off.emplace_back(name, OffTheCentre(*dialog));
            dialog->reject();
        });
    };
    note("start dialog at start-up");
    TMainForm& f = Create();
    f.show();
    f.move(f.screen()->availableGeometry().topLeft());
    MainCommands& windows = f.Commands();
    note("start dialog");
    int choice = 0;
    windows.ShowStartDialog({program.File("Recent.ini")}, false, choice);
    note("arbitrage wizard");
    windows.ShowWizard(0);

    ASSERT_EQ(off.size(), 3u);
    for (const auto& [name, point] : off) {
        EXPECT_LE(std::abs(point.x()), 1) << name << " " << point.x();
        EXPECT_LE(std::abs(point.y()), 1) << name << " " << point.y();
    }
}

} // namespace
