/*
 * Tests TIniFile. It reads a file when constructed, looking up sections and keys without regard to
 * case, with the first duplicate winning and a repeated section ignored. It edits keys in place
 * and keeps comments, blank lines and order. UpdateFile writes the whole text with CR LF line
 * ends, but only after a change. It quotes values so they read back unchanged, decodes non-UTF-8
 * files as Windows-1251 and writes UTF-8.
 */
#include "platform/text/TIniFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kalvoris;

namespace {

TEST(TIniFile, ReadsWithProfileSemantics) {
    TempFolder dir;
    // The text mixes CR LF, LF and a CR before CR LF. It holds two keys differing only in case, a
    // section with only a comment, and "[main]" repeating "[Main]".
    std::string path = dir.Write("a.ini", "; comment\r\n"
                                          "[Main]\r\n"
                                          "Key=first\r\n"
                                          "key=second\n"
                                          "  Spaced  =  value with blanks  \n"
                                          "Quoted=\"a b\"\n"
                                          "Cr=left of the line end\r\r\n"
                                          "NoEquals\n"
                                          "[Empty]\n"
                                          "; only a comment\n"
                                          "[main]\n"
                                          "Other=from the second section\n"
                                          "[Last]\n"
                                          "x=1\n");
    TIniFile ini(path);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Blanks around keys and values are trimmed, one pair of double quotes around a value is
    // removed, and a stray CR before the line end is dropped. A line without '=' is no key, and
    // keys under the repeated "[main]" are not found.
    const Case cases[] = {
        {"MAIN", "KEY", "first"}, // names without case, first duplicate wins
        {"Main", "Spaced", "value with blanks"},
        {"Main", "Quoted", "a b"},
        {"Main", "Cr", "left of the line end"},
        {"Main", "NoEquals", "dflt"},
        {"Main", "Other", "dflt"}, // a repeated section is not read
        {"Last", "x", "1"},
        {"Missing", "x", "dflt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.expected)
            << c.section << "/" << c.key;
    EXPECT_TRUE(ini.SectionExists("main"));
    EXPECT_FALSE(ini.SectionExists("Empty")); // a section exists only with a key
    EXPECT_TRUE(ini.ValueExists("Main", "key"));
    // Sections without a key ("Empty") and the repeat of Main are left out; names keep their first
    // spelling and file order.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Main", "Last"}));
    // Keys are listed in file order with their first spelling; the duplicate "key" and the line
    // without '=' are absent.
    EXPECT_EQ(ini.ReadSection("main"), (std::vector<std::string>{"Key", "Spaced", "Quoted", "Cr"}));
}

TEST(TIniFile, WritesInPlaceAndKeepsTheRest) {
    TempFolder dir;
    std::string path = dir.Write("a.ini", "; top\n[A]\nk1=1\nk2=2\n\n[B]\nz=9\n");
    TIniFile ini(path);
    ini.WriteString("a", "K2", "two");          // in place, the key keeps its spelling
    ini.WriteString("A", "k3", "3");            // after the last key, before the blank line
    ini.WriteString("New", "n", "line\nbreak"); // a new section at the end, one line
    ini.WriteString("Two\nLines", "k\r", "v");  // names too
    ini.DeleteKey("B", "z");                    // B holds no key now
    ASSERT_TRUE(ini.UpdateFile());
    // The LF-only input comes back with CR LF throughout. Breaks inside names and values become
    // spaces ("line break", "Two Lines"), the trailing CR leaves the key as "k", and B keeps its
    // header line with no key.
    EXPECT_EQ(TempFolder::Read(path), "; top\r\n[A]\r\nk1=1\r\nk2=two\r\nk3=3\r\n\r\n[B]\r\n"
                                      "[New]\r\nn=line break\r\n[Two Lines]\r\nk=v\r\n");
    TIniFile again(path);
    // B still has its header but holds no key, so it does not count as existing.
    EXPECT_FALSE(again.SectionExists("B"));
    again.EraseSection("a");
    // Text returns the unsaved content: EraseSection removed A's header, its three keys and the
    // blank line that followed them.
    EXPECT_EQ(again.Text(), "; top\r\n[B]\r\n[New]\r\nn=line break\r\n[Two Lines]\r\nk=v\r\n");
}

// What reading would change (blanks around, quotes of one kind around the whole) is written
// inside one more pair of quotes; every value comes back as it was written, save after save.
TEST(TIniFile, ValuesReadBackAsWritten) {
    const struct {
        const char* value;
        const char* line;
    } cases[] = {
        {"\"quoted\"", "k=\"\"quoted\"\""},
        {"\"\"", "k=\"\"\"\""},
        {"'single'", "k=\"'single'\""},
        {" padded ", "k=\" padded \""},
        {"\ttab", "k=\"\ttab\""},
        {"\"open", "k=\"open"},
        {"'mixed\"", "k='mixed\""},
        {"in \"the\" middle", "k=in \"the\" middle"},
        {"\"", "k=\""},
        {"", "k="},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        const std::string path = dir.File("v.ini");
        std::string value = c.value;
        // Three rounds of write, save and reload, each starting from what the previous round read
        // back, so the quoting must not pile up across saves.
        for (int save = 0; save < 3; ++save) {
            TIniFile ini(path);
            ini.WriteString("S", "k", value);
            EXPECT_EQ(ini.ReadString("S", "k", "dflt"), c.value);
            ASSERT_TRUE(ini.UpdateFile());
            // Only values that reading would change get an extra pair of quotes: " padded " is
            // written as "\" padded \"", while "\"open" (a quote at one end) and "'mixed\"" (two
            // kinds) are written as they are.
            EXPECT_EQ(TempFolder::Read(path), std::string("[S]\r\n") + c.line + "\r\n") << c.value;
            value = TIniFile(path).ReadString("S", "k", "dflt");
            EXPECT_EQ(value, c.value) << "save " << save;
        }
    }
}

TEST(TIniFile, ReadsWindowsCyrillicAndWritesUtf8) {
    TempFolder dir;
    // "Язык" in Windows-1251.
    std::string path = dir.Write("ru.lng", "[MainForm]\r\nLanguageMI_Caption=\xdf\xe7\xfb\xea\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("MainForm", "LanguageMI_Caption", ""), "Язык");
    ini.WriteString("MainForm", "RS_X", "Текст");
    ASSERT_TRUE(ini.UpdateFile());
    // The untouched key is written back in UTF-8 too: the whole file is re-encoded.
    EXPECT_EQ(TempFolder::Read(path), "[MainForm]\r\nLanguageMI_Caption=Язык\r\nRS_X=Текст\r\n");
}

TEST(TIniFile, FailedSaveIsReportedAndTheFileKept) {
    TempFolder dir;
    std::string path = dir.Write("a.ini", "[A]\nk=1\n");
    // 0500 lets the folder be read and entered but not written, so no file can be created beside
    // the target. The mode is restored before any check, so the folder can still be cleaned up.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0500), 0);
    TIniFile ini(path);
    ini.WriteString("A", "k", "2");
    bool saved = ini.UpdateFile();
    chmod(dir.Path().c_str(), 0700);
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    EXPECT_FALSE(saved);
    // After a failed save the changes still count as unsaved.
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(TempFolder::Read(path), "[A]\nk=1\n");
}

TEST(TIniFile, MissingFileIsEmptyAndCreatedOnSave) {
    TempFolder dir;
    TIniFile ini(dir.File("new.ini"));
    // A file that does not exist is not a load failure; it reads as empty.
    EXPECT_FALSE(ini.LoadFailed());
    EXPECT_TRUE(ini.ReadSections().empty());
    EXPECT_TRUE(ini.UpdateFile()); // nothing changed: nothing written
    ini.WriteString("S", "k", "v");
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(TempFolder::Read(dir.File("new.ini")), "[S]\r\nk=v\r\n");
}

} // namespace
