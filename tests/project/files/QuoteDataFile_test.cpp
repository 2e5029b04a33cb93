/*
 * Checks the quote data text format end to end. WriteQuoteDataFile turns a series set and its
 * collecting legs into comma-separated rows under a header of bracketed column names.
 * ReadQuoteDataFile parses such a file back into a set and legs, returns Loaded, Failed or
 * NotFound, and fills a flag per leg telling whether that leg found its columns. Each test builds
 * its data through QuoteSet, which owns one set with the spread groups and two legs, and writes or
 * reads a file in a TempFolder. The cases cover exact output text, round trips, row limits,
 * line-end styles, large and hand-made inputs, replacement of held data, failed saves, and the
 * fast value formatter against FloatToStrOrNone.
 */
#include "project/files/QuoteDataFile.h"

#include "core/base/NumberText.h"
#include "core/series/TTimeSeriesSet.h"
#include "support/FileSizeLimit.h"
#include "support/RecordingHeap.h"
#include "support/SeriesTestKit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

using namespace kalvoris;

namespace {

// The spread groups and two collecting legs, GAZP on account 0 and SBER on account 7.
struct QuoteSet {
    // Each leg holds account, security code, and raw pointers to its group's first and second
    // series; the rank is left at its default. A QuoteSet must therefore outlive every use of its
    // Legs.
    QuoteSet() {
        AddSpreadGroups(Set);
        TMultiTimeSerie* gazp = AddGroup(Set, "GAZP", {"GAZP Bid", "GAZP Offer"}, false);
        TMultiTimeSerie* sber = AddGroup(Set, "SBER", {"SBER Bid", "SBER Offer"}, false);
        Legs = {{0, "GAZP", gazp->Series.Items[0], gazp->Series.Items[1]},
                {7, "SBER", sber->Series.Items[0], sber->Series.Items[1]}};
    }

    // Dates and times are replaced outright. The value vectors go in a fixed order: spread bid,
    // spread offer, then bid and offer of each leg in turn. Series past the number of vectors
    // given are left untouched, so passing two vectors fills only the spread pair.
    void Fill(const std::vector<double>& dates, const std::vector<double>& times,
              const std::vector<std::vector<double>>& series) {
        // Resetting the counts first means a second Fill never appends to the rows already held.
        Set.Dates.SetCount(0);
        Set.Times.SetCount(0);
        for (double d : dates)
            Set.Dates.Push(d);
        for (double t : times)
            Set.Times.Push(t);
        std::vector<TTimeSerie*> all = {Set.BidSerie(), Set.OfferSerie(), Legs[0].Bid,
                                        Legs[0].Offer,  Legs[1].Bid,      Legs[1].Offer};
        for (std::size_t s = 0; s < all.size() && s < series.size(); ++s)
            SetValues(*all[s], series[s]);
    }

    // Copies only the first Count items, not the whole buffer, so comparisons see just the rows in
    // use.
    std::vector<double> Dates() const {
        return std::vector<double>(Set.Dates.Items, Set.Dates.Items + Set.Dates.Count);
    }
    std::vector<double> Times() const {
        return std::vector<double>(Set.Times.Items, Set.Times.Items + Set.Times.Count);
    }

    TTimeSeriesSet Set;
    std::vector<QuoteDataLeg> Legs;
};

TEST(QuoteDataFile, WritesTheHeaderAndLinesExactly) {
    TempFolder folder;
    QuoteSet q;
    q.Fill({20240115, 20240115}, {101500, 101501.25},
           {{-2.5, NA}, {1, 1.5}, {100, 101}, {101, 102}, {NA, 0.001}, {51, 52}});
    std::string path = folder.File("data.txt");
    // A limit of 500000 is far above the two rows, so no row is dropped.
    ASSERT_TRUE(WriteQuoteDataFile(path, q.Set, q.Legs, 500000));
    EXPECT_EQ(TempFolder::Read(path),
              "<DATE>,<TIME>,<BID>,<OFFER>,<0_GAZP_BID>,<0_GAZP_OFFER>,<7_SBER_BID>,<7_SBER_OFFER>"
              "\r\n"
              "20240115,101500,-2.5,1,100,101,NONE,51\r\n"
              "20240115,101501.25,NONE,1.5,101,102,0.001,52\r\n");
}

TEST(QuoteDataFile, RoundTripKeepsEveryValueAndTheMissingOnes) {
    TempFolder folder;
    QuoteSet q;
    // The fixed seed makes the random prices the same on every run. The condition i % 11 == 3 puts
    // NA in all six series on the same rows, so missing values travel through both the write and
    // the read.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> price(-5000, 5000);
    const int n = 300;
    std::vector<double> dates, times;
    std::vector<std::vector<double>> series(6);
    for (int i = 0; i < n; ++i) {
        // i / 100 spreads the 300 rows over three dates. Each (i % 7) * 0.125 step is exact in
        // binary, so times must come back equal rather than merely near.
        dates.push_back(20240101 + i / 100);
        times.push_back(100000 + i + (i % 7) * 0.125);
        for (auto& s : series)
            s.push_back(i % 11 == 3 ? NA : price(random));
    }
    series[2][5] = 1e-7; // beyond the plain-decimal range: general form with an exponent
    // This 18-digit integer has more digits than are written, so for it only the near comparison
    // below can hold.
    series[3][6] = 123456789012345678.0;
    q.Fill(dates, times, series);
    std::string path = folder.File("data.txt");
    ASSERT_TRUE(WriteQuoteDataFile(path, q.Set, q.Legs, 500000));

    QuoteSet back;
    std::vector<bool> loaded;
    // Both legs find their columns in a file this writer produced, so loaded is true for each.
    ASSERT_EQ(ReadQuoteDataFile(path, back.Set, back.Legs, loaded), QuoteDataStatus::Loaded);
    EXPECT_EQ(loaded, (std::vector<bool>{true, true}));
    EXPECT_EQ(back.Dates(), dates);
    EXPECT_EQ(back.Times(), times);
    std::vector<TTimeSerie*> all = {back.Set.BidSerie(), back.Set.OfferSerie(), back.Legs[0].Bid,
                                    back.Legs[0].Offer,  back.Legs[1].Bid,      back.Legs[1].Offer};
    // Each value read is exactly the nearest double to the text written: a last-digit reading
    // error shows here, where the writer's 15 digits allow no exact comparison with the source.
    std::istringstream text(TempFolder::Read(path));
    std::string line;
    // Skips the header. The loop then drops the CR before each LF and splits the row on commas.
    std::getline(text, line);
    std::vector<std::vector<std::string>> fields;
    while (std::getline(text, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream row(line);
        std::vector<std::string> cells;
        for (std::string cell; std::getline(row, cell, ',');)
            cells.push_back(cell);
        fields.push_back(cells);
    }
    ASSERT_EQ(fields.size(), static_cast<std::size_t>(n));
    for (std::size_t s = 0; s < all.size(); ++s) {
        std::vector<double> got = Values(*all[s]);
        ASSERT_EQ(got.size(), series[s].size());
        for (int i = 0; i < n; ++i) {
            // Columns 0 and 1 are date and time, so series s sits at column s + 2.
            const std::string& cell = fields[i].at(s + 2);
            if (series[s][i] == NA) {
                EXPECT_EQ(got[i], NA) << s << " " << i;
                EXPECT_EQ(cell, "NONE") << s << " " << i;
            } else {
                EXPECT_EQ(got[i], std::strtod(cell.c_str(), nullptr))
                    << s << " " << i << " " << cell;
                // A relative tolerance of 1e-14 fits the digits the writer keeps. NA values take
                // the other branch and never reach this check.
                EXPECT_NEAR(got[i], series[s][i], std::fabs(series[s][i]) * 1e-14) << s << " " << i;
            }
        }
    }
}

TEST(QuoteDataFile, KeepsOnlyTheLastMaxDataSizeRows) {
    TempFolder folder;
    QuoteSet q;
    std::vector<double> index;
    for (int i = 0; i < 10; ++i)
        index.push_back(i);
    // Date, time, bid and offer all equal the row index, so the offers read back identify which
    // rows survived.
    q.Fill(index, index, {index, index});
    struct Case {
        int maxDataSize;
        std::vector<double> rows;
    } cases[] = {{3, {7, 8, 9}}, {10, index}, {2000000000, index}, {0, {}}, {-5, {}}};
    for (const Case& c : cases) {
        std::string path = folder.File("data.txt");
        // An empty leg list writes only the four fixed columns. The reader below also gets no
        // legs, so loaded is not checked.
        ASSERT_TRUE(WriteQuoteDataFile(path, q.Set, {}, c.maxDataSize));
        QuoteSet back;
        std::vector<bool> loaded;
        ASSERT_EQ(ReadQuoteDataFile(path, back.Set, {}, loaded), QuoteDataStatus::Loaded);
        EXPECT_EQ(back.Dates(), c.rows) << c.maxDataSize;
        EXPECT_EQ(Values(*back.Set.OfferSerie()), c.rows) << c.maxDataSize;
    }
}

// Hand-made files and what the reader makes of them.
TEST(QuoteDataFile, ReadsHandMadeFiles) {
    // Every case starts from three rows of data already held. An expected empty vector therefore
    // also proves that the load cleared what was there.
    struct Case {
        const char* name;
        const char* content;
        QuoteDataStatus status;
        std::vector<double> dates;
        std::vector<double> bids;
        std::vector<double> gazpOffers; // empty when the leg is not loaded
    } cases[] = {
        {"fixed columns only: the leg is not loaded",
         "<DATE>,<TIME>,<BID>,<OFFER>\r\n20240101,100000,1,2\r\n",
         QuoteDataStatus::Loaded,
         {20240101},
         {1},
         {}},
        {"no <OFFER>: nothing loaded",
         "<DATE>,<TIME>,<BID>\r\n20240101,100000,1\r\n",
         QuoteDataStatus::Failed,
         {},
         {},
         {}},
        {"any column order, extra columns ignored",
         "<0_GAZP_OFFER>,<X>,<BID>,<TIME>,<OFFER>,<DATE>,<0_GAZP_BID>\n7,x,1,100000,2,20240101,6\n",
         QuoteDataStatus::Loaded,
         {20240101},
         {1},
         {7}},
        {"NONE and text that is no number read as missing",
         "<DATE>,<TIME>,<BID>,<OFFER>,<0_GAZP_BID>,<0_GAZP_OFFER>\n"
         "20240101,100000,NONE,2,1,abc\n20240101,100001,3,4,1,5\n",
         QuoteDataStatus::Loaded,
         {20240101, 20240101},
         {NA, 3},
         {NA, 5}},
        {"an empty field is missing, later columns keep their place",
         "<DATE>,<TIME>,<BID>,<OFFER>,<0_GAZP_BID>,<0_GAZP_OFFER>\r\n"
         "20240101,100000,,2,1,9\r\n",
         QuoteDataStatus::Loaded,
         {20240101},
         {NA},
         {9}},
        {"a short line ends the reading, the lines before stay",
         "<DATE>,<TIME>,<BID>,<OFFER>\n20240101,100000,1,2\n20240101,100001,3\n"
         "20240101,100002,5,6\n",
         QuoteDataStatus::Failed,
         {20240101},
         {1},
         {}},
        {"empty lines skipped, fields past the header ignored, Ctrl-Z ends the file",
         "<DATE>,<TIME>,<BID>,<OFFER>\r\n\r\n20240101,100000,1,2,99,98\r\n\n"
         "20240102,100000,3,4\r\n\x1a"
         "20240103,100000,5,6\r\n",
         QuoteDataStatus::Loaded,
         {20240101, 20240102},
         {1, 3},
         {}},
        {"empty file", "", QuoteDataStatus::Failed, {}, {}, {}},
        {"header only", "<DATE>,<TIME>,<BID>,<OFFER>", QuoteDataStatus::Loaded, {}, {}, {}},
        {"last line without its end",
         "<DATE>,<TIME>,<BID>,<OFFER>\n20240101,100000,1,2",
         QuoteDataStatus::Loaded,
         {20240101},
         {1},
         {}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses the same file name, so each one overwrites the file of the case
        // before.
        std::string path = folder.Write("data.txt", c.content);
        QuoteSet q;
        // Old data that the load must replace.
        q.Fill({1, 2, 3}, {1, 2, 3}, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}});
        std::vector<bool> loaded;
        // Fill gets four vectors, so the second leg holds nothing beforehand. No file here names
        // that leg's columns, so loaded[1] must stay false.
        EXPECT_EQ(ReadQuoteDataFile(path, q.Set, q.Legs, loaded), c.status);
        EXPECT_EQ(q.Dates(), c.dates);
        EXPECT_EQ(q.Times().size(), c.dates.size());
        EXPECT_EQ(Values(*q.Set.BidSerie()), c.bids);
        // The offer count equals the bid count even in failed loads: all columns end with the same
        // number of rows.
        EXPECT_EQ(q.Set.OfferSerie()->Count(), static_cast<int>(c.bids.size()));
        EXPECT_EQ(loaded[0], !c.gazpOffers.empty());
        EXPECT_EQ(Values(*q.Legs[0].Offer), c.gazpOffers);
        EXPECT_FALSE(loaded[1]);
        EXPECT_EQ(q.Legs[1].Bid->Count(), 0);
    }
}

// The last field of a line read up to the line's end: the CR of a CR LF is no part of it, the last
// line may lack its end, and numbers of every form read as strtod reads them.
// CR, LF and CR LF end lines, as in the INI reader: a file of old Mac line ends reads whole. A CR
// that ends no line in a file of the other styles would hide the rows behind it: such a file fails
// (and is kept as a failed file is), wherever the CR falls, in a column read, one skipped or past
// the last one wanted.
TEST(QuoteDataFile, LinesEndAtCrLfOrCrLfAndALoneCrElsewhereFails) {
    // <X> is a column the reader does not want. A CR placed inside it tests a field that is
    // skipped rather than parsed.
    const std::string header = "<DATE>,<TIME>,<BID>,<OFFER>,<0_GAZP_BID>,<0_GAZP_OFFER>,<X>";
    const std::vector<std::string> rows = {"20240115,100000,1,2,3,4,x", "20240115,100001,5,6,7,8,y",
                                           "20240115,100002,9,10,11,12,z"};
    // Puts the same line end after the header and after every row, so the last row is ended as
    // well.
    const auto join = [&](const std::string& end) {
        std::string text = header + end;
        for (const std::string& row : rows)
            text += row + end;
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        QuoteDataStatus status;
        std::size_t rows;
    };
    // In every Loaded case the header ends the same way the rows do: lone CR, LF or CR LF. In
    // every Failed case the header ends in CR LF or LF and a lone CR appears in the second row, so
    // only the first row stays.
    const Case cases[] = {
        {"LF", join("\n"), QuoteDataStatus::Loaded, 3},
        {"CR LF", join("\r\n"), QuoteDataStatus::Loaded, 3},
        {"CR", join("\r"), QuoteDataStatus::Loaded, 3},
        {"CR, the last line unended", join("\r").substr(0, join("\r").size() - 1),
         QuoteDataStatus::Loaded, 3},
        {"CR with a CR LF among them", header + "\r" + rows[0] + "\r\n" + rows[1] + "\r" + rows[2],
         QuoteDataStatus::Loaded, 3},
        {"CR LF, then a lone CR at a column read",
         header + "\r\n" + rows[0] + "\r\n" + "20240115,100001,5\r6,7,8,y\r\n" + rows[2] + "\r\n",
         QuoteDataStatus::Failed, 1},
        {"CR LF, then rows ending in lone CRs",
         header + "\r\n" + rows[0] + "\r\n" + rows[1] + "\r" + rows[2] + "\r\n",
         QuoteDataStatus::Failed, 1},
        {"LF, then a lone CR in the column past those wanted",
         header + "\n" + rows[0] + "\n" + "20240115,100001,5,6,7,8,y\rmore\n" + rows[2] + "\n",
         QuoteDataStatus::Failed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.Write("data.txt", c.text);
        QuoteSet q;
        // Only the first leg is collected here: the SBER columns are missing.
        std::vector<bool> loaded;
        // The one-leg list copies the first leg, but its pointers still lead to q's own series, so
        // the values land in q.
        EXPECT_EQ(ReadQuoteDataFile(path, q.Set, {q.Legs[0]}, loaded), c.status);
        EXPECT_EQ(q.Times().size(), c.rows);
        if (c.status == QuoteDataStatus::Loaded) {
            EXPECT_EQ(q.Times(), (std::vector<double>{100000, 100001, 100002}));
            // Index 2 of the leg offer is the third row's sixth field, 12. It is read correctly
            // whatever line end closes that row.
            EXPECT_EQ(q.Legs[0].Offer->Data.Items[2], 12);
        }
    }
}

TEST(QuoteDataFile, LastFieldOfALineEndsAtItsLineEnd) {
    struct Case {
        const char* rows; // after the header, <BID> last
        QuoteDataStatus status;
        std::vector<double> bids;
    } cases[] = {
        {"1,2,3,1.5\r\n1,2,3,-0.25", QuoteDataStatus::Loaded, {1.5, -0.25}},
        {"1,2,3,7\r", QuoteDataStatus::Loaded, {7}},
        {"1,2,3,\r\n1,2,3,abc\r\n1,2,3,NONE", QuoteDataStatus::Loaded, {NA, NA, NA}},
        {"1,2,3,12345678901234567\n1,2,3,123456789012345.5\n1,2,3,0.1234567890123456789\n",
         QuoteDataStatus::Loaded,
         {12345678901234567.0, 123456789012345.5, 0.1234567890123456789}},
        {"1,2,3,1.5e3\r\n1,2,3,-1.5E-3\r\n1,2,3,-.5\r\n1,2,3,12.\r\n",
         QuoteDataStatus::Loaded,
         {1500, -1.5e-3, -0.5, 12}},
        {"\r\n\n1,2,3,4\r\n\r\n", QuoteDataStatus::Loaded, {4}},
        {"1,2,3,4,5,6\r\n1,2,3,8,\r\n", QuoteDataStatus::Loaded, {4, 8}},
        {"1,2,3,4\n1,2,3", QuoteDataStatus::Failed, {4}},
        {"1,2,3,4\n1,2,3\r\n1,2,3,5\n", QuoteDataStatus::Failed, {4}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        const std::string path =
            folder.Write("data.txt", std::string("<DATE>,<TIME>,<OFFER>,<BID>\r\n") + c.rows);
        QuoteSet q;
        std::vector<bool> loaded;
        // In the last two cases a short line fails the load and only the bid 4 before it survives,
        // even when a complete line follows.
        EXPECT_EQ(ReadQuoteDataFile(path, q.Set, q.Legs, loaded), c.status);
        EXPECT_EQ(Values(*q.Set.BidSerie()), c.bids);
        EXPECT_EQ(q.Set.OfferSerie()->Count(), static_cast<int>(c.bids.size()));
    }
}

// A file of several megabytes: lines split across the reads, a line longer than the read buffer,
// decimals of every length read exactly as strtod reads them, and a Ctrl-Z far into the file.
TEST(QuoteDataFile, LargeFilesReadExactlyAcrossTheReads) {
    // The fixed seed keeps the random decimals, and the placement of the long line, the same on
    // every run.
    std::mt19937_64 random(7);
    std::string content = "<DATE>,<TIME>,<BID>,<OFFER>,<X>\r\n";
    std::vector<double> bids;
    const int rows = 120000;
    for (int i = 0; i < rows; ++i) {
        // 1 to 17 digits, a point anywhere or none, sometimes a sign.
        std::string digits = std::to_string(random() % 100000000000000000ULL);
        digits = digits.substr(0, 1 + random() % digits.size());
        const std::size_t point = random() % (digits.size() + 2);
        if (point < digits.size())
            digits.insert(point, ".");
        if (random() % 4 == 0)
            digits.insert(0, "-");
        // The expected value is strtod's own reading of the same text, so the reader must match it
        // bit for bit, not just closely.
        bids.push_back(std::strtod(digits.c_str(), nullptr));
        content += "20240101," + std::to_string(i) + "," + digits + ",1";
        // 3 << 20 is 3 MiB of trailing <X> field on row 70000. That field must be skipped without
        // ending the row early or disturbing the rows after it.
        if (i == 70000)
            content += "," + std::string(3 << 20, 'x'); // beyond any read buffer
        content += "\r\n";
    }
    // The row after Ctrl-Z must not load, so the date count must equal rows exactly.
    content += std::string("\x1a") + "20240101,1,2,3\r\n";
    TempFolder folder;
    const std::string path = folder.Write("large.txt", content);
    QuoteSet q;
    std::vector<bool> loaded;
    ASSERT_EQ(ReadQuoteDataFile(path, q.Set, q.Legs, loaded), QuoteDataStatus::Loaded);
    ASSERT_EQ(q.Set.Dates.Count, rows);
    const std::vector<double> read = Values(*q.Set.BidSerie());
    for (int i = 0; i < rows; ++i) {
        // Times hold the row index, so any dropped or doubled line shifts them and fails here.
        ASSERT_EQ(q.Set.Times.Items[i], i);
        ASSERT_EQ(read[i], bids[i]) << i;
    }
}

// Two legs of one account and code: the later one writes and reads columns of its own, and a file
// written with the shared names, as older files were, still gives the history to the first.
TEST(QuoteDataFile, LegsOfOneAccountAndCodeKeepTheirOwnColumns) {
    TempFolder folder;
    QuoteSet q;
    // Gives the second leg the first leg's account and code, with rank 2. Only the rank then tells
    // their columns apart.
    q.Legs[1].Account = 0;
    q.Legs[1].SecCode = "GAZP";
    q.Legs[1].Rank = 2;
    q.Fill({20240101, 20240102}, {100000, 100000},
           {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}});
    const std::string path = folder.File("data.txt");
    ASSERT_TRUE(WriteQuoteDataFile(path, q.Set, q.Legs, 500000));
    const std::string written = TempFolder::Read(path);
    // Takes the header up to its CR. The rank-2 leg's names carry a _2 suffix.
    EXPECT_EQ(written.substr(0, written.find('\r')),
              "<DATE>,<TIME>,<BID>,<OFFER>,<0_GAZP_BID>,<0_GAZP_OFFER>,<0_GAZP_BID_2>,"
              "<0_GAZP_OFFER_2>");
    QuoteSet back;
    // Sets account, code, the existing series and rank 2 in one aggregate assignment.
    back.Legs[1] = {0, "GAZP", back.Legs[1].Bid, back.Legs[1].Offer, 2};
    std::vector<bool> loaded;
    ASSERT_EQ(ReadQuoteDataFile(path, back.Set, back.Legs, loaded), QuoteDataStatus::Loaded);
    EXPECT_EQ(loaded, (std::vector<bool>{true, true}));
    // By Fill's order, series index 3 is the first leg's offer, which holds 7 and 8.
    EXPECT_EQ(Values(*back.Legs[0].Offer), (std::vector<double>{7, 8}));
    EXPECT_EQ(Values(*back.Legs[1].Bid), (std::vector<double>{9, 10}));
    EXPECT_EQ(Values(*back.Legs[1].Offer), (std::vector<double>{11, 12}));

    // Here the rank-2 leg's columns repeat the first leg's names exactly.
    folder.Write("old.txt", "<DATE>,<TIME>,<BID>,<OFFER>,<0_GAZP_BID>,<0_GAZP_OFFER>,<0_GAZP_BID>,"
                            "<0_GAZP_OFFER>\r\n20240101,100000,1,3,5,7,9,11\r\n");
    QuoteSet old;
    old.Legs[1] = {0, "GAZP", old.Legs[1].Bid, old.Legs[1].Offer, 2};
    ASSERT_EQ(ReadQuoteDataFile(folder.File("old.txt"), old.Set, old.Legs, loaded),
              QuoteDataStatus::Loaded);
    // The repeated names feed the first leg only. The rank-2 leg finds no column of its own, so
    // its flag is false and its series stay empty.
    EXPECT_EQ(loaded, (std::vector<bool>{true, false}));
    EXPECT_EQ(Values(*old.Legs[0].Bid), (std::vector<double>{5}));
    EXPECT_EQ(old.Legs[1].Bid->Count(), 0);
}

// The columns are sized from the rows read, not from the file's first lines: a file that starts
// with a megabyte of blank lines asks for no more than its rows need, and a column that cannot
// grow ends the load with the rows read before it kept.
TEST(QuoteDataFile, ColumnsGrowWithTheRowsRead) {
    // 600000 blank CR LF lines come before 5000 real rows. A column sized from the early lines
    // would be large, while one sized by the rows actually read stays small.
    std::string content = "<DATE>,<TIME>,<BID>,<OFFER>\r\n";
    for (int i = 0; i < 600000; ++i)
        content += "\r\n";
    const int rows = 5000;
    for (int i = 0; i < rows; ++i)
        content += "20240101," + std::to_string(i) + "," + std::to_string(i) + ".5,1\r\n";
    TempFolder folder;
    const std::string path = folder.Write("blank.txt", content);

    {
        RecordingHeap heap;
        QuoteSet q;
        std::vector<bool> loaded;
        ASSERT_EQ(ReadQuoteDataFile(path, q.Set, q.Legs, loaded), QuoteDataStatus::Loaded);
        ASSERT_EQ(q.Set.Dates.Count, rows);
        EXPECT_EQ(q.Set.BidSerie()->Data.Items[rows - 1], rows - 1 + 0.5);
        // The largest single request RecordingHeap saw while it was in scope.
        std::size_t largest = 0;
        for (const RecordingHeap::Call& call : heap.calls)
            largest = std::max(largest, call.size);
        // The old sizing took the blank lines for rows: 5 MB a column.
        EXPECT_LT(largest, std::size_t(1) << 20);
    }
    {
        QuoteSet q;
        std::vector<bool> loaded;
        RecordingHeap heap;
        heap.failAfter = 4; // the first room of the four columns, then nothing more
        EXPECT_EQ(ReadQuoteDataFile(path, q.Set, q.Legs, loaded), QuoteDataStatus::Failed);
        // Growth fails partway, so the load reports Failed. All four columns must still have the
        // same length, and their last kept row must hold the right values.
        const int kept = q.Set.Dates.Count;
        EXPECT_GT(kept, 0);
        EXPECT_LT(kept, rows);
        EXPECT_EQ(q.Set.Times.Count, kept);
        EXPECT_EQ(q.Set.BidSerie()->Count(), kept);
        EXPECT_EQ(q.Set.OfferSerie()->Count(), kept);
        EXPECT_EQ(q.Set.Times.Items[kept - 1], kept - 1);
        EXPECT_EQ(q.Set.BidSerie()->Data.Items[kept - 1], kept - 1 + 0.5);
    }
}

// Loads into series that hold data, large and small, each giving what a load into empty series
// gives: the old values never show through, and columns the file lacks end empty.
TEST(QuoteDataFile, ReloadsReplaceTheDataHeld) {
    // Builds rows whose bid is base + i + 0.25, with or without the first leg's columns. A changed
    // base makes each step's values differ from those of the step before.
    auto file = [](int rows, bool withLeg, int base) {
        std::string content = "<DATE>,<TIME>,<BID>,<OFFER>";
        content += withLeg ? ",<0_GAZP_BID>,<0_GAZP_OFFER>\r\n" : "\r\n";
        for (int i = 0; i < rows; ++i) {
            content += "20240101," + std::to_string(i) + "," + std::to_string(base + i) + ".25,1";
            content += withLeg ? "," + std::to_string(i) + ",7\r\n" : "\r\n";
        }
        return content;
    };
    struct Step {
        int rows;
        bool withLeg;
        int base;
    } steps[] = {
        {700000, true, 0}, {3, false, 5}, {900000, true, 9}, {800000, true, 2}, {0, true, 0}};
    TempFolder folder;
    QuoteSet q;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.rows);
        const std::string path = folder.Write("data.txt", file(step.rows, step.withLeg, step.base));
        std::vector<bool> loaded;
        ASSERT_EQ(ReadQuoteDataFile(path, q.Set, q.Legs, loaded), QuoteDataStatus::Loaded);
        ASSERT_EQ(q.Set.Dates.Count, step.rows);
        ASSERT_EQ(q.Set.BidSerie()->Count(), step.rows);
        EXPECT_EQ(loaded[0], step.withLeg);
        // When the file lacks the leg's columns, the leg must end with zero values, not the
        // previous step's rows.
        ASSERT_EQ(q.Legs[0].Bid->Count(), step.withLeg ? step.rows : 0);
        for (int i = 0; i < step.rows; ++i) {
            ASSERT_EQ(q.Set.Times.Items[i], i);
            ASSERT_EQ(q.Set.BidSerie()->Data.Items[i], step.base + i + 0.25);
            if (step.withLeg) {
                ASSERT_EQ(q.Legs[0].Bid->Data.Items[i], i);
            }
        }
    }
}

// NotFound leaves the held rows as they were. Failed, by contrast, replaces them with whatever
// rows were read.
TEST(QuoteDataFile, MissingFileTouchesNothing) {
    TempFolder folder;
    QuoteSet q;
    q.Fill({1, 2}, {1, 2}, {{1, 2}, {1, 2}});
    std::vector<bool> loaded;
    EXPECT_EQ(ReadQuoteDataFile(folder.File("none.txt"), q.Set, q.Legs, loaded),
              QuoteDataStatus::NotFound);
    EXPECT_EQ(q.Dates(), (std::vector<double>{1, 2}));
    EXPECT_EQ(Values(*q.Set.BidSerie()), (std::vector<double>{1, 2}));
}

// The code set on the leg and the header bytes are in different encodings, yet the leg must load.
// A plain byte comparison would not match them.
TEST(QuoteDataFile, SecurityCodesInWindows1251HeadersMatch) {
    TempFolder folder;
    // "<0_Сбер_BID>" and "<0_Сбер_OFFER>" in Windows-1251.
    std::string path =
        folder.Write("data.txt", "<DATE>,<TIME>,<BID>,<OFFER>,<0_\xd1\xe1\xe5\xf0_BID>,"
                                 "<0_\xd1\xe1\xe5\xf0_OFFER>\r\n1,2,3,4,5,6\r\n");
    QuoteSet q;
    q.Legs[0].SecCode = "Сбер";
    std::vector<bool> loaded;
    ASSERT_EQ(ReadQuoteDataFile(path, q.Set, q.Legs, loaded), QuoteDataStatus::Loaded);
    EXPECT_TRUE(loaded[0]);
    EXPECT_EQ(Values(*q.Legs[0].Offer), (std::vector<double>{6}));
}

TEST(QuoteDataFile, FailedSaveIsReportedAndKeepsTheOldFile) {
    TempFolder folder;
    QuoteSet q;
    // 20000 rows far exceed 4096 bytes of text, so the size limit stops the write partway through.
    std::vector<double> many(20000, 123.456789);
    q.Fill(many, many, {many, many});
    std::string path = folder.Write("data.txt", "old content");
    {
        FileSizeLimit limit(4096);
        // The size limit applies only inside this block.
        EXPECT_FALSE(WriteQuoteDataFile(path, q.Set, q.Legs, 500000));
    }
    // A failed write must leave the file's previous content in place.
    EXPECT_EQ(TempFolder::Read(path), "old content");
    // A path through folders that do not exist fails too, even with a row limit of 10.
    EXPECT_FALSE(WriteQuoteDataFile(folder.File("no/such/folder/data.txt"), q.Set, q.Legs, 10));
}

// AppendQuoteDataValue appends a value's text to a string. For every value, NA included, the text
// must equal exactly what FloatToStrOrNone gives.
TEST(QuoteDataFile, FastValueTextMatchesTheGeneralForm) {
    std::mt19937_64 random(11);
    // The hand-picked values cover signed zero, the neighbours of several powers of ten where the
    // written form may change, decimals not exact in binary such as 0.1 and 2.675, and the next
    // double after 1.
    std::vector<double> values = {0,
                                  -0.0,
                                  1,
                                  -1,
                                  0.001,
                                  0.00099999,
                                  0.0001,
                                  1e-5,
                                  99999999999999.0,
                                  1e14,
                                  1e15,
                                  1e16,
                                  0.1,
                                  0.3,
                                  2.675,
                                  -123.45,
                                  20240115,
                                  101530.123,
                                  1.0000000000000002,
                                  123456789012345.6,
                                  NA};
    std::uniform_real_distribution<double> exponent(-8, 17);
    for (int i = 0; i < 20000; ++i) {
        // Magnitudes span 1e-8 to 1e17. Every third value is rounded to two decimals, and odd i
        // are negated.
        double v = std::pow(10.0, exponent(random));
        if (i % 3 == 0)
            v = std::round(v * 100) / 100;
        values.push_back(i % 2 ? -v : v);
        // Prices computed from others carry binary noise in the 16th and 17th digits.
        values.push_back(270.25 + i * 0.01 - 2 * (160.5 + i * 0.03));
    }
    // Exact ties at the 16th digit round away from zero.
    for (double tie : {100000000000000.5, 0.5000000000000005, 1.125, 2.5e-4})
        values.push_back(tie);
    for (double v : values) {
        std::string fast;
        AppendQuoteDataValue(fast, v);
        EXPECT_EQ(fast, FloatToStrOrNone(v)) << v;
    }
}

} // namespace
