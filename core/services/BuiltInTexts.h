#pragma once

#include <string>

namespace kalvoris {

// The main window's message texts ("RS_..." keys) with their built-in Russian texts, in the
// order a language file lists them. The core logs only texts of this table, taken through the
// main window's current texts where it has them.
class BuiltInTexts {
public:
    struct Entry {
        const char* key;
        const char* text;
    };

    static const Entry* begin();
    static const Entry* end();
    // The built-in text of the key; empty for an unknown key.
    static std::string Text(const std::string& key);
};

} // namespace kalvoris
