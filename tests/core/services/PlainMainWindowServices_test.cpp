/*
 * Checks PlainMainWindowServices, which records each main window service call as a text line of
 * its name and arguments, and also keeps log lines on their own. Yes/no questions are answered
 * from a queue first, then from a default. RunOnMainThread goes through a MainThreadDispatcher
 * that the test's own thread serves by calling ProcessMessages.
 */
#include "core/services/PlainMainWindowServices.h"

#include "platform/thread/MainThreadDispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kalvoris;

namespace kalvoris {
namespace {

using ::testing::ElementsAre;

TEST(PlainMainWindowServices, RecordsEveryServiceCallInOrder) {
    PlainMainWindowServices services;
    services.AddLogLine("Подключение к QUIK");
    services.ShowQueueLength(2, 17);
    services.ShowLastQuoteTime(93005);
    services.ShowProgress(1, 100);
    services.StepProgress();
    services.CloseProgress();
    services.ShowMessage(MessageKind::Error, "Ошибка загрузки файла");
    services.AddLogLine("second");

    // Each record is the method name followed by its arguments, separated by spaces; MessageKind
    // appears by name.
    EXPECT_THAT(services.Calls(),
                ElementsAre("AddLogLine Подключение к QUIK", "ShowQueueLength 2 17",
                            "ShowLastQuoteTime 93005", "ShowProgress 1 100", "StepProgress",
                            "CloseProgress", "ShowMessage Error Ошибка загрузки файла",
                            "AddLogLine second"));
    EXPECT_THAT(services.LogLines(), ElementsAre("Подключение к QUIK", "second"));
    EXPECT_THAT(services.CallsStartingWith("ShowMessage Error"),
                ElementsAre("ShowMessage Error Ошибка загрузки файла"));
    services.ClearCalls();
    EXPECT_TRUE(services.Calls().empty());
}

TEST(PlainMainWindowServices, AnswersQuestionsFromTheQueueThenTheDefault) {
    PlainMainWindowServices services;
    services.QueueAnswers({true, false});
    EXPECT_TRUE(services.AskYesNo("Сохранить проект?"));
    EXPECT_FALSE(services.AskYesNo("Сохранить данные?"));
    EXPECT_FALSE(services.AskYesNo("Сохранить скрипт?")); // No unless told otherwise
    services.SetDefaultAnswer(true);
    EXPECT_TRUE(services.AskYesNo("again"));
    // Every question is recorded, whether the queue or the default answered it: four calls.
    EXPECT_EQ(services.CallsStartingWith("AskYesNo").size(), 4u);
}

TEST(PlainMainWindowServices, RunOnMainThreadRunsCallsOnTheServingThread) {
    MainThreadDispatcher dispatcher;
    PlainMainWindowServices services(&dispatcher);
    std::thread::id ranOn;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_TRUE(services.RunOnMainThread([&] { ranOn = std::this_thread::get_id(); }, true));
        done = true;
    });
    // The worker's waiting call returns only once this thread serves it; without this pump the
    // worker would block forever. done is atomic because the worker writes it while this loop
    // reads it.
    while (!done) {
        services.ProcessMessages();
    }
    worker.join();
    // The call ran on the serving thread, not the worker. ranOn is read only after join.
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    bool posted = false;
    // With false the call is only posted: it returns at once and runs at the next ProcessMessages.
    EXPECT_TRUE(services.RunOnMainThread([&] { posted = true; }, false));
    EXPECT_FALSE(posted);
    services.ProcessMessages();
    EXPECT_TRUE(posted);
}

} // namespace
} // namespace kalvoris
