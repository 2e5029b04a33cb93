// Orders across crashes, end to end: the program itself as a process (driven through a command
// file), Gorrick, Ambrel, the simulated QUIK terminal and MetaTrader side. The program is killed
// with -9 in the middle of a transaction and started again, Ambrel is killed, QUIK is connected
// again with orders queued, Ambrel and the terminal are killed at a step of a transaction and the
// terminal started again with the orders it keeps, the MetaTrader side answers with a value that
// is no number; what the terminals received (each order's number, security, side and quantity),
// the positions the program ends with, and that the legs trade again afterwards are checked at
// each step.
#include "exchange/ExchangeSection.h"
#include "peers/trans2quik/QuikOrdersSnapshot.h"
#include "platform/ipc/RuntimeDir.h"
#include "support/ChildProcess.h"
#include "support/SpawnedProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kalvoris;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto Deadline = std::chrono::seconds(60);

// One transaction as the terminal received it.
struct Arrival {
    int id = 0;
    std::string secCode;
    std::string operation; // "B", "S"; "" for a cancellation
    int quantity = 0;
};

std::string Key(const std::string& text, const std::string& key) {
    const std::size_t at = text.find(key + "=");
    if (at == std::string::npos)
        return "";
    const std::size_t from = at + key.size() + 1;
    return text.substr(from, text.find(';', from) - from);
}

// Legs of the project: SBER on the short side, GAZP on the long side.
const char* const Legs[] = {"SBER", "GAZP"};

class OrdersAcrossCrashes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GuiProgramsBuilt)
            GTEST_SKIP() << "ambrel is built only with the GUI";
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(test::SpawnedProgram::Built("kalvoris-driven"));
        program = folder.File("kalvoris-driven");
        std::filesystem::copy_file(std::string(KALVORIS_BIN_DIR) + "/kalvoris-driven", program);
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        for (const char* name : {"libgorrick.so", "libostrix.so", "libvenlow.so", "ambrel"})
            std::filesystem::create_symlink(std::string(KALVORIS_BIN_DIR) + "/" + name,
                                            folder.File(name));
        quikFolder = folder.File("quik");
        service = "OrdersAcrossCrashes" + std::to_string(getpid());
        folder.Write("Kalvoris.ini", "[CurrentSettings]\nLanguage=\nSettingsFile=Pair.ini\n");
    }

    void TearDown() override {
        kalvoris.Stop(1000);
        terminal.Stop(1000);
        metaTrader.Stop(1000);
    }

    // The project: the legs given, quoted by the terminal's Params table.
    void WriteProject(int legs) {
        std::string project =
            "[Common]\r\nQuikPath=" + quikFolder +
            "\r\nClientCode=CL1\r\nMicexAccount=L01\r\nDdeServiceName=" + service +
            "\r\nSystemID=1\r\nTransID=1\r\nSignalInstrument=-1\r\n"
            "QuikHistorySource=0\r\nMaxQuantity=5\r\nTradeQuantity=1\r\n";
        for (int i = 0; i < legs; ++i) {
            project +=
                std::string("[TQBR_") + Legs[i] +
                "]\r\nTerminal=0\r\nClassCode=TQBR\r\nSecCode=" + Legs[i] +
                "\r\nLotSize=1\r\nMinPriceStep=0.01\r\nWeight=1\r\nMinSharesCountStep=1\r\n" +
                "SpredSide=" + (i == 0 ? "-1" : "1") + "\r\n";
        }
        if (withMetaTrader) {
            project +=
                "[7_EURUSD]\r\nTerminal=1\r\nClassCode=\r\nSecCode=EURUSD\r\nAccount=7\r\n"
                "MinPriceStep=0.00001\r\nWeight=1\r\nMinSharesCountStep=0.1\r\nSpredSide=1\r\n";
        }
        folder.Write("Pair.ini", project);
    }

    // With keepOrders the terminal's orders outlive it, as on a terminal's server.
    void StartTerminal(bool keepOrders = false) {
        const std::string scenario =
            // The positions follow the fills, as the terminal's own do: a run started again takes
            // its base from them.
            folder.Write("scenario.txt", "param SBER Sber 250 250.5 250 1\n"
                                         "param GAZP Gazp 160 160.5 160 1\n"
                                         "spot SBER 0 1\nspot GAZP 0 1\nexport all\nserve\n");
        std::vector<std::string> args = {"--scenario",     scenario,    "--quik-folder",
                                         quikFolder,       "--service", service,
                                         "--connect-wait", "60000",     "--print-arrivals"};
        if (keepOrders)
            args.push_back("--keep-orders");
        ASSERT_TRUE(terminal.Start("quik-terminal", args));
    }

    // A run of the program, up once it takes commands; QUIK connected from its menu and both
    // legs quoted.
    void StartKalvoris() {
        commands = folder.File("commands-" + std::to_string(++runs) + ".txt");
        folder.Write(commands.substr(folder.Path().size() + 1), "");
        ASSERT_TRUE(kalvoris.StartPath(program, {"--command-file", commands}));
        ASSERT_FALSE(Expect("commands").empty()) << "the program did not start";
        Send("trigger AQuikConnect");
        if (withMetaTrader)
            Send("trigger AMTConnect");
        // The QUIK user restarts the tables' export, as a program started (again) needs, until
        // the legs are quoted: an export that came while the project was being loaded is not
        // taken. The signal would end a terminal that does not catch it yet.
        ASSERT_TRUE(WaitFor([&] { return Catches(terminal.Pid(), SIGUSR2); }))
            << "the terminal does not catch SIGUSR2";
        std::map<std::string, int> answers;
        ASSERT_TRUE(WaitFor([&] {
            terminal.Signal(SIGUSR2);
            std::string answer;
            const auto until = Clock::now() + std::chrono::seconds(5);
            while (Clock::now() < until && answer != "restarted" && answer != "not restarted")
                answer = TerminalLine(100);
            ++answers[answer];
            const auto quoted = Clock::now() + std::chrono::seconds(5);
            while (answer == "restarted" && Clock::now() < quoted) {
                if (State().rfind("state 1 0 1 ", 0) == 0)
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return false;
        })) << "not connected or not quoted: "
            << state << "; the terminal answered " << ::testing::PrintToString(answers)
            << (terminal.Running() ? "" : " and has ended");
    }

    // The children of the process that have not ended (a child being started counts, whatever
    // program it is about to run).
    static std::vector<pid_t> LivingChildren(pid_t pid) {
        std::vector<pid_t> living;
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        DIR* dir = opendir(tasks.c_str());
        while (dir != nullptr) {
            const dirent* entry = readdir(dir);
            if (entry == nullptr)
                break;
            std::ifstream children(tasks + "/" + entry->d_name + "/children");
            for (pid_t child = 0; children >> child;) {
                std::string stat;
                std::getline(std::ifstream("/proc/" + std::to_string(child) + "/stat"), stat);
                const std::size_t close = stat.rfind(')');
                if (close != std::string::npos && close + 2 < stat.size() &&
                    stat[close + 2] != 'Z' && stat[close + 2] != 'X')
                    living.push_back(child);
            }
        }
        if (dir != nullptr)
            closedir(dir);
        return living;
    }

    // Whether the process has a handler for the signal.
    static bool Catches(pid_t pid, int signal) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigCgt:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
        }
        return false;
    }

    // The MetaTrader side of terminal 7, printing the order commands it serves.
    void StartMetaTrader() {
        mtFolder = folder.File("mt");
        std::filesystem::create_directories(mtFolder);
        ASSERT_TRUE(metaTrader.Start("metatrader-side", {"7", mtFolder, "--print-orders"}));
        ASSERT_EQ(metaTrader.ReadLine(), "ready");
    }
    void MetaTraderBehaves(const std::string& text) {
        const std::string file = mtFolder + "/metatrader.ini";
        std::ofstream(file + ".new") << text;
        std::filesystem::rename(file + ".new", file);
    }
    // The order commands the MetaTrader side has served so far, as "ID SYMBOL OPERATION VOLUME".
    std::vector<std::string>& MetaTraderOrders() {
        for (std::string line = metaTrader.ReadLine(0); !line.empty();
             line = metaTrader.ReadLine(0)) {
            if (line.rfind("order ", 0) == 0)
                mtOrders.push_back(line.substr(6));
        }
        return mtOrders;
    }

    void Send(const std::string& command) {
        std::ofstream(commands, std::ios::app) << command << "\n";
    }

    // The program's next line starting with the prefix (others are skipped); "" at the deadline
    // or when the program has ended.
    std::string Expect(const std::string& prefix) {
        const auto until = Clock::now() + Deadline;
        while (Clock::now() < until) {
            const std::string line = kalvoris.ReadLine(100);
            if (!line.empty() && line.rfind(prefix, 0) == 0)
                return line;
            if (line.empty() && !kalvoris.Running())
                return "";
            PumpTerminal();
        }
        return "";
    }

    std::string State() {
        Send("state");
        state = Expect("state ");
        return state;
    }

    // The legs' lots in the last state.
    std::map<std::string, double> Positions() {
        std::map<std::string, double> lots;
        std::istringstream words(state);
        for (std::string word; words >> word;) {
            const std::size_t eq = word.find('=');
            if (eq != std::string::npos)
                lots[word.substr(0, eq)] = std::stod(word.substr(eq + 1));
        }
        return lots;
    }

    bool Holds(const std::map<std::string, double>& wanted) {
        return WaitFor([&] {
            State();
            return Positions() == wanted;
        });
    }

    // The spread brought to target units, to the end of the dispatch.
    ::testing::AssertionResult Target(int units) {
        Send("target " + std::to_string(units));
        std::string answer;
        const auto until = Clock::now() + Deadline;
        while (answer != "idle" && answer != "busy" && Clock::now() < until && kalvoris.Running()) {
            answer = kalvoris.ReadLine(100);
            PumpTerminal();
        }
        if (answer == "idle")
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "target " << units << ": " << answer << "; received " << Received();
    }

    // The legs' base, filled and working volumes, as "volumes SBER=0/1/0".
    std::string Volumes() {
        Send("volumes");
        volumes = Expect("volumes");
        return volumes;
    }

    std::vector<std::string> Log() {
        Send("log");
        std::vector<std::string> lines;
        for (std::string line = Expect("log"); line.rfind("log ", 0) == 0; line = Expect("log"))
            lines.push_back(line.substr(4));
        return lines;
    }
    int Logged(const std::string& text) {
        int count = 0;
        for (const std::string& line : Log())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    std::string TerminalLine(int timeoutMs) {
        const std::string line = terminal.ReadLine(timeoutMs);
        if (line.rfind("transaction ", 0) == 0) {
            Arrival a;
            a.id = std::atoi(Key(line, "TRANS_ID").c_str());
            a.secCode = Key(line, "SECCODE");
            a.operation = Key(line, "OPERATION");
            a.quantity = std::atoi(Key(line, "QUANTITY").c_str());
            arrivals.push_back(a);
        }
        return line;
    }
    void PumpTerminal() {
        while (!TerminalLine(0).empty()) {
        }
    }
    bool ArrivalsReach(std::size_t count) {
        return WaitFor([&] {
            PumpTerminal();
            return arrivals.size() >= count;
        });
    }

    bool WaitFor(const std::function<bool()>& done) {
        const auto until = Clock::now() + Deadline;
        while (!done()) {
            if (Clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Written whole at once: the terminal reads the file before each transaction, and while it
    // holds one.
    void QuikBehaves(const std::string& text) {
        const std::string file = quikFolder + "/transactions.ini";
        std::ofstream(file + ".new") << text;
        std::filesystem::rename(file + ".new", file);
    }

    // The orders waiting unread in the terminal's Gorrick queue that a bridge would send (not
    // voided, nor left by a process that has died). Read without Gorrick's lock: a slot being
    // written may show stale, so callers look for the numbers they wait for.
    std::vector<Arrival> Queued(int terminalIndex = 0) {
        std::vector<Arrival> queued;
        const int fd =
            open(ipc::RuntimeDir::objectPath("libgorrick.so").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return queued;
        auto entry = std::make_unique<exchange::TerminalEntry>();
        const off_t at = offsetof(exchange::GorrickSection, terminal) +
                         terminalIndex * sizeof(exchange::TerminalEntry);
        const bool read =
            pread(fd, entry.get(), sizeof *entry, at) == static_cast<ssize_t>(sizeof *entry);
        close(fd);
        const int head = entry->commandHead;
        const int tail = entry->commandTail;
        if (!read || entry->used == 0 || head < 0 || tail < head ||
            tail >= exchange::CommandCapacity)
            return queued;
        for (int i = head; i <= tail; ++i) {
            const exchange::TransCommandEntry& c = entry->command[i];
            if (c.system < 0)
                continue;
            const std::string text(c.transStr, strnlen(c.transStr, sizeof c.transStr));
            Arrival a;
            a.id = c.commandId;
            a.secCode = Key(text, "SECCODE");
            a.operation = Key(text, "OPERATION");
            a.quantity = std::atoi(Key(text, "QUANTITY").c_str());
            queued.push_back(a);
        }
        return queued;
    }
    // Whether an order of each leg numbered above `after` waits in the queue.
    bool QueuedForEachLeg(int after, int legs) {
        std::set<std::string> waiting;
        for (const Arrival& a : Queued()) {
            if (a.id > after)
                waiting.insert(a.secCode);
        }
        for (int i = 0; i < legs; ++i) {
            if (waiting.count(Legs[i]) == 0)
                return false;
        }
        return true;
    }

    // The Ambrels of this namespace that have not ended, found by their name and environment
    // (a process that has ended shows none).
    std::vector<pid_t> AmbrelPids() {
        const std::string ns = "KALVORIS_IPC_NS=" + ipc::RuntimeDir::ipcNamespace();
        std::vector<pid_t> found;
        DIR* proc = opendir("/proc");
        while (proc != nullptr) {
            const dirent* entry = readdir(proc);
            if (entry == nullptr)
                break;
            const std::string dir = std::string("/proc/") + entry->d_name;
            std::string comm;
            std::getline(std::ifstream(dir + "/comm"), comm);
            if (comm != "ambrel")
                continue;
            std::ifstream environ(dir + "/environ", std::ios::binary);
            for (std::string var; std::getline(environ, var, '\0');) {
                if (var == ns)
                    found.push_back(std::atoi(entry->d_name));
            }
        }
        if (proc != nullptr)
            closedir(proc);
        return found;
    }

    // Whether the process is stopped (by a signal).
    static bool Stopped(pid_t pid) {
        std::string stat;
        std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
        const std::size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
    }

    // The program killed at once, as a crash would end it.
    void KillKalvoris() {
        kalvoris.Signal(SIGKILL);
        kalvoris.Wait(20000);
    }

    // The highest number received (the legs' orders may arrive in either order).
    int LastId() const {
        int last = 0;
        for (const Arrival& a : arrivals)
            last = std::max(last, a.id);
        return last;
    }

    // The transactions received (or the ones given), for a failure's message.
    std::string Received() { return Listed(arrivals); }
    static std::string Listed(const std::vector<Arrival>& list) {
        std::string text;
        for (const Arrival& a : list)
            text += std::to_string(a.id) + " " + a.secCode + " " + a.operation +
                    std::to_string(a.quantity) + "; ";
        return text;
    }

    // The lots of each leg of `legs` that the orders the terminal received add up to.
    std::map<std::string, double> Received(std::map<std::string, double> legs) {
        for (auto& [leg, lots] : legs) {
            lots = 0;
            for (const Arrival& a : arrivals) {
                if (a.secCode == leg)
                    lots += a.operation == "B" ? a.quantity : -a.quantity;
            }
        }
        return legs;
    }

    // Every number once, and each leg's orders adding up to the lots it holds.
    void ExpectEachNumberOnceAndAddingUpTo(const std::map<std::string, double>& held) {
        std::set<int> ids;
        std::map<std::string, double> sum;
        for (const Arrival& a : arrivals) {
            EXPECT_TRUE(ids.insert(a.id).second) << "transaction number " << a.id << " twice";
            sum[a.secCode] += a.operation == "B" ? a.quantity : -a.quantity;
        }
        for (const auto& [leg, lots] : held)
            EXPECT_EQ(sum[leg], lots) << leg << ": the orders the terminal received";
    }

    test::IpcTestNamespace ns{60000};
    TempFolder folder;
    std::string program;
    std::string quikFolder;
    std::string service;
    std::string commands;
    std::string state;
    std::string volumes;
    int runs = 0;
    test::SpawnedProgram terminal;
    test::SpawnedProgram kalvoris;
    test::SpawnedProgram metaTrader;
    bool withMetaTrader = false;
    std::string mtFolder;
    std::vector<Arrival> arrivals;
    std::vector<std::string> mtOrders;
};

// The step of a transaction at which the program is killed.
struct KillCase {
    const char* name;
    int legs;
    int before; // units held first, traded with the terminal answering
    // The terminal's behaviour for the transaction killed in the middle, given the last number
    // it received.
    std::function<std::string(int lastId)> behaviour;
    int target;
    std::size_t arrivalsAtKill; // received when the program is killed
    bool queued;                // one more is left unread in Gorrick's queue
    std::size_t arrivalsAfter;  // received in all once the program has come to the target
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class KilledMidTransaction : public OrdersAcrossCrashes,
                             public ::testing::WithParamInterface<KillCase> {};

// Killed with -9 at a step of a transaction, started again at once, the terminal released: the
// terminal receives exactly the orders the target needs, each number once, and the legs trade
// again afterwards.
TEST_P(KilledMidTransaction, TheTerminalGetsExactlyWhatTheTargetNeeds) {
    const KillCase& c = GetParam();
    WriteProject(c.legs);
    ASSERT_NO_FATAL_FAILURE(StartTerminal());
    ASSERT_NO_FATAL_FAILURE(StartKalvoris());
    std::map<std::string, double> wanted;
    auto at = [&](int units) {
        wanted["SBER"] = units;
        if (c.legs > 1)
            wanted["GAZP"] = -units;
        return wanted;
    };
    if (c.before != 0) {
        ASSERT_TRUE(Target(c.before));
        ASSERT_TRUE(Holds(at(c.before))) << state;
    }
    PumpTerminal();
    QuikBehaves(c.behaviour(LastId()));
    Send("target " + std::to_string(c.target));
    ASSERT_TRUE(ArrivalsReach(c.arrivalsAtKill));
    if (c.queued) {
        ASSERT_TRUE(WaitFor([&] { return !Queued().empty(); })) << Received();
    }
    KillKalvoris();

    ASSERT_NO_FATAL_FAILURE(StartKalvoris());
    QuikBehaves("");
    // What the killed run's taken orders did is counted from the Orders table.
    ASSERT_TRUE(ArrivalsReach(c.arrivalsAtKill));
    ASSERT_TRUE(Holds(Received(at(c.before)))) << state;

    ASSERT_TRUE(Target(c.target));
    ASSERT_TRUE(Holds(at(c.target))) << state;
    PumpTerminal();
    EXPECT_EQ(arrivals.size(), c.arrivalsAfter);
    ExpectEachNumberOnceAndAddingUpTo(at(c.target));

    // The legs trade again.
    ASSERT_TRUE(Target(0));
    ASSERT_TRUE(Holds(at(0))) << state;
    ASSERT_TRUE(ArrivalsReach(c.arrivalsAfter + (c.target != 0 ? c.legs : 0)));
    ExpectEachNumberOnceAndAddingUpTo(at(0));
}

INSTANTIATE_TEST_SUITE_P(
    OrdersAcrossCrashes, KilledMidTransaction,
    ::testing::Values(
        // One leg's order held by the terminal, the other's still in Gorrick's queue: that one
        // is never sent, the restarted run sends it anew.
        KillCase{"Queued", 2, 0, [](int) { return "freeze=1\n"; }, 1, 1, true, 2},
        // Taken by Ambrel and held: executed after the restart, counted, not sent again.
        KillCase{"Taken", 1, 0, [](int) { return "freeze=1\n"; }, 1, 1, false, 1},
        // A reversal: the closing order answered, the opening one held.
        KillCase{"Answered", 1, 2,
                 [](int last) { return "freezefrom=" + std::to_string(last + 2) + "\n"; }, -2, 3,
                 false, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A day of crashes on a pair of QUIK legs: a reversal the terminal holds while the program is
// killed in the middle of it, a start again, Ambrel killed, QUIK connected again with both legs'
// orders queued, and the legs trading again at the end.
TEST_F(OrdersAcrossCrashes, ADayOfCrashes) {
    WriteProject(2);
    ASSERT_NO_FATAL_FAILURE(StartTerminal());
    ASSERT_NO_FATAL_FAILURE(StartKalvoris());
    ASSERT_TRUE(Target(1));
    ASSERT_TRUE(Holds({{"SBER", 1}, {"GAZP", -1}})) << state;
    ASSERT_TRUE(ArrivalsReach(2));

    // The reversal: the first of its orders to arrive is answered, the next one held (the legs'
    // orders may arrive in either order, so they are told apart by arrival, not by number); the
    // program is killed while it waits, and started again at once.
    QuikBehaves("freezeafter=" + std::to_string(arrivals.size() + 1) + "\n");
    Send("target -1");
    ASSERT_TRUE(ArrivalsReach(4)) << Received() << ::testing::PrintToString(Log());
    KillKalvoris();
    ASSERT_NO_FATAL_FAILURE(StartKalvoris());
    QuikBehaves("");
    ASSERT_TRUE(Holds(Received({{"SBER", 0}, {"GAZP", 0}})))
        << state << " " << Received() << ::testing::PrintToString(Log());
    ASSERT_TRUE(Target(-1));
    ASSERT_TRUE(Holds({{"SBER", -1}, {"GAZP", 1}})) << state << " " << Received();
    PumpTerminal();
    ExpectEachNumberOnceAndAddingUpTo({{"SBER", -1}, {"GAZP", 1}});
    for (std::size_t i = 2; i < arrivals.size(); ++i) {
        EXPECT_EQ(arrivals[i].operation, arrivals[i].secCode == "SBER" ? "S" : "B")
            << "an order of the reversal went the wrong way: " << arrivals[i].id;
    }
    const std::size_t afterReversal = arrivals.size();

    // Ambrel killed: the orders of a close stay queued, then QUIK is connected again. They go
    // with the old connection: failed at once, not of unknown outcome, never sent.
    // The restarted run's own Ambrel leaves once it finds the first one running; until then it
    // could take the first one's place. Then every Ambrel of the namespace goes: one left
    // running would take the orders.
    ASSERT_TRUE(WaitFor([&] { return LivingChildren(kalvoris.Pid()).empty(); }))
        << "the restarted run's Ambrel did not leave";
    std::set<pid_t> ambrels;
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<pid_t> running = AmbrelPids();
        for (const pid_t pid : running) {
            if (ambrels.insert(pid).second)
                kill(pid, SIGKILL);
        }
        return running.empty();
    }));
    ASSERT_FALSE(ambrels.empty()) << "no Ambrel was running";
    PumpTerminal();
    const int beforeClose = LastId();
    Send("target 0");
    ASSERT_TRUE(WaitFor([&] { return QueuedForEachLeg(beforeClose, 2); }))
        << "queued: " << Listed(Queued()) << "; received: " << Received() << "; " << State() << " "
        << ::testing::PrintToString(Log());
    Send("trigger AQuikDisconnect");
    Send("trigger AQuikConnect");
    ASSERT_EQ(Expect("idle"), "idle") << "the failed orders were waited for";
    EXPECT_EQ(Logged("Ошибка при реализации сигнала по инструменту"), 2);
    EXPECT_EQ(Logged("исход заявки неизвестен"), 0);
    ASSERT_TRUE(Holds({{"SBER", -1}, {"GAZP", 1}})) << state;

    // The legs trade again through the Ambrel the new connection started.
    ASSERT_TRUE(Target(0));
    ASSERT_TRUE(Holds({{"SBER", 0}, {"GAZP", 0}}))
        << state << " " << Received() << ::testing::PrintToString(Log());
    ASSERT_TRUE(ArrivalsReach(afterReversal + 2));
    EXPECT_EQ(arrivals.size(), afterReversal + 2) << "a failed order reached the terminal";
    ExpectEachNumberOnceAndAddingUpTo({{"SBER", 0}, {"GAZP", 0}});
    ASSERT_TRUE(Target(1));
    ASSERT_TRUE(Holds({{"SBER", 1}, {"GAZP", -1}})) << state;
    EXPECT_EQ(Logged("исход заявки неизвестен"), 0);
}

// The step of a transaction at which Ambrel or the simulated terminal is killed.
struct CrashCase {
    const char* name;
    bool terminalKilled;   // else Ambrel
    const char* behaviour; // the terminal's behaviour while the order is sent
    bool placed;           // the terminal has the order when it is killed
    bool answered;         // its reply was read before the kill
};

void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.name;
}

class CrashedMidTransaction : public OrdersAcrossCrashes,
                              public ::testing::WithParamInterface<CrashCase> {
protected:
    // The Ambrel of this namespace once it stands stopped; 0 at the deadline.
    pid_t StoppedAmbrel() {
        pid_t stopped = 0;
        WaitFor([&] {
            for (const pid_t pid : AmbrelPids()) {
                if (Stopped(pid))
                    stopped = pid;
            }
            return stopped != 0;
        });
        return stopped;
    }

    // The dispatch's end, which waits out the reply time-out for an order no reply comes for.
    bool Idle() {
        const auto until = Clock::now() + std::chrono::seconds(120);
        while (Clock::now() < until && kalvoris.Running()) {
            const std::string line = kalvoris.ReadLine(100);
            if (line == "idle")
                return true;
            PumpTerminal();
        }
        return false;
    }

    // The orders the terminal has booked, from the record it keeps in its folder.
    std::vector<quikpeer::QuikOrder> Booked() {
        std::vector<quikpeer::QuikOrder> orders;
        quikpeer::QuikOrdersSnapshot::Read(quikFolder, orders);
        return orders;
    }
};

// Killed with -9 at a step of a QUIK transaction, then the day goes on: the terminal started
// again with the orders its server keeps, QUIK connected again (a new Ambrel). An order whose
// reply never came is of unknown outcome, never reported failed: the leg takes no new order until
// the Orders table lists it or QUIK is connected again. In the end the terminal has booked
// exactly the orders the targets need, and each transaction number reached it once.
TEST_P(CrashedMidTransaction, NoOrderIsDoubledOrLost) {
    const CrashCase& c = GetParam();
    WriteProject(1);
    ASSERT_NO_FATAL_FAILURE(StartTerminal(true));
    ASSERT_NO_FATAL_FAILURE(StartKalvoris());
    QuikBehaves(c.behaviour);
    Send("target 1");
    if (!c.terminalKilled) {
        const pid_t ambrel = StoppedAmbrel();
        ASSERT_NE(ambrel, 0) << "Ambrel did not stop in the transaction";
        ASSERT_EQ(kill(ambrel, SIGKILL), 0);
        ASSERT_TRUE(WaitFor([&] { return AmbrelPids().empty(); }));
    } else {
        if (c.answered) {
            ASSERT_TRUE(Idle());
        } else if (c.placed) {
            ASSERT_TRUE(WaitFor([&] { return Booked().size() == 1; }));
        } else {
            ASSERT_TRUE(ArrivalsReach(1));
        }
        terminal.Signal(SIGKILL);
        ASSERT_NE(terminal.Wait(20000), -1);
        PumpTerminal();
        QuikBehaves("");
        ASSERT_NO_FATAL_FAILURE(StartTerminal(true));
    }
    QuikBehaves("");
    PumpTerminal();
    EXPECT_EQ(arrivals.size(), c.placed || c.terminalKilled ? 1u : 0u) << Received();
    if (!c.answered) {
        ASSERT_TRUE(Idle()) << "the dispatch did not end";
    }
    const std::map<std::string, double> before = {{"SBER", c.placed ? 1 : 0}};
    ASSERT_TRUE(Holds(before)) << state << " " << ::testing::PrintToString(Log());
    EXPECT_EQ(Logged("исход заявки неизвестен"), c.answered ? 0 : 1)
        << ::testing::PrintToString(Log());
    EXPECT_EQ(Logged("Ошибка при реализации сигнала по инструменту"), 0)
        << "an order of unknown outcome reported failed";

    // Until the Orders table lists it the leg takes no new order.
    const std::size_t received = arrivals.size();
    ASSERT_TRUE(Target(1));
    ASSERT_TRUE(Holds(before)) << state;
    if (!c.placed) {
        EXPECT_EQ(Logged("Исход предыдущей заявки неизвестен"), 1);
        EXPECT_TRUE(Queued().empty()) << Listed(Queued());
    }

    // QUIK connected again: a new Ambrel, and the legs trade from what the terminal booked.
    Send("trigger AQuikDisconnect");
    Send("trigger AQuikConnect");
    ASSERT_TRUE(WaitFor([&] { return State().rfind("state 1 0 1 ", 0) == 0; })) << state;
    ASSERT_TRUE(Target(1));
    ASSERT_TRUE(Holds({{"SBER", 1}})) << state << " " << Received();
    ASSERT_TRUE(Target(0));
    ASSERT_TRUE(Holds({{"SBER", 0}})) << state << " " << Received();
    ASSERT_TRUE(ArrivalsReach(received + (c.placed ? 1 : 2)));
    PumpTerminal();
    EXPECT_EQ(arrivals.size(), received + (c.placed ? 1 : 2)) << Received();
    std::set<int> ids;
    for (const Arrival& a : arrivals)
        EXPECT_TRUE(ids.insert(a.id).second) << "transaction number " << a.id << " twice";

    const std::vector<quikpeer::QuikOrder> booked = Booked();
    ASSERT_EQ(booked.size(), 2u) << "the terminal booked another count of orders";
    EXPECT_EQ(booked[0].buySell, "B");
    EXPECT_EQ(booked[1].buySell, "S");
    for (const quikpeer::QuikOrder& order : booked) {
        EXPECT_EQ(order.secCode, "SBER");
        EXPECT_EQ(order.quantity, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    OrdersAcrossCrashes, CrashedMidTransaction,
    ::testing::Values(
        // Ambrel has taken the order off Gorrick's queue and not handed it to the terminal.
        CrashCase{"AmbrelTookIt", false, "stopinsend=before\n", false, false},
        // The terminal has executed and answered it; Ambrel has not written the reply.
        CrashCase{"AmbrelHeldTheAnswer", false, "stopinsend=after\n", true, false},
        // The terminal has received it and not executed it.
        CrashCase{"TerminalReceivedIt", true, "freeze=1\n", false, false},
        // The terminal has executed it and not answered.
        CrashCase{"TerminalExecutedIt", true, "answer=0\n", true, false},
        // The terminal has answered it.
        CrashCase{"TerminalAnsweredIt", true, "", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An order the killed run left working fills while the QUIK user restarts the terminal's export:
// after the positions went out and before the Orders table, whose change of the positions comes
// last. The fill is counted once: a target it already reached sends nothing, also right after
// the restart, and the leg trades on from what it holds.
TEST_F(OrdersAcrossCrashes, AFillBetweenTheExportsOfARestartIsCountedOnce) {
    WriteProject(1);
    ASSERT_NO_FATAL_FAILURE(StartTerminal());
    ASSERT_NO_FATAL_FAILURE(StartKalvoris());
    QuikBehaves("fill=none\n");
    ASSERT_TRUE(Target(1));
    ASSERT_TRUE(ArrivalsReach(1));
    ASSERT_TRUE(Holds({{"SBER", 1}})) << state;
    KillKalvoris();
    QuikBehaves("");
    ASSERT_NO_FATAL_FAILURE(StartKalvoris());
    ASSERT_TRUE(WaitFor([&] { return Volumes() == "volumes SBER=0/0/1"; })) << volumes;

    QuikBehaves("fillinrestart=1\n");
    terminal.Signal(SIGUSR2);
    std::string answer;
    const auto until = Clock::now() + Deadline;
    while (Clock::now() < until && answer != "restarted" && answer != "not restarted")
        answer = TerminalLine(100);
    ASSERT_EQ(answer, "restarted");
    QuikBehaves("");
    // The Orders table with the fill has been taken; the positions' change may still come.
    ASSERT_TRUE(WaitFor([&] {
        Volumes();
        return volumes.find("/1/0") != std::string::npos;
    })) << volumes;
    ASSERT_TRUE(Target(1));
    ASSERT_TRUE(Holds({{"SBER", 1}})) << state;
    PumpTerminal();
    EXPECT_EQ(arrivals.size(), 1u) << "the fill was counted twice or not at all: " << Received();

    ASSERT_TRUE(Target(0));
    ASSERT_TRUE(Holds({{"SBER", 0}})) << state;
    ASSERT_TRUE(ArrivalsReach(2));
    PumpTerminal();
    ASSERT_EQ(arrivals.size(), 2u) << Received();
    EXPECT_EQ(arrivals[0].operation, "B");
    EXPECT_EQ(arrivals[1].operation, "S");
    EXPECT_EQ(arrivals[1].quantity, 1);
    ExpectEachNumberOnceAndAddingUpTo({{"SBER", 0}});
    EXPECT_EQ(Volumes(), "volumes SBER=0/0/0") << "the terminal holds nothing";
}

// A MetaTrader side that answers an order with no number: the reply is refused, the leg takes no
// order until the terminal reports its position, and then both terminals' legs trade on from
// what they hold; no command goes out with a volume that is not a number.
TEST_F(OrdersAcrossCrashes, MetaTraderSideAnsweringBadValues) {
    withMetaTrader = true;
    WriteProject(1);
    ASSERT_NO_FATAL_FAILURE(StartTerminal());
    ASSERT_NO_FATAL_FAILURE(StartMetaTrader());
    ASSERT_NO_FATAL_FAILURE(StartKalvoris());

    MetaTraderBehaves("records=0\nreplyvalue=nan\n");
    ASSERT_TRUE(Target(1));
    ASSERT_TRUE(Holds({{"SBER", 1}, {"EURUSD", 0}})) << state;
    EXPECT_EQ(Logged("Недопустимый ответ Meta Trader отвергнут по инструменту 7:EURUSD"), 1);
    ASSERT_TRUE(Target(1));
    EXPECT_EQ(MetaTraderOrders().size(), 1u) << "a second order went to the blocked leg";

    // The terminal reports what it holds: the leg counts it and trades from there.
    MetaTraderBehaves("");
    metaTrader.Signal(SIGUSR1);
    ASSERT_TRUE(Holds({{"SBER", 1}, {"EURUSD", -0.1}})) << state;
    ASSERT_TRUE(Target(0));
    ASSERT_TRUE(Holds({{"SBER", 0}, {"EURUSD", 0}})) << state;
    ASSERT_TRUE(WaitFor([&] { return MetaTraderOrders().size() >= 2; }));
    const std::vector<std::string>& orders = MetaTraderOrders();
    ASSERT_EQ(orders.size(), 2u);
    int sellId = 0, buyId = 0;
    char symbol[16];
    int operation = 0;
    double volume = 0;
    ASSERT_EQ(
        std::sscanf(orders[0].c_str(), "%d %15s %d %lf", &sellId, symbol, &operation, &volume), 4);
    EXPECT_STREQ(symbol, "EURUSD");
    EXPECT_EQ(operation, -2) << "an opening sell";
    EXPECT_DOUBLE_EQ(volume, 0.1);
    ASSERT_EQ(std::sscanf(orders[1].c_str(), "%d %15s %d %lf", &buyId, symbol, &operation, &volume),
              4);
    EXPECT_EQ(operation, 1) << "a closing buy";
    EXPECT_DOUBLE_EQ(volume, 0.1);
    ASSERT_TRUE(ArrivalsReach(2));
    std::set<int> ids{sellId, buyId};
    for (const Arrival& a : arrivals)
        ids.insert(a.id);
    EXPECT_EQ(ids.size(), arrivals.size() + 2) << "a number was used twice";
    ExpectEachNumberOnceAndAddingUpTo({{"SBER", 0}});
    for (const std::string& line : Log()) {
        if (line.find("Отправлен сигнал") != std::string::npos) {
            EXPECT_EQ(line.find("NAN"), std::string::npos) << line;
            EXPECT_EQ(line.find("INF"), std::string::npos) << line;
        }
    }
}

} // namespace
