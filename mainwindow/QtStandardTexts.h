#pragma once

#include <memory>
#include <string>

class QTranslator;

namespace kalvoris {

// Qt's own texts (the standard buttons, the file dialogs, the edit boxes' menus) in the program's
// language, from the translations the distribution ships with Qt: the desktop shows them so.
class QtStandardTexts {
public:
    QtStandardTexts();
    ~QtStandardTexts();
    QtStandardTexts(const QtStandardTexts&) = delete;
    QtStandardTexts& operator=(const QtStandardTexts&) = delete;

    // language: its English name ("Russian"). English, a name Qt does not know or a language
    // without translations leaves Qt's texts as they are built in; false for the last two.
    bool Apply(const std::string& language);

    // Where Qt's translations for the language are looked for.
    static std::string FileFor(const std::string& language);

private:
    std::unique_ptr<QTranslator> translator_;
};

} // namespace kalvoris
