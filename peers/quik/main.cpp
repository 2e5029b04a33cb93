// The simulated QUIK terminal's DDE export, as a program of its own:
//   quik-terminal [--service NAME] [--timeout MS] [--connect-wait MS] [--quik-folder DIR]
//                 [--print-arrivals] [--keep-orders] --scenario FILE
// With --quik-folder it is also the terminal of that folder for the transaction library (the
// library and info.exe are put there) and executes the library's transactions; with
// --print-arrivals it prints "transaction MICROS TEXT" as each one arrives, MICROS being the
// monotonic clock (the one a benchmark in another process reads too) and TEXT the transaction.
// With --keep-orders its orders outlive it, as a terminal's orders live on its server: they are
// written to "orders.txt" in the QUIK folder before each transaction is answered and read back at
// start, so a terminal started again lists them (and its positions follow their fills again).
// It connects to the main program's DDE server on the five table topics and plays the
// scenario, one command a line ('#' starts a comment):
//   date DD.MM.YYYY            trade date written into new Changes rows
//   time HH:MM:SS              time written into new Changes rows (else the clock's)
//   param CODE NAME BID OFFER LAST STEP   add or change a Params row
//   quote CODE BID OFFER [LAST]           new prices: the Params row and a new Changes row
//   spot SECURITY CURRENTBAL [LOT]   with LOT (shares in a lot), CURRENTBAL then follows the
//                              fills of the transactions' orders, as the terminal's own does
//   futures SEC_CODE TOTAL_NET
//   order ORDERNUM SECCODE B|S QTY BALANCE STATUS   add or change an Orders row
//   export all|Changes|Params|Spot|Futures|Orders   whole export from row 1
//   newday DD.MM.YYYY          a new trading day: the Changes table starts empty again
//   raw TABLE ITEM HEX         pokes bytes as they stand (blocks meant to be malformed)
//   stream CODE1 CODE2 COUNT RATE   COUNT price changes at RATE a second, alternating the two
//                              codes; each block's "last" is the monotonic clock in
//                              microseconds when it was poked
//   walk CODE1 PRICE1 CODE2 PRICE2 RATE [SEED]   a random walk of the two codes' prices about a
//                              common level with a gap that drifts back to where it began, one
//                              quote at RATE a second, alternating the two codes, until SIGTERM
//                              or until the main program stops taking pokes; with --quik-folder
//                              the transactions are served meanwhile
//   restart MS                 from here on, while a walk or serve runs, the export of every
//                              table exported so far is restarted every MS ms (0: never), as a
//                              QUIK user restarts it each time the main program asks for it;
//                              SIGUSR2 restarts it at once (a walk or serve running) and
//                              prints "restarted" (or "not restarted" without a server); a
//                              restart first connects again to a main program started anew
//   sleep MS   print TEXT   wait (for SIGUSR1)
//   serve [MS]                 with --quik-folder: serve transactions (for MS, else until
//                              SIGTERM or SIGUSR1, then the next line runs), poking each order
//                              the transactions change into Orders
// Rows of a table are poked as they change once the table has been exported. Prints "ready"
// when connected and "done" at the end; exits 0 when every poke was acknowledged.
#include "peers/quik/QuikDdeExport.h"
#include "peers/trans2quik/QuikTransactionServer.h"
#include "peers/trans2quik/Trans2QuikEntryPoints.h"
#include "platform/ipc/SharedLibrary.h"
#include "platform/thread/LoopWake.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

using kalvoris::quik::QuikDdeExport;

namespace {

// Wakes the scenario's waits for a signal or a transaction that changed orders.
kalvoris::LoopWake loopWake;

std::atomic<bool> resumed{false};
void OnResume(int) {
    resumed = true;
    loopWake.Wake();
}

std::atomic<bool> stopping{false};
void OnStop(int) {
    stopping = true;
    loopWake.Wake();
}

std::atomic<bool> restartAsked{false};
void OnRestart(int) {
    restartAsked = true;
    loopWake.Wake();
}

// Milliseconds from now to `until`, at least 0.
int MsUntil(std::chrono::steady_clock::time_point until) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

double MonotonicMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

std::string ClockTime() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

bool TableByName(const std::string& name, QuikDdeExport::Table& table) {
    for (int t = 0; t < QuikDdeExport::TableCount; ++t) {
        if (name == QuikDdeExport::SheetName(QuikDdeExport::Table(t))) {
            table = QuikDdeExport::Table(t);
            return true;
        }
    }
    return false;
}

class Terminal {
public:
    explicit Terminal(QuikDdeExport& dde) : dde_(dde) {}

    // The transaction side; ordersChanged is set by the server's thread.
    void SetTransactions(kalvoris::quikpeer::QuikTransactionServer* server,
                         std::atomic<bool>* ordersChanged) {
        server_ = server;
        ordersChanged_ = ordersChanged;
    }

    bool Run(std::istream& in) {
        std::string line;
        int number = 0;
        // A stopped terminal plays no further line.
        while (!stopping && std::getline(in, line)) {
            ++number;
            if (auto hash = line.find('#'); hash != std::string::npos)
                line.erase(hash);
            std::istringstream words(line);
            std::string command;
            if (!(words >> command))
                continue;
            if (!Command(command, words)) {
                std::fprintf(stderr, "quik-terminal: line %d: cannot run: %s\n", number,
                             line.c_str());
                return false;
            }
        }
        return true;
    }

private:
    using Row = QuikDdeExport::Row;

    // The index of the row whose column col holds key, appended when missing.
    int Find(QuikDdeExport::Table table, size_t col, const std::string& key, size_t width) {
        auto& rows = dde_.Rows(table);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (std::get_if<std::string>(&rows[i][col]) &&
                std::get<std::string>(rows[i][col]) == key)
                return static_cast<int>(i);
        }
        rows.push_back(Row(width, std::string()));
        rows.back()[col] = key;
        return static_cast<int>(rows.size()) - 1;
    }

    void Changed(QuikDdeExport::Table table, int index) {
        if (exported_[table])
            dde_.ExportRow(table, index);
    }

    void Quote(const std::string& code, double bid, double offer, double last) {
        int p = Find(QuikDdeExport::Params, 1, code, 6);
        Row& row = dde_.Rows(QuikDdeExport::Params)[static_cast<size_t>(p)];
        if (std::get_if<std::string>(&row[0]) && std::get<std::string>(row[0]).empty())
            row[0] = code;
        row[2] = bid;
        row[3] = offer;
        row[4] = last;
        if (!std::get_if<double>(&row[5]))
            row[5] = 1.0;
        Changed(QuikDdeExport::Params, p);
        auto& changes = dde_.Rows(QuikDdeExport::Changes);
        changes.push_back({time_.empty() ? ClockTime() : time_, code, date_, bid, offer, row[5]});
        Changed(QuikDdeExport::Changes, static_cast<int>(changes.size()) - 1);
    }

    bool Command(const std::string& command, std::istringstream& w) {
        if (command == "date")
            return static_cast<bool>(w >> date_);
        if (command == "time")
            return static_cast<bool>(w >> time_);
        if (command == "param") {
            std::string code, name;
            double bid, offer, last, step;
            if (!(w >> code >> name >> bid >> offer >> last >> step))
                return false;
            int p = Find(QuikDdeExport::Params, 1, code, 6);
            dde_.Rows(QuikDdeExport::Params)[static_cast<size_t>(p)] = {name,  code, bid,
                                                                        offer, last, step};
            Changed(QuikDdeExport::Params, p);
            return true;
        }
        if (command == "quote") {
            std::string code;
            double bid, offer, last = 0;
            if (!(w >> code >> bid >> offer))
                return false;
            w >> last;
            Quote(code, bid, offer, last);
            return true;
        }
        if (command == "spot" || command == "futures") {
            auto table = command == "spot" ? QuikDdeExport::Spot : QuikDdeExport::Futures;
            std::string code;
            double amount;
            if (!(w >> code >> amount))
                return false;
            double lot = 0;
            if (table == QuikDdeExport::Spot && w >> lot) {
                if (lot <= 0)
                    return false;
                spotLots_[code] = lot;
            }
            int i = Find(table, 1, code, 3);
            auto& row = dde_.Rows(table)[static_cast<size_t>(i)];
            row[0] = static_cast<double>(i + 1);
            row[2] = amount;
            Changed(table, i);
            return true;
        }
        if (command == "order") {
            std::string number, code, side, status;
            double qty, balance;
            if (!(w >> number >> code >> side >> qty >> balance >> status))
                return false;
            int i = Find(QuikDdeExport::Orders, 7, number, 8);
            auto& row = dde_.Rows(QuikDdeExport::Orders)[static_cast<size_t>(i)];
            row = {static_cast<double>(i + 1),
                   std::stod(number),
                   code,
                   side,
                   qty,
                   balance,
                   status,
                   number};
            Changed(QuikDdeExport::Orders, i);
            return true;
        }
        if (command == "export") {
            std::string which;
            if (!(w >> which))
                return false;
            // Orders kept from an earlier run are listed from the first export on.
            if (ordersChanged_ != nullptr && ordersChanged_->exchange(false))
                SyncOrders();
            for (int t = 0; t < QuikDdeExport::TableCount; ++t) {
                auto table = QuikDdeExport::Table(t);
                if (which != "all" && which != QuikDdeExport::SheetName(table))
                    continue;
                exported_[t] = true;
                dde_.Export(table);
                if (which != "all")
                    return true;
            }
            return which == "all";
        }
        if (command == "newday") {
            if (!(w >> date_))
                return false;
            dde_.Rows(QuikDdeExport::Changes).clear();
            exported_[QuikDdeExport::Changes] = true;
            dde_.Export(QuikDdeExport::Changes);
            return true;
        }
        if (command == "raw") {
            std::string name, item, hex;
            QuikDdeExport::Table table;
            if (!(w >> name >> item) || !TableByName(name, table))
                return false;
            w >> hex;
            std::vector<std::uint8_t> bytes;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(
                    static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            dde_.PokeRaw(table, item, bytes);
            return true;
        }
        if (command == "restart") {
            long ms;
            if (!(w >> ms) || ms < 0)
                return false;
            restartEvery_ = std::chrono::milliseconds(ms);
            nextRestart_ = std::chrono::steady_clock::now() + restartEvery_;
            return true;
        }
        if (command == "stream")
            return Stream(w);
        if (command == "serve")
            return Serve(w);
        if (command == "walk")
            return Walk(w);
        if (command == "sleep") {
            int ms;
            if (!(w >> ms))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return true;
        }
        if (command == "print") {
            std::string rest;
            std::getline(w, rest);
            std::printf("%s\n", rest.substr(rest.find_first_not_of(' ') == std::string::npos
                                                ? rest.size()
                                                : rest.find_first_not_of(' '))
                                    .c_str());
            std::fflush(stdout);
            return true;
        }
        if (command == "wait") {
            while (!resumed)
                loopWake.Sleep(-1);
            resumed = false;
            return true;
        }
        return false;
    }

    bool Serve(std::istringstream& w) {
        if (server_ == nullptr)
            return false;
        long ms = -1;
        w >> ms;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!stopping && !resumed.exchange(false) &&
               (ms < 0 || std::chrono::steady_clock::now() < until)) {
            RestartIfDue();
            if (ordersChanged_->exchange(false))
                SyncOrders();
            else
                loopWake.Sleep(SleepMs(ms < 0 ? -1 : MsUntil(until)));
        }
        return true;
    }

    // How long a wait for a signal or a change of orders may sleep: at most `ms` (negative: any
    // time), and never past the next restart of the export.
    int SleepMs(int ms) const {
        if (restartEvery_.count() == 0)
            return ms;
        const int restart = MsUntil(nextRestart_);
        return ms < 0 ? restart : std::min(ms, restart);
    }

    // The main program ignores a table after a reconfiguration until it is exported afresh;
    // a QUIK user restarts the export then, which this does on a clock of its own.
    void RestartIfDue() {
        const bool due =
            restartEvery_.count() != 0 && std::chrono::steady_clock::now() >= nextRestart_;
        const bool asked = restartAsked.exchange(false);
        if (!asked && !due)
            return;
        nextRestart_ = std::chrono::steady_clock::now() + restartEvery_;
        // A main program started again is a new server: the export goes to it once it is up.
        const bool connected = dde_.Reconnect(0);
        const bool fillBetween =
            server_ != nullptr &&
            kalvoris::quikpeer::QuikTransactionBehaviour::FromFolder(server_->Folder())
                .fillInRestart;
        std::vector<int> lagging;
        for (int t = 0; connected && t < QuikDdeExport::TableCount; ++t) {
            if (!exported_[t])
                continue;
            // The positions have gone out; the Orders table that follows lists the fills.
            if (t == QuikDdeExport::Orders && fillBetween && server_->Book().FillWorking()) {
                server_->RecordOrders();
                SyncOrders(&lagging);
            }
            dde_.Export(QuikDdeExport::Table(t));
        }
        for (int i : lagging)
            Changed(QuikDdeExport::Spot, i);
        // One who asked hears when every block has been taken.
        if (asked) {
            std::printf(connected ? "restarted\n" : "not restarted\n");
            std::fflush(stdout);
        }
    }

    // Index of the row whose column col holds key; -1 when there is none.
    int Existing(QuikDdeExport::Table table, size_t col, const std::string& key) {
        auto& rows = dde_.Rows(table);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (std::get_if<std::string>(&rows[i][col]) &&
                std::get<std::string>(rows[i][col]) == key)
                return static_cast<int>(i);
        }
        return -1;
    }

    // Moves the security's Spot balance by a signed fill in lots, when its lot is known; the
    // row is poked, or its index added to lagging for a later poke.
    void AddToSpot(const std::string& code, double lots, std::vector<int>* lagging) {
        auto lot = spotLots_.find(code);
        int i = Existing(QuikDdeExport::Spot, 1, code);
        if (lot == spotLots_.end() || i < 0)
            return;
        auto& balance = dde_.Rows(QuikDdeExport::Spot)[static_cast<size_t>(i)][2];
        const double* before = std::get_if<double>(&balance);
        balance = (before ? *before : 0.0) + lots * lot->second;
        if (lagging != nullptr)
            lagging->push_back(i);
        else
            Changed(QuikDdeExport::Spot, i);
    }

    // Every order of the transaction side as an Orders row; changed rows are poked. With
    // lagging nothing is poked: the Orders table is exported next, and the Spot rows changed
    // are added to lagging.
    void SyncOrders(std::vector<int>* lagging = nullptr) {
        for (const auto& order : server_->Book().Orders()) {
            char number[32];
            std::snprintf(number, sizeof number, "%.0f", order.number);
            int i = Find(QuikDdeExport::Orders, 7, number, 8);
            auto& row = dde_.Rows(QuikDdeExport::Orders)[static_cast<size_t>(i)];
            Row fresh = {static_cast<double>(i + 1),
                         order.number,
                         order.secCode,
                         order.buySell,
                         static_cast<double>(order.quantity),
                         static_cast<double>(order.balance),
                         order.status,
                         std::string(number)};
            if (row == fresh)
                continue;
            row = fresh;
            if (lagging == nullptr)
                Changed(QuikDdeExport::Orders, i);
            // The balance follows the fill after the order's row, as the terminal's own does.
            double& counted = filled_[order.number];
            const double filled = static_cast<double>(order.quantity - order.balance);
            if (filled != counted) {
                AddToSpot(order.secCode, order.buySell == "B" ? filled - counted : counted - filled,
                          lagging);
                counted = filled;
            }
        }
    }

    bool Stream(std::istringstream& w) {
        std::string codes[2];
        long count;
        double rate;
        if (!(w >> codes[0] >> codes[1] >> count >> rate) || rate <= 0)
            return false;
        auto start = std::chrono::steady_clock::now();
        // A stream does not wait for each block's answer; the answers are counted at its end.
        dde_.BeginStream();
        for (long i = 0; i < count; ++i) {
            auto slot = start + std::chrono::nanoseconds(static_cast<long>(i * 1e9 / rate));
            std::this_thread::sleep_until(slot);
            // Prices step up and down so every block changes its leg's quote.
            double bid = 100.0 + static_cast<double>((i / 2) % 50) * 0.01;
            Quote(codes[i % 2], bid, bid + 0.02, MonotonicMicros());
        }
        dde_.EndStream();
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("stream %ld blocks in %.3f s\n", count, seconds);
        std::fflush(stdout);
        return true;
    }

    // Until the time comes, serves the transactions that changed orders, if any.
    void ServeUntil(std::chrono::steady_clock::time_point until) {
        while (!stopping && std::chrono::steady_clock::now() < until) {
            RestartIfDue();
            if (ordersChanged_ != nullptr && ordersChanged_->exchange(false))
                SyncOrders();
            else
                loopWake.Sleep(SleepMs(MsUntil(until)));
        }
    }

    bool Walk(std::istringstream& w) {
        std::string codes[2];
        double prices[2];
        double rate;
        if (!(w >> codes[0] >> prices[0] >> codes[1] >> prices[1] >> rate) || rate <= 0 ||
            prices[0] <= 0 || prices[1] <= 0)
            return false;
        unsigned seed;
        if (!(w >> seed))
            seed = std::random_device{}();
        std::mt19937 random(seed);
        std::normal_distribution<double> noise(0.0, 1.0);
        constexpr double step = 0.01;
        double level = (prices[0] + prices[1]) / 2;
        const double startGap = prices[0] - prices[1];
        double gap = startGap;
        // A few ticks a quote for the level; the gap wanders about as much and is pulled back.
        const double move = std::max(step, level * 0.0002);
        const auto start = std::chrono::steady_clock::now();
        int unanswered = 0;
        for (long i = 0; !stopping; ++i) {
            ServeUntil(start + std::chrono::nanoseconds(static_cast<long>(i * 1e9 / rate)));
            if (stopping)
                break;
            level = std::max(10 * step, level + move * noise(random));
            gap += 0.05 * (startGap - gap) + move * noise(random);
            const int leg = static_cast<int>(i % 2);
            const double price = leg == 0 ? level + gap / 2 : level - gap / 2;
            const double bid = std::max(step, std::round(price / step) * step);
            const int failures = dde_.Failures();
            Quote(codes[leg], bid, bid + step, bid);
            // The main program has gone when its server stops answering.
            unanswered = dde_.Failures() > failures ? unanswered + 1 : 0;
            if (unanswered >= 20) {
                std::printf("walk: the main program no longer answers\n");
                std::fflush(stdout);
                break;
            }
        }
        return true;
    }

    QuikDdeExport& dde_;
    kalvoris::quikpeer::QuikTransactionServer* server_ = nullptr;
    std::atomic<bool>* ordersChanged_ = nullptr;
    std::string date_ = "01.01.2026";
    std::string time_;
    bool exported_[QuikDdeExport::TableCount] = {};
    std::chrono::milliseconds restartEvery_{0};
    std::chrono::steady_clock::time_point nextRestart_;
    // Shares in a lot of the Spot rows that follow the fills.
    std::map<std::string, double> spotLots_;
    // Each order's fill already counted in the Spot balance.
    std::map<double, double> filled_;
};

} // namespace

int main(int argc, char** argv) {
    std::string service = "Kalvoris", scenario, quikFolder;
    int timeoutMs = 5000, connectWaitMs = 10000;
    bool printArrivals = false;
    bool keepOrders = false;
    for (int i = 1; i < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--print-arrivals" || option == "--keep-orders") {
            (option == "--keep-orders" ? keepOrders : printArrivals) = true;
            --i;
            continue;
        }
        if (i + 1 >= argc)
            break;
        if (option == "--service")
            service = argv[i + 1];
        else if (option == "--scenario")
            scenario = argv[i + 1];
        else if (option == "--timeout")
            timeoutMs = std::atoi(argv[i + 1]);
        else if (option == "--connect-wait")
            connectWaitMs = std::atoi(argv[i + 1]);
        else if (option == "--quik-folder")
            quikFolder = argv[i + 1];
    }
    std::ifstream in(scenario);
    if (scenario.empty() || !in) {
        std::fprintf(stderr, "usage: %s [--service NAME] --scenario FILE\n", argv[0]);
        return 2;
    }
    std::signal(SIGUSR1, OnResume);
    std::signal(SIGTERM, OnStop);
    std::signal(SIGINT, OnStop);
    std::signal(SIGUSR2, OnRestart);
    std::unique_ptr<kalvoris::quikpeer::QuikTransactionServer> transactions;
    std::atomic<bool> ordersChanged{false};
    if (!quikFolder.empty()) {
        std::string error;
        const std::string library =
            kalvoris::ipc::SharedLibrary::programDir() + "/" + kalvoris::quikpeer::LibraryFileName;
        transactions = std::make_unique<kalvoris::quikpeer::QuikTransactionServer>(quikFolder);
        if (keepOrders)
            transactions->KeepOrders();
        transactions->SetOrdersChanged([&ordersChanged] {
            ordersChanged = true;
            loopWake.Wake();
        });
        if (printArrivals)
            transactions->SetTransactionReceived([](const std::string& text) {
                std::printf("transaction %.0f %s\n", MonotonicMicros(), text.c_str());
                std::fflush(stdout);
            });
        if (!kalvoris::quikpeer::QuikTransactionServer::PrepareFolder(quikFolder, library, error) ||
            !transactions->Start(error)) {
            std::fprintf(stderr, "quik-terminal: %s\n", error.c_str());
            return 3;
        }
        if (!transactions->Book().Orders().empty())
            ordersChanged = true;
    }
    QuikDdeExport dde(service, timeoutMs);
    if (!dde.Connect(connectWaitMs, &stopping)) {
        if (stopping)
            return 0; // stopped before any program served the tables
        std::fprintf(stderr, "quik-terminal: no DDE server %s\n", service.c_str());
        return 3;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    Terminal terminal(dde);
    terminal.SetTransactions(transactions.get(), &ordersChanged);
    bool ok = terminal.Run(in);
    std::printf("done\n");
    std::fflush(stdout);
    return ok && dde.Failures() == 0 ? 0 : 1;
}
