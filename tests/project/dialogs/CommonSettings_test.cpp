/*
 * Checks the common-settings form from project to form and back. CommonSettingsValues::FromProject
 * gathers the structure, the settings, a time frame and a refresh interval; LoadSettings puts them
 * into the form's fields; OkValues reads the fields back into values; and ApplyTo writes those
 * into the project, given the values first loaded. Some values are shown clamped, rounded or
 * unlisted. The tests pin down that such a value is handed back exactly as loaded unless its field
 * was edited.
 */
#include "project/dialogs/CommonSettings.h"

#include "core/structure/ProjectSettings.h"
#include "core/structure/TradingStructure.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

// A project with every common setting set apart from its default.
class CommonSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.QuikPath = "/opt/quik";
        settings.DdeServiceName = "Kalvoris";
        // QuikResetTime is a fraction of a day: 9:55 is 35700 seconds, and 35700 / 86400 ≈ 0.413,
        // which the form shows as ResetTimeSeconds 35700.
        settings.QuikResetTime = (9 * 3600 + 55 * 60) / 86400.0;
        settings.MaxPointsCount = 50000;
        settings.MaxDataSize = 300000;
        settings.ChartUpdateMode = 1;
        structure.ClientCode = "C1";
        structure.MicexAccount = "L01";
        structure.FortsAccount = "SPB1";
        structure.MicexForwardAccount = "F01";
        structure.TransID = 120;
        structure.SystemID = 4;
        structure.QuikHistorySource = 1;
    }

    // The default interval of 2000 ms is what makes the form show ChartUpdatePeriod 2 in the first
    // test.
    CommonSettingsValues Loaded(int timeFrame, int intervalMs = 2000) const {
        return CommonSettingsValues::FromProject(structure, settings, timeFrame, intervalMs);
    }

    TradingStructure structure;
    ProjectSettings settings;
};

TEST_F(CommonSettingsTest, TheFieldsShowTheProject) {
    CommonSettings form;
    form.LoadSettings(Loaded(240));
    EXPECT_EQ(form.QuikPath, "/opt/quik");
    EXPECT_EQ(form.ClientCode, "C1");
    EXPECT_EQ(form.MicexAccount, "L01");
    EXPECT_EQ(form.FortsAccount, "SPB1");
    EXPECT_EQ(form.MicexForwardAccount, "F01");
    EXPECT_EQ(form.DdeServiceName, "Kalvoris");
    EXPECT_EQ(form.TransID, 120);
    EXPECT_EQ(form.SystemID, 4);
    EXPECT_EQ(form.HistorySource, 1);
    EXPECT_EQ(form.ResetTimeSeconds, 9 * 3600 + 55 * 60);
    // A time frame of 240 minutes sits at index 7 of the form's list.
    EXPECT_EQ(form.TimeFrameIndex, 7); // "H4"
    EXPECT_EQ(form.MaxPointsCount, 50000);
    EXPECT_EQ(form.MaxDataSize, 300000);
    EXPECT_EQ(form.ChartUpdateMode, 1);
    EXPECT_EQ(form.ChartUpdatePeriod, 2);
    EXPECT_TRUE(form.PeriodEnabled());
    EXPECT_FALSE(form.DdeServiceNameChanged());
}

// Index 10 hands back 43200 minutes, which is 30 × 1440.
TEST_F(CommonSettingsTest, ChoosingMnHandsBack43200Minutes) {
    CommonSettings form;
    form.LoadSettings(Loaded(1));
    form.TimeFrameIndex = 10;
    EXPECT_EQ(form.OkValues().TimeFrame, 43200);
}

// Frames 3, 120 and 2880 match no list entry, so the index is -1 and UnlistedTimeFrame holds the
// frame for OkValues. Picking index 2 replaces it with 5. A listed frame, here 0, leaves
// UnlistedTimeFrame at 0.
TEST_F(CommonSettingsTest, AnUnlistedTimeFrameStaysUnlessAnotherIsChosen) {
    for (int frame : {3, 120, 2880}) {
        SCOPED_TRACE(frame);
        CommonSettings form;
        form.LoadSettings(Loaded(frame));
        EXPECT_EQ(form.TimeFrameIndex, -1);
        EXPECT_EQ(form.UnlistedTimeFrame(), frame);
        EXPECT_EQ(form.OkValues().TimeFrame, frame);
        form.TimeFrameIndex = 2;
        EXPECT_EQ(form.OkValues().TimeFrame, 5);
    }
    CommonSettings listed;
    listed.LoadSettings(Loaded(0));
    EXPECT_EQ(listed.UnlistedTimeFrame(), 0);
}

// Both 1500 ms and 500 ms show as 1 second, so the shown value is not the plain quotient. OkValues
// still returns the exact milliseconds until the field changes; after that it returns seconds ×
// 1000, for example 2 × 1000 = 2000.
TEST_F(CommonSettingsTest, ThePeriodIsShownInWholeSecondsAndKeptUntilEdited) {
    const std::pair<int, int> cases[] = {{1500, 1}, {1000, 1}, {500, 1}, {60000, 60}};
    for (const auto& [intervalMs, seconds] : cases) {
        SCOPED_TRACE(intervalMs);
        CommonSettings form;
        form.LoadSettings(Loaded(1, intervalMs));
        EXPECT_EQ(form.ChartUpdatePeriod, seconds);
        EXPECT_EQ(form.OkValues().ChartUpdatePeriodMs, intervalMs);
        form.ChartUpdatePeriod = seconds + 1;
        EXPECT_EQ(form.OkValues().ChartUpdatePeriodMs, (seconds + 1) * 1000);
    }
}

// Only ChartUpdateMode 1 enables the period field; mode 0 disables it, and switching the field
// back to 1 enables it again.
TEST_F(CommonSettingsTest, ThePeriodCanBeEditedOnlyWhenRefreshedPeriodically) {
    settings.ChartUpdateMode = 0;
    CommonSettings form;
    form.LoadSettings(Loaded(1));
    EXPECT_FALSE(form.PeriodEnabled());
    form.ChartUpdateMode = 1;
    EXPECT_TRUE(form.PeriodEnabled());
}

// The shown values reveal the box bounds: MaxPointsCount at least 2000, MaxDataSize at least 0,
// TransID at least 1, SystemID at most 19. A mode of 2 shows as 1 and a history source of 3 shows
// as 0.
TEST_F(CommonSettingsTest, ValuesOutsideTheirBoxesAreShownAtTheNearestBoundAndKeptUntilEdited) {
    settings.MaxPointsCount = 10;
    settings.MaxDataSize = -5;
    settings.ChartUpdateMode = 2;
    structure.TransID = 0;
    structure.SystemID = 25;
    structure.QuikHistorySource = 3;
    const CommonSettingsValues loaded = Loaded(1);
    CommonSettings form;
    form.LoadSettings(loaded);
    EXPECT_EQ(form.MaxPointsCount, 2000);
    EXPECT_EQ(form.MaxDataSize, 0);
    EXPECT_EQ(form.TransID, 1);
    EXPECT_EQ(form.SystemID, 19);
    EXPECT_EQ(form.ChartUpdateMode, 1);
    EXPECT_EQ(form.HistorySource, 0);

    // Untouched fields return the loaded out-of-range values, not the clamped ones, so opening and
    // confirming the dialog changes nothing.
    CommonSettingsValues ok = form.OkValues();
    EXPECT_EQ(ok.MaxPointsCount, 10);
    EXPECT_EQ(ok.MaxDataSize, -5);
    EXPECT_EQ(ok.TransID, 0);
    EXPECT_EQ(ok.SystemID, 25);
    EXPECT_EQ(ok.ChartUpdateMode, 2);
    EXPECT_EQ(ok.QuikHistorySource, 3);
    ok.ApplyTo(structure, settings, loaded);
    EXPECT_EQ(settings.MaxPointsCount, 10);
    EXPECT_EQ(structure.QuikHistorySource, 3);

    // Editing three fields replaces only those; MaxDataSize was not edited and still returns -5.
    form.MaxPointsCount = 3000;
    form.SystemID = 18;
    form.HistorySource = 1;
    ok = form.OkValues();
    EXPECT_EQ(ok.MaxPointsCount, 3000);
    EXPECT_EQ(ok.SystemID, 18);
    EXPECT_EQ(ok.QuikHistorySource, 1);
    EXPECT_EQ(ok.MaxDataSize, -5);
}

// DdeServiceNameChanged compares the field with the loaded name, so it was false in the first test
// and turns true only after an edit.
TEST_F(CommonSettingsTest, OnlyAChangedDdeNameAsksForTheNotice) {
    CommonSettings form;
    form.LoadSettings(Loaded(1));
    form.DdeServiceName = "Kalvoris2";
    EXPECT_TRUE(form.DdeServiceNameChanged());
    EXPECT_EQ(form.OkValues().DdeServiceName, "Kalvoris2");
}

// Untouched fields such as MicexAccount keep the project's value. A reset time of 36000 seconds is
// written back as 36000 / 86400 = 10 / 24 of a day.
TEST_F(CommonSettingsTest, ApplyWritesTheEditedValuesIntoTheProject) {
    const CommonSettingsValues loaded = Loaded(1);
    CommonSettings form;
    form.LoadSettings(loaded);
    form.QuikPath = "/srv/quik";
    form.ClientCode = "C2";
    form.FortsAccount = "SPB2";
    form.HistorySource = 0;
    form.ResetTimeSeconds = 10 * 3600;
    form.MaxPointsCount = 4000;
    form.MaxDataSize = 1000;
    form.ChartUpdateMode = 0;
    form.TransID = 500;
    form.OkValues().ApplyTo(structure, settings, loaded);
    EXPECT_EQ(settings.QuikPath, "/srv/quik");
    EXPECT_EQ(structure.ClientCode, "C2");
    EXPECT_EQ(structure.FortsAccount, "SPB2");
    EXPECT_EQ(structure.MicexAccount, "L01");
    EXPECT_EQ(structure.QuikHistorySource, 0);
    EXPECT_DOUBLE_EQ(settings.QuikResetTime, 10.0 / 24);
    EXPECT_EQ(settings.MaxPointsCount, 4000);
    EXPECT_EQ(settings.MaxDataSize, 1000);
    EXPECT_EQ(settings.ChartUpdateMode, 0);
    EXPECT_EQ(structure.TransID.load(), 500);
    EXPECT_EQ(structure.SystemID, 4); // the caller applies the system id
}

// The loaded TransID is 120, and two NextTransID calls raise the live counter to 122. ApplyTo with
// the field unedited leaves 122 rather than restoring 120.
TEST_F(CommonSettingsTest, AnUneditedIdCounterIsNotTakenBack) {
    const CommonSettingsValues loaded = Loaded(1);
    CommonSettings form;
    form.LoadSettings(loaded);
    structure.NextTransID(); // ids taken by the order threads while the dialog is open
    structure.NextTransID();
    form.OkValues().ApplyTo(structure, settings, loaded);
    EXPECT_EQ(structure.TransID.load(), 122);
}

// The 0.25 s cannot show in whole seconds; an unedited reset time returns the original fraction
// exactly.
TEST_F(CommonSettingsTest, AnUntouchedResetTimeKeepsItsFractionOfASecond) {
    settings.QuikResetTime = (9 * 3600 + 55 * 60 + 0.25) / 86400.0;
    CommonSettings form;
    form.LoadSettings(Loaded(1));
    EXPECT_DOUBLE_EQ(form.OkValues().QuikResetTime, settings.QuikResetTime);
}

} // namespace
