#pragma once

#include "core/marketdata/quik/TCellRect.h"
#include "core/marketdata/quik/TVariantTable.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kalvoris {

// The XlTable format in which QUIK pokes its tables, and the cell addresses of its items.
class XlTable {
public:
    // Largest block rectangle accepted: more rows or columns than any QUIK table export.
    static constexpr int MaxRows = 1000000;
    static constexpr int MaxCols = 256;
    static constexpr int MaxCells = 1 << 20;

    // Decodes one XlTable block. False, with the table cleared, when the block does not parse:
    // a record longer than the bytes left, a header that is not a table of at most MaxCells,
    // a float or integer record of a length that is no multiple of its value size, a string
    // run longer than its record.
    static bool XLTDecodeV(const std::uint8_t* data, std::size_t size, TVariantTable& out);
    // The rows and columns that a block's header announces; false when there is no header.
    static bool XLTHeader(const std::uint8_t* data, std::size_t size, int& rows, int& cols);
    // Reads "RaCb:RcCd" (any case) or a single "RaCb"; false for anything else, for numbers
    // below 1, for a last row or column before the first, or beyond MaxRows and MaxCols.
    static bool DecodeCellAddr(const std::string& item, TCellRect& rect);
    static void ClearTable(TVariantTable& table);
    // Position (from 1) of pattern in text at or after start, 0 when absent.
    static int PosEx(const std::string& pattern, const std::string& text, int start);
};

} // namespace kalvoris
