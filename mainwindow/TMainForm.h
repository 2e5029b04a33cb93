#pragma once

#include "engine/DdeClientThread.h"
#include "mainwindow/MessageLog.h"
#include "mainwindow/QtStandardTexts.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/thread/MainThreadDispatcher.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QActionGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSocketNotifier;
class QSpinBox;
class QTabWidget;

namespace kalvoris {

class Engine;
class MainCommands;
class MainWindowServices;
class QtMainWindowServices;
enum TerminalCode : std::uint8_t;

// The main window's own message: the chart takes the new points.
inline constexpr std::uint32_t WM_UPDATE_CHART = 1025;
class TMessageForm;
class TProgressForm;

// The main window: the chart panel, the control panel with the trading panel and the message
// log, the status bar and the six menus. It drives the headless Engine and binds the one services
// doorway to Qt; worker threads reach it only through that doorway.
class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    struct Options {
        // Where the libraries, bridges and language files are; empty: the program's folder.
        std::string ProgramFolder;
        // The English name of the system's language; null: the user's locale.
        std::function<std::string()> SystemLanguage;
    };

    explicit TMainForm(Options options = {});
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // The start-up (MainCommands): settings, language, splash, engine, connections offered,
    // project, QUIK tables, log, timers, trading side, title. Runs once, before the window is
    // shown.
    void FormCreate();
    // The shut-down (MainCommands): the project, script, data, settings and log saved, every
    // terminal disconnected, every worker ended. Runs once (also when the window closes).
    void FormClose();

    Engine& engine() { return *engine_; }
    MainWindowServices& Services();
    // The services as the window binds them (tests answer its questions).
    QtMainWindowServices& QtServices() { return *services_; }
    MainThreadDispatcher& CallDispatcher() { return dispatcher_; }
    const std::string& ProgramFolder() const { return programFolder_; }
    ipc::WindowHandle WindowHandle() const { return window_.handle(); }

    // The commands of "Файл", "Скрипт", "Настройки" and "Справка" (their actions included), the
    // start-up and the shut-down.
    MainCommands& Commands() { return *commands_; }

    // The title from the project: the window's and the application's.
    void UpdateTitle();

    // Message log, alert and progress windows.
    void AddLogLine(const std::string& text);
    void ShowAlert(const std::string& caption, const std::string& text);
    const MessageLog& Log() const { return log_; }
    // The log's lines, and their replacement (trimmed, shown, scrolled to the end).
    std::vector<std::string> LogLines() const;
    void SetLogLines(const std::vector<std::string>& lines);
    // The project whose log file each new line is written to (while its file exists); "" for
    // none. The commands name it once they have read that file into the log.
    void SetLogProject(const std::string& projectFileName) { logProject_ = projectFileName; }
    // The alert window while it is open, else null.
    TMessageForm* MessageForm() const;
    void ShowProgress(int minimum, int maximum);
    void StepProgress();
    void CloseProgress();
    // The progress window's caption.
    void SetProgressText(const std::string& text);
    TProgressForm* ProgressForm() const;

    // Trading panel.
    void EnableTradeButtons(bool enabled);
    void UpdateTradePanel();
    void BalanceBClick();
    void LongBClick();
    void ShortBClick();
    void CloseBClick();
    void TradeQuantityCSEChange(int value);
    void MaxQuantityCSEChange(int value);

    // Languages.
    void BuildLanguageMenu();
    // Clicks the language of the start-up rule; nothing when none is offered.
    void ChooseStartLanguage();
    void LanguageMIClick(QAction* item);

    // Terminal connections: every kind's two actions of the "Связь" menu run these.
    void ConnectExecute(TerminalCode kind);
    void DisconnectExecute(TerminalCode kind);
    QAction* ConnectAction(TerminalCode kind) const;
    QAction* DisconnectAction(TerminalCode kind) const;

    // Shows the connect and disconnect actions of the terminals the engine's start found.
    void OfferConnections();

    // The window messages of the exchange libraries and the chart.
    void WMUpdateChart();
    void WMMTData();
    void WMSaxoData();
    void WMQuikReply();
    // Handles a message of the message map; any other number is dropped.
    void HandleWindowMessage(std::uint32_t message);

    // The main chart's view, swapped in by the chart helper's widget.
    QWidget* ChartView() const { return chartView_; }

    // Menus.
    QMenu* FileMI = nullptr;
    QMenu* ConnectionMI = nullptr;
    QMenu* ChartMI = nullptr;
    QMenu* ScriptMI = nullptr;
    QMenu* SettingsMI = nullptr;
    QMenu* HelpMI = nullptr;
    QMenu* LanguageMI = nullptr;
    QActionGroup* LanguageGroup = nullptr;

    // "График"
    QMenu* AddChartMI = nullptr;
    QMenu* EditChartMI = nullptr;
    QMenu* RemoveChartMI = nullptr;
    QAction* AChartModeCursor = nullptr;
    QAction* AChartModeZoom = nullptr;
    QAction* AChartZoomIn = nullptr;
    QAction* AChartZoomOut = nullptr;
    QAction* AUndoZoom = nullptr;

    // Panels and controls.
    QWidget* ChartPanel = nullptr;
    QWidget* ControlPanel = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QPlainTextEdit* LogMemo = nullptr;
    std::array<QLabel*, 6> StatusPanels{};
    QGroupBox* PositionInfoGroup = nullptr;
    QGroupBox* TradeControlGroup = nullptr;
    QLineEdit* BalancedQuantityE = nullptr;
    QLineEdit* UnbalancedQuantityE = nullptr;
    QPushButton* BalanceB = nullptr;
    QLineEdit* CurOfferE = nullptr;
    QLineEdit* CurBidE = nullptr;
    QPushButton* LongB = nullptr;
    QPushButton* ShortB = nullptr;
    QPushButton* CloseB = nullptr;
    QSpinBox* TradeQuantityCSE = nullptr;
    QSpinBox* MaxQuantityCSE = nullptr;

    // The status bar: panel index + 1 shows a QUIK table's queue, panel 0 the last quote time.
    void ShowQueueLength(int tableIndex, int queueLength);
    void ShowLastQuoteTime(int timeCode);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The commands' window with the form's own start language, connection actions and log.
    class FormCommands;

    bool placed_ = false; // centred on the screen at the first show
    void CreateMenus();
    void CreateConnectionMenu();
    void CreateChartMenu();
    void CreateCommandMenus();
    void CreateControlPanel();
    QWidget* CreateTradePage();
    void CreateStatusBar();

    // A buy, sell or close of the panel through the order side.
    void SpreadCommand(int type, int units);
    // The buttons go off while the order side realises what a click started.
    void Started(bool started);
    void ReadWindowMessages();
    void RememberBuiltInTexts();
    void RestoreBuiltInTexts();
    void ScrollLogToEnd();
    // The log goes to its end whenever it is shown: a scroll made while it was hidden was set
    // against a range that no longer holds.
    void KeepLogAtEndWhenShown();

    Options options_;
    std::string programFolder_;
    MainThreadDispatcher dispatcher_;
    std::unique_ptr<ScopedMainDispatcher> scopedDispatcher_;
    std::unique_ptr<QtMainWindowServices> services_;
    ipc::MessageWindow window_;
    QSocketNotifier* windowNotifier_ = nullptr;
    // Outlives the engine: the DDE conversations deliver through it until they are gone.
    DdeClientThread ddeClients_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<MainCommands> commands_;
    QWidget* chartView_ = nullptr;
    MessageLog log_;
    std::string logProject_;
    // The alert and progress windows while they are open.
    QPointer<TMessageForm> messageForm_;
    QPointer<TProgressForm> progress_;
    QAction* checkedLanguage_ = nullptr;
    QtStandardTexts qtTexts_;
    bool chartUpdatePending_ = false;
    bool created_ = false;
    bool closed_ = false;

    // The window's own components as it is built, with their built-in texts: the ones a
    // language applies to. Items made later (languages, indicators) are none of them.
    struct BuiltInText {
        QPointer<QObject> object;
        std::string caption;
        std::string hint;
    };
    std::vector<BuiltInText> builtInTexts_;
};

} // namespace kalvoris
