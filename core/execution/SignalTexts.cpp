/*
 * Builds the execution message texts from one table that pairs each lookup key with the
 * SignalTexts member it fills. Both constructors bind every listed member the same way, and all
 * members share a single copy of the lookup function.
 */
#include "core/execution/SignalTexts.h"

#include "core/services/BuiltInTexts.h"

namespace kalvoris {

namespace {

// One row of the table: the key handed to the lookup, and a pointer to the member that answers to
// it. A member left out of the table stays a default SignalText, whose Text() is empty because it
// holds no function.
struct Field {
    const char* key;
    SignalText SignalTexts::*text;
};

// Adding a text takes a member in the header and a row here; the key string is what the lookup
// receives each time the text is used.
const Field Fields[] = {
    {"RS_Signal_Timeout", &SignalTexts::RS_Signal_Timeout},
    {"RS_Signal_Incomplete", &SignalTexts::RS_Signal_Incomplete},
    {"RS_Signal_Failure", &SignalTexts::RS_Signal_Failure},
    {"RS_Signal_Error", &SignalTexts::RS_Signal_Error},
    {"RS_Signal_Unanswered", &SignalTexts::RS_Signal_Unanswered},
    {"RS_MT4_Block_End", &SignalTexts::RS_MT4_Block_End},
    {"RS_MT4_Reply_Refused", &SignalTexts::RS_MT4_Reply_Refused},
    {"RS_MT4_Refused_Block_End", &SignalTexts::RS_MT4_Refused_Block_End},
    {"RS_Signal_Outcome_Unknown", &SignalTexts::RS_Signal_Outcome_Unknown},
    {"RS_Quik_Block_End", &SignalTexts::RS_Quik_Block_End},
    {"RS_Quik_Order_Row_Refused", &SignalTexts::RS_Quik_Order_Row_Refused},
    {"RS_Gorrick_Transaction_Error", &SignalTexts::RS_Gorrick_Transaction_Error},
    {"RS_Ambrel_Timeout", &SignalTexts::RS_Ambrel_Timeout},
    {"RS_Ambrel_Outcome_Unknown", &SignalTexts::RS_Ambrel_Outcome_Unknown},
    {"RS_MT4_Signal_Notification", &SignalTexts::RS_MT4_Signal_Notification},
    {"RS_MT4_Signal_Notification_Buy", &SignalTexts::RS_MT4_Signal_Notification_Buy},
    {"RS_MT4_Signal_Notification_Sell", &SignalTexts::RS_MT4_Signal_Notification_Sell},
    {"RS_MT4_Signal_Notification_Vol", &SignalTexts::RS_MT4_Signal_Notification_Vol},
    {"RS_MT4_Signal_Notification_Price", &SignalTexts::RS_MT4_Signal_Notification_Price},
};

} // namespace

// The default draws every text from the built-in table.
SignalTexts::SignalTexts() : SignalTexts(BuiltInTexts::Text) {}

SignalTexts::SignalTexts(TextOf textOf) {
    // One shared function object for all nineteen members. Each SignalText keeps a reference to
    // it, so the function lives as long as the last text that uses it.
    const auto shared = std::make_shared<const TextOf>(std::move(textOf));
    for (const auto& field : Fields)
        this->*field.text = SignalText(shared, field.key);
}

} // namespace kalvoris
