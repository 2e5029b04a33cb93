/*
 * Builds and runs the main window. The constructor sets up the main-thread dispatcher, the
 * services, a window message channel, the engine, the chart and control panels, the menus and the
 * status bar. It then ties the engine's and the services' callbacks back to the form. FormCommands
 * adapts MainCommands to this form, so the commands reach its log, language menu and connections.
 * FormCreate runs the program's start-up once and FormClose its shut-down once; both closing and
 * destroying the window call FormClose, yet the shut-down runs only once. Messages arriving on the
 * window channel are drained and dispatched to per-message handlers.
 */
#include "mainwindow/TMainForm.h"

#include "core/execution/PositionDispatch.h"
#include "engine/Engine.h"
#include "engine/ProgramCommands.h"
#include "engine/TerminalConnections.h"
#include "mainwindow/ChartViewFactory.h"
#include "mainwindow/KalvorisApplication.h"
#include "mainwindow/QtMainWindowServices.h"
#include "mainwindow/chart/ChartView.h"
#include "mainwindow/commands/MainCommands.h"
#include "platform/ipc/ChildProgram.h"
#include "platform/thread/WorkerThread.h"
#include "project/files/AppSettings.h"
#include "project/localization/MainFormTexts.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QVBoxLayout>

#include <filesystem>

namespace kalvoris {

namespace {

QAction* NewAction(QObject* owner, const char* name, const char* caption,
                   const char* hint = nullptr) {
    // The action is parented to owner, which deletes it; a null hint leaves no tool tip.
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(name);
    if (hint != nullptr)
        action->setToolTip(QString::fromUtf8(hint));
    return action;
}

QMenu* NewMenu(QWidget* owner, const char* name, const char* caption) {
    auto* menu = new QMenu(QString::fromUtf8(caption), owner);
    menu->setObjectName(name);
    return menu;
}

std::string FolderOr(const std::string& folder) {
    // An empty folder option falls back to the running program's own folder.
    return folder.empty() ? ipc::ChildProgram::ProgramFolder() : folder;
}

} // namespace

class TMainForm::FormCommands : public MainCommands {
public:
    // Reads the form's engine_ and programFolder_, so the form creates this only after both are
    // set.
    explicit FormCommands(TMainForm& form)
        : MainCommands(form, *form.engine_, form.programFolder_), form_(form) {}

    void ApplyStartLanguage() override {
        // Relative names in scripts and the language files resolve against the program's folder.
        if (chdir(form_.programFolder_.c_str()) != 0)
            form_.AddLogLine("chdir: " + form_.programFolder_);
        // Without a language file the messages still read as the built-in texts, not as their
        // keys.
        form_.engine_->Texts().UseBuiltIn();
        form_.BuildLanguageMenu();
        form_.ChooseStartLanguage();
    }
    void ShowAvailableTerminals() override { form_.OfferConnections(); }
    std::vector<std::string> LogLines() const override { return form_.LogLines(); }
    void SetLogLines(const std::vector<std::string>& lines) override { form_.SetLogLines(lines); }
    void SetLogProject(const std::string& projectFileName) override {
        form_.SetLogProject(projectFileName);
    }

private:
    TMainForm& form_;
};

// programFolder_ is initialised from options_ after the move, so options_ must be declared before
// programFolder_.
TMainForm::TMainForm(Options options)
    : options_(std::move(options)), programFolder_(FolderOr(options_.ProgramFolder)) {
    setObjectName("MainForm");
    KalvorisApplication::SetMainTitle(*this, ProgramCommands::ProgramTitle);
    resize(540, 479);

    dispatcher_.BindToCurrentThread();
    // Worker threads queue their calls; the window's event loop serves them.
    dispatcher_.SetWakeUp([this] {
        // The wake-up only queues ServePending on the form's event loop. Pending calls therefore
        // run when that loop next turns, never on the thread that posted them.
        QMetaObject::invokeMethod(
            this, [this] { dispatcher_.ServePending(); }, Qt::QueuedConnection);
    });
    // An exception thrown by a served call is reported through the application's error path.
    dispatcher_.SetErrorHandler(&KalvorisApplication::ShowException);
    scopedDispatcher_ = std::make_unique<ScopedMainDispatcher>(dispatcher_);
    services_ = std::make_unique<QtMainWindowServices>(*this, dispatcher_);
    // When the channel cannot be created, no notifier is connected and ReadWindowMessages never
    // runs.
    if (window_.create()) {
        windowNotifier_ = new QSocketNotifier(window_.fd(), QSocketNotifier::Read, this);
        connect(windowNotifier_, &QSocketNotifier::activated, this, &TMainForm::ReadWindowMessages);
    }
    // A quote server slow to answer the DDE clients' requests never holds up the window.
    engine_ = std::make_unique<Engine>(
        *services_, Engine::Options{.ProgramFolder = programFolder_,
                                    .Window = window_.handle(),
                                    .DdeClientExecutor = ddeClients_.Executor(),
                                    .DdeCallbackLock = &ddeClients_.CallbackLock(),
                                    .Dispatcher = &dispatcher_});

    ChartPanel = new QWidget(this);
    ChartPanel->setObjectName("ChartPanel");
    auto* chartLayout = new QVBoxLayout(ChartPanel);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartView_ = CreateChartView(*this, ChartPanel);
    chartLayout->addWidget(chartView_);

    CreateControlPanel();
    auto* central = new QWidget(this);
    central->setObjectName("ClientArea");
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ChartPanel, 1);
    layout->addWidget(ControlPanel, 0);
    setCentralWidget(central);

    // The commands are made after the engine and the panels and before the menus, which take their
    // actions from the commands.
    commands_ = std::make_unique<FormCommands>(*this);
    CreateMenus();
    CreateStatusBar();
    RememberBuiltInTexts();
    commands_->EnableActions();
    // Checks commands_ when each notice arrives, so a null commands_ turns the notice into
    // nothing.
    services_->OnTestFinished = [this] {
        if (commands_)
            commands_->TestFinished();
    };
    // The program commands serve as the services' project host.
    services_->BindHost(&commands_->Program());
    // Reconfigurations, a new system id, a quote server's end and the shut-down disconnect as
    // the menu does.
    engine_->Connections().SetDisconnectAction(
        [this](TerminalCode kind) { DisconnectExecute(kind); });
    // Replaces the services' fallback of calling StopScript: a stop request now stops only a
    // running script.
    services_->OnStopScript = [this] { commands_->Program().StopScriptIfRunning(); };
}

TMainForm::~TMainForm() {
    // Shut-down also runs here if the window was never closed; FormClose ignores a second call.
    FormClose();
    // The disconnect action captures this, so it is cleared before the form's members are
    // destroyed.
    if (engine_)
        engine_->Connections().SetDisconnectAction(nullptr);
    // The chart view lets go of the engine's series and the services while both still stand.
    delete chartView_;
    chartView_ = nullptr;
    engine_.reset();
    // The dispatcher is closed last, after the engine that posts to it is gone.
    dispatcher_.Close();
}

MainWindowServices& TMainForm::Services() {
    return *services_;
}

void TMainForm::CreateMenus() {
    FileMI = NewMenu(this, "FileMI", "Файл");
    commands_->AddActions(CommandMenu::File, *FileMI);

    CreateConnectionMenu();
    CreateChartMenu();
    // Runs after CreateChartMenu, so the chart menu and its actions already exist at this point.
    BindChartView(*this);
    CreateCommandMenus();

    // The menu bar's order is fixed here, apart from the order in which the menus were created.
    for (QMenu* menu : {FileMI, ConnectionMI, ChartMI, ScriptMI, SettingsMI, HelpMI})
        menuBar()->addMenu(menu);
}

void TMainForm::CreateChartMenu() {
    ChartMI = NewMenu(this, "ChartMI", "График");
    AddChartMI = NewMenu(ChartMI, "AddChartMI", "Добавить график");
    EditChartMI = NewMenu(ChartMI, "EditChartMI", "Параметры графика");
    RemoveChartMI = NewMenu(ChartMI, "RemoveChartMI", "Удалить график");
    EditChartMI->setEnabled(false);
    RemoveChartMI->setEnabled(false);
    AChartModeCursor = NewAction(this, "AChartModeCursor", "Курсор");
    AChartModeZoom = NewAction(this, "AChartModeZoom", "Лупа");
    // The group makes cursor and zoom mode exclusive of each other, with cursor checked at the
    // start.
    auto* modes = new QActionGroup(this);
    for (QAction* mode : {AChartModeCursor, AChartModeZoom}) {
        mode->setCheckable(true);
        modes->addAction(mode);
    }
    AChartModeCursor->setChecked(true);
    AChartZoomIn = NewAction(this, "AChartZoomIn", "Увеличить", "Увеличить масштаб");
    AChartZoomOut = NewAction(this, "AChartZoomOut", "Уменьшить", "Уменьшить масштаб");
    AUndoZoom = NewAction(this, "AUndoZoom", "Весь график", "Показать весь график");
    ChartMI->addMenu(AddChartMI);
    ChartMI->addMenu(EditChartMI);
    ChartMI->addMenu(RemoveChartMI);
    ChartMI->addSeparator();
    ChartMI->addActions({AChartModeCursor, AChartModeZoom});
    ChartMI->addSeparator();
    ChartMI->addActions({AChartZoomIn, AChartZoomOut, AUndoZoom});
}

void TMainForm::CreateCommandMenus() {
    ScriptMI = NewMenu(this, "ScriptMI", "Скрипт");
    commands_->AddActions(CommandMenu::Script, *ScriptMI);

    SettingsMI = NewMenu(this, "SettingsMI", "Настройки");
    commands_->AddActions(CommandMenu::Settings, *SettingsMI);
    LanguageMI = NewMenu(SettingsMI, "LanguageMI", "Язык");
    LanguageGroup = new QActionGroup(this);
    // A language that cannot be applied leaves its item unchecked.
    LanguageGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    SettingsMI->addSeparator();
    SettingsMI->addMenu(LanguageMI);

    HelpMI = NewMenu(this, "HelpMI", "Справка");
    commands_->AddActions(CommandMenu::Help, *HelpMI);
}

void TMainForm::CreateStatusBar() {
    // The loop indexes widths by panel, so StatusPanels holds at most six entries. Panel 0 shows
    // the last quote time.
    const int widths[] = {100, 50, 50, 50, 50, 50};
    for (std::size_t i = 0; i < StatusPanels.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setMinimumWidth(widths[i]);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        statusBar()->addWidget(panel);
        StatusPanels[i] = panel;
    }
}

void TMainForm::ShowQueueLength(int tableIndex, int queueLength) {
    // Table 0 maps to panel 1, because panel 0 holds the quote time. With six panels, tables 0 to
    // 4 are shown and table 5 or any negative index is ignored.
    const int panel = tableIndex + 1;
    if (panel < 1 || panel >= static_cast<int>(StatusPanels.size()))
        return;
    StatusPanels[panel]->setText(QString::number(queueLength));
}

void TMainForm::ShowLastQuoteTime(int timeCode) {
    // A zero code leaves the previously shown time.
    if (timeCode == 0)
        return;
    // The code packs hours, minutes and seconds as decimal digits: 93005 shows as 09:30:05.
    StatusPanels[0]->setText(QString::asprintf("%02d:%02d:%02d", timeCode / 10000 % 100,
                                               timeCode / 100 % 100, timeCode % 100));
}

void TMainForm::UpdateTitle() {
    commands_->Program().UpdateTitle();
}

void TMainForm::FormCreate() {
    // created_ keeps a repeated call from running the start-up twice.
    if (created_)
        return;
    created_ = true;
    std::exception_ptr failure;
    // A start-up failure is held back so the log line and the trade panel update still happen
    // before it is rethrown.
    try {
        commands_->Program().StartUp();
    } catch (...) {
        failure = std::current_exception();
    }
    // Buttons that would do nothing are off, and the trader reads why.
    if (engine_->Orders() == nullptr) {
        // The failure's text is appended to the line; an exception that is not a std::exception
        // adds nothing.
        const std::string why =
            failure ? KalvorisApplication::MessageOf(failure).toStdString() : std::string();
        AddLogLine(engine_->Texts().Text("RS_Trade_Unavailable") + (why.empty() ? "" : " " + why));
    }
    UpdateTradePanel();
    if (failure)
        std::rethrow_exception(failure);
}

void TMainForm::FormClose() {
    if (closed_)
        return;
    closed_ = true;
    if (commands_)
        commands_->Program().ShutDown();
}

void TMainForm::showEvent(QShowEvent* event) {
    // The window opens in the middle of the desktop's work area, whatever size it has by then;
    // later shows keep wherever the user put it.
    if (!placed_ && !event->spontaneous()) {
        placed_ = true;
        if (QScreen* where = screen()) {
            // frameGeometry includes the window decorations, so the whole frame is centred on the
            // work area.
            QRect frame = frameGeometry();
            frame.moveCenter(where->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QMainWindow::showEvent(event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The close is always accepted, whatever the shut-down did.
    FormClose();
    event->accept();
}

void TMainForm::ReadWindowMessages() {
    ipc::WindowMessage message{};
    // Reads until the channel is empty, so several messages that are waiting are all handled in
    // one activation.
    while (window_.receive(message))
        HandleWindowMessage(message.message);
}

void TMainForm::HandleWindowMessage(std::uint32_t message) {
    switch (message) {
    case WM_UPDATE_CHART:
        WMUpdateChart();
        break;
    case exchange::WM_MT_DATA:
        WMMTData();
        break;
    case exchange::WM_SAXO_DATA:
        WMSaxoData();
        break;
    case exchange::WM_QUIK_REPLY:
        WMQuikReply();
        break;
    // Unknown message numbers are ignored.
    default:
        break;
    }
}

// Three requests before the event loop turns queue a single call. The flag is cleared when that
// call runs, so a later request queues another.
void TMainForm::WMUpdateChart() {
    // A burst of refresh requests costs one refresh.
    if (chartUpdatePending_)
        return;
    chartUpdatePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            chartUpdatePending_ = false;
            // Only a ChartView receives the refresh; for any other view type the cast gives null
            // and nothing happens.
            if (auto* view = qobject_cast<kalvoris::ChartView*>(chartView_))
                view->WMUpdateChart();
        },
        Qt::QueuedConnection);
}

} // namespace kalvoris
