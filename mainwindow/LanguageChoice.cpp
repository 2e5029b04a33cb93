#include "mainwindow/LanguageChoice.h"

#include <algorithm>
#include <filesystem>

namespace kalvoris {

std::vector<std::string> LanguageChoice::LanguagesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() != ".lng" || !entry.is_regular_file(error))
            continue;
        const std::string name = path.stem().string();
        if (!name.empty())
            names.push_back(name);
    }
    // A directory lists in no fixed order; the menu keeps one.
    std::sort(names.begin(), names.end());
    return names;
}

std::string LanguageChoice::AtStartUp(const std::string& recorded,
                                      const std::string& systemLanguage,
                                      const std::vector<std::string>& offered) {
    // The language the user chose holds on any desktop; the desktop's language decides only
    // the first start.
    std::string wanted = recorded;
    if (wanted.empty())
        wanted = systemLanguage.find("Russian") == std::string::npos &&
                         systemLanguage.find("russian") == std::string::npos
                     ? "English"
                     : "Russian";
    for (const char* name : {wanted.c_str(), "English"}) {
        if (std::find(offered.begin(), offered.end(), name) != offered.end())
            return name;
    }
    return {};
}

} // namespace kalvoris
