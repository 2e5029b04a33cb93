/*
 * Tests reading and writing delimited text files through ReadDelimitedHeader, ReadDelimitedColumns
 * and WriteDelimitedColumns, each of which reports 1 for success and 0 for failure. Each test
 * writes its input into a TempFolder and passes the path to the function under test. Names and
 * Columns hold the heap texts and double arrays that these calls fill or read, and free them when
 * the test ends. Wanted names pick header columns by exact match, and the values land in the
 * wanted order. The writer prints MissingValue as NONE, and the reader turns NONE and other
 * non-numbers back into MissingValue, so a written file reads back unchanged.
 */
#include "core/base/DelimitedText.h"

#include "core/base/HeapText.h"
#include "core/base/NumberText.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <initializer_list>
#include <sys/resource.h>
#include <vector>

using namespace kalvoris;

namespace {

// Names and columns as the callers hold them, freed on the way out.
struct Names {
    // Owns the heap texts. ReadDelimitedHeader refills this same list in place, so a list that
    // starts with "stale" shows whether the old contents are dropped.
    DynArray<char*> list;
    Names(std::initializer_list<const char*> names) {
        for (const char* name : names)
            PushHeapText(list, name);
    }
    ~Names() { FreeHeapTexts(list); }
    // Copies each char* into a std::string so that whole lists can be compared with EXPECT_EQ.
    std::vector<std::string> Texts() const { return {list.begin(), list.end()}; }
};

// One heap DynArray<double> per wanted name; the reader fills column i from the header column that
// matches wanted name i.
struct Columns {
    DynArray<DynArray<double>*> list;
    // Empty columns, for reads that only need somewhere to put the values.
    explicit Columns(int count) {
        for (int i = 0; i < count; ++i)
            list.Push(new DynArray<double>);
    }
    // Pre-filled columns, used to show that a read empties them or to hold the values to write.
    Columns(std::initializer_list<std::vector<double>> columns) {
        for (const auto& values : columns) {
            auto* column = new DynArray<double>;
            for (double v : values)
                column->Push(v);
            list.Push(column);
        }
    }
    // The outer DynArray only holds the pointers, so each column is deleted here.
    ~Columns() {
        for (DynArray<double>* column : list)
            delete column;
    }
    std::vector<double> Values(int column) const {
        // Does not check column; it must be below list.Count.
        return {list.Items[column]->begin(), list.Items[column]->end()};
    }
};

class DelimitedTextTest : public ::testing::Test {
protected:
    // Resets the current format settings to the defaults, so parsing and printing numbers such as
    // 1.5 cannot depend on a setting another test left behind.
    void SetUp() override { SetCurrentFormatSettings(FormatSettings{}); }

    // Every call overwrites the same data.csv and uses "," as the only delimiter; the return value
    // is the reader's 1 or 0.
    int Read(std::string_view bytes, Columns& columns, const Names& wanted) {
        return ReadDelimitedColumns(folder.Write("data.csv", bytes), columns.list, wanted.list,
                                    ",");
    }

    TempFolder folder;
};

TEST_F(DelimitedTextTest, HeaderSplitsAtAnyDelimiterSkippingEmptyFields) {
    Names names{"stale"};
    std::string path = folder.Write("h.csv", "Date,,Time;Bid, Offer\r\n1,2\r\n");
    EXPECT_EQ(ReadDelimitedHeader(path, &names.list, ",;"), 1);
    EXPECT_EQ(names.Texts(), (std::vector<std::string>{"Date", "Time", "Bid", " Offer"}));

    // A header made only of delimiters has no names: the call returns 0 and also empties the list
    // that the previous call filled.
    EXPECT_EQ(ReadDelimitedHeader(folder.Write("e.csv", ",,,\r\n1\r\n"), &names.list, ","), 0);
    EXPECT_EQ(names.list.Count, 0);
    EXPECT_EQ(ReadDelimitedHeader(folder.File("missing.csv"), &names.list, ","), 0);
    // A null list gives 0 even though the file can be read.
    EXPECT_EQ(ReadDelimitedHeader(path, nullptr, ","), 0);
}

// A 5000-character name shows that the header line has no fixed length cap, and a Windows-1251
// name is converted to UTF-8.
TEST_F(DelimitedTextTest, HeaderTakesLongLinesAndWindows1251Names) {
    Names names{};
    std::string longName(5000, 'n');
    // "Спред" in Windows-1251 comes back in UTF-8.
    std::string path = folder.Write("h.csv", longName + ",\xD1\xEF\xF0\xE5\xE4\r\n");
    ASSERT_EQ(ReadDelimitedHeader(path, &names.list, ","), 1);
    EXPECT_EQ(names.Texts(),
              (std::vector<std::string>{longName, "\xD0\xA1\xD0\xBF\xD1\x80\xD0\xB5\xD0\xB4"}));
}

TEST_F(DelimitedTextTest, ReadsWantedColumnsInTheWantedOrder) {
    Columns columns(2);
    Names wanted{"Offer", "Date"};
    // The wanted names map to header indices 3 and 0. The blank line is skipped, the LF-only line
    // ending is accepted, "junk" under Offer becomes MissingValue, and the surplus fields on the
    // last row are ignored. Time and Bid are never parsed, so 100000.5 and NONE do not matter
    // here.
    ASSERT_EQ(Read("Date,Time,Bid,Offer\r\n"
                   "20240315,100000.5,1.5,1.75\r\n"
                   "\r\n"
                   "20240316,100001,NONE,junk\n"
                   "20240317,100002,1,2,extra,fields\r\n",
                   columns, wanted),
              1);
    // Column 0 holds Offer because the wanted order, not the header order, decides where values
    // go.
    EXPECT_EQ(columns.Values(0), (std::vector<double>{1.75, MissingValue, 2}));
    EXPECT_EQ(columns.Values(1), (std::vector<double>{20240315, 20240316, 20240317}));
}

TEST_F(DelimitedTextTest, MissingWantedNameGivesZeroAndEmptyColumns) {
    Columns columns{{9, 9}, {9}};
    Names wanted{"Bid", "Volume"};
    // Volume is absent, so the read returns 0, and both pre-filled columns are emptied, the one
    // whose name matched included.
    EXPECT_EQ(Read("Date,Bid\r\n1,2\r\n", columns, wanted), 0);
    EXPECT_EQ(columns.list.Items[0]->Count, 0);
    EXPECT_EQ(columns.list.Items[1]->Count, 0);
    // Names are compared exactly.
    Names lower{"bid"};
    Columns one(1);
    EXPECT_EQ(Read("Date,Bid\r\n1,2\r\n", one, lower), 0);
}

TEST_F(DelimitedTextTest, HeaderOnlyGivesOneAndEmptyColumns) {
    Columns columns{{9}};
    Names wanted{"Bid"};
    EXPECT_EQ(Read("Bid\r\n", columns, wanted), 1);
    EXPECT_EQ(columns.list.Items[0]->Count, 0);
}

TEST_F(DelimitedTextTest, ShortLineStopsReadingAndKeepsTheRowsBefore) {
    Columns columns(2);
    Names wanted{"Bid", "Offer"};
    // The row "5" has fewer fields than Offer's index needs. Reading stops there with 0, the two
    // rows before it stay in the columns, and "7,8" is never read.
    EXPECT_EQ(Read("Bid,Offer\r\n1,2\r\n3,4\r\n5\r\n7,8\r\n", columns, wanted), 0);
    EXPECT_EQ(columns.Values(0), (std::vector<double>{1, 3}));
    EXPECT_EQ(columns.Values(1), (std::vector<double>{2, 4}));
}

TEST_F(DelimitedTextTest, RepeatedHeaderNameMapsItsFirstOccurrence) {
    Columns one(1);
    Names bid{"Bid"};
    // A single wanted Bid takes the first Bid column, giving 1.
    ASSERT_EQ(Read("Bid,Bid\r\n1,2\r\n", one, bid), 1);
    EXPECT_EQ(one.Values(0), std::vector<double>{1});

    Columns two(2);
    Names bidTwice{"Bid", "Bid"};
    // Two wanted copies of Bid take the header's two Bid columns in turn: the first gets 1 and the
    // second gets 2.
    ASSERT_EQ(Read("Bid,Bid\r\n1,2\r\n", two, bidTwice), 1);
    EXPECT_EQ(two.Values(0), std::vector<double>{1});
    EXPECT_EQ(two.Values(1), std::vector<double>{2});
}

TEST_F(DelimitedTextTest, CtrlZEndsTheDataAndLongLinesAreWhole) {
    Columns columns(1);
    Names wanted{"Bid"};
    std::string padding(3000, ' ');
    // The first data line starts with 3000 spaces, yet its Bid value 1.5 is still found, so a long
    // line is read whole. The 0x1A byte ends the data, so "3,3.5" is not read.
    ASSERT_EQ(Read("Other,Bid\r\n" + padding +
                       "x,1.5\r\n2,2.5\r\n\x1A"
                       "3,3.5\r\n",
                   columns, wanted),
              1);
    EXPECT_EQ(columns.Values(0), (std::vector<double>{1.5, 2.5}));
}

TEST_F(DelimitedTextTest, ColumnsThatDoNotPairWithTheNamesAreRefused) {
    Columns columns(1);
    Names wanted{"Bid", "Offer"};
    // One column for two wanted names is refused with 0, and so is a file that does not exist.
    EXPECT_EQ(Read("Bid,Offer\r\n1,2\r\n", columns, wanted), 0);
    EXPECT_EQ(ReadDelimitedColumns(folder.File("missing.csv"), columns.list, wanted.list, ","), 0);
}

TEST_F(DelimitedTextTest, WritesHeaderAndClippedRowsWithCrLf) {
    Columns columns{{20240315, 20240316, 20240317}, {1.5, MissingValue, 0.1 + 0.2}};
    Names names{"Date", "Bid"};
    struct Case {
        int first, last;
        const char* text;
    };
    // first and last are inclusive row indices, and a last of -1 means the final row. An
    // out-of-range pair such as -5..99 is clipped to 0..2, while 2..1 writes only the header.
    // MissingValue is printed as NONE, and 0.1 + 0.2 is printed as 0.3, so values are printed with
    // fewer than round-trip digits.
    const Case cases[] = {
        {0, -1, "Date,Bid\r\n20240315,1.5\r\n20240316,NONE\r\n20240317,0.3\r\n"},
        {-5, 99, "Date,Bid\r\n20240315,1.5\r\n20240316,NONE\r\n20240317,0.3\r\n"},
        {1, 1, "Date,Bid\r\n20240316,NONE\r\n"},
        {2, 1, "Date,Bid\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << ".." << c.last);
        std::string path = folder.File("out.csv");
        // Each case writes out.csv again, and the exact match shows that no text from the previous
        // case remains.
        ASSERT_EQ(WriteDelimitedColumns(path, columns.list, names.list, ',', c.first, c.last), 1);
        EXPECT_EQ(TempFolder::Read(path), c.text);
    }
    Columns empty(2);
    std::string path = folder.File("empty.csv");
    // Empty columns still give a header, here joined with ';'.
    ASSERT_EQ(WriteDelimitedColumns(path, empty.list, names.list, ';', 0, -1), 1);
    EXPECT_EQ(TempFolder::Read(path), "Date;Bid\r\n");
}

TEST_F(DelimitedTextTest, WrittenFileReadsBack) {
    Columns columns{{1.25, -3, 1e-7, MissingValue}, {4, 5, 6, 7}};
    Names names{"A", "B"};
    std::string path = folder.File("round.csv");
    // Values such as 1e-7, -3 and MissingValue read back equal, so the writer prints enough digits
    // for them.
    ASSERT_EQ(WriteDelimitedColumns(path, columns.list, names.list, ',', 0, -1), 1);
    Columns back(2);
    ASSERT_EQ(ReadDelimitedColumns(path, back.list, names.list, ","), 1);
    EXPECT_EQ(back.Values(0), columns.Values(0));
    EXPECT_EQ(back.Values(1), columns.Values(1));
}

TEST_F(DelimitedTextTest, WriteNeverReadsPastAShortColumn) {
    Columns columns{{1, 2, 3}, {4}};
    Names names{"A", "B"};
    std::string path = folder.File("short.csv");
    // Rows stop at the shortest column: B has one value, so only one row is written and values 2
    // and 3 of A are never read.
    ASSERT_EQ(WriteDelimitedColumns(path, columns.list, names.list, ',', 0, -1), 1);
    EXPECT_EQ(TempFolder::Read(path), "A,B\r\n1,4\r\n");
    Names one{"A"};
    // One name for two columns is refused with 0.
    EXPECT_EQ(WriteDelimitedColumns(path, columns.list, one.list, ',', 0, -1), 0);
}

TEST_F(DelimitedTextTest, FailedWriteReportsZeroAndKeepsTheOldFile) {
    std::string path = folder.Write("quotes.csv", "Date,Bid\r\n1,2\r\n");
    // 50000 values at about nine bytes each come to far more than the 8192-byte file size limit
    // set below.
    std::vector<double> many(50000, 123.456);
    Columns columns(1);
    for (double v : many)
        columns.list.Items[0]->Push(v);
    Names names{"Bid"};

    // SIGXFSZ is ignored, so exceeding the limit makes the write fail with an error instead of
    // ending the process.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limit = previous;
    limit.rlim_cur = 8192;
    setrlimit(RLIMIT_FSIZE, &limit);
    int result = WriteDelimitedColumns(path, columns.list, names.list, ',', 0, -1);
    // The limit and the handler are restored before the checks run, so later writes in the process
    // go back to the normal limit.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result, 0);
    // The old contents survive, so a failed write does not leave a truncated file at path.
    EXPECT_EQ(TempFolder::Read(path), "Date,Bid\r\n1,2\r\n");
    EXPECT_EQ(WriteDelimitedColumns(folder.File("no/such/folder.csv"), columns.list, names.list,
                                    ',', 0, -1),
              0);
}

} // namespace
