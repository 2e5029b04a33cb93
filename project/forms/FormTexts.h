#pragma once

#include "project/forms/QtLocalizable.h"
#include "project/localization/TLocalizator.h"

#include <map>
#include <string>

namespace kalvoris {

// The one localisation pattern of a window: open the language file, localise the captions and
// hints (and the window's own caption when withCaption), read every message text of `texts`
// (writing missing ones back), close the file. Nothing without a localiser or a language file.
inline void LocalizeWindow(TLocalizator* localizator, QWidget* window, bool withCaption,
                           std::map<std::string, std::string>* texts = nullptr) {
    if (localizator == nullptr || !localizator->OpenLanguageFile())
        return;
    QtLocalizable form(window);
    localizator->LocalizeForm(form, withCaption);
    if (texts != nullptr) {
        const std::string section = window->objectName().toStdString();
        for (auto& [key, text] : *texts)
            text = localizator->ReadText(section, key, text);
    }
    localizator->CloseLanguageFile();
}

} // namespace kalvoris
