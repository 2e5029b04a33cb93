/*
 * Runs four writer processes and two reader processes against one exchange library, with a shared
 * "stress" section of counters beside it that the fixture opens before spawning them. Each writer
 * sends every reader numbered quotes and, every fourth step, a command whose id carries its writer
 * and sequence. Each reader drains its system's quotes and its key's commands, checks every record
 * against what could have been written and against its writer's order, and prints one line that
 * the test compares. With keepUp the writers stay within a window of unread records, so nothing
 * may be lost; without it records may be dropped but must never be reordered or repeated.
 */
#include "platform/ipc/MessageWindow.h"
#include "platform/ipc/SharedSection.h"
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace kalvoris;

using namespace kalvoris::exchange;
using kalvoris::ipc::MessageWindow;
using kalvoris::ipc::SharedSection;
using kalvoris::ipc::WindowMessage;
using kalvoris::test::ChildProcess;
using kalvoris::test::IpcTestNamespace;

namespace {

constexpr int Writers = 4;
constexpr int Readers = 2;
// Quotes in flight to one reader stay below what compaction could drop unread (750 of 1000),
// commands below 75 of 100.
constexpr std::int64_t QuoteWindow = 700;
constexpr std::int64_t CommandWindow = 60;

// Counters the test processes share beside the library.
struct Control {
    // Each array is indexed by reader. The writer bumps the sent counters before the write, so
    // sent minus read never undercounts what is in flight.
    std::atomic<std::int64_t> quotesSent[Readers];
    std::atomic<std::int64_t> quotesRead[Readers];
    std::atomic<std::int64_t> commandsSent[Readers];
    std::atomic<std::int64_t> commandsRead[Readers];
    // The number of writers that finished every send. Readers without keepUp need it before they
    // can treat empty queues as the end.
    std::atomic<int> writersDone;
};

struct Setup {
    int quotesPerReader; // per writer
    bool keepUp;         // writers wait for the readers
};

// Reads the two setup arguments starting at `at`. For example, args {"1","20000","0"} with at 1
// give 20000 quotes per reader and keepUp false.
Setup setupFrom(const std::vector<std::string>& args, std::size_t at) {
    return Setup{std::atoi(args.at(at).c_str()), args.at(at + 1) == "1"};
}

// Writers and readers map the section the fixture opened. A null result makes the child exit with
// code 3.
Control* openControl(SharedSection& section) {
    if (!section.open("stress", sizeof(Control), nullptr)) {
        return nullptr;
    }
    return static_cast<Control*>(section.data());
}

// Spins while at least `window` records are unread. For example, with window 700, sent 1000 and
// read 300, it yields until read reaches 301.
void waitBelow(const std::atomic<std::int64_t>& sent, const std::atomic<std::int64_t>& read,
               std::int64_t window) {
    while (sent.load() - read.load() >= window) {
        std::this_thread::yield();
    }
}

// A command id carries its writer and sequence, so that one getter tells both.
constexpr int CommandIdBase = 1000000;

// Writer w: to each reader, quotes 1..n (sequence in both prices) and every fourth step a
// command with the next command sequence in its id and volume.
int writerMain(const std::vector<std::string>& args) {
    const int w = std::atoi(args.at(0).c_str());
    const Setup setup = setupFrom(args, 1);
    OstrixLibrary o;
    kalvoris::test::loadExchangeLibrary(o);
    SharedSection section;
    Control* control = openControl(section);
    if (control == nullptr) {
        return 3;
    }
    const std::string symbol = "W" + std::to_string(w);
    int commandSeq = 0;
    // Steps 4, 8, 12 and so on carry commands, so n quotes give n/4 commands. For example, 100000
    // quotes give 25000 commands per reader.
    for (int seq = 1; seq <= setup.quotesPerReader; ++seq) {
        const bool command = seq % 4 == 0;
        if (command) {
            ++commandSeq;
        }
        for (int r = 0; r < Readers; ++r) {
            if (setup.keepUp) {
                waitBelow(control->quotesSent[r], control->quotesRead[r], QuoteWindow);
            }
            control->quotesSent[r].fetch_add(1);
            if (o.SetDataForSystem(r, w, symbol.c_str(), 1, 2, 2024, 10, 11, 12, seq, -seq, 0) !=
                1) {
                std::printf("quote failed\n");
                return 4;
            }
            if (!command) {
                continue;
            }
            if (setup.keepUp) {
                waitBelow(control->commandsSent[r], control->commandsRead[r], CommandWindow);
            }
            control->commandsSent[r].fetch_add(1);
            // Key r + 1 is the key SetUp related to system r. The id for writer 2's fifth command
            // is 2000005. The volume repeats the sequence so that the reader can check the head's
            // fields.
            if (o.SetCommand(w, w * CommandIdBase + commandSeq, r + 1, symbol.c_str(), 1,
                             commandSeq, 0, 0, 0, 0) != 1) {
                std::printf("command failed\n");
                return 5;
            }
        }
    }
    control->writersDone.fetch_add(1);
    std::printf("written\n");
    return 0;
}

// Reader r: drains quotes of system r and commands of key r + 1, checking that each record is
// one that was written, in its writer's order, never twice, and with keepUp that none is lost.
int readerMain(const std::vector<std::string>& args) {
    const int r = std::atoi(args.at(0).c_str());
    const Setup setup = setupFrom(args, 1);
    OstrixLibrary o;
    kalvoris::test::loadExchangeLibrary(o);
    SharedSection section;
    Control* control = openControl(section);
    if (control == nullptr) {
        return 3;
    }
    MessageWindow window;
    // Only reader 0 registers a window and sleeps on its messages. Reader 1 yields instead, so
    // both ways of waiting are exercised.
    if (r == 0) {
        if (!window.create() || o.SetHandle(r, window.handle()) != 1) {
            return 6;
        }
    }
    const int commandsPerReader = setup.quotesPerReader / 4;
    int lastQuote[Writers] = {};
    int lastCommand[Writers] = {};
    std::int64_t quotes = 0;
    std::int64_t commands = 0;
    // Puts the reason on the reader's line, which the test compares with the "ok" line. Returning
    // 0 keeps the exit code passing while the line fails.
    auto fail = [&](const std::string& why) {
        std::printf("bad %s after %lld quotes %lld commands\n", why.c_str(),
                    static_cast<long long>(quotes), static_cast<long long>(commands));
        return 0;
    };
    for (;;) {
        bool any = false;
        QuoteEntry q{};
        while (o.GetData(r, &q) == 1) {
            any = true;
            const int w = q.key;
            // price1 carries the sequence and price2 its negation. Checking both, together with
            // the symbol, catches a record that mixes two writes.
            const int seq = static_cast<int>(q.price1);
            if (w < 0 || w >= Writers || std::string(q.symbol) != "W" + std::to_string(w) ||
                q.price2 != -q.price1 || seq < 1 || seq > setup.quotesPerReader ||
                q.price1 != seq) {
                return fail("quote never written");
            }
            // Order is tracked per writer, because records of different writers interleave freely.
            if (seq <= lastQuote[w]) {
                return fail("quote out of order or twice");
            }
            if (setup.keepUp && seq != lastQuote[w] + 1) {
                return fail("quote missing");
            }
            lastQuote[w] = seq;
            ++quotes;
            control->quotesRead[r].fetch_add(1);
        }
        // GetCommand only reads the head. The loop moves on only through NextCommand, so every
        // accepted id is removed exactly once.
        for (int id = o.GetCommand(r + 1); id > 0; id = o.GetCommand(r + 1)) {
            any = true;
            const int w = id / CommandIdBase;
            const int seq = id % CommandIdBase;
            // For example, id 3000025 splits into writer 3 and sequence 25.
            if (w < 0 || w >= Writers || seq < 1 || seq > commandsPerReader) {
                return fail("command never written");
            }
            // The getters read the head one call at a time; only while nothing is dropped is
            // the head the same record for all of them.
            if (setup.keepUp) {
                char symbol[16];
                o.GetCommandSymbol(r + 1, symbol);
                if (o.GetCommandSystemID(r + 1) != w ||
                    std::string(symbol) != "W" + std::to_string(w) ||
                    o.GetCommandVolume(r + 1) != seq) {
                    return fail("command fields of another record");
                }
            }
            if (seq <= lastCommand[w]) {
                return fail("command out of order or twice");
            }
            if (setup.keepUp && seq != lastCommand[w] + 1) {
                return fail("command missing");
            }
            lastCommand[w] = seq;
            ++commands;
            if (o.NextCommand(r + 1) != 1) {
                return fail("next command");
            }
            control->commandsRead[r].fetch_add(1);
        }
        if (any) {
            continue;
        }
        // With keepUp every record must arrive, so a reader stops after 4 × n quotes and 4 × (n/4)
        // commands.
        const bool allRead = quotes == std::int64_t{Writers} * setup.quotesPerReader &&
                             commands == std::int64_t{Writers} * commandsPerReader;
        // Without keepUp some records are dropped and the counts never add up. The reader stops
        // once all writers are done and both queues read empty: GetData gives 0 and GetCommand
        // gives -1.
        if (allRead || (!setup.keepUp && control->writersDone.load() == Writers &&
                        o.GetData(r, &q) == 0 && o.GetCommand(r + 1) == -1)) {
            break;
        }
        if (r == 0) {
            WindowMessage m{};
            // A bounded wait on the window. A missed or late message only delays the next poll
            // instead of stalling the reader.
            window.waitReceive(m, 5);
        } else {
            std::this_thread::yield();
        }
    }
    std::printf("ok %lld %lld\n", static_cast<long long>(quotes), static_cast<long long>(commands));
    return 0;
}

const bool childRoles =
    kalvoris::test::runChildRoles({{"writer", writerMain}, {"reader", readerMain}});

class ExchangeStressIpc : public ::testing::Test {
protected:
    void SetUp() override {
        kalvoris::test::loadExchangeLibrary(o);
        for (int r = 0; r < Readers; ++r) {
            // Reader r owns system r and key r + 1, which are the numbers the writers send to.
            ASSERT_EQ(o.SetRelation(r, r + 1, "STRESS"), 1);
        }
        // The fixture keeps this section mapped for the whole test, so the children all see one
        // set of counters.
        ASSERT_NE(openControl(control), nullptr);
    }

    // Runs the writers and readers; returns the readers' lines.
    std::vector<std::string> run(int quotesPerReader, bool keepUp) {
        const std::vector<std::string> setup = {std::to_string(quotesPerReader),
                                                keepUp ? "1" : "0"};
        // Readers start before writers, so that throttled writers find someone draining their
        // records.
        std::vector<ChildProcess> readers;
        for (int r = 0; r < Readers; ++r) {
            std::vector<std::string> args = {std::to_string(r)};
            args.insert(args.end(), setup.begin(), setup.end());
            readers.push_back(ChildProcess::spawn("reader", args));
        }
        std::vector<ChildProcess> writers;
        for (int w = 0; w < Writers; ++w) {
            std::vector<std::string> args = {std::to_string(w)};
            args.insert(args.end(), setup.begin(), setup.end());
            writers.push_back(ChildProcess::spawn("writer", args));
        }
        // Writers are collected first. A reader prints its line only after it has read everything
        // or has seen every writer done.
        for (auto& w : writers) {
            EXPECT_EQ(w.readLine(300000), "written");
            EXPECT_EQ(w.wait(), 0);
        }
        std::vector<std::string> lines;
        for (auto& r : readers) {
            lines.push_back(r.readLine(300000));
            EXPECT_EQ(r.wait(), 0);
        }
        return lines;
    }

    // No lock wait may time out here, however loaded the machine.
    IpcTestNamespace ns{60000};
    OstrixLibrary o;
    SharedSection control;
};

// 4 writers x 2 readers x (100,000 quotes + 25,000 commands) = 1,000,000 records.
TEST_F(ExchangeStressIpc, ReadersThatKeepUpGetEveryRecordOnceAndInOrder) {
    const auto lines = run(100000, true);
    for (const auto& line : lines) {
        EXPECT_EQ(line, "ok 400000 100000");
    }
}

TEST_F(ExchangeStressIpc, OverflowLosesRecordsButNeverReordersOrRepeats) {
    // Records are lost at random without throttling, so only the "ok " prefix is checked. Any
    // "bad" line fails the test.
    const auto lines = run(20000, false);
    for (const auto& line : lines) {
        EXPECT_EQ(line.rfind("ok ", 0), 0u) << line;
    }
}

} // namespace
