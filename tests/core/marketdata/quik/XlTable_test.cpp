/*
 * Tests the decoder for XlTable DDE blocks, the R1C1 item-address parser and a 1-based substring
 * search. Blocks come either from the peer's XlTableWriter or from Raw, which writes little-endian
 * 16-bit words record by record so malformed shapes can be built. Show flattens a decoded
 * TVariantTable into one string: "_" for empty, "~" for skip, quoted text, T or F for booleans and
 * %g for reals, with commas between cells and bars between rows. Each case then compares against a
 * single expected string. On any refused block the decoder must leave the table with zero rows and
 * no cells.
 */
#include "core/marketdata/quik/XlTable.h"
#include "peers/quik/XlTableWriter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kalvoris;

using kalvoris::quik::XlTableWriter;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Writes the low byte first, e.g. 0x0010 becomes 10 00, matching how the decoder reads words.
void U16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A block built record by record, for shapes the writer never makes.
struct Raw {
    Bytes b;
    // The defaults, type 16 with length 4 followed by rows and columns, make a well-formed table
    // header; overriding type or length builds the "no table" and "wrong length" cases.
    Raw(int rows, int cols, std::uint16_t headerType = 16, std::uint16_t headerLength = 4) {
        U16(b, headerType);
        U16(b, headerLength);
        U16(b, static_cast<std::uint16_t>(rows));
        U16(b, static_cast<std::uint16_t>(cols));
    }
    // A negative length means the real data size; passing a length lets the declared length
    // disagree with the bytes written, as in "record longer than the bytes left".
    Raw& Record(std::uint16_t type, const Bytes& data, int length = -1) {
        U16(b, type);
        U16(b, static_cast<std::uint16_t>(length < 0 ? data.size() : length));
        b.insert(b.end(), data.begin(), data.end());
        return *this;
    }
    Raw& Words(std::uint16_t type, std::initializer_list<std::uint16_t> words) {
        Bytes d;
        for (auto w : words)
            U16(d, w);
        return Record(type, d);
    }
    // Drops the last n bytes to truncate a block; n must not exceed the bytes already written.
    Raw& Cut(size_t n) {
        b.resize(b.size() - n);
        return *this;
    }
};

std::string Show(const TVariantTable& t) {
    std::string s;
    for (int r = 0; r < t.Rows; ++r) {
        for (int c = 0; c < t.Cols; ++c) {
            const TXlCell& cell = t.Cell(r, c);
            switch (cell.kind) {
            case TXlCell::Empty:
                s += "_";
                break;
            case TXlCell::Skip:
                s += "~";
                break;
            case TXlCell::Real: {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%g", cell.real);
                s += buf;
                break;
            }
            case TXlCell::Text:
                s += "'" + cell.text + "'";
                break;
            // A Boolean keeps its value in real, so any nonzero value shows as T.
            case TXlCell::Bool:
                s += cell.real != 0 ? "T" : "F";
                break;
            }
            s += c + 1 < t.Cols ? "," : "";
        }
        s += r + 1 < t.Rows ? "|" : "";
    }
    return s;
}

TEST(XLTDecodeV, DecodesCellsRowByRow) {
    struct Case {
        const char* what;
        Bytes block;
        const char* expected;
    };
    // Type 6 words {7, 0xFFFF} decode to 7 and -1, so integers are read as signed 16-bit values;
    // type 3 words {1, 0} give T and F. An error record (type 4) takes up one cell and leaves it
    // empty, while an unknown type 99 is stepped over by its length without using a cell.
    const Case cases[] = {
        {"one float record fills 2x3 row by row",
         XlTableWriter(2, 3).Float(1).Float(2).Float(3).Float(4).Float(5).Float(6).Bytes(),
         "1,2,3|4,5,6"},
        {"floats then strings",
         XlTableWriter(2, 2).Float(1.5).Float(-2).String("SBER").String("").Bytes(),
         "1.5,-2|'SBER',''"},
        {"a blank record advances by its count",
         XlTableWriter(2, 2).Float(1).Blank(2).Float(4).Bytes(), "1,_|_,4"},
        {"a skip record advances and marks its cells",
         XlTableWriter(1, 3).Skip(2).String("x").Bytes(), "~,~,'x'"},
        {"integer and Boolean records are decoded",
         Raw(1, 4).Words(6, {7, 0xFFFF}).Words(3, {1, 0}).b, "7,-1,T,F"},
        {"an error record advances without a value", Raw(1, 3).Words(4, {42}).Words(6, {5, 6}).b,
         "_,5,6"},
        {"unknown records are passed over without advancing",
         Raw(1, 2).Record(99, {1, 2, 3}).Words(6, {1, 2}).b, "1,2"},
        {"values beyond the table are not stored",
         XlTableWriter(1, 2).Float(1).Float(2).Float(3).String("x").Bytes(), "1,2"},
        {"a block without records leaves every cell empty", XlTableWriter(1, 2).Bytes(), "_,_"},
    };
    for (const auto& c : cases) {
        TVariantTable t;
        ASSERT_TRUE(XlTable::XLTDecodeV(c.block.data(), c.block.size(), t)) << c.what;
        EXPECT_EQ(Show(t), c.expected) << c.what;
    }
}

TEST(XLTDecodeV, RefusesBlocksThatContradictThemselves) {
    // Eight zero bytes, exactly one float value, used wherever a record needs valid float data.
    Bytes floatRecord(8);
    struct Case {
        const char* what;
        Bytes block;
    };
    // For "record header cut short", Raw(1,1) is 8 bytes and the record adds 4 + 8, giving 20;
    // cutting 10 leaves just 2 bytes after the table header, half a record header. The 65535 by
    // 65535 header must be refused before any cells are allocated.
    const Case cases[] = {
        {"empty", {}},
        {"header cut short", Raw(1, 1).Cut(2).b},
        {"header is no table", Raw(1, 1, 1).b},
        {"header of the wrong length", Raw(1, 1, 16, 6).b},
        {"no rows", Raw(0, 3).b},
        {"no columns", Raw(3, 0).b},
        {"more cells than any table", Raw(65535, 65535).b},
        {"record header cut short", Raw(1, 1).Record(1, floatRecord).Cut(10).b},
        {"record longer than the bytes left", Raw(1, 1).Record(1, floatRecord, 16).b},
        {"float length no multiple of 8", Raw(1, 1).Record(1, {1, 2, 3, 4, 5}).b},
        {"string longer than its record", Raw(1, 1).Record(2, {5, 'a', 'b'}).b},
        {"odd integer record", Raw(1, 1).Record(6, {1, 2, 3}).b},
        {"blank record without a count", Raw(1, 1).Record(5, {}).b},
        {"a second table header", Raw(1, 1).Words(16, {1, 1}).b},
    };
    for (const auto& c : cases) {
        TVariantTable t;
        t.Rows = 5;
        EXPECT_FALSE(XlTable::XLTDecodeV(c.block.data(), c.block.size(), t)) << c.what;
        EXPECT_EQ(t.Rows, 0) << c.what;
        EXPECT_TRUE(t.Cells.empty()) << c.what;
    }
}

TEST(DecodeCellAddr, ReadsRangesAndRefusesEverythingElse) {
    struct Case {
        const char* item;
        bool ok;
        TCellRect rect;
    };
    // Expected rectangles are zero-based {Left, Top, Right, Bottom}: "r1c1:r10c6" gives Left 0,
    // Top 0, Right 5, Bottom 9, lowercase letters are accepted, and a single cell gives equal
    // corners. Row 1000000 and column 256 are the largest accepted, and one more of either is
    // refused.
    const Case cases[] = {
        {"r1c1:r10c6", true, {0, 0, 5, 9}},
        {"R5C2:R5C3", true, {1, 4, 2, 4}},
        {"R3C2", true, {1, 2, 1, 2}},
        {"R1C1:R1000000C256", true, {0, 0, 255, 999999}},
        {"", false, {}},
        {"R0C1:R1C1", false, {}},
        {"R2C1:R1C1", false, {}},
        {"R1C2:R1C1", false, {}},
        {"R1C1:R1000001C1", false, {}},
        {"R1C1:R1C257", false, {}},
        {"R1C1:", false, {}},
        {"R1C1:R2C2x", false, {}},
        {"R-1C1:R2C2", false, {}},
        {"R99999999C1:R99999999C1", false, {}},
        {"C1R1:C2R2", false, {}},
        {"Sheet1", false, {}},
    };
    for (const auto& c : cases) {
        // The -7 sentinel is checked only for accepted items; refused items skip the field checks,
        // so what the parser leaves in r on failure is not tested.
        TCellRect r{-7, -7, -7, -7};
        EXPECT_EQ(XlTable::DecodeCellAddr(c.item, r), c.ok) << c.item;
        if (!c.ok)
            continue;
        EXPECT_EQ(r.Left, c.rect.Left) << c.item;
        EXPECT_EQ(r.Top, c.rect.Top) << c.item;
        EXPECT_EQ(r.Right, c.rect.Right) << c.item;
        EXPECT_EQ(r.Bottom, c.rect.Bottom) << c.item;
    }
}

// PosEx returns the 1-based position of the first match at or after the start, or 0 when there is
// none. In "R1C1:R2C2" the second R is at 6, so start 2 finds 6 and start 7 finds nothing. Start 0
// gives 0 even though R is at 1.
TEST(PosEx, FindsFromTheStartGiven) {
    EXPECT_EQ(XlTable::PosEx("R", "R1C1:R2C2", 1), 1);
    EXPECT_EQ(XlTable::PosEx("R", "R1C1:R2C2", 2), 6);
    EXPECT_EQ(XlTable::PosEx("R", "R1C1:R2C2", 7), 0);
    EXPECT_EQ(XlTable::PosEx("R", "R1", 0), 0);
}

} // namespace
