#pragma once

#include "project/forms/QtLocalizable.h"
#include "project/localization/TLocalizator.h"

#include <QObject>

#include <string>

namespace kalvoris {

// A window as the localiser sees it: only the components that carry a Name, as a designed form
// owns them. Unnamed objects are Qt's own parts (a tool bar's buttons, a menu's action, a spin
// box's line edit) and would otherwise be written to the language file under "_Caption".
class NamedLocalizable : public QtLocalizable {
public:
    explicit NamedLocalizable(QObject* object) : QtLocalizable(object), object_(object) {}

    std::vector<std::unique_ptr<TLocalizable>> Components() const override {
        std::vector<std::unique_ptr<TLocalizable>> out;
        for (QObject* child : object_->findChildren<QObject*>()) {
            const QString name = child->objectName();
            if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
                out.push_back(std::make_unique<NamedLocalizable>(child));
        }
        return out;
    }

private:
    QObject* object_;
};

// The window pattern: open the language file, localise the window (with its caption or not),
// read the message texts of the table into its current texts in order, close the file.
template <class Table>
void LocalizeWindow(TLocalizator& localizator, QObject* window, bool withCaption, Table& table) {
    localizator.OpenLanguageFile();
    NamedLocalizable form(window);
    localizator.LocalizeForm(form, withCaption);
    const std::string section = window->objectName().toStdString();
    for (std::size_t i = 0; i < table.Current.size(); ++i)
        table.Current[i] =
            localizator.ReadText(section, Table::Texts[i].Key, Table::Texts[i].BuiltIn);
    localizator.CloseLanguageFile();
}

inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace kalvoris
