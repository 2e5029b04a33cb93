/*
 * Inline builders for the wizards' pages. AddWizardPage puts a QWidget with a QVBoxLayout and a
 * heading into the QStackedWidget; the other Add helpers append to that layout through PageLayout,
 * so they need a page made by AddWizardPage. LayOutWizard creates the Back, Next and Cancel
 * buttons, hands them back through the reference arguments, and arranges picture, pages and
 * buttons. BindWizardNumber ties a line edit to a character filter while typing and to
 * ArbitrageWizard::WhenLeft when editing ends.
 */
#pragma once

#include "project/wizards/ArbitrageWizard.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <string>
#include <vector>

namespace kalvoris {

// Small builders shared by the two wizards' pages.

// A page with its bold heading; controls go into the returned page's layout.
inline QWidget* AddWizardPage(QStackedWidget* pages, const char* name, const char* heading) {
    auto* page = new QWidget(pages);
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(heading, page);
    // The heading's object name is derived from the page name, so each heading gets its own name.
    // For example, a page named "P1" gets "P1HeadingL".
    label->setObjectName(QString(name) + "HeadingL");
    label->setWordWrap(true);
    QFont bold = label->font();
    bold.setBold(true);
    // The heading is 15% larger than the label's font, for example 10 pt becomes 11.5 pt.
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    label->setFont(bold);
    layout->addWidget(label);
    layout->addSpacing(10);
    pages->addWidget(page);
    return page;
}

// Keeps a numeric box to what `filter` lets through while typing, and "0" when left empty.
inline void BindWizardNumber(QLineEdit* edit, std::string (*filter)(const std::string&)) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, filter](const QString& text) {
        // textEdited fires only on user edits, not on setText, so resetting the text here does not
        // call the lambda again.
        const std::string kept = filter(text.toStdString());
        // The text is replaced only when the filter changed it; setText also resets the cursor, so
        // unchanged input is left alone.
        if (kept != text.toStdString())
            edit->setText(QString::fromStdString(kept));
    });
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit] {
        edit->setText(
            QString::fromStdString(ArbitrageWizard::WhenLeft(edit->text().toStdString())));
    });
}

inline QVBoxLayout* PageLayout(QWidget* page) {
    // The static_cast relies on the page's layout being the QVBoxLayout that AddWizardPage made.
    return static_cast<QVBoxLayout*>(page->layout());
}

inline QLabel* AddWizardLabel(QWidget* page, const char* name, const char* text) {
    auto* label = new QLabel(text, page);
    label->setObjectName(name);
    label->setWordWrap(true);
    PageLayout(page)->addWidget(label);
    return label;
}

inline QComboBox* AddWizardCombo(QWidget* page, const char* name,
                                 const std::vector<std::string>& items, bool editable) {
    auto* combo = new QComboBox(page);
    combo->setObjectName(name);
    // An editable combo also accepts a value typed outside the list.
    combo->setEditable(editable);
    for (const std::string& item : items)
        combo->addItem(QString::fromStdString(item));
    PageLayout(page)->addWidget(combo);
    return combo;
}

inline QLineEdit* AddWizardEdit(QWidget* page, const char* name, const std::string& text) {
    auto* edit = new QLineEdit(QString::fromStdString(text), page);
    edit->setObjectName(name);
    PageLayout(page)->addWidget(edit);
    return edit;
}

// The wizard's frame: the picture beside the pages, and Back, Next and Cancel under them.
inline void LayOutWizard(QDialog* wizard, QWidget* picture, QStackedWidget* pages,
                         QPushButton*& back, QPushButton*& next, QPushButton*& cancel) {
    back = new QPushButton("< Back", wizard);
    back->setObjectName("BackB");
    next = new QPushButton("Next >", wizard);
    next->setObjectName("NextB");
    // Next is the default button, so Enter advances the wizard.
    next->setDefault(true);
    cancel = new QPushButton("Cancel", wizard);
    cancel->setObjectName("CancelB");
    auto* top = new QHBoxLayout;
    // The picture keeps its size at the top, and the pages take all extra width.
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addWidget(pages, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(back);
    buttons->addWidget(next);
    buttons->addSpacing(12);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(wizard);
    // Stretch 1 gives the extra height to the picture and pages, not to the button row.
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
}

} // namespace kalvoris
