#pragma once

#include "core/services/BuiltInTexts.h"
#include "project/localization/TLocalizator.h"

#include <map>
#include <mutex>
#include <string>

namespace kalvoris {

// The main window's table of message texts ("RS_..." keys) with their built-in Russian texts.
// Every log line and message of the core takes its text from here, so none is hard-coded.
// Worker threads read texts while the main thread may switch the language.
class MainFormTexts {
public:
    using Entry = BuiltInTexts::Entry;

    MainFormTexts();

    // The current text of the key (the key itself for an unknown key).
    std::string Text(const std::string& key) const;
    std::string BuiltInText(const std::string& key) const;

    // Reads every text from the open language file in the table's order (missing ones are
    // written back with the built-in text); without an open file every text is built in.
    void Load(TLocalizator& localizator, const std::string& section = "MainForm");
    void UseBuiltIn();

    const Entry* begin() const;
    const Entry* end() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> current_;
};

} // namespace kalvoris
