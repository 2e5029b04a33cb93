#include "engine/Engine.h"
#include "mainwindow/LanguageChoice.h"
#include "mainwindow/TMainForm.h"
#include "project/forms/QtLocalizable.h"
#include "project/localization/MainFormTexts.h"
#include "project/localization/TLocalizator.h"

#include <QAction>
#include <QActionGroup>
#include <QLocale>
#include <QMenu>

namespace kalvoris {

namespace {

// The item's Name without its last two characters ("MI").
std::string LanguageOf(const QAction* item) {
    const std::string name = item->objectName().toStdString();
    return name.size() >= 2 ? name.substr(0, name.size() - 2) : std::string();
}

// The main window as a language applies to it: the components it was built with. Items made
// later for the project's indicators or for the language files found carry no text of the
// program's own and get no key.
class BuiltWindow : public QtLocalizable {
public:
    BuiltWindow(QObject* window, std::vector<QObject*> components)
        : QtLocalizable(window), components_(std::move(components)) {}

    std::vector<std::unique_ptr<TLocalizable>> Components() const override {
        std::vector<std::unique_ptr<TLocalizable>> out;
        for (QObject* component : components_)
            out.push_back(std::make_unique<QtLocalizable>(component));
        return out;
    }

private:
    std::vector<QObject*> components_;
};

std::string LocaleLanguage() {
    return QLocale::languageToString(QLocale::system().language()).toStdString();
}

} // namespace

void TMainForm::BuildLanguageMenu() {
    for (QAction* item : LanguageMI->actions()) {
        LanguageGroup->removeAction(item);
        LanguageMI->removeAction(item);
        delete item;
    }
    checkedLanguage_ = nullptr;
    for (const std::string& language : LanguageChoice::LanguagesIn(programFolder_)) {
        auto* item = new QAction(QString::fromStdString(language), LanguageMI);
        item->setObjectName(QString::fromStdString(language + "MI"));
        item->setCheckable(true);
        LanguageGroup->addAction(item);
        LanguageMI->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { LanguageMIClick(item); });
    }
}

void TMainForm::ChooseStartLanguage() {
    std::vector<std::string> offered;
    for (const QAction* item : LanguageMI->actions())
        offered.push_back(LanguageOf(item));
    const std::string system =
        options_.SystemLanguage ? options_.SystemLanguage() : LocaleLanguage();
    const std::string chosen =
        LanguageChoice::AtStartUp(engine_->Localizator().LanguageName(), system, offered);
    if (chosen.empty())
        return;
    for (QAction* item : LanguageMI->actions()) {
        if (LanguageOf(item) == chosen) {
            LanguageMIClick(item);
            return;
        }
    }
}

void TMainForm::LanguageMIClick(QAction* item) {
    // The group checks an item as it is triggered: the check follows the applied language only.
    if (item == checkedLanguage_) {
        item->setChecked(true);
        return;
    }
    TLocalizator& localizator = engine_->Localizator();
    if (!localizator.SetLanguage(LanguageOf(item))) {
        item->setChecked(false);
        if (checkedLanguage_ != nullptr)
            checkedLanguage_->setChecked(true);
        return;
    }
    item->setChecked(true);
    checkedLanguage_ = item;
    // Without Qt's translations its boxes stay English, as the desktop's would.
    qtTexts_.Apply(localizator.LanguageName());
    // Each language starts from the built-in texts, so none is written back in another one.
    RestoreBuiltInTexts();
    localizator.OpenLanguageFile();
    std::vector<QObject*> components;
    for (const BuiltInText& text : builtInTexts_) {
        if (text.object)
            components.push_back(text.object);
    }
    BuiltWindow form(this, std::move(components));
    localizator.LocalizeForm(form, false);
    engine_->Texts().Load(localizator);
    localizator.CloseLanguageFile();
}

void TMainForm::RememberBuiltInTexts() {
    builtInTexts_.clear();
    for (QObject* object : findChildren<QObject*>()) {
        const QtLocalizable localizable(object);
        if (localizable.Name().empty())
            continue;
        builtInTexts_.push_back({object, localizable.Caption(), localizable.Hint()});
    }
}

void TMainForm::RestoreBuiltInTexts() {
    for (const BuiltInText& text : builtInTexts_) {
        if (!text.object)
            continue;
        QtLocalizable localizable(text.object);
        if (!text.caption.empty())
            localizable.SetCaption(text.caption);
        if (!text.hint.empty())
            localizable.SetHint(text.hint);
    }
}

} // namespace kalvoris
