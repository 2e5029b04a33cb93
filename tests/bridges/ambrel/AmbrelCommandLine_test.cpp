/*
 * Checks how AmbrelCommandLine splits its arguments into a terminal id text, a QUIK path and a
 * numeric terminal, and the mutex name and window caption it builds from them.
 */
#include "bridges/ambrel/AmbrelCommandLine.h"

#include <gtest/gtest.h>

using namespace kalvoris;

using kalvoris::ambrel::AmbrelCommandLine;

// The arguments are joined before splitting, so the three-argument case parses like the single
// one. Only the first comma splits, so "12,/a,b" keeps "/a,b" as the path. An id that is not all
// digits gives terminal 0, and a line without a comma leaves every field empty.
TEST(AmbrelCommandLine, SplitsAtTheFirstCommaAndTrims) {
    struct Case {
        std::vector<std::string> args;
        const char* idText;
        const char* path;
        int terminal;
    } cases[] = {
        {{"3,/opt/quik"}, "3", "/opt/quik", 3},
        {{"  3 ,  /opt/quik  "}, "3", "/opt/quik", 3},
        {{"3", ",", "/opt/quik"}, "3", "/opt/quik", 3},
        {{"12,/a,b"}, "12", "/a,b", 12},
        {{"x,/q"}, "x", "/q", 0},
        {{"3x,/q"}, "3x", "/q", 0},
        {{"/opt/quik"}, "", "", 0},
        {{}, "", "", 0},
    };
    for (const Case& c : cases) {
        const AmbrelCommandLine line = AmbrelCommandLine::FromArguments(c.args);
        EXPECT_EQ(line.terminalIdText, c.idText);
        EXPECT_EQ(line.quikPath, c.path);
        EXPECT_EQ(line.terminal, c.terminal);
    }
}

TEST(AmbrelCommandLine, MutexNameAndCaption) {
    const AmbrelCommandLine line = AmbrelCommandLine::Parse(" 3 , /opt/quik ");
    EXPECT_EQ(line.MutexName(), "AmbrelMutex3");
    EXPECT_EQ(line.Caption("Ambrel 1.0"), "Ambrel 1.0 - ID:3 /opt/quik");
    // A 400-digit id must still give a mutex name of exactly 255 characters.
    const AmbrelCommandLine longId = AmbrelCommandLine::Parse(std::string(400, '7') + ",/q");
    EXPECT_EQ(longId.MutexName().size(), 255u);
}
