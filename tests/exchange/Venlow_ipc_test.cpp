/*
 * Tests the Venlow exchange library across two processes. The fixture loads the library in the
 * test process. A child started under the "bridge" role loads it again, reads the command the test
 * queued, and writes a quote and a reply back. The two sides share an image whose starting bytes
 * one test reads directly from the runtime file. The quote is announced by a message to the window
 * the test registers with SetHandle.
 */
#include "exchange/ExchangeSection.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/ipc/RuntimeDir.h"
#include "platform/ipc/SharedLibrary.h"
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace kalvoris;

using namespace kalvoris::exchange;
using kalvoris::ipc::MessageWindow;
using kalvoris::ipc::WindowMessage;
using kalvoris::test::ChildProcess;
using kalvoris::test::IpcTestNamespace;

namespace {

// A bridge writing a quote and serving its command queue, as Pellwick and Torvane do.
int bridgeMain(const std::vector<std::string>&) {
    // This instance lives in the child process, so the command it reads must reach it through the
    // image the parent wrote.
    VenlowLibrary v;
    kalvoris::test::loadExchangeLibrary(v);
    // Reads the head command under key 0, the key the parent's relation and SetCommand for system
    // 4 used. The id, symbol and type are taken before NextCommand moves past it.
    const int id = v.GetCommand(0);
    char symbol[16] = {};
    v.GetCommandSymbol(0, symbol);
    const int type = v.GetCommandType(0);
    v.NextCommand(0);
    // The parent's GetData for system 4 then yields price1 1.0851. System 5 is related to another
    // symbol and gets nothing.
    v.SetData(0, symbol, 2, 3, 2024, 11, 12, 13, 1.0851, 1.0850, QUOTE_STATUS_LIVE);
    // Carries command id 17, which the parent looks up with GetReply(4, 17, 0, ...).
    v.SetReply(4, id, 0, 0, 0);
    // The parent compares this line with "17 EUR/USD 101", so the add-symbol command arrives with
    // type 101.
    std::printf("%d %s %d\n", id, symbol, type);
    return 0;
}

// Evaluated during static initialisation, so the "bridge" role is registered before any test
// spawns it.
const bool childRoles = kalvoris::test::runChildRoles({{"bridge", bridgeMain}});

class VenlowIpc : public ::testing::Test {
protected:
    void SetUp() override { kalvoris::test::loadExchangeLibrary(v); }
    IpcTestNamespace ns{300};
    VenlowLibrary v;
};

TEST_F(VenlowIpc, InitialImageSitsAtTheSharedOffsets) {
    const std::string name = kalvoris::ipc::RuntimeDir::objectPath("libvenlow.so");
    const int fd = open(name.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Reads the first VenlowSection::Size bytes of the runtime object that the fixture's load
    // created.
    std::vector<unsigned char> b(VenlowSection::Size);
    ASSERT_EQ(pread(fd, b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
    close(fd);
    // Copying with memcpy lets an offset be any byte, aligned or not.
    auto intAt = [&b](std::size_t offset) {
        std::int32_t value;
        std::memcpy(&value, &b[offset], 4);
        return value;
    };
    const std::pair<std::size_t, std::int32_t> fields[] = {
        {0, 20},     {84, 0},     {88, -1},    {92 + 2180, -1}, {92 + 2184, -1}, {5480, 0},
        {5560, 100}, {53564, -1}, {53640, -1}, {53644, -1},     {53724, 1000},
    };
    for (const auto& [offset, value] : fields) {
        EXPECT_EQ(intAt(offset), value) << "offset " << offset;
    }
}

TEST_F(VenlowIpc, OneRelationWithKeyZeroServedByABridge) {
    // Returns 1 for each system's first relation, -3 when system 4 asks for a second key, and -1
    // for system 20.
    EXPECT_EQ(v.SetRelation(4, 0, "EUR/USD"), 1);
    EXPECT_EQ(v.SetRelation(5, 0, "GBP/USD"), 1);
    EXPECT_EQ(v.SetRelation(4, 1, "EUR/USD"), -3) << "one relation only";
    EXPECT_EQ(v.SetRelation(20, 0, "EUR/USD"), -1);

    MessageWindow w;
    ASSERT_TRUE(w.create());
    // The library posts its data messages to this window.
    ASSERT_EQ(v.SetHandle(4, w.handle()), 1);
    ASSERT_EQ(v.SetCommand(4, 17, 0, "EUR/USD", MT_COMMAND_ADD_SYMBOL), 1);
    ASSERT_EQ(v.SetCommand(4, 18, 0, "EUR/USD", -3), 1);

    ChildProcess bridge = ChildProcess::spawn("bridge");
    EXPECT_EQ(bridge.readLine(), "17 EUR/USD 101");
    EXPECT_EQ(bridge.wait(), 0);
    // The bridge advanced past command 17, so command 18 is at the head, with its -3 unchanged.
    EXPECT_EQ(v.GetCommandType(0), -3) << "Venlow stores order codes as passed";

    WindowMessage m{};
    ASSERT_TRUE(w.waitReceive(m, 5000));
    EXPECT_EQ(m.message, WM_SAXO_DATA);
    QuoteEntry q{};
    ASSERT_EQ(v.GetData(4, &q), 1);
    EXPECT_EQ(q.price1, 1.0851);
    EXPECT_EQ(v.GetData(5, &q), 0) << "system 5 subscribes another symbol";
    ReplyEntry r{};
    EXPECT_EQ(v.GetReply(4, 17, 0, &r), 1);
}

TEST_F(VenlowIpc, SymbolListIsNeverCut) {
    std::string expected;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "VENLOWSYMBOL" + std::to_string(100 + i);
        // Each name is 15 characters. Twenty names plus 19 commas make 319 bytes, and the
        // terminator makes 320, the limit checked below.
        ASSERT_EQ(v.SetRelation(0, 0, name.c_str()), 1);
        expected += (i == 0 ? "" : ",") + name;
    }
    char list[VenlowSymbolListBytes + 8];
    // Filling with '#' shows whether anything is written past the list's limit.
    std::memset(list, '#', sizeof list);
    ASSERT_EQ(v.GetSymbolList(0, list), 1);
    EXPECT_EQ(std::string(list), expected);
    EXPECT_EQ(expected.size() + 1, static_cast<std::size_t>(VenlowSymbolListBytes));
    EXPECT_EQ(list[VenlowSymbolListBytes], '#');
}

TEST_F(VenlowIpc, ExportsOnlyTheSmallSet) {
    kalvoris::ipc::SharedLibrary lib;
    // Loaded straight from the build folder, so symbol lookups see exactly this file's exports.
    ASSERT_TRUE(lib.load(std::string(KALVORIS_BIN_DIR) + "/libvenlow.so"));
    for (const char* absent : {"GetCommandVolume", "SetPosition", "SetExtendedReply",
                               "AddActiveTerminal", "CreateFileMap"}) {
        EXPECT_EQ(lib.symbol(absent), nullptr) << absent;
    }
    EXPECT_NE(lib.symbol("SetDataForSystem"), nullptr);
}

} // namespace
