#pragma once

#include "core/base/DynArray.h"

#include <cstdint>
#include <string>

namespace kalvoris {

enum DynTableColumnTypes : std::uint8_t {
    ctInt = 1,    // DynArray<int>, new cells 0
    ctDouble = 2, // DynArray<double>, new cells 0.0
    ctString = 3, // DynArray<char*> of heap texts owned by the table, new cells ""
};

// A table of named, typed columns, all with RowCount cells; holds the cells of a QUIK DDE
// table. Reads give the caller's default for a missing or mistyped cell, writes return -1.
// Not synchronised. Operations that cannot allocate throw std::bad_alloc and leave the table
// as it was.
class DynTable {
public:
    int RowCount = 0;
    DynArray<void*> Columns; // DynArray<int>*, DynArray<double>* or DynArray<char*>*
    DynArray<DynTableColumnTypes> Types;
    DynArray<char*> Names; // heap texts, "" for a column added without a name

    DynTable() = default;
    DynTable(const DynTable&) = delete;
    DynTable& operator=(const DynTable&) = delete;
    ~DynTable();

    // The new column's index, or -1 for an unknown type.
    int AddColumn(const char* name, DynTableColumnTypes type);
    void DeleteColumn(int index);
    int ColumnCount() const { return Columns.Count; }
    // Resizes every column (new cells as AddColumn makes them); 0 clears the table and keeps
    // the columns. A negative count is ignored.
    void SetRowCount(int n);
    // Removes the first n rows (all of them when n >= RowCount); the later rows move up. Never
    // throws.
    void DeleteFirstRows(int n);

    int GetInt(int column, int row, int defaultValue) const;
    double GetDouble(int column, int row, double defaultValue) const;
    std::string GetString(int column, int row, const std::string& defaultValue) const;

    // Parses the text by the column's type: 1, or -1 with the cell unchanged when the cell
    // does not exist or the text does not parse. Reals are read with either separator.
    int SetText(int column, int row, const char* text);
    // 1, or -1 when the cell does not exist. An int column takes the value truncated toward
    // zero and refuses a value outside the int range; a text column takes its general text.
    int SetDouble(int column, int row, double value);

private:
    bool HasCell(int column, int row) const;
    bool ResizeColumn(int column, int n);
};

} // namespace kalvoris
