#pragma once

#include <string>
#include <vector>

namespace kalvoris {

// The language menu and the start-up choice of language.
struct LanguageChoice {
    // The languages offered: the base names of the ".lng" files in folder, sorted.
    static std::vector<std::string> LanguagesIn(const std::string& folder);

    // The language to apply at start-up: the recorded one; when none is recorded, Russian on a
    // system whose language name has "Russian"/"russian", else English. The wanted language when
    // offered, else English when offered, else none ("").
    static std::string AtStartUp(const std::string& recorded, const std::string& systemLanguage,
                                 const std::vector<std::string>& offered);
};

} // namespace kalvoris
