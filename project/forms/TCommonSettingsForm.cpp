/*
 * Builds the common settings dialog in three tabs in the constructor, fills it from
 * CommonSettingsValues in LoadSettings, and reads it back through Fields. Fields starts from the
 * loaded CommonSettings and overwrites each member that has a widget. Values converts that copy
 * with OkValues. OkBClick asks the same kind of copy whether the DDE service name changed, and if
 * so shows the notice through MainWindowServices before accepting. LoadSettings must run before
 * exec: it localizes the widgets, stores settings_, and only then makes the Quik and MetaTrader
 * tabs visible.
 */
#include "project/forms/TCommonSettingsForm.h"

#include "core/services/MainWindowServices.h"
#include "project/dialogs/TimeFrameList.h"
#include "project/forms/QtLocalizable.h"
#include "project/localization/TLocalizator.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace kalvoris {

namespace {

// Each helper creates a child of parent, so Qt's parent ownership deletes it with the dialog. It
// also gives the widget an object name, as every widget of this form gets one.
QLabel* NewLabel(const char* name, const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    return label;
}

QSpinBox* NewSpin(const char* name, int minimum, int maximum, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(minimum, maximum);
    return spin;
}

QLineEdit* NewEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

QRadioButton* NewRadio(const char* name, const char* text, QWidget* parent) {
    auto* radio = new QRadioButton(QString::fromUtf8(text), parent);
    radio->setObjectName(name);
    return radio;
}

QGroupBox* NewGroup(const char* name, const char* title, QWidget* parent) {
    auto* group = new QGroupBox(QString::fromUtf8(title), parent);
    group->setObjectName(name);
    return group;
}

// Installs a form layout on parent whose fields stretch with the page unless their size policy is
// fixed.
QFormLayout* NewRows(QWidget* parent) {
    auto* rows = new QFormLayout(parent);
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return rows;
}

} // namespace

TCommonSettingsForm::TCommonSettingsForm(QWidget* parent, MainWindowServices& services)
    : QDialog(parent), services_(services) {
    // The same string is the section LoadSettings reads the DDE notice from.
    setObjectName("CommonSettingsForm");
    setWindowTitle(QString::fromUtf8("Общие настройки"));
    using S = CommonSettings;

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    // The pages are created without a parent; addTab reparents them to the tab widget.
    auto* commonPage = new QWidget;
    commonPage->setObjectName("CommonTS");
    QuikTS = new QWidget;
    QuikTS->setObjectName("QuikTS");
    MetaTraderTS = new QWidget;
    MetaTraderTS->setObjectName("MetaTraderTS");
    PageControl->addTab(commonPage, QString::fromUtf8("Общие"));
    // Shown once the settings are loaded.
    PageControl->setTabVisible(PageControl->addTab(QuikTS, "Quik"), false);
    PageControl->setTabVisible(PageControl->addTab(MetaTraderTS, "MetaTrader"), false);

    // "Общие"
    auto* chart = NewGroup("ChartUpdateGB", "Обновление графика", commonPage);
    ChartUpdateModeRB1 = NewRadio("ChartUpdateModeRB1", "При приеме новых данных", chart);
    ChartUpdateModeRB2 = NewRadio("ChartUpdateModeRB2", "Каждые", chart);
    // Ranges come from CommonSettings constants, so a loaded value outside them is clamped by the
    // spin box.
    ChartUpdatePeriodCSE =
        NewSpin("ChartUpdatePeriodCSE", S::PeriodMinimum, S::PeriodMaximum, chart);
    auto* chartRows = new QVBoxLayout(chart);
    chartRows->addWidget(ChartUpdateModeRB1);
    auto* period = new QHBoxLayout;
    period->addWidget(ChartUpdateModeRB2);
    period->addWidget(ChartUpdatePeriodCSE);
    period->addWidget(NewLabel("ChartUpdatePeriodL", "сек.", chart));
    period->addStretch(1);
    chartRows->addLayout(period);

    TimeFrameCombo = new QComboBox(commonPage);
    TimeFrameCombo->setObjectName("TimeFrameCombo");
    // The combo's order follows TimeFrameList::Names, and TimeFrameIndex is a position in that
    // order.
    for (const char* name : TimeFrameList::Names)
        TimeFrameCombo->addItem(name);
    MaxPointsCountCSE =
        NewSpin("MaxPointsCountCSE", S::MaxPointsMinimum, S::MaxPointsMaximum, commonPage);
    MaxDataSizeCSE = NewSpin("MaxDataSizeCSE", S::MaxDataMinimum, S::MaxDataMaximum, commonPage);
    TransIDSCE = NewSpin("TransIDSCE", S::TransIDMinimum, S::TransIDMaximum, commonPage);
    auto* commonRows = NewRows(commonPage);
    commonRows->addRow(chart);
    commonRows->addRow(NewLabel("TimeFrameL", "Таймфрейм:", commonPage), TimeFrameCombo);
    commonRows->addRow(NewLabel("MaxPointsCountL", "Макс. кол-во  тиков на графике:", commonPage),
                       MaxPointsCountCSE);
    commonRows->addRow(NewLabel("MaxDataSizeL", "Макс. кол-во  тиков в архиве данных:", commonPage),
                       MaxDataSizeCSE);
    commonRows->addRow(NewLabel("TransIDL", "Номер последней транзакции:", commonPage), TransIDSCE);

    // Numbers and the list keep one width of their own instead of spanning the page.
    int numberWidth = 0;
    // Takes the widest size hint of the four fields, then fixes each one to it. For example, hints
    // of 80, 95, 60 and 70 fix all four at 95 pixels.
    for (QWidget* field : std::initializer_list<QWidget*>{TimeFrameCombo, MaxPointsCountCSE,
                                                          MaxDataSizeCSE, TransIDSCE})
        numberWidth = std::max(numberWidth, field->sizeHint().width());
    for (QWidget* field : std::initializer_list<QWidget*>{TimeFrameCombo, MaxPointsCountCSE,
                                                          MaxDataSizeCSE, TransIDSCE})
        field->setFixedWidth(numberWidth);

    // "Quik"
    auto* path = new QWidget(QuikTS);
    path->setObjectName("QuikPathPanel");
    QuikPathE = NewEdit("QuikPathE", path);
    OpenFileB = new QPushButton("...", path);
    OpenFileB->setObjectName("OpenFileB");
    // The button is as wide as its text plus 20 pixels, instead of taking a full button width.
    OpenFileB->setFixedWidth(OpenFileB->fontMetrics().horizontalAdvance("...") + 20);
    auto* pathRow = new QHBoxLayout(path);
    // With no margins the path row lines up with the plain edits in the same form layout.
    pathRow->setContentsMargins(0, 0, 0, 0);
    pathRow->addWidget(QuikPathE, 1);
    pathRow->addWidget(OpenFileB);
    ClientCodeE = NewEdit("ClientCodeE", QuikTS);
    MICEXAccountE = NewEdit("MICEXAccountE", QuikTS);
    FORTSAccountE = NewEdit("FORTSAccountE", QuikTS);
    MICEXForwardAccountE = NewEdit("MICEXForwardAccountE", QuikTS);
    DDEServiceNameE = NewEdit("DDEServiceNameE", QuikTS);
    auto* history = NewGroup("HistorySourceGB", "Источник данных для графика", QuikTS);
    HistorySourceRB1 = NewRadio("HistorySourceRB1", "Таблица параметров Quik", history);
    HistorySourceRB2 = NewRadio("HistorySourceRB2", "Таблица изменений Quik", history);
    auto* historyRows = new QVBoxLayout(history);
    historyRows->addWidget(HistorySourceRB1);
    historyRows->addWidget(HistorySourceRB2);
    auto* reset = NewGroup("QuikResetTimeGB", "Время сброса таблиц Quik", QuikTS);
    QuikResetTimeDTP = new QTimeEdit(reset);
    QuikResetTimeDTP->setObjectName("QuikResetTimeDTP");
    // The time is read back as seconds since midnight, so seconds must be visible to round-trip.
    QuikResetTimeDTP->setDisplayFormat("HH:mm:ss");
    auto* resetRow = new QHBoxLayout(reset);
    resetRow->addWidget(QuikResetTimeDTP);
    resetRow->addStretch(1);
    auto* quikRows = NewRows(QuikTS);
    quikRows->addRow(NewLabel("QuikPathL", "Путь к Quik:", QuikTS), path);
    quikRows->addRow(NewLabel("ClientCodeL", "Код клиента:", QuikTS), ClientCodeE);
    quikRows->addRow(NewLabel("MICEXAccountL", "Счет ММВБ:", QuikTS), MICEXAccountE);
    quikRows->addRow(NewLabel("FORTSAccountL", "Счет FORTS:", QuikTS), FORTSAccountE);
    quikRows->addRow(NewLabel("MICEXForwardAccountL", "Счет срочный рынок ММВБ:", QuikTS),
                     MICEXForwardAccountE);
    quikRows->addRow(NewLabel("DDEServiceNameL", "Имя DDE-сервера:", QuikTS), DDEServiceNameE);
    quikRows->addRow(history);
    quikRows->addRow(reset);

    // "MetaTrader"
    SystemIDCSE = NewSpin("SystemIDCSE", S::SystemIDMinimum, S::SystemIDMaximum, MetaTraderTS);
    // A fixed policy keeps AllNonFixedFieldsGrow from stretching this spin box across the page.
    SystemIDCSE->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* mtRows = NewRows(MetaTraderTS);
    mtRows->addRow(NewLabel("SystemIDL", "ID терминала:", MetaTraderTS), SystemIDCSE);

    OkB = new QPushButton("Ok", this);
    OkB->setObjectName("OkB");
    // As the default button, Enter runs OkBClick rather than closing the dialog directly.
    OkB->setDefault(true);
    CancelB = new QPushButton("Cancel", this);
    CancelB->setObjectName("CancelB");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkB);
    buttons->addWidget(CancelB);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(buttons);

    connect(OkB, &QPushButton::clicked, this, &TCommonSettingsForm::OkBClick);
    // Cancel rejects at once; no notice and no field reading happen on that path.
    connect(CancelB, &QPushButton::clicked, this, &QDialog::reject);
    connect(OpenFileB, &QPushButton::clicked, this, &TCommonSettingsForm::OpenFileBClick);
    // Both radios are connected, so one switch fires the handler twice. This is harmless because
    // it only reads RB2's state.
    for (QRadioButton* mode : {ChartUpdateModeRB1, ChartUpdateModeRB2})
        connect(mode, &QRadioButton::toggled, this, &TCommonSettingsForm::ChartUpdateModeRB2Click);
    setMinimumWidth(440);
}

void TCommonSettingsForm::LoadSettings(TLocalizator& localizator,
                                       const CommonSettingsValues& values) {
    // The language file stays open across form localization and the notice lookup, and is closed
    // before any value is shown. The built-in Russian notice is handed to ReadText with the key.
    localizator.OpenLanguageFile();
    QtLocalizable form(this);
    localizator.LocalizeForm(form, true);
    ddeNotification_ =
        localizator.ReadText("CommonSettingsForm", "RS_DDE_Notification", ddeNotification_);
    localizator.CloseLanguageFile();

    // settings_ keeps every loaded member. Fields copies it, so members without a widget pass
    // through to Values unchanged.
    settings_.LoadSettings(values);
    QuikPathE->setText(QString::fromStdString(settings_.QuikPath));
    ClientCodeE->setText(QString::fromStdString(settings_.ClientCode));
    MICEXAccountE->setText(QString::fromStdString(settings_.MicexAccount));
    FORTSAccountE->setText(QString::fromStdString(settings_.FortsAccount));
    MICEXForwardAccountE->setText(QString::fromStdString(settings_.MicexForwardAccount));
    DDEServiceNameE->setText(QString::fromStdString(settings_.DdeServiceName));
    (settings_.HistorySource == 1 ? HistorySourceRB2 : HistorySourceRB1)->setChecked(true);
    // Seconds are added to midnight, so 36000 shows 10:00:00. addSecs wraps past a day, so 90000
    // would show 01:00:00.
    QuikResetTimeDTP->setTime(QTime(0, 0).addSecs(settings_.ResetTimeSeconds));
    (settings_.ChartUpdateMode == 1 ? ChartUpdateModeRB2 : ChartUpdateModeRB1)->setChecked(true);
    ChartUpdatePeriodCSE->setValue(settings_.ChartUpdatePeriod);
    // A time frame the list does not hold shows as its minutes until another is chosen.
    TimeFrameCombo->setPlaceholderText(settings_.UnlistedTimeFrame()
                                           ? QString("M%1").arg(settings_.UnlistedTimeFrame())
                                           : QString());
    TimeFrameCombo->setCurrentIndex(settings_.TimeFrameIndex);
    MaxPointsCountCSE->setValue(settings_.MaxPointsCount);
    MaxDataSizeCSE->setValue(settings_.MaxDataSize);
    TransIDSCE->setValue(settings_.TransID);
    SystemIDCSE->setValue(settings_.SystemID);
    // Called directly because setChecked emits no toggled when the radio already had that state,
    // which would leave the spin box's enabled state stale.
    ChartUpdateModeRB2Click();
    // The two tabs become visible only now, after localization and loading.
    PageControl->setTabVisible(PageControl->indexOf(QuikTS), true);
    PageControl->setTabVisible(PageControl->indexOf(MetaTraderTS), true);
}

CommonSettings TCommonSettingsForm::Fields() const {
    CommonSettings fields = settings_;
    fields.QuikPath = QuikPathE->text().toStdString();
    fields.ClientCode = ClientCodeE->text().toStdString();
    fields.MicexAccount = MICEXAccountE->text().toStdString();
    fields.FortsAccount = FORTSAccountE->text().toStdString();
    fields.MicexForwardAccount = MICEXForwardAccountE->text().toStdString();
    fields.DdeServiceName = DDEServiceNameE->text().toStdString();
    fields.HistorySource = HistorySourceRB2->isChecked() ? 1 : 0;
    // This is the inverse of the load above: 10:00:00 gives 36000, and any picker time gives 0 to
    // 86399.
    fields.ResetTimeSeconds = QTime(0, 0).secsTo(QuikResetTimeDTP->time());
    fields.ChartUpdateMode = ChartUpdateModeRB2->isChecked() ? 1 : 0;
    fields.ChartUpdatePeriod = ChartUpdatePeriodCSE->value();
    // If the user never chose from the list, this stays -1, as loaded for an unlisted time frame.
    fields.TimeFrameIndex = TimeFrameCombo->currentIndex();
    fields.MaxPointsCount = MaxPointsCountCSE->value();
    fields.MaxDataSize = MaxDataSizeCSE->value();
    fields.TransID = TransIDSCE->value();
    fields.SystemID = SystemIDCSE->value();
    return fields;
}

CommonSettingsValues TCommonSettingsForm::Values() const {
    return Fields().OkValues();
}

void TCommonSettingsForm::OkBClick() {
    // The change check runs on a fresh Fields copy, and the notice is shown before accept closes
    // the dialog.
    if (Fields().DdeServiceNameChanged())
        services_.ShowMessage(MessageKind::Information, ddeNotification_);
    accept();
}

void TCommonSettingsForm::OpenFileBClick() {
    const QString current = QuikPathE->text();
    // The folder dialog starts at the field's path only if it names an existing directory;
    // otherwise it starts at the home folder.
    const QString start = QFileInfo(current).isDir() ? current : QDir::homePath();
    const QString folder = QFileDialog::getExistingDirectory(this, "Select Quik path:", start);
    // An empty result means the user cancelled, so the field keeps its text. A chosen folder is
    // stored with the platform's separators.
    if (!folder.isEmpty())
        QuikPathE->setText(QDir::toNativeSeparators(folder));
}

void TCommonSettingsForm::ChartUpdateModeRB2Click() {
    // The period can be edited only in the every-N-seconds mode; the value stays stored either
    // way.
    ChartUpdatePeriodCSE->setEnabled(ChartUpdateModeRB2->isChecked());
}

} // namespace kalvoris
