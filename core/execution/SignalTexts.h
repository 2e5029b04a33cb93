#pragma once

#include <functional>
#include <string>

namespace kalvoris {

// The message texts of order execution, taken from the main window's text table: built in by
// default, the current texts when the main window hands its table over.
struct SignalTexts {
    using TextOf = std::function<std::string(const std::string& key)>;

    std::string RS_Signal_Timeout;
    std::string RS_Signal_Incomplete;
    std::string RS_Signal_Failure;
    std::string RS_Signal_Error;
    std::string RS_Signal_Unanswered;
    std::string RS_MT4_Block_End;
    std::string RS_Signal_Outcome_Unknown;
    std::string RS_Quik_Block_End;
    std::string RS_Gorrick_Transaction_Error;
    std::string RS_Ambrel_Timeout;
    std::string RS_Ambrel_Outcome_Unknown;
    std::string RS_MT4_Signal_Notification;
    std::string RS_MT4_Signal_Notification_Buy;
    std::string RS_MT4_Signal_Notification_Sell;
    std::string RS_MT4_Signal_Notification_Vol;
    std::string RS_MT4_Signal_Notification_Price;

    SignalTexts();
    // Every text as textOf gives it for its key.
    explicit SignalTexts(const TextOf& textOf);
};

} // namespace kalvoris
