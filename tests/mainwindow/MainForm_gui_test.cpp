// The frame of the main window: its title, its place and the central error handler.
#include "MainFormFixture.h"
#include "engine/Engine.h"
#include "mainwindow/KalvorisApplication.h"
#include "support/QuikLeg.h"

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

} // namespace
