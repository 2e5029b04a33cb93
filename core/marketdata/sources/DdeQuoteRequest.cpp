/*
 * Requests two DDE items as text and reads each as a number. Both requests must give data and both
 * texts must parse before either output is written.
 */
#include "core/marketdata/sources/DdeQuoteRequest.h"

#include "core/base/NumberText.h"
#include "core/marketdata/sources/DdeClientCodes.h"

#include <algorithm>
#include <cstring>

namespace kalvoris {

using kalvoris::dde::DdeBytes;
using kalvoris::dde::DdeFormatText;

bool ParseDdeNumber(const DdeBytes& text, double& value) {
    constexpr size_t MaxChars = 255;
    // The text is capped at 255 bytes even when the server sends more.
    const size_t size = std::min(text.size(), MaxChars);
    const auto* begin = reinterpret_cast<const char*>(text.data());
    const void* nul = size > 0 ? std::memchr(begin, 0, size) : nullptr;
    // Example: bytes "1.25\0xx" with size 7 give length 4, so only "1.25" is parsed.
    const size_t length = nul != nullptr ? static_cast<const char*>(nul) - begin : size;
    return TryStrToFloatAnySep(std::string_view(begin, length), value);
}

bool RequestDdeQuote(kalvoris::dde::DdeConversation& conversation, const std::string& bidItem,
                     const std::string& askItem, double& bid, double& offer) {
    DdeBytes bidText;
    DdeBytes askText;
    if (!conversation.Request(bidItem, DdeFormatText, bidText, DdeClientRequestTimeoutMs) ||
        !conversation.Request(askItem, DdeFormatText, askText, DdeClientRequestTimeoutMs))
        return false;
    double bidValue = 0;
    double askValue = 0;
    if (!ParseDdeNumber(bidText, bidValue) || !ParseDdeNumber(askText, askValue))
        return false;
    // Assigned only here, so any failure leaves the caller's bid and offer untouched.
    bid = bidValue;
    offer = askValue;
    return true;
}

} // namespace kalvoris
