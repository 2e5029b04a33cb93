// The program as it runs, with a driver for tests of its own run: the commands given as arguments
// are carried out once the main window is up, as a user would from its menus, and each modal box
// is reported on the standard output when it opens, with the number of the shared locks that the
// window's thread holds while it waits:
//   box <class> locks <count> <first line of its text>
// Commands: "trigger <action name>", "close" (the window's close box), "change-time-frame" and
// "change-system-id" (the common settings closed with OK after another value was chosen).
// With "--command-file PATH" first, the lines appended to that file later are carried out too, one
// command a line, with these besides:
//   target N   the spread brought to N units as a trading-panel command does; "idle" is printed
//              once the dispatch has ended ("busy" at once when one still runs)
//   state      "state <QUIK connected 0|1> <busy 0|1> <every leg quoted 0|1> <SECCODE>=<lots>..."
//              for every leg
//   volumes    "volumes <SECCODE>=<BasePosition>/<FilledVolume>/<ActiveVolume>..." for every leg
//   log        "log <line>" for every line of the message log, then "log-end"
#include "mainwindow/KalvorisApplication.h"
#include "mainwindow/ProgramMain.h"
#include "mainwindow/TMainForm.h"
#include "mainwindow/commands/MainCommands.h"
#include "platform/thread/CriticalSection.h"
#include "support/AnsweringWindow.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>

#include "core/execution/PositionDispatch.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "engine/Engine.h"
#include "engine/TerminalConnections.h"

#include <QTimer>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace kalvoris;

namespace {

class Driver : public QObject {
public:
    explicit Driver(std::vector<std::string> commands) : commands_(std::move(commands)) {
        if (commands_.size() >= 2 && commands_[0] == "--command-file") {
            commandFile_ = commands_[1];
            commands_.erase(commands_.begin(), commands_.begin() + 2);
        }
    }

    // The commands reach the window through the driver's answers, which outlive the window.
    void Bind(TMainForm& form) {
        form_ = &form;
        answered_ = std::make_unique<test::AnsweringWindow>(form.Commands());
        form.Commands().Program().SetWindow(*answered_);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show)
            return false;
        if (watched == form_ && !started_) {
            // Shown once the start-up is over: the commands run from the window's event loop.
            started_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    RunCommands();
                    if (!commandFile_.empty()) {
                        auto* timer = new QTimer(this);
                        connect(timer, &QTimer::timeout, this, [this] { Poll(); });
                        timer->start(5);
                        Print("commands");
                    }
                },
                Qt::QueuedConnection);
        }
        auto* box = qobject_cast<QDialog*>(watched);
        if (box != nullptr && box->isModal()) {
            QString text = box->windowTitle();
            if (auto* message = qobject_cast<QMessageBox*>(box))
                text = message->text().section('\n', 0, 0);
            std::printf("box %s locks %d %s\n", box->metaObject()->className(),
                        CriticalSection::HeldRankedCount(), text.toUtf8().constData());
            std::fflush(stdout);
        }
        return false;
    }

private:
    static void Print(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    // New whole lines of the command file, carried out in order; "idle" once a target's dispatch
    // has ended.
    void Poll() {
        if (awaitingIdle_) {
            PositionDispatch* orders = form_->engine().Orders();
            if (orders == nullptr || orders->SignalBusy.load() == 0) {
                awaitingIdle_ = false;
                Print("idle");
            }
        }
        std::ifstream in(commandFile_, std::ios::binary);
        if (!in)
            return;
        in.seekg(static_cast<std::streamoff>(commandOffset_));
        std::string line;
        while (std::getline(in, line) && !in.eof()) {
            commandOffset_ += line.size() + 1;
            RunLine(line);
        }
    }

    void RunLine(const std::string& line) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        Engine& engine = form_->engine();
        if (command == "target") {
            int target = 0;
            words >> target;
            PositionDispatch* orders = engine.Orders();
            if (orders == nullptr || orders->SignalBusy.load() != 0) {
                Print("busy");
                return;
            }
            orders->SignalBusy = 1;
            orders->SetSpreadPosition(target);
            awaitingIdle_ = true;
        } else if (command == "state") {
            PositionDispatch* orders = engine.Orders();
            std::string state =
                "state " + std::to_string(engine.Connections().Connected(TerminalQuik) ? 1 : 0) +
                " " + std::to_string(orders != nullptr && orders->SignalBusy.load() != 0 ? 1 : 0);
            bool quoted = true;
            std::string legs;
            for (TradeInstrument* leg : engine.Structure().Instruments) {
                if (leg == nullptr)
                    continue;
                leg->Lock();
                quoted = quoted && leg->Bid > 0 && leg->Offer > 0;
                leg->Unlock();
                std::ostringstream lots;
                lots << leg->PositionLots();
                legs += " " + std::string(leg->SecCode) + "=" + lots.str();
            }
            Print(state + (quoted ? " 1" : " 0") + legs);
        } else if (command == "volumes") {
            std::ostringstream volumes;
            volumes << "volumes";
            for (TradeInstrument* leg : engine.Structure().Instruments) {
                if (leg == nullptr)
                    continue;
                leg->Lock();
                volumes << " " << std::string(leg->SecCode) << "=" << leg->BasePosition.load()
                        << "/" << leg->FilledVolume.load() << "/" << leg->ActiveVolume.load();
                leg->Unlock();
            }
            Print(volumes.str());
        } else if (command == "log") {
            for (const std::string& logLine : answered_->LogLines())
                Print("log " + logLine);
            Print("log-end");
        } else if (!command.empty()) {
            std::vector<std::string> one{command};
            for (std::string word; words >> word;)
                one.push_back(word);
            std::swap(one, commands_);
            RunCommands();
            std::swap(one, commands_);
        }
    }

    void RunCommands() {
        for (std::size_t i = 0; i < commands_.size(); ++i) {
            const std::string& command = commands_[i];
            if (command == "close") {
                form_->close();
            } else if (command == "trigger" && i + 1 < commands_.size()) {
                const std::string name = commands_[++i];
                if (auto* action = form_->findChild<QAction*>(QString::fromStdString(name)))
                    action->trigger();
            } else if (command == "change-time-frame") {
                answered_->commonSettings = [](int& timeFrame, int&) {
                    timeFrame = timeFrame == 1 ? 5 : 1;
                };
                form_->Commands().Action("ACommonSettings")->trigger();
            } else if (command == "change-system-id") {
                answered_->commonSettings = [](int&, int& systemId) { ++systemId; };
                form_->Commands().Action("ACommonSettings")->trigger();
            }
        }
    }

    std::vector<std::string> commands_;
    std::string commandFile_;
    std::size_t commandOffset_ = 0;
    bool awaitingIdle_ = false;
    TMainForm* form_ = nullptr;
    std::unique_ptr<test::AnsweringWindow> answered_;
    bool started_ = false;
};

} // namespace

int main(int argc, char** argv) {
    KalvorisApplication app(argc, argv);
    Driver driver(std::vector<std::string>(argv + 1, argv + argc));
    app.installEventFilter(&driver);
    return RunProgram(app, [&driver](TMainForm& form) { driver.Bind(form); });
}
