#include "script/ScriptThread.h"

#include "ScriptHostFixture.h"
#include "ServeCallsUntil.h"
#include "platform/thread/MainThreadDispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

using namespace kalvoris;

namespace {

using kalvoris::MainThreadDispatcher;

// A main thread serving the script thread's synchronised calls.
struct ThreadHost {
    MainThreadDispatcher dispatcher;
    kalvoris::ScopedMainDispatcher scoped{dispatcher};
    std::unique_ptr<ScriptHost> host;

    explicit ThreadHost(int points) {
        dispatcher.BindToCurrentThread();
        host = std::make_unique<ScriptHost>(&dispatcher, points);
    }
    ~ThreadHost() {
        host->thread->Terminate();
        host->thread->WaitFor();
    }
    bool ServeUntil(const std::function<bool()>& done) { return ServeCallsUntil(dispatcher, done); }
    size_t Count(const char* call) { return host->services.CallsStartingWith(call).size(); }
    // The script is handed over while the thread is between passes.
    void SetScript(const std::string& text) {
        std::lock_guard script(host->locks.ScriptLock);
        host->interp.SetProgram(text);
        host->thread->HasScriptText = !text.empty();
    }
    void StartTest() {
        host->locks.ScriptTestMode = 1;
        host->locks.ScriptEvent.Set();
        host->thread->Resume();
    }
};

TEST(ScriptThread, TestRunsTheScriptOverRecordedPointsAndReportsTheResults) {
    ThreadHost t(20);
    ScriptHost& h = *t.host;
    h.tester.StartIndex = 0;
    h.tester.EndIndex = 19;
    // Buys one unit at the first pass and sells it at the tenth; SetMaxQuantity stays in the
    // test.
    t.SetScript(ScriptHost::Lines({"main() {", "  setmaxquantity(1);",
                                   "  if (barcount() == 2) { buyspread(3); }",
                                   "  if (barcount() == 11) { closespread(); }", "}"}));
    t.StartTest();
    ASSERT_TRUE(t.ServeUntil([&] { return t.Count("TestFinished") == 1; }));

    EXPECT_EQ(h.tester.TradesCount, 1);
    // Bought at the offer of point 1 (102), sold at the bid of point 10 (110).
    EXPECT_DOUBLE_EQ(h.tester.Balance, 8);
    EXPECT_EQ(h.tester.Position, 0);
    EXPECT_EQ(h.tester.MaxPosition, 1);
    EXPECT_EQ(h.market.Max, 4);
    EXPECT_EQ(t.Count("StepProgress"), 19u); // under 100 steps: one per pass
    EXPECT_EQ(t.Count("ShowScriptErrorBox"), 0u);
    EXPECT_FALSE(h.locks.ScriptEvent.IsSet());
}

TEST(ScriptThread, AnErrorInATestShowsOneBoxAndStillClosesThePosition) {
    ThreadHost t(20);
    ScriptHost& h = *t.host;
    const TCInterp::ErrorCallbackProc hostCallback = h.interp.ErrorCallback;
    t.SetScript(ScriptHost::Lines({"var r;", "main() {", "  if (barcount() == 2) { buyspread(1); }",
                                   "  if (barcount() == 5) { r = day(\"x\"); }", "}"}));
    t.StartTest();
    ASSERT_TRUE(t.ServeUntil([&] { return t.Count("TestFinished") == 1; }));

    const auto calls = h.services.Calls();
    ASSERT_EQ(t.Count("ShowScriptErrorBox"), 1u);
    EXPECT_NE(h.services.CallsStartingWith("ShowScriptErrorBox")[0].find("syntax error"),
              std::string::npos);
    // The progress window closes before the box, the results come after it.
    const auto at = [&](const std::string& prefix) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].rfind(prefix, 0) == 0)
                return static_cast<int>(i);
        return -1;
    };
    EXPECT_LT(at("CloseProgress"), at("ShowScriptErrorBox"));
    EXPECT_LT(at("ShowScriptErrorBox"), at("TestFinished"));
    EXPECT_EQ(h.tester.CurrentIndex, 4);
    EXPECT_EQ(h.tester.Position, 0);
    EXPECT_EQ(h.tester.TradesCount, 1);
    EXPECT_EQ(h.interp.ErrorCallback, hostCallback);
    EXPECT_TRUE(h.errors.empty());
}

TEST(ScriptThread, LivePassesRunOnQuotesAndAFailedPassStopsTheScript) {
    ThreadHost t(5);
    ScriptHost& h = *t.host;
    h.interp.ErrorCallback = &ScriptThread::LiveScriptErrorHandler;
    h.interp.ErrorData = h.thread.get();
    h.thread->Resume();

    // Without a script a pass does nothing.
    h.locks.WakeScriptForQuote();
    ASSERT_TRUE(t.ServeUntil([&] { return !h.locks.ScriptEvent.IsSet(); }));
    {
        std::lock_guard script(h.locks.ScriptLock);
        EXPECT_EQ(h.thread->CurrentBar, 4);
    }

    t.SetScript(ScriptHost::Lines({"main() {", "  print(barcount());", "}"}));
    // The market-data thread's wake-up for a new spread point.
    std::thread([&] { h.locks.WakeScriptForQuote(); }).join();
    ASSERT_TRUE(t.ServeUntil([&] { return h.services.LogLines().size() == 1; }));
    EXPECT_EQ(h.services.LogLines()[0], "5");

    // The main thread takes ScriptLock while passes wait for it: it keeps serving them.
    t.SetScript(ScriptHost::Lines(
        {"var i;", "main() {", "  i = 0;", "  while (i < 50) { print(i); i = i + 1; }", "}"}));
    h.locks.WakeScriptForQuote();
    ASSERT_TRUE(t.ServeUntil([&] { return h.services.LogLines().size() > 1; }));
    {
        std::lock_guard script(h.locks.ScriptLock);
        EXPECT_EQ(h.services.LogLines().size(), 51u);
    }

    t.SetScript(ScriptHost::Lines({"main() {", "  print(undefined);", "}"}));
    h.services.ClearCalls();
    h.locks.WakeScriptForQuote();
    ASSERT_TRUE(t.ServeUntil([&] { return t.Count("StopScript") == 1; }));
    ASSERT_EQ(h.services.LogLines().size(), 1u);
    EXPECT_EQ(h.services.LogLines()[0].rfind("not a variable", 0), 0u) << h.services.LogLines()[0];
    EXPECT_EQ(t.Count("ShowScriptErrorBox"), 0u);
}

TEST(ScriptThread, StopAndTestCommandsWaitForAPassWhileServingItsCalls) {
    ThreadHost t(20);
    ScriptHost& h = *t.host;
    h.tester.StartIndex = 0;
    h.tester.EndIndex = 19;
    t.SetScript(ScriptHost::Lines(
        {"var i;", "main() {", "  i = 0;", "  while (i < 50) { print(i); i = i + 1; }", "}"}));
    h.thread->Resume();
    h.locks.WakeScriptForQuote();
    ASSERT_TRUE(t.ServeUntil([&] { return !h.services.LogLines().empty(); }));

    // The stop command: the pass still needs the main thread for 49 lines.
    {
        std::lock_guard script(h.locks.ScriptLock);
        EXPECT_EQ(h.services.LogLines().size(), 50u);
        h.thread->Suspend();
    }
    // A quote while stopped is left to the next start; the test command takes it over.
    h.locks.WakeScriptForQuote();
    {
        std::lock_guard script(h.locks.ScriptLock);
        h.interp.SetProgram(
            ScriptHost::Lines({"main() {", "  if (barcount() == 2) { buyspread(1); }", "}"}));
        h.locks.ScriptTestMode = 1;
        h.locks.ScriptEvent.Set();
    }
    h.thread->Resume();
    ASSERT_TRUE(t.ServeUntil([&] { return t.Count("TestFinished") == 1; }));
    EXPECT_EQ(h.services.LogLines().size(), 50u);
    EXPECT_EQ(h.tester.TradesCount, 1);
    EXPECT_TRUE(h.market.Targets.empty());
}

// The stop command on a pass that never ends: the pass ends at once, nothing is reported, and
// the thread runs the next script as usual.
TEST(ScriptThread, StopPassEndsARunawayLivePassAndTheThreadStaysUsable) {
    ThreadHost t(5);
    ScriptHost& h = *t.host;
    h.interp.ErrorCallback = &ScriptThread::LiveScriptErrorHandler;
    h.interp.ErrorData = h.thread.get();
    t.SetScript(ScriptHost::Lines({"main() {", "  print(1);", "  while (1) {}", "}"}));
    h.thread->Resume();
    h.locks.WakeScriptForQuote();
    ASSERT_TRUE(t.ServeUntil([&] { return !h.services.LogLines().empty(); }));
    {
        auto script = h.thread->StopPass();
        h.thread->Suspend();
    }
    EXPECT_EQ(h.services.LogLines(), std::vector<std::string>{"1"});
    EXPECT_EQ(t.Count("StopScript"), 0u);
    EXPECT_EQ(t.Count("ShowScriptErrorBox"), 0u);
    EXPECT_FALSE(h.interp.StopRequested());

    t.SetScript(ScriptHost::Lines({"main() {", "  print(2);", "}"}));
    h.thread->Resume();
    h.locks.WakeScriptForQuote();
    ASSERT_TRUE(t.ServeUntil([&] { return h.services.LogLines().size() == 2; }));
    EXPECT_EQ(h.services.LogLines()[1], "2");
    // The next start finds no stop left over: a failed pass still stops the script.
    t.SetScript(ScriptHost::Lines({"main() {", "  print(undefined);", "}"}));
    h.locks.WakeScriptForQuote();
    ASSERT_TRUE(t.ServeUntil([&] { return t.Count("StopScript") == 1; }));
}

TEST(ScriptThread, StopPassEndsARunawayTestAsAnErrorWould) {
    ThreadHost t(20);
    ScriptHost& h = *t.host;
    h.tester.StartIndex = 0;
    h.tester.EndIndex = 19;
    t.SetScript(ScriptHost::Lines({"main() {", "  if (barcount() == 2) { buyspread(1); }",
                                   "  if (barcount() == 4) { print(0); while (1) {} }", "}"}));
    t.StartTest();
    ASSERT_TRUE(t.ServeUntil([&] { return !h.services.LogLines().empty(); }));
    {
        auto script = h.thread->StopPass();
        // The test has ended while the lock was awaited.
        EXPECT_EQ(t.Count("TestFinished"), 1u);
    }
    EXPECT_EQ(t.Count("ShowScriptErrorBox"), 0u);
    EXPECT_EQ(h.tester.CurrentIndex, 3);
    EXPECT_EQ(h.tester.Position, 0);
    EXPECT_EQ(h.tester.TradesCount, 1);
    EXPECT_FALSE(h.locks.ScriptEvent.IsSet());
}

} // namespace
