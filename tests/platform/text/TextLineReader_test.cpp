/*
 * Checks how TextLineReader turns a file's bytes into lines. LF and CR LF both end a line, a lone
 * CR stays in the text, and a Ctrl-Z byte ends the file. Lines longer than a read chunk come back
 * whole, and Tell and Seek return to a remembered line. Each test writes its bytes through
 * TempFolder and reads them back.
 */
#include "platform/text/TextLineReader.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kalvoris;

namespace {

// Reads until ReadLine returns false, so a file that yields no line gives an empty vector.
std::vector<std::string> AllLines(const std::string& path) {
    TextLineReader reader(path);
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line))
        lines.push_back(line);
    return lines;
}

TEST(TextLineReader, SplitsAtLfAndCrLfAndStopsAtCtrlZ) {
    TempFolder folder;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"crlf", "a\r\nb\r\n", {"a", "b"}},
        {"lf", "a\nb", {"a", "b"}},
        {"empty lines", "\r\n\na\n", {"", "", "a"}},
        {"lone cr stays", "a\rb\n", {"a\rb"}},
        {"ctrl-z ends",
         "a\nb\x1A"
         "c\nd\n",
         {"a", "b"}},
        {"ctrl-z first",
         "\x1A"
         "a\n",
         {}},
        {"empty file", "", {}},
        {"no end of line", "last", {"last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AllLines(folder.Write("f.txt", c.bytes)), c.lines);
    }
}

TEST(TextLineReader, TakesLinesOfAnyLength) {
    TempFolder folder;
    // Longer than the read chunk, with the CR LF split across two chunks.
    std::string longLine(64 * 1024 - 1, 'x');
    std::string path = folder.Write("f.txt", longLine + "\r\n" + std::string(300000, 'y') + "\n");
    auto lines = AllLines(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], longLine);
    // The second line is compared only by size, which also shows its trailing LF was dropped.
    EXPECT_EQ(lines[1].size(), 300000u);
}

TEST(TextLineReader, ReturnsToARememberedLine) {
    TempFolder folder;
    std::string path = folder.Write("f.txt", "head\r\none\r\ntwo\r\n");
    TextLineReader reader(path);
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line));
    // The mark is taken after the first line, so Seek must land at the start of "one" even after
    // the reader has run to the end of the file.
    auto mark = reader.Tell();
    while (reader.ReadLine(line)) {
    }
    ASSERT_TRUE(reader.Seek(mark));
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "one");
    // Opening a missing path yields a reader whose IsOpen is false.
    EXPECT_FALSE(TextLineReader(folder.File("missing")).IsOpen());
}

} // namespace
