#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kalvoris {

// One message text of order execution, looked up under its key each time it is used: the order
// threads write their messages in the language applied at that moment, not in the one of the
// day the dispatch was made.
class SignalText {
public:
    using TextOf = std::function<std::string(const std::string& key)>;

    SignalText() = default;
    SignalText(std::shared_ptr<const TextOf> textOf, const char* key)
        : textOf_(std::move(textOf)), key_(key) {}

    const char* Key() const { return key_; }
    std::string Text() const { return textOf_ && *textOf_ ? (*textOf_)(key_) : std::string(); }
    operator std::string() const { return Text(); }

    friend std::string operator+(const SignalText& a, const std::string& b) { return a.Text() + b; }
    friend std::string operator+(const std::string& a, const SignalText& b) { return a + b.Text(); }
    friend std::string operator+(const SignalText& a, const char* b) { return a.Text() + b; }
    friend std::string operator+(const char* a, const SignalText& b) { return a + b.Text(); }
    friend bool operator==(const SignalText& a, const std::string& b) { return a.Text() == b; }

private:
    std::shared_ptr<const TextOf> textOf_;
    const char* key_ = "";
};

// The message texts of order execution, taken from the main window's text table: built in by
// default, the current texts when the main window hands its table over.
struct SignalTexts {
    using TextOf = SignalText::TextOf;

    SignalText RS_Signal_Timeout;
    SignalText RS_Signal_Incomplete;
    SignalText RS_Signal_Failure;
    SignalText RS_Signal_Error;
    SignalText RS_Signal_Unanswered;
    SignalText RS_MT4_Block_End;
    SignalText RS_MT4_Reply_Refused;
    SignalText RS_MT4_Refused_Block_End;
    SignalText RS_Signal_Outcome_Unknown;
    SignalText RS_Quik_Block_End;
    SignalText RS_Quik_Order_Row_Refused;
    SignalText RS_Gorrick_Transaction_Error;
    SignalText RS_Ambrel_Timeout;
    SignalText RS_Ambrel_Outcome_Unknown;
    SignalText RS_MT4_Signal_Notification;
    SignalText RS_MT4_Signal_Notification_Buy;
    SignalText RS_MT4_Signal_Notification_Sell;
    SignalText RS_MT4_Signal_Notification_Vol;
    SignalText RS_MT4_Signal_Notification_Price;

    SignalTexts();
    // Every text as textOf gives it for its key when the text is used.
    explicit SignalTexts(TextOf textOf);
};

} // namespace kalvoris
