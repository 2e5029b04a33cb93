/*
 * Parses the XlTable byte format and the R1C1 cell ranges that QUIK pokes arrive with. A block is
 * an 8-byte table record giving rows and columns, followed by typed records whose values fill
 * cells row by row through one cursor. Blank and skip records move that cursor forward by a count.
 * Header parsing is offered on its own so a caller can check a block's size against its range
 * before decoding it.
 */
#include "core/marketdata/quik/XlTable.h"

#include <cctype>
#include <cstring>

namespace kalvoris {

namespace {

enum XlRecord : std::uint16_t {
    tdtFloat = 1,
    tdtString = 2,
    tdtBool = 3,
    tdtError = 4,
    tdtBlank = 5,
    tdtInt = 6,
    tdtSkip = 7,
    tdtTable = 16,
};

std::uint16_t U16(const std::uint8_t* p) {
    // Little-endian: the bytes 0x10 0x00 read as 16, the table record type.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Reads a decimal number of at most 7 digits; false when there is none.
bool ReadNumber(const std::string& s, std::size_t& pos, int& value) {
    // The 7-digit cap stops the read with a digit still next, so a longer number is refused rather
    // than read short. For example, "12345678" fails.
    std::size_t start = pos;
    value = 0;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) && pos - start < 7)
        value = value * 10 + (s[pos++] - '0');
    return pos > start && (pos == s.size() || !std::isdigit(static_cast<unsigned char>(s[pos])));
}

// Reads "R<number>C<number>" from a string that is already upper-cased, leaving pos just after the
// column number.
bool ReadCell(const std::string& s, std::size_t& pos, int& row, int& col) {
    if (pos >= s.size() || s[pos] != 'R')
        return false;
    ++pos;
    if (!ReadNumber(s, pos, row) || pos >= s.size() || s[pos] != 'C')
        return false;
    ++pos;
    return ReadNumber(s, pos, col);
}

} // namespace

void XlTable::ClearTable(TVariantTable& table) {
    table.Cells.clear();
    table.Rows = 0;
    table.Cols = 0;
}

// The result is 1-based, like start. PosEx("C", "R1C2", 1) finds offset 2 and gives 3.
int XlTable::PosEx(const std::string& pattern, const std::string& text, int start) {
    if (start < 1 || pattern.empty())
        return 0;
    std::size_t at = text.find(pattern, static_cast<std::size_t>(start - 1));
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

bool XlTable::DecodeCellAddr(const std::string& item, TCellRect& rect) {
    // Upper-casing a copy lets "r1c1:r10c6" parse the same as "R1C1:R10C6".
    std::string s = item;
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::size_t pos = 0;
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (!ReadCell(s, pos, r1, c1))
        return false;
    // A single cell is a one-by-one range: "R3C2" gives Left 1, Top 2, Right 1, Bottom 2.
    if (pos == s.size()) {
        r2 = r1;
        c2 = c1;
    } else if (s[pos] != ':' || !ReadCell(s, ++pos, r2, c2) || pos != s.size()) {
        return false;
    }
    if (r1 < 1 || c1 < 1 || r2 < r1 || c2 < c1 || r2 > MaxRows || c2 > MaxCols)
        return false;
    // Converts to the 0-based inclusive TCellRect: R2C3:R4C5 becomes Left 2, Top 1, Right 4,
    // Bottom 3.
    rect = {c1 - 1, r1 - 1, c2 - 1, r2 - 1};
    return true;
}

bool XlTable::XLTHeader(const std::uint8_t* data, std::size_t size, int& rows, int& cols) {
    // The first record must be type 16 with a 4-byte body. Rows and cols may be 0 here; only the
    // decoder refuses that.
    if (!data || size < 8 || U16(data) != tdtTable || U16(data + 2) != 4)
        return false;
    rows = U16(data + 4);
    cols = U16(data + 6);
    return true;
}

bool XlTable::XLTDecodeV(const std::uint8_t* data, std::size_t size, TVariantTable& out) {
    ClearTable(out);
    int rows = 0, cols = 0;
    // A block over MaxCells (1048576) is refused before any allocation. For example, 2000 rows of
    // 600 columns is 1200000 cells.
    if (!XLTHeader(data, size, rows, cols) || rows == 0 || cols == 0 ||
        static_cast<long>(rows) * cols > MaxCells)
        return false;
    // Decoding goes into a local table that is moved to out only on success, so a failed decode
    // leaves out cleared.
    TVariantTable table;
    table.Rows = rows;
    table.Cols = cols;
    table.Cells.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    const std::size_t cells = table.Cells.size();
    std::size_t k = 0;
    // All records draw cells from this one cursor in row-major order. Values beyond rows times
    // cols are read but dropped.
    auto next = [&]() -> TXlCell* { return k < cells ? &table.Cells[k++] : nullptr; };

    // Records start after the 8-byte header. Each has a 2-byte type, a 2-byte length, then that
    // many bytes.
    std::size_t pos = 8;
    while (pos < size) {
        // A record header cut short fails the whole block.
        if (size - pos < 4)
            return false;
        std::uint16_t type = U16(data + pos);
        std::size_t length = U16(data + pos + 2);
        pos += 4;
        if (length > size - pos)
            return false;
        const std::uint8_t* p = data + pos;
        switch (type) {
        case tdtFloat:
            if (length % 8 != 0)
                return false;
            for (std::size_t i = 0; i < length; i += 8) {
                double v;
                std::memcpy(&v, p + i, 8);
                if (TXlCell* c = next()) {
                    c->kind = TXlCell::Real;
                    c->real = v;
                }
            }
            break;
        case tdtString:
            for (std::size_t i = 0; i < length;) {
                // Each string is a length byte followed by that many bytes. For example, 03 'a'
                // 'b' 'c' fills one cell with "abc" and advances 4 bytes.
                std::size_t n = p[i];
                if (n + 1 > length - i)
                    return false;
                if (TXlCell* c = next()) {
                    c->kind = TXlCell::Text;
                    c->text.assign(reinterpret_cast<const char*>(p + i + 1), n);
                }
                i += n + 1;
            }
            break;
        case tdtBool:
        case tdtInt:
        case tdtError:
            if (length % 2 != 0)
                return false;
            for (std::size_t i = 0; i < length; i += 2) {
                TXlCell* c = next();
                // An error value still uses up a cell, which stays Empty.
                if (!c || type == tdtError)
                    continue;
                c->kind = type == tdtBool ? TXlCell::Bool : TXlCell::Real;
                std::uint16_t raw = U16(p + i);
                // Integers are signed 16-bit, so raw 0xFFFF gives -1.0.
                c->real = type == tdtBool ? (raw != 0 ? 1.0 : 0.0)
                                          : static_cast<double>(static_cast<std::int16_t>(raw));
            }
            break;
        case tdtBlank:
        case tdtSkip: {
            // Both carry a cell count; the cells must still be counted, or every later value
            // would land in the wrong column.
            if (length != 2)
                return false;
            std::size_t count = U16(p);
            for (std::size_t i = 0; i < count; ++i) {
                TXlCell* c = next();
                if (!c)
                    break;
                if (type == tdtSkip)
                    c->kind = TXlCell::Skip;
            }
            break;
        }
        // A second table record inside a block is refused.
        case tdtTable:
            return false;
        default:
            break; // unknown records are passed over
        }
        pos += length;
    }
    // Cells that no record reached stay Empty.
    out = std::move(table);
    return true;
}

} // namespace kalvoris
