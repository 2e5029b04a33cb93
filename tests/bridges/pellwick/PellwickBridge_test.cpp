/*
 * Tests two text helpers of PellwickBridge. GetCsvField counts fields from zero, returns the last
 * field for any index beyond it, and returns an empty field between adjacent commas. SafePairText
 * refuses pair texts that contain &, #, ?, CR or LF, and accepts plain pairs and the empty text.
 */
#include "bridges/pellwick/PellwickBridge.h"

#include <gtest/gtest.h>

using namespace kalvoris;

using kalvoris::pellwick::PellwickBridge;

// Index 9 on a six-field line gives 530, the last field, and any index on "single" gives "single".
TEST(PellwickBridgeText, CsvFieldsCountFromZeroAndStopAtTheLast) {
    struct Case {
        const char* line;
        int n;
        const char* field;
    } cases[] = {
        {"EUR/USD,t,1.08,512,1.08,530", 0, "EUR/USD"},
        {"EUR/USD,t,1.08,512,1.08,530", 3, "512"},
        {"EUR/USD,t,1.08,512,1.08,530", 5, "530"},
        {"EUR/USD,t,1.08,512,1.08,530", 9, "530"},
        {"a,,c", 1, ""},
        {"", 2, ""},
        {"single", 4, "single"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " " + std::to_string(c.n));
        EXPECT_EQ(PellwickBridge::GetCsvField(c.line, c.n), c.field);
    }
}

TEST(PellwickBridgeText, PairTextsThatWouldChangeTheRequestAreRefused) {
    for (const char* bad : {"EUR/USD&f=x", "EUR#", "A?b", "EUR\r\nHost: x", "A\nB"}) {
        EXPECT_FALSE(PellwickBridge::SafePairText(bad)) << bad;
    }
    for (const char* good : {"EUR/USD", "USD/JPY", ""}) {
        EXPECT_TRUE(PellwickBridge::SafePairText(good)) << good;
    }
}
