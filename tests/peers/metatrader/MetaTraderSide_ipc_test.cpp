// The simulated MetaTrader side as a program, driven through Ostrix as the main program does.
#include "platform/ipc/FileMapping.h"
#include "platform/ipc/NamedMutex.h"
#include "support/MetaTraderSideTest.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace kalvoris;
using kalvoris::exchange::ExtendedReplyEntry;
using kalvoris::exchange::PositionEntry;
using kalvoris::exchange::ReplyEntry;

namespace {

// Commands go into ostrix under the fixture's System and Key, and the simulated side answers them.
// Behave sets how it answers before the command is sent.
class MetaTraderSideProgram : public test::MetaTraderSideTest {
protected:
    // Takes a fresh id from nextId (100, 101, ...), posts the command with up to five numbers,
    // expects SetCommand to return 1, and returns the id for Reply to wait on.
    int Send(int type, const char* symbol, double p1 = 0, double p2 = 0, double p3 = 0,
             double p4 = 0, double p5 = 0) {
        const int id = nextId++;
        EXPECT_EQ(ostrix.SetCommand(System, id, Key, symbol, type, p1, p2, p3, p4, p5), 1);
        return id;
    }

    // Polls GetReply about once a millisecond, at most timeoutMs times. It returns false when no
    // reply came, and reply is then left as it was.
    bool Reply(int id, ReplyEntry& reply, int timeoutMs = 10000) {
        for (int i = 0; i < timeoutMs; ++i) {
            if (ostrix.GetReply(System, id, Key, &reply) == 1) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The same polling for the extended reply, which carries text, with a fixed 10000 tries.
    bool ExtendedReply(int id, ExtendedReplyEntry& reply) {
        for (int i = 0; i < 10000; ++i) {
            if (ostrix.GetExtendedReply(System, id, Key, &reply) == 1) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Each Send takes the next id, so ids never repeat within a test.
    int nextId = 100;
};

} // namespace

TEST_F(MetaTraderSideProgram, OrdersFillAsToldAndReportPositions) {
    struct Case {
        const char* behaviour;
        int type;
        double volume;
        bool answered;
        int error;
        double filled;
        double position;
    } cases[] = {
        {"", 2, 0.5, true, 0, 0.5, 0.5},
        {"fill=partial\n", -4, 0.3, true, 0, 0.15, 0.35},
        {"fill=partial\nerror=1\n", -1, 1.0, true, 1, 0.5, -0.15},
        {"fill=none\n", 1, 1.0, true, 0, 0, -0.15},
        {"answer=0\n", 3, 0.2, false, 0, 0.2, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Behave(c.behaviour);
        const int id = Send(c.type, "EURUSD", c.volume, 1.2347, 3, 0, 0);
        ReplyEntry reply{};
        // A case that expects no reply waits only 300 ms before the test accepts its absence.
        ASSERT_EQ(Reply(id, reply, c.answered ? 10000 : 300), c.answered);
        if (c.answered) {
            EXPECT_EQ(reply.error, c.error);
            EXPECT_NEAR(reply.value, c.filled, 1e-9);
        }
        // A case that fills nothing leaves no new position to read, so it is skipped.
        if (c.filled == 0) {
            continue;
        }
        PositionEntry position{};
        // Waits up to about 10000 ms for the side to publish a position.
        for (int i = 0; i < 10000 && ostrix.GetPosition(System, &position) != 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(position.key, Key);
        EXPECT_STREQ(position.symbol, "EURUSD");
        EXPECT_NEAR(position.position, c.position, 1e-9);
    }
}

TEST_F(MetaTraderSideProgram, AnswersSymbolAndBarQueries) {
    ReplyEntry reply{};
    // Type 104 is expected to answer the value 4. Type 105 answers text: index 1 gives "GBPUSD",
    // and index 9 gives error 1.
    ASSERT_TRUE(Reply(Send(104, ""), reply));
    EXPECT_EQ(reply.value, 4);

    ExtendedReplyEntry extended{};
    ASSERT_TRUE(ExtendedReply(Send(105, "", 1), extended));
    EXPECT_EQ(extended.error, 0);
    // strnlen stops at the end of the array, so text that fills it with no terminator is still
    // read within bounds.
    EXPECT_EQ(std::string(extended.text, strnlen(extended.text, sizeof extended.text)), "GBPUSD");
    ASSERT_TRUE(ExtendedReply(Send(105, "", 9), extended));
    EXPECT_EQ(extended.error, 1);

    ASSERT_TRUE(Reply(Send(106, "EURUSD", 9), reply));
    EXPECT_DOUBLE_EQ(reply.value, 1.2345);

    // With notready=2, the first two 200 queries answer error 1 and the third answers 0 with the
    // value 100.
    Behave("notready=2\n");
    for (int expected : {1, 1, 0}) {
        ASSERT_TRUE(Reply(Send(200, "EURUSD", 60), reply));
        EXPECT_EQ(reply.error, expected);
    }
    EXPECT_EQ(reply.value, 100);
}

TEST_F(MetaTraderSideProgram, SeriesComeThroughAFileMap) {
    struct Case {
        int kind;
        int count;
        std::vector<double> expected;
    } cases[] = {
        {0, 3, {20240101, 20240102, 20240103}},
        {5, 3, {1.1003, 1.1013, 1.1023}},
    };
    for (const Case& c : cases) {
        ReplyEntry reply{};
        // Type 203 asks for count values of kind, and the reply's value is a slot. The slot names
        // both the map and its mutex as "<Key>_<slot>".
        ASSERT_TRUE(Reply(Send(203, "EURUSD", 60, 0, c.count, 0, c.kind), reply));
        const int slot = static_cast<int>(reply.value);
        ASSERT_GE(slot, 0);
        const std::string suffix = std::to_string(Key) + "_" + std::to_string(slot);
        ipc::NamedMutex* mutex = ipc::NamedMutex::open("OstrixFileMapMutex_" + suffix);
        ASSERT_NE(mutex, nullptr);
        {
            ipc::NamedMutexLock lock(mutex, 5000);
            ASSERT_TRUE(lock.held());
            ipc::FileMapping map;
            ASSERT_EQ(map.open("OstrixFileMap_" + suffix), ipc::FileMapping::Result::Ok);
            const bool ints = c.kind == 0;
            // Kind 0 comes as four-byte integers and any other kind as eight-byte doubles, so 3
            // values need 12 or 24 bytes.
            ASSERT_TRUE(map.fits(0, c.count * (ints ? 4 : 8)));
            for (int i = 0; i < c.count; ++i) {
                double value;
                if (ints) {
                    std::int32_t v;
                    // memcpy reads each value without assuming the map's bytes are aligned for
                    // that type.
                    std::memcpy(&v, static_cast<char*>(map.data()) + 4 * i, 4);
                    value = v;
                } else {
                    std::memcpy(&value, static_cast<char*>(map.data()) + 8 * i, 8);
                }
                EXPECT_NEAR(value, c.expected[i], 1e-12);
            }
        }
        // After reading, type 204 with the same slot is expected to answer error 0.
        ASSERT_TRUE(Reply(Send(204, "EURUSD", slot), reply));
        EXPECT_EQ(reply.error, 0);
    }
}

TEST_F(MetaTraderSideProgram, MapFaultsOnRequest) {
    // shortmap makes the map smaller than 10 doubles (80 bytes), and holdmaplock keeps its mutex
    // held, so a 200 ms wait for it fails.
    Behave("shortmap=1\nholdmaplock=1\n");
    ReplyEntry reply{};
    ASSERT_TRUE(Reply(Send(203, "EURUSD", 60, 0, 10, 0, 5), reply));
    const std::string suffix = std::to_string(Key) + "_" + std::to_string(int(reply.value));
    ipc::FileMapping map;
    ASSERT_EQ(map.open("OstrixFileMap_" + suffix), ipc::FileMapping::Result::Ok);
    EXPECT_FALSE(map.fits(0, 10 * 8));
    ipc::NamedMutexLock lock(ipc::NamedMutex::open("OstrixFileMapMutex_" + suffix), 200);
    EXPECT_FALSE(lock.held());
}
