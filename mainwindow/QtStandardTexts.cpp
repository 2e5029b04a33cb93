/*
 * Installs Qt's own translation for the program's language into the application, with at most one
 * translator installed at a time: each Apply first removes the one before. Languages are matched
 * by Qt's English language names. The file is looked for in Qt's translations folder, under the
 * qtbase_ prefix and the language's code.
 */
#include "mainwindow/QtStandardTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kalvoris {

namespace {

// The language whose English name is given; AnyLanguage when Qt knows none by that name.
QLocale::Language LanguageNamed(const std::string& name) {
    const QString wanted = QString::fromStdString(name);
    // Walks every QLocale language and compares names case-insensitively, so "russian" and
    // "Russian" find the same language; the first match wins.
    for (int i = QLocale::AnyLanguage + 1; i <= QLocale::LastLanguage; ++i) {
        const auto language = static_cast<QLocale::Language>(i);
        if (QLocale::languageToString(language).compare(wanted, Qt::CaseInsensitive) == 0)
            return language;
    }
    return QLocale::AnyLanguage;
}

} // namespace

QtStandardTexts::QtStandardTexts() = default;

QtStandardTexts::~QtStandardTexts() = default; // the translator leaves the application as it goes

std::string QtStandardTexts::FileFor(const std::string& language) {
    const QLocale::Language named = LanguageNamed(language);
    if (named == QLocale::AnyLanguage)
        return {};
    const QString code = QLocale::languageToCode(named);
    return (QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_" + code + ".qm")
        .toStdString();
}

bool QtStandardTexts::Apply(const std::string& language) {
    // The old translator is removed even when the new language then fails, so a failed Apply
    // leaves Qt's built-in texts.
    if (translator_) {
        QCoreApplication::removeTranslator(translator_.get());
        translator_.reset();
    }
    const QLocale::Language named = LanguageNamed(language);
    // Qt's texts are English as built.
    if (named == QLocale::English)
        return true;
    const std::string file = FileFor(language);
    if (file.empty())
        return false;
    auto translator = std::make_unique<QTranslator>();
    // A file that is missing or cannot be loaded returns false; the local translator is then
    // destroyed without ever being installed.
    if (!translator->load(QString::fromStdString(file)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    // The member keeps the translator alive while it is installed, which is why it is removed from
    // the application before each reset above.
    translator_ = std::move(translator);
    return true;
}

} // namespace kalvoris
