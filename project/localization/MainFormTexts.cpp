/*
 * Holds the current text for each key in a map guarded by a mutex. The constructor seeds the map
 * with the keys themselves. Load and UseBuiltIn build a complete new map outside the lock and swap
 * it in, so a reader on another thread sees either the whole old table or the whole new one.
 */
#include "project/localization/MainFormTexts.h"

#include <mutex>

namespace kalvoris {

MainFormTexts::MainFormTexts() {
    for (const auto& entry : *this) {
        std::string key = entry.key;
        // Three texts start as their key with "_Def" until a language is applied.
        bool def = key == "RS_Ambrel_Connect" || key == "RS_Gorrick_Error" ||
                   key == "RS_Project_Wizard_Qst";
        // For example, "RS_Gorrick_Error" reads as "RS_Gorrick_Error_Def" until Load or UseBuiltIn
        // replaces the map.
        current_[key] = def ? key + "_Def" : key;
    }
}

const MainFormTexts::Entry* MainFormTexts::begin() const {
    return BuiltInTexts::begin();
}
const MainFormTexts::Entry* MainFormTexts::end() const {
    return BuiltInTexts::end();
}

std::string MainFormTexts::Text(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = current_.find(key);
    // An unknown key returns the key itself.
    return it == current_.end() ? key : it->second;
}

std::string MainFormTexts::BuiltInText(const std::string& key) const {
    return BuiltInTexts::Text(key);
}

void MainFormTexts::Load(TLocalizator& localizator, const std::string& section) {
    std::map<std::string, std::string> texts;
    for (const auto& entry : *this)
        texts[entry.key] = localizator.ReadText(section, entry.key, entry.text);
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = std::move(texts);
}

void MainFormTexts::UseBuiltIn() {
    std::map<std::string, std::string> texts;
    for (const auto& entry : *this)
        texts[entry.key] = entry.text;
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = std::move(texts);
}

} // namespace kalvoris
