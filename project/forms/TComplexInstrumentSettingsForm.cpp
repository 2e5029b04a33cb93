/*
 * Builds the trading instrument dialog: a tab with the short and long leg lists and move buttons
 * between them, and a tab with the session times. The leg logic lives in settings_, a
 * ComplexInstrumentSettings. Every list and button handler calls one settings_ method with its
 * side (-1 short, 1 long) and then UpdateButtons. UpdateButtons rebuilds both lists from settings_
 * and copies its enable flags onto the buttons. Session times travel as integer codes, turned into
 * QTime for the pickers and back in Session().
 */
#include "project/forms/TComplexInstrumentSettingsForm.h"

#include "core/base/DateCodes.h"
#include "project/forms/OkCloseButtons.h"
#include "project/forms/QtLocalizable.h"
#include "project/localization/TLocalizator.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kalvoris {

namespace {

QPushButton* NewButton(const char* name, const char* text, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    return button;
}

QToolButton* NewArrow(const char* name, Qt::ArrowType arrow, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setArrowType(arrow);
    return button;
}

QTimeEdit* NewTimePicker(const char* name, QWidget* parent) {
    auto* picker = new QTimeEdit(parent);
    picker->setObjectName(name);
    picker->setDisplayFormat("HH:mm:ss");
    // A fixed policy keeps the form layout from stretching the picker.
    picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return picker;
}

// A code whose parts make no valid time shows as 00:00:00 instead of an invalid picker time.
QTime TimeOfCode(int code) {
    int hour = 0, minute = 0, second = 0;
    SplitTimeCode(code, hour, minute, second);
    const QTime time(hour, minute, second);
    return time.isValid() ? time : QTime(0, 0);
}

// Hours, minutes and seconds are packed in decimal, so 09:05:30 becomes 90530.
int CodeOfTime(const QTime& time) {
    return time.hour() * 10000 + time.minute() * 100 + time.second();
}

} // namespace

TComplexInstrumentSettingsForm::TComplexInstrumentSettingsForm(
    QWidget* parent, ComplexInstrumentSettings::ChooseTerminal chooseTerminal,
    ComplexInstrumentSettings::ShowLegDialog showLegDialog)
    : QDialog(parent), settings_(std::move(chooseTerminal), std::move(showLegDialog)) {
    setObjectName("ComplexInstrumentSettingsForm");
    setWindowTitle(QString::fromUtf8("Настройки торгового инструмента"));

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    auto* legsPage = new QWidget;
    legsPage->setObjectName("InstrumentsTS");
    auto* extraPage = new QWidget;
    extraPage->setObjectName("AdditionalTS");
    PageControl->addTab(legsPage, QString::fromUtf8("Инструменты"));
    PageControl->addTab(extraPage, QString::fromUtf8("Дополнительно"));

    // SideGroup fills the short members for -1 and the long members for 1. UpdateButtons needs
    // both sets assigned.
    QGroupBox* shortGroup = SideGroup(-1, legsPage);
    QGroupBox* longGroup = SideGroup(1, legsPage);
    MoveRightB = NewButton("MoveRightB", "->", legsPage);
    MoveLeftB = NewButton("MoveLeftB", "<-", legsPage);
    for (QPushButton* move : {MoveRightB, MoveLeftB})
        move->setFixedWidth(move->fontMetrics().horizontalAdvance("<->") + 24);
    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    moves->addWidget(MoveRightB);
    moves->addWidget(MoveLeftB);
    moves->addStretch(1);
    auto* legs = new QHBoxLayout(legsPage);
    legs->addWidget(shortGroup, 1);
    legs->addLayout(moves);
    legs->addWidget(longGroup, 1);

    auto* session = new QGroupBox(QString::fromUtf8("Время торгов"), extraPage);
    session->setObjectName("SessionGB");
    SessionOpenDTP = NewTimePicker("SessionOpenDTP", session);
    SessionCloseDTP = NewTimePicker("SessionCloseDTP", session);
    auto* openLabel = new QLabel(QString::fromUtf8("Открытие торгов:"), session);
    openLabel->setObjectName("SessionOpenL");
    auto* closeLabel = new QLabel(QString::fromUtf8("Закрытие торгов:"), session);
    closeLabel->setObjectName("SessionCloseL");
    auto* times = new QFormLayout(session);
    times->addRow(openLabel, SessionOpenDTP);
    times->addRow(closeLabel, SessionCloseDTP);
    auto* extra = new QVBoxLayout(extraPage);
    extra->addWidget(session);
    extra->addStretch(1);

    QHBoxLayout* buttons = MakeOkCloseButtons(this, OkB, CloseB);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(buttons);

    connect(MoveRightB, &QPushButton::clicked, this, [this] {
        settings_.MoveRight();
        UpdateButtons();
    });
    connect(MoveLeftB, &QPushButton::clicked, this, [this] {
        settings_.MoveLeft();
        UpdateButtons();
    });
    resize(620, 380);
}

QGroupBox* TComplexInstrumentSettingsForm::SideGroup(int side, QWidget* page) {
    // Any negative side is the short one; every other value builds the long group.
    const bool shortSide = side < 0;
    auto* group = new QGroupBox(QString::fromUtf8(shortSide ? "ШОРТ" : "ЛОНГ"), page);
    group->setObjectName(shortSide ? "ShortGB" : "LongGB");
    auto* list = new QListWidget(group);
    list->setObjectName(shortSide ? "ShortList" : "LongList");
    auto* add = NewButton(shortSide ? "AddShortB" : "AddLongB", "Добавить", group);
    auto* remove = NewButton(shortSide ? "DeleteShortB" : "DeleteLongB", "Удалить", group);
    auto* edit = NewButton(shortSide ? "EditShortB" : "EditLongB", "Редактировать", group);
    auto* up = NewArrow(shortSide ? "UpShortB" : "UpLongB", Qt::UpArrow, group);
    auto* down = NewArrow(shortSide ? "DownShortB" : "DownLongB", Qt::DownArrow, group);

    auto* grid = new QGridLayout(group);
    grid->addWidget(list, 0, 0, 3, 1);
    grid->addWidget(up, 0, 1);
    grid->addWidget(down, 1, 1);
    grid->setRowStretch(2, 1);
    auto* actions = new QVBoxLayout;
    actions->addWidget(add);
    actions->addWidget(edit);
    actions->addWidget(remove);
    grid->addLayout(actions, 3, 0, 1, 2);

    (shortSide ? ShortList : LongList) = list;
    (shortSide ? AddShortB : AddLongB) = add;
    (shortSide ? DeleteShortB : DeleteLongB) = remove;
    (shortSide ? EditShortB : EditLongB) = edit;
    (shortSide ? UpShortB : UpLongB) = up;
    (shortSide ? DownShortB : DownLongB) = down;

    // The list's row change is forwarded to Select. UpdateButtons blocks these signals while it
    // rebuilds the list, so its clear and setCurrentRow do not call back into Select.
    connect(list, &QListWidget::currentRowChanged, this, [this, side](int row) {
        settings_.Select(side, row);
        UpdateButtons();
    });
    connect(add, &QPushButton::clicked, this, [this, side] {
        settings_.AddLeg(side);
        UpdateButtons();
    });
    connect(edit, &QPushButton::clicked, this, [this, side] {
        settings_.EditLeg(side);
        UpdateButtons();
    });
    connect(remove, &QPushButton::clicked, this, [this, side] {
        settings_.DeleteLeg(side);
        UpdateButtons();
    });
    connect(up, &QToolButton::clicked, this, [this, side] {
        settings_.Up(side);
        UpdateButtons();
    });
    connect(down, &QToolButton::clicked, this, [this, side] {
        settings_.Down(side);
        UpdateButtons();
    });
    return group;
}

void TComplexInstrumentSettingsForm::LoadStructure(
    TLocalizator& localizator, TradingStructure& structure,
    ComplexInstrumentSettings::SessionTimes session) {
    // Localization comes first, so the loaded data is not touched by the language file.
    localizator.OpenLanguageFile();
    QtLocalizable form(this);
    localizator.LocalizeForm(form, true);
    localizator.CloseLanguageFile();
    // settings_ keeps the loaded session, which Session() compares the pickers with. UpdateButtons
    // fills the lists before the pickers are set.
    settings_.LoadStructure(structure, session);
    UpdateButtons();
    SessionOpenDTP->setTime(TimeOfCode(session.OpenTime));
    SessionCloseDTP->setTime(TimeOfCode(session.CloseTime));
}

ComplexInstrumentSettings::SessionTimes TComplexInstrumentSettingsForm::Session() const {
    // A picker still showing its loaded time keeps the code, also one no picker can show.
    const ComplexInstrumentSettings::SessionTimes& loaded = settings_.Session;
    const auto code = [](const QTimeEdit* picker, int loadedCode) {
        // Example: a loaded code that is no valid time shows 00:00:00 and returns unchanged. A
        // user who sets 00:00:00 by hand also gets that code back, because the comparison cannot
        // tell the two apart.
        return picker->time() == TimeOfCode(loadedCode) ? loadedCode : CodeOfTime(picker->time());
    };
    return {code(SessionOpenDTP, loaded.OpenTime), code(SessionCloseDTP, loaded.CloseTime)};
}

void TComplexInstrumentSettingsForm::UpdateButtons() {
    for (int side : {-1, 1}) {
        QListWidget* list = side < 0 ? ShortList : LongList;
        // The blocker keeps clear and setCurrentRow from emitting currentRowChanged into Select
        // while the list is rebuilt.
        const QSignalBlocker blocker(list);
        list->clear();
        for (const std::string& code : settings_.Items(side))
            list->addItem(QString::fromStdString(code));
        // The selection comes from settings_, so the visible row follows the model after every
        // action. A -1 leaves no row current.
        list->setCurrentRow(settings_.Selected(side));
    }
    // Enable flags come only from settings_, evaluated after the lists were rebuilt.
    const ComplexInstrumentSettings::Buttons buttons = settings_.UpdateButtons();
    MoveRightB->setEnabled(buttons.MoveRight);
    DeleteShortB->setEnabled(buttons.DeleteShort);
    EditShortB->setEnabled(buttons.EditShort);
    UpShortB->setEnabled(buttons.UpShort);
    DownShortB->setEnabled(buttons.DownShort);
    MoveLeftB->setEnabled(buttons.MoveLeft);
    DeleteLongB->setEnabled(buttons.DeleteLong);
    EditLongB->setEnabled(buttons.EditLong);
    UpLongB->setEnabled(buttons.UpLong);
    DownLongB->setEnabled(buttons.DownLong);
}

} // namespace kalvoris
