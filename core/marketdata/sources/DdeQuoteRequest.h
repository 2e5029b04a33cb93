#pragma once

#include "platform/dde/DdeConversation.h"

#include <string>

namespace kalvoris {

// Requests an item's text and its counterpart's over conversation and reads both as numbers
// (either decimal separator). False, with bid and offer as they were, when a request gives no
// data or a text does not parse. A text counts up to its first NUL and at most 255 characters.
bool RequestDdeQuote(kalvoris::dde::DdeConversation& conversation, const std::string& bidItem,
                     const std::string& askItem, double& bid, double& offer);

// The number a DDE text holds, read as RequestDdeQuote reads it.
bool ParseDdeNumber(const kalvoris::dde::DdeBytes& text, double& value);

} // namespace kalvoris
