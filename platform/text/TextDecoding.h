#pragma once

#include <string>
#include <string_view>

// Text files are written in UTF-8 and read as UTF-8, or as Windows-1251 (the code page of the
// Windows system whose files we still open) when the bytes are not valid UTF-8.

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);
// Windows-1251 bytes as UTF-8 (the one unassigned byte, 0x98, becomes U+0098).
std::string Cp1251ToUtf8(std::string_view bytes);
// The bytes as UTF-8 (a leading byte-order mark dropped) when they are valid UTF-8, else
// converted from Windows-1251.
std::string DecodeText(std::string_view bytes);
