#pragma once

#include "project/localization/TLocalizable.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QObject>
#include <QTabWidget>
#include <QWidget>

namespace kalvoris {

// Binds a Qt object to the localiser. Each Qt class stands for the class-library control it
// replaces, by its exact class: a widget derived from one of them is left as designed. Only named
// objects are components: each is localised under its own name.
class QtLocalizable : public TLocalizable {
public:
    explicit QtLocalizable(QObject* object) : object_(object) {}

    std::string ClassName() const override {
        if (IsTabPage())
            return "TTabSheet";
        if (auto* action = qobject_cast<QAction*>(object_))
            return action->menu() ? "TMenuItem" : "TAction";
        static const char* const map[][2] = {
            {"QLabel", "TLabel"},           {"QLineEdit", "TEdit"},
            {"QSpinBox", "TCSpinEdit"},     {"QPushButton", "TButton"},
            {"QCheckBox", "TCheckBox"},     {"QRadioButton", "TRadioButton"},
            {"QGroupBox", "TGroupBox"},     {"QFrame", "TPanel"},
            {"QToolButton", "TToolButton"}, {"QMenu", "TMenuItem"},
        };
        // The exact class only: grids, lists, text boxes and frames derive from QFrame, and a
        // derived control keeps its design texts.
        const std::string qt = object_->metaObject()->className();
        for (const auto& entry : map) {
            if (qt == entry[0])
                return entry[1];
        }
        return qt;
    }

    std::string Name() const override { return object_->objectName().toStdString(); }

    std::string Caption() const override { return Get().toStdString(); }

    void SetCaption(const std::string& text) override { Set(QString::fromStdString(text)); }

    std::string Hint() const override {
        if (auto* a = qobject_cast<QAction*>(object_))
            return a->toolTip() == StrippedText(a->text()) ? std::string()
                                                           : a->toolTip().toStdString();
        if (auto* w = qobject_cast<QWidget*>(object_))
            return w->toolTip().toStdString();
        return {};
    }

    void SetHint(const std::string& text) override {
        if (auto* a = qobject_cast<QAction*>(object_))
            a->setToolTip(QString::fromStdString(text));
        else if (auto* w = qobject_cast<QWidget*>(object_))
            w->setToolTip(QString::fromStdString(text));
    }

    // Every named object below this one, depth first in creation order, as a form owns its
    // controls. Unnamed objects and Qt's own parts ("qt_" names) have no key of their own.
    std::vector<std::unique_ptr<TLocalizable>> Components() const override {
        std::vector<std::unique_ptr<TLocalizable>> out;
        for (QObject* child : object_->findChildren<QObject*>()) {
            const QString name = child->objectName();
            if (name.isEmpty() || name.startsWith("qt_"))
                continue;
            out.push_back(std::make_unique<QtLocalizable>(child));
        }
        return out;
    }

private:
    // The tool tip Qt gives an action without one of its own: its text without "...", the
    // mnemonic marks and the blanks around it. Such a tip is no hint of the design.
    static QString StrippedText(QString text) {
        return text.remove(QStringLiteral("...")).remove('&').trimmed();
    }

    QTabWidget* TabOwner(int& index) const {
        auto* w = qobject_cast<QWidget*>(object_);
        if (!w || !w->parentWidget())
            return nullptr;
        auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget());
        index = tabs ? tabs->indexOf(w) : -1;
        return index >= 0 ? tabs : nullptr;
    }
    bool IsTabPage() const {
        int index;
        return TabOwner(index) != nullptr;
    }

    QString Get() const {
        int index;
        if (QTabWidget* tabs = TabOwner(index))
            return tabs->tabText(index);
        if (auto* a = qobject_cast<QAction*>(object_))
            return a->text();
        if (auto* m = qobject_cast<QMenu*>(object_))
            return m->title();
        if (auto* l = qobject_cast<QLabel*>(object_))
            return l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(object_))
            return b->text();
        if (auto* g = qobject_cast<QGroupBox*>(object_))
            return g->title();
        if (auto* w = qobject_cast<QWidget*>(object_); w && w->isWindow())
            return w->windowTitle();
        return {};
    }

    void Set(const QString& text) {
        int index;
        if (QTabWidget* tabs = TabOwner(index))
            tabs->setTabText(index, text);
        else if (auto* a = qobject_cast<QAction*>(object_))
            a->setText(text);
        else if (auto* m = qobject_cast<QMenu*>(object_))
            m->setTitle(text);
        else if (auto* l = qobject_cast<QLabel*>(object_))
            l->setText(text);
        else if (auto* b = qobject_cast<QAbstractButton*>(object_))
            b->setText(text);
        else if (auto* g = qobject_cast<QGroupBox*>(object_))
            g->setTitle(text);
        else if (auto* w = qobject_cast<QWidget*>(object_); w && w->isWindow())
            w->setWindowTitle(text);
    }

    QObject* object_;
};

} // namespace kalvoris
