#include "platform/dde/DdeConversation.h"
#include "platform/dde/DdeServer.h"
#include "platform/dde/DdeWire.h"

#include "support/ChildProcess.h"
#include "support/OwnerLoop.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <grp.h>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace kalvoris;

using namespace kalvoris::dde;
using kalvoris::test::ChildProcess;
using kalvoris::test::IpcTestNamespace;

namespace {

DdeBytes Bytes(const std::string& s) {
    return DdeBytes(s.begin(), s.end());
}

class DdeServerTest : public ::testing::Test {
protected:
    IpcTestNamespace ns;
    OwnerLoop owner;

    // Runs a client transaction on another thread while this thread serves the owner's loop.
    template <class F> auto WhileServing(F fn) {
        auto result = std::async(std::launch::async, fn);
        owner.ServeUntil(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return result.get();
    }

    // Serves the owner's loop until the child ends; gives its exit code.
    int ServeUntilExit(ChildProcess& child) {
        std::promise<int> exitCode;
        std::thread waiter([&] { exitCode.set_value(child.wait()); });
        auto done = exitCode.get_future();
        owner.ServeUntil(
            [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            20000);
        waiter.join();
        return done.get();
    }
};

TEST_F(DdeServerTest, PokeAnswersWhatTheOwnersHandlerDecides) {
    std::thread::id handlerThread;
    std::vector<std::string> seen;
    DdeServer::Handlers h;
    h.poke = [&](const std::string& topic, const std::string& item, uint32_t format,
                 DdeBytes& data) {
        handlerThread = std::this_thread::get_id();
        seen.push_back(topic + "|" + item + "|" + std::to_string(format) + "|" +
                       std::string(data.begin(), data.end()));
        return item == "refuse" ? DdePokeResult::NotProcessed : DdePokeResult::Ack;
    };
    DdeServer server("Kalvoris", h, owner.Executor());
    // Service names are compared without case.
    auto conv = DdeConversation::Connect("KALVORIS", "[Kalvoris]Params", 2000);
    ASSERT_TRUE(conv);

    struct Case {
        std::string item;
        DdeBytes data;
        DdePokeResult expected;
    };
    const Case cases[] = {
        {"R1C1:R2C2", Bytes("abc"), DdePokeResult::Ack},
        {"refuse", Bytes("x"), DdePokeResult::NotProcessed},
        {"R3C1:R3C1", DdeBytes(200000, 7), DdePokeResult::Ack}, // larger than one read
        {"R4C1:R4C1", {}, DdePokeResult::Ack},
    };
    for (const auto& c : cases) {
        auto r = WhileServing([&] { return conv->Poke(c.item, DdeFormatXlTable, c.data, 2000); });
        EXPECT_EQ(r, c.expected) << c.item;
    }
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], "[Kalvoris]Params|R1C1:R2C2|" + std::to_string(DdeFormatXlTable) + "|abc");
    EXPECT_EQ(seen[2].size(), std::string("[Kalvoris]Params|R3C1:R3C1|49374|").size() + 200000);
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
}

TEST_F(DdeServerTest, ServerWithoutPokeHandlerDoesNotProcessPokes) {
    DdeServer server("Kalvoris", {}, owner.Executor());
    auto conv = DdeConversation::Connect("Kalvoris", "any", 2000);
    ASSERT_TRUE(conv);
    EXPECT_EQ(WhileServing([&] { return conv->Poke("R1C1", 1, Bytes("a"), 2000); }),
              DdePokeResult::NotProcessed);
}

// A stream of pokes sent without waiting: each is still answered, in order, and the tally tells
// whether every one was acknowledged.
TEST_F(DdeServerTest, PokesSentWithoutWaitingAreAllAnsweredAndTallied) {
    std::mutex seenMutex;
    std::vector<std::string> seen;
    DdeServer::Handlers h;
    h.poke = [&](const std::string&, const std::string& item, uint32_t, DdeBytes&) {
        std::lock_guard<std::mutex> lock(seenMutex);
        seen.push_back(item);
        return item == "refuse" ? DdePokeResult::NotProcessed : DdePokeResult::Ack;
    };
    auto server = std::make_unique<DdeServer>("Stream", h); // handlers on the server's thread
    auto conv = DdeConversation::Connect("Stream", "[Kalvoris]Params", 2000);
    ASSERT_TRUE(conv);

    std::vector<std::string> sent;
    for (int i = 0; i < 500; ++i) {
        sent.push_back(i == 250 ? "refuse" : "R" + std::to_string(i + 2) + "C1");
        ASSERT_TRUE(conv->PokeNoWait(sent.back(), DdeFormatXlTable, Bytes("x")));
    }
    EXPECT_EQ(conv->AwaitPokes(2000), DdePokeResult::NotProcessed);
    {
        std::lock_guard<std::mutex> lock(seenMutex);
        EXPECT_EQ(seen, sent);
    }
    // The tally starts afresh, and a waiting poke in between is answered as ever.
    ASSERT_TRUE(conv->PokeNoWait("R2C1", DdeFormatXlTable, Bytes("x")));
    EXPECT_EQ(conv->Poke("refuse", DdeFormatXlTable, Bytes("x"), 2000),
              DdePokeResult::NotProcessed);
    ASSERT_TRUE(conv->PokeNoWait("R3C1", DdeFormatXlTable, Bytes("x")));
    EXPECT_EQ(conv->AwaitPokes(2000), DdePokeResult::Ack);
    EXPECT_EQ(conv->AwaitPokes(2000), DdePokeResult::Ack); // nothing outstanding

    server.reset();
    EXPECT_EQ(conv->AwaitPokes(2000), DdePokeResult::Ack); // nothing was outstanding
    // Once the server is gone, a stream's pokes are not acknowledged (the link is found broken
    // by the send or by the reader, whichever comes first).
    for (int i = 0; i < 100 && conv->PokeNoWait("R2C1", DdeFormatXlTable, Bytes("x")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const DdePokeResult gone = conv->AwaitPokes(2000);
    EXPECT_TRUE(gone == DdePokeResult::Disconnected || gone == DdePokeResult::Timeout);
}

TEST_F(DdeServerTest, ConnectFailsWithoutServerOrWhenTopicIsRefused) {
    EXPECT_FALSE(DdeConversation::Connect("Nobody", "t", 500));
    DdeServer::Handlers h;
    h.connect = [](const std::string& topic) { return topic == "ok"; };
    DdeServer server("Svc", h, owner.Executor());
    EXPECT_FALSE(WhileServing([&] { return DdeConversation::Connect("Svc", "no", 2000); }));
    EXPECT_TRUE(WhileServing([&] { return DdeConversation::Connect("Svc", "ok", 2000); }));
}

TEST_F(DdeServerTest, ServiceNameIsServedOnceAndFreedByTheServer) {
    {
        DdeServer first("Kalvoris", {});
        try {
            DdeServer second("kalvoris", {});
            FAIL() << "a second server took the name";
        } catch (const DdeError& e) {
            EXPECT_EQ(e.kind(), DdeError::Register);
        }
    }
    DdeServer again("Kalvoris", {});
    EXPECT_TRUE(DdeConversation::Connect("Kalvoris", "t", 2000));
}

TEST_F(DdeServerTest, NamespacesDoNotMeet) {
    DdeServer server("Kalvoris", {});
    IpcTestNamespace other;
    EXPECT_FALSE(DdeConversation::Connect("Kalvoris", "t", 500));
    DdeServer second("Kalvoris", {}); // the name is free in the other namespace
}

TEST_F(DdeServerTest, RequestGivesTheOwnersDataOrRefuses) {
    DdeServer::Handlers h;
    h.request = [](const std::string& topic, const std::string& item, uint32_t, DdeBytes& out) {
        if (item != "last")
            return false;
        out = Bytes(topic + ":42.5");
        return true;
    };
    DdeServer server("Feed", h, owner.Executor());
    auto conv = DdeConversation::Connect("Feed", "SBER", 2000);
    ASSERT_TRUE(conv);
    DdeBytes out;
    EXPECT_TRUE(WhileServing([&] { return conv->Request("last", DdeFormatText, out, 2000); }));
    EXPECT_EQ(out, Bytes("SBER:42.5"));
    EXPECT_FALSE(WhileServing([&] { return conv->Request("bid", DdeFormatText, out, 2000); }));
}

TEST_F(DdeServerTest, AdviseLoopDeliversDataOnTheOwnersThreadUntilStopped) {
    std::vector<std::string> stopped;
    DdeServer::Handlers h;
    h.adviseStart = [](const std::string&, const std::string& item, uint32_t) {
        return item != "forbidden";
    };
    h.adviseStop = [&](const std::string&, const std::string& item) { stopped.push_back(item); };
    DdeServer server("Feed", h, owner.Executor());
    auto conv = DdeConversation::Connect("Feed", "ESZ6", 2000, owner.Executor());
    ASSERT_TRUE(conv);
    std::vector<std::string> got;
    std::thread::id where;
    conv->SetAdviseHandler([&](const std::string& item, uint32_t, const DdeBytes& data) {
        where = std::this_thread::get_id();
        got.push_back(item + "=" + std::string(data.begin(), data.end()));
    });
    EXPECT_TRUE(WhileServing([&] { return conv->AdviseStart("Bid", DdeFormatText, 2000); }));
    EXPECT_FALSE(WhileServing([&] { return conv->AdviseStart("forbidden", 1, 2000); }));

    EXPECT_EQ(server.PostAdvise("esz6", "BID", DdeFormatText, Bytes("10")), 1);
    EXPECT_EQ(server.PostAdvise("ESZ6", "Ask", DdeFormatText, Bytes("11")), 0);
    EXPECT_EQ(server.PostAdvise("NQZ6", "Bid", DdeFormatText, Bytes("12")), 0);
    ASSERT_TRUE(owner.ServeUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0], "BID=10");
    EXPECT_EQ(where, std::this_thread::get_id());

    EXPECT_TRUE(WhileServing([&] { return conv->AdviseStop("bid", 2000); }));
    EXPECT_EQ(stopped, std::vector<std::string>{"bid"});
    EXPECT_EQ(server.PostAdvise("ESZ6", "Bid", DdeFormatText, Bytes("13")), 0);
}

TEST_F(DdeServerTest, PokeTimesOutWhileTheOwnerIsBusyAndServerStillShutsDown) {
    DdeServer::Handlers h;
    h.poke = [](const std::string&, const std::string&, uint32_t, DdeBytes&) {
        return DdePokeResult::Ack;
    };
    auto server = std::make_unique<DdeServer>("Busy", h, owner.Executor());
    auto conv = DdeConversation::Connect("Busy", "t", 2000);
    ASSERT_TRUE(conv);
    // Nobody serves the owner's loop: the poke cannot be answered.
    EXPECT_EQ(conv->Poke("R1C1", 1, Bytes("a"), 200), DdePokeResult::Timeout);
    server.reset();  // must not wait for the owner
    owner.Serve(50); // the queued handler finds the server gone and does nothing
    EXPECT_EQ(conv->Poke("R1C1", 1, Bytes("a"), 2000), DdePokeResult::Disconnected);
}

TEST_F(DdeServerTest, ClientLearnsWhenTheServerGoesAway) {
    auto server = std::make_unique<DdeServer>("Gone", DdeServer::Handlers{});
    auto conv = DdeConversation::Connect("Gone", "t", 2000, owner.Executor());
    ASSERT_TRUE(conv);
    bool disconnected = false;
    conv->SetDisconnectHandler([&] { disconnected = true; });
    server.reset();
    EXPECT_TRUE(owner.ServeUntil([&] { return disconnected; }));
    EXPECT_FALSE(conv->Connected());
}

// The server's end is closed by the time its object is gone: a client that looks then, before
// its reader has run, sees a dead link and a poke on it is Disconnected, not a time-out.
TEST_F(DdeServerTest, ClientSeesAServerGoneAtOnce) {
    auto server = std::make_unique<DdeServer>("Gone", DdeServer::Handlers{});
    auto conv = DdeConversation::Connect("Gone", "t", 2000);
    ASSERT_TRUE(conv);
    EXPECT_TRUE(conv->Connected());
    server.reset();
    EXPECT_FALSE(conv->Connected());
    EXPECT_EQ(conv->Poke("R1C1", 1, Bytes("a"), 2000), DdePokeResult::Disconnected);
}

// Frames that do not parse end only the conversation that sent them.
TEST_F(DdeServerTest, GarbageEndsOnlyItsOwnConversation) {
    int pokes = 0;
    DdeServer::Handlers h;
    h.poke = [&](const std::string&, const std::string&, uint32_t, DdeBytes&) {
        ++pokes;
        return DdePokeResult::Ack;
    };
    DdeServer server("Kalvoris", h);
    auto good = DdeConversation::Connect("Kalvoris", "t", 2000);
    ASSERT_TRUE(good);

    const std::vector<DdeBytes> garbage = {
        {0xff, 0xff, 0xff, 0xff, 1},                        // length above the frame limit
        {12, 0, 0, 0, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, // unknown type
        [] {                                                // name longer than its frame
            DdeFrame f;
            f.type = DdeMsg::Connect;
            f.name = "topic";
            auto b = DdeWire::Encode(f);
            b[4 + 10] = 200;
            return b;
        }(),
        [] { // a poke before any connect
            DdeFrame f;
            f.type = DdeMsg::Poke;
            return DdeWire::Encode(f);
        }(),
    };
    for (const auto& bytes : garbage) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        timeval tv{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string path = DdeWire::SocketPath("Kalvoris");
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        ASSERT_TRUE(DdeWire::WriteAll(fd, bytes));
        char c;
        EXPECT_EQ(recv(fd, &c, 1, 0), 0) << "the server should close the link";
        close(fd);
    }
    EXPECT_EQ(good->Poke("R1C1", 1, Bytes("a"), 2000), DdePokeResult::Ack);
    EXPECT_EQ(pokes, 1);
    EXPECT_EQ(server.ConversationCount(), 1u);
}

TEST_F(DdeServerTest, InProcessPokeTakesTheSamePath) {
    std::string got;
    DdeServer::Handlers h;
    h.poke = [&](const std::string& topic, const std::string& item, uint32_t, DdeBytes& data) {
        got = topic + "|" + item + "|" + std::string(data.begin(), data.end());
        return DdePokeResult::Ack;
    };
    DdeServer server("Kalvoris", h, owner.Executor());
    EXPECT_EQ(server.Poke("[Kalvoris]Spot", "R1C1:R1C3", DdeFormatXlTable, Bytes("xyz")),
              DdePokeResult::Ack);
    EXPECT_EQ(got, "[Kalvoris]Spot|R1C1:R1C3|xyz");
}

// The client half runs in a process of its own: the test program started again in a role.
int PokingClient(const std::vector<std::string>& args) {
    auto conv = DdeConversation::Connect(args.at(0), "[Kalvoris]Orders", 5000);
    if (!conv)
        return 2;
    for (int i = 0; i < 50; ++i) {
        if (conv->Poke("R" + std::to_string(i + 1) + "C1", DdeFormatXlTable,
                       Bytes("block" + std::to_string(i)), 5000) != DdePokeResult::Ack)
            return 3;
    }
    return conv->Poke("stop", DdeFormatXlTable, {}, 5000) == DdePokeResult::NotProcessed ? 0 : 4;
}

// The user that a root test plays for the other side.
constexpr uid_t OtherUser = 65534;

bool BecomeOtherUser() {
    return setgroups(0, nullptr) == 0 && setresgid(OtherUser, OtherUser, OtherUser) == 0 &&
           setresuid(OtherUser, OtherUser, OtherUser) == 0;
}

int ConnectTo(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

// Waits for the next frame on fd: Frame, or NeedMore when the link closed or nothing came.
DdeFrameReader::Result ReadFrame(int fd, DdeFrame& frame, int timeoutMs) {
    DdeFrameReader reader;
    uint8_t buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return DdeFrameReader::NeedMore;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return DdeFrameReader::NeedMore;
        reader.Feed(buffer, static_cast<size_t>(n));
        auto r = reader.Next(frame);
        if (r != DdeFrameReader::NeedMore)
            return r;
    }
}

// Another user's client: asks the server at the path for a conversation. 0 when the server
// ends the link without an answer.
int ForeignClient(const std::vector<std::string>& args) {
    if (!BecomeOtherUser())
        return 10;
    int fd = ConnectTo(args.at(0));
    if (fd < 0)
        return 11; // the folder kept us out: the test proves nothing
    DdeFrame hello;
    hello.type = DdeMsg::Connect;
    hello.name = "[Kalvoris]Params";
    DdeWire::WriteAll(fd, DdeWire::Encode(hello)); // may fail once the server has closed
    DdeFrame reply;
    auto r = ReadFrame(fd, reply, 10000);
    close(fd);
    return r == DdeFrameReader::NeedMore ? 0 : 12;
}

// Another user's server at the path: accepts one link and, should a Connect arrive, grants it.
// 0 when the client left without saying a word.
int ForeignServer(const std::vector<std::string>& args) {
    if (!BecomeOtherUser())
        return 10;
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, args.at(0).c_str(), args.at(0).size() + 1);
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(listener, 4) != 0)
        return 11;
    std::printf("ready\n");
    std::fflush(stdout);
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0)
        return 13;
    int fd = accept(listener, nullptr, nullptr);
    DdeFrame hello;
    if (ReadFrame(fd, hello, 10000) != DdeFrameReader::Frame)
        return 0;
    DdeFrame reply;
    reply.type = DdeMsg::ConnectReply;
    reply.status = 1;
    DdeWire::WriteAll(fd, DdeWire::Encode(reply));
    return 12;
}

// Descriptors a server short of them has left for conversations.
constexpr int SpareDescriptors = 4;

// A server whose process may open only a few more descriptors; serves until killed.
int ServerShortOfDescriptors(const std::vector<std::string>&) {
    DdeServer::Handlers h;
    h.poke = [](const std::string&, const std::string&, uint32_t, DdeBytes&) {
        return DdePokeResult::Ack;
    };
    // Descriptors the runner leaked to us would leave gaps below the highest one and so more
    // room than meant, or a limit above the hard one: only the standard three stay.
    close_range(3, ~0U, 0);
    DdeServer server("Kalvoris", h);
    const auto openDescriptors = [] {
        std::vector<int> open;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            open.push_back(std::atoi(entry.path().filename().c_str()));
        return open;
    };
    const std::size_t before = openDescriptors().size();
    // A sanitizer checks a type the first time it meets it and needs descriptors to do so: one
    // whole conversation while there are some leaves it nothing to check once there are none.
    {
        auto warm = DdeConversation::Connect("Kalvoris", "[Kalvoris]Params", 10000);
        if (!warm || warm->Poke("R1C1", DdeFormatXlTable, Bytes("w"), 10000) != DdePokeResult::Ack)
            return 11;
    }
    for (int i = 0; i < 10000 && openDescriptors().size() != before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::vector<int> open = openDescriptors();
    const int highest = *std::max_element(open.begin(), open.end());
    // Only the soft limit is lowered: that is what accept checks, and lowering it needs no right.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 10;
    limit.rlim_cur = static_cast<rlim_t>(highest + 1 + SpareDescriptors);
    if (limit.rlim_cur > limit.rlim_max || setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 10;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        pause();
}

// The processor time a process has used, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // After "pid (name) ": state is field 3, utime 14 and stime 15.
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size())
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14)
            ticks += std::stol(field);
    }
    return ticks;
}

const bool childRoles =
    kalvoris::test::runChildRoles({{"poker", PokingClient},
                                   {"foreign-client", ForeignClient},
                                   {"foreign-server", ForeignServer},
                                   {"server-short-of-descriptors", ServerShortOfDescriptors}});

// With more clients than descriptors, the waiting ones stay in the backlog: the server neither
// spins nor stops serving the conversations it has, and lets clients in once descriptors free.
TEST_F(DdeServerTest, ServerShortOfDescriptorsWaitsAndServesItsConversations) {
    auto child = ChildProcess::spawn("server-short-of-descriptors");
    ASSERT_EQ(child.readLine(), "ready");
    auto first = DdeConversation::Connect("Kalvoris", "[Kalvoris]Params", 10000);
    ASSERT_TRUE(first);
    std::vector<int> waiting;
    for (int i = 0; i < 4 * SpareDescriptors; ++i) {
        const int fd = ConnectTo(DdeWire::SocketPath("Kalvoris"));
        ASSERT_GE(fd, 0) << i;
        waiting.push_back(fd);
    }

    // Processor time over a stretch of waiting: a server retrying its accepts in a loop uses
    // all of it, one that backs off next to none; half is a generous bound.
    const auto start = std::chrono::steady_clock::now();
    const long startTicks = CpuTicks(child.pid());
    ASSERT_GE(startTicks, 0) << "the server's processor time cannot be read";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long usedTicks = CpuTicks(child.pid()) - startTicks;
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(static_cast<double>(usedTicks) / sysconf(_SC_CLK_TCK), wallSeconds / 2)
        << usedTicks << " ticks in " << wallSeconds << " s";

    EXPECT_EQ(first->Poke("R1C1", DdeFormatXlTable, Bytes("a"), 10000), DdePokeResult::Ack);
    for (int fd : waiting)
        close(fd);
    auto later = DdeConversation::Connect("Kalvoris", "[Kalvoris]Params", 10000);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->Poke("R1C1", DdeFormatXlTable, Bytes("b"), 10000), DdePokeResult::Ack);
    EXPECT_EQ(first->Poke("R2C1", DdeFormatXlTable, Bytes("c"), 10000), DdePokeResult::Ack);
}

TEST_F(DdeServerTest, PokesFromAnotherProcess) {
    std::vector<std::string> items;
    DdeServer::Handlers h;
    h.poke = [&](const std::string& topic, const std::string& item, uint32_t, DdeBytes& data) {
        if (item == "stop")
            return DdePokeResult::NotProcessed;
        EXPECT_EQ(topic, "[Kalvoris]Orders");
        items.push_back(item + "=" + std::string(data.begin(), data.end()));
        return DdePokeResult::Ack;
    };
    DdeServer server("Kalvoris", h, owner.Executor());
    auto child = ChildProcess::spawn("poker", {"Kalvoris"});
    EXPECT_EQ(ServeUntilExit(child), 0);
    ASSERT_EQ(items.size(), 50u);
    EXPECT_EQ(items[0], "R1C1=block0");
    EXPECT_EQ(items[49], "R50C1=block49");
}

// Only root can play another user. The runtime folder is one of this test's own, so loosening
// its modes touches no other test.
class DdeOtherUserTest : public DdeServerTest {
protected:
    TempFolder base;
    std::string oldRuntime;
    bool hadRuntime = false;

    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "playing another user needs root";
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            hadRuntime = true;
            oldRuntime = old;
        }
        ASSERT_EQ(chmod(base.Path().c_str(), 0711), 0);
        setenv("XDG_RUNTIME_DIR", base.Path().c_str(), 1);
    }
    void TearDown() override {
        if (hadRuntime)
            setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
};

// Even when the folders and the socket are opened to everybody, the server talks to its own
// user only.
TEST_F(DdeOtherUserTest, ServerRefusesAnotherUsersClient) {
    int connects = 0;
    DdeServer::Handlers h;
    h.connect = [&](const std::string&) {
        ++connects;
        return true;
    };
    DdeServer server("Kalvoris", h, owner.Executor());
    std::string path = DdeWire::SocketPath("Kalvoris");
    std::string nsDir = path.substr(0, path.rfind('/'));
    std::string userDir = nsDir.substr(0, nsDir.rfind('/'));
    ASSERT_EQ(chmod(userDir.c_str(), 0711), 0);
    ASSERT_EQ(chmod(nsDir.c_str(), 0711), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);

    auto child = ChildProcess::spawn("foreign-client", {path});
    EXPECT_EQ(ServeUntilExit(child), 0);
    EXPECT_EQ(connects, 0);
    EXPECT_EQ(server.ConversationCount(), 0u);
    // The owner's own conversations still work.
    EXPECT_TRUE(WhileServing([] { return DdeConversation::Connect("Kalvoris", "t", 2000); }));
}

// A service name whose socket leads to another user's server is no server of ours.
TEST_F(DdeOtherUserTest, ClientRefusesAnotherUsersServer) {
    std::string foreignDir = base.File("foreign");
    ASSERT_EQ(mkdir(foreignDir.c_str(), 0700), 0);
    ASSERT_EQ(chown(foreignDir.c_str(), OtherUser, OtherUser), 0);
    std::string foreignSocket = foreignDir + "/dde.sock";
    auto child = ChildProcess::spawn("foreign-server", {foreignSocket});
    ASSERT_EQ(child.readLine(), "ready");
    ASSERT_EQ(symlink(foreignSocket.c_str(), DdeWire::SocketPath("Kalvoris").c_str()), 0);

    EXPECT_FALSE(DdeConversation::Connect("Kalvoris", "[Kalvoris]Params", 2000));
    EXPECT_EQ(child.wait(), 0);
}

} // namespace
