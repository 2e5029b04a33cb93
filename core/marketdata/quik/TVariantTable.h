#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalvoris {

// One cell of a decoded XlTable block.
struct TXlCell {
    enum Kind : std::uint8_t {
        Empty, // unassigned, blank or error: clears a text cell, leaves numbers alone
        Skip,  // the sender leaves this cell as it is
        Real,
        Text,
        Bool,
    };
    Kind kind = Empty;
    double real = 0.0; // Real; Bool as 0 or 1
    std::string text;  // Text

    // The cell's text form, as it is written into a text column.
    std::string TextForm() const;
};

// One decoded block: Rows x Cols cells, row by row.
struct TVariantTable {
    std::vector<TXlCell> Cells;
    int Rows = 0;
    int Cols = 0;

    const TXlCell& Cell(int row, int col) const {
        return Cells[static_cast<size_t>(row) * static_cast<size_t>(Cols) +
                     static_cast<size_t>(col)];
    }
};

} // namespace kalvoris
