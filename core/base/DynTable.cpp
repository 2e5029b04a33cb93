/*
 * Keeps a table as parallel lists indexed by column: Columns holds each cell array as an untyped
 * pointer, Types says which array type to cast it back to, and Names holds the heading copy. Every
 * operation on cells switches on the column's type, and the table frees text cells itself before
 * their slots go. Adding a column and growing the rows undo their earlier steps when an allocation
 * throws, so the three lists and RowCount stay in step.
 */
#include "core/base/DynTable.h"

#include "core/base/HeapText.h"
#include "core/base/NumberText.h"
#include "platform/text/NumberText.h"

#include <cmath>

namespace kalvoris {

namespace {

using IntColumn = DynArray<int>;
using DoubleColumn = DynArray<double>;
using TextColumn = DynArray<char*>;

// Casts back to the recorded type so the right destructor runs; text columns first free each heap
// text, since the array only holds the pointers.
void DestroyColumn(void* column, DynTableColumnTypes type) {
    switch (type) {
    case ctInt:
        delete static_cast<IntColumn*>(column);
        break;
    case ctDouble:
        delete static_cast<DoubleColumn*>(column);
        break;
    case ctString: {
        auto* texts = static_cast<TextColumn*>(column);
        FreeHeapTexts(*texts);
        delete texts;
        break;
    }
    }
}

// Fills cells first .. Count - 1 of a text column with empty texts; on failure frees the
// ones made and throws with those cells null.
void FillEmptyTexts(TextColumn& texts, int first) {
    // Nulling the whole range first lets the cleanup loop free every cell in it without tracking
    // how far the fill got, as freeing null does nothing.
    for (int i = first; i < texts.Count; ++i)
        texts.Items[i] = nullptr;
    try {
        for (int i = first; i < texts.Count; ++i)
            texts.Items[i] = NewHeapText("");
    } catch (...) {
        for (int i = first; i < texts.Count; ++i)
            FreeHeapText(texts.Items[i]);
        throw;
    }
}

} // namespace

// Deletes from the last column down, so each removal takes the end slot and no later entries have
// to move.
DynTable::~DynTable() {
    for (int i = Columns.Count - 1; i >= 0; --i)
        DeleteColumn(i);
}

// Sizes the cells to RowCount first, then pushes to Columns, Types and Names in that order. A
// failed push removes the entries already pushed, and the outer handler frees the name copy (still
// null if copying threw) and the cells.
int DynTable::AddColumn(const char* name, DynTableColumnTypes type) {
    void* column = nullptr;
    switch (type) {
    case ctInt: {
        auto* cells = new IntColumn;
        column = cells;
        try {
            cells->SetCount(RowCount);
        } catch (...) {
            delete cells;
            throw;
        }
        cells->Fill(0);
        break;
    }
    case ctDouble: {
        auto* cells = new DoubleColumn;
        column = cells;
        try {
            cells->SetCount(RowCount);
        } catch (...) {
            delete cells;
            throw;
        }
        cells->Fill(0.0);
        break;
    }
    case ctString: {
        auto* cells = new TextColumn;
        try {
            cells->SetCount(RowCount);
            FillEmptyTexts(*cells, 0);
        } catch (...) {
            cells->SetCount(0);
            delete cells;
            throw;
        }
        column = cells;
        break;
    }
    // An unknown type returns -1 before anything is allocated, so nothing needs undoing.
    default:
        return -1;
    }
    char* copy = nullptr;
    try {
        copy = NewHeapText(name);
        Columns.Push(column);
        try {
            Types.Push(type);
        } catch (...) {
            Columns.DeleteRange(Columns.Count - 1, Columns.Count - 1);
            throw;
        }
        try {
            Names.Push(copy);
        } catch (...) {
            Columns.DeleteRange(Columns.Count - 1, Columns.Count - 1);
            Types.DeleteRange(Types.Count - 1, Types.Count - 1);
            throw;
        }
    } catch (...) {
        FreeHeapText(copy);
        DestroyColumn(column, type);
        throw;
    }
    return Columns.Count - 1;
}

void DynTable::DeleteColumn(int index) {
    if (index < 0 || index >= Columns.Count)
        return;
    DestroyColumn(Columns.Items[index], Types.Items[index]);
    FreeHeapText(Names.Items[index]);
    Columns.DeleteRange(index, index);
    Types.DeleteRange(index, index);
    Names.DeleteRange(index, index);
}

// Expects a valid column index. New int and double cells get 0 over old .. n - 1; for example,
// growing from 3 to 5 sets cells 3 and 4.
bool DynTable::ResizeColumn(int column, int n) {
    void* cells = Columns.Items[column];
    switch (Types.Items[column]) {
    case ctInt: {
        auto* ints = static_cast<IntColumn*>(cells);
        int old = ints->Count;
        ints->SetCount(n);
        ints->FillRange(0, old, n - 1);
        return true;
    }
    case ctDouble: {
        auto* reals = static_cast<DoubleColumn*>(cells);
        int old = reals->Count;
        reals->SetCount(n);
        reals->FillRange(0.0, old, n - 1);
        return true;
    }
    case ctString: {
        auto* texts = static_cast<TextColumn*>(cells);
        int old = texts->Count;
        // Shrinking frees the dropped texts before their slots go.
        if (n < old) {
            for (int i = n; i < old; ++i)
                FreeHeapText(texts->Items[i]);
            texts->SetCount(n);
            return true;
        }
        texts->SetCount(n);
        try {
            FillEmptyTexts(*texts, old);
        } catch (...) {
            // On a failed fill the new slots are dropped again, so the column is back at its old
            // count.
            texts->SetCount(old);
            throw;
        }
        return true;
    }
    }
    // Reached only for a type outside the three known ones.
    return false;
}

void DynTable::SetRowCount(int n) {
    if (n < 0 || n == RowCount)
        return;
    int old = RowCount;
    // done counts the columns already resized. For example, with three columns growing from 5 to
    // 10 rows, a throw on column 2 shrinks columns 0 and 1 back to 5, while column 2 has already
    // undone its own growth.
    int done = 0;
    try {
        for (; done < Columns.Count; ++done)
            ResizeColumn(done, n);
    } catch (...) {
        // Growth failed part way: shrink the columns already grown back (a shrink never
        // fails), so every column keeps RowCount cells.
        for (int i = 0; i < done; ++i)
            ResizeColumn(i, old);
        throw;
    }
    RowCount = n;
}

void DynTable::DeleteFirstRows(int n) {
    if (n <= 0)
        return;
    // A count past the end is clamped: with RowCount 5 and n 7, rows 0 .. 4 go and RowCount
    // becomes 0.
    if (n > RowCount)
        n = RowCount;
    for (int c = 0; c < Columns.Count; ++c) {
        switch (Types.Items[c]) {
        case ctInt:
            static_cast<IntColumn*>(Columns.Items[c])->DeleteRange(0, n - 1);
            break;
        case ctDouble:
            static_cast<DoubleColumn*>(Columns.Items[c])->DeleteRange(0, n - 1);
            break;
        case ctString: {
            auto* texts = static_cast<TextColumn*>(Columns.Items[c]);
            for (int i = 0; i < n; ++i)
                FreeHeapText(texts->Items[i]);
            texts->DeleteRange(0, n - 1);
            break;
        }
        }
    }
    RowCount -= n;
}

bool DynTable::HasCell(int column, int row) const {
    return column >= 0 && column < Columns.Count && row >= 0 && row < RowCount;
}

int DynTable::GetInt(int column, int row, int defaultValue) const {
    // A cell of another type gives the default, not a converted value.
    if (!HasCell(column, row) || Types.Items[column] != ctInt)
        return defaultValue;
    return static_cast<const IntColumn*>(Columns.Items[column])->Items[row];
}

double DynTable::GetDouble(int column, int row, double defaultValue) const {
    if (!HasCell(column, row) || Types.Items[column] != ctDouble)
        return defaultValue;
    return static_cast<const DoubleColumn*>(Columns.Items[column])->Items[row];
}

std::string DynTable::GetString(int column, int row, const std::string& defaultValue) const {
    if (!HasCell(column, row) || Types.Items[column] != ctString)
        return defaultValue;
    // Every text cell the table writes comes from NewHeapText, so the pointer read here is a text,
    // empty for a new cell.
    return static_cast<const TextColumn*>(Columns.Items[column])->Items[row];
}

int DynTable::SetText(int column, int row, const char* text) {
    if (!HasCell(column, row))
        return -1;
    void* cells = Columns.Items[column];
    switch (Types.Items[column]) {
    case ctInt: {
        int value = 0;
        // A null text fails for number columns, while a text column stores it as an empty text.
        if (text == nullptr || !TryTextToInt(text, value))
            return -1;
        static_cast<IntColumn*>(cells)->Items[row] = value;
        return 1;
    }
    case ctDouble: {
        double value = 0;
        if (text == nullptr || !TryStrToFloatAnySep(text, value))
            return -1;
        static_cast<DoubleColumn*>(cells)->Items[row] = value;
        return 1;
    }
    case ctString: {
        // The copy is made before the old text is freed, so if copying throws the cell keeps its
        // old text.
        char* copy = NewHeapText(text);
        char*& cell = static_cast<TextColumn*>(cells)->Items[row];
        FreeHeapText(cell);
        cell = copy;
        return 1;
    }
    }
    return -1;
}

int DynTable::SetDouble(int column, int row, double value) {
    if (!HasCell(column, row))
        return -1;
    void* cells = Columns.Items[column];
    switch (Types.Items[column]) {
    case ctInt: {
        // Truncation goes toward zero: 2.9 gives 2 and -2.9 gives -2. 2147483647.5 truncates to
        // 2147483647 and is taken, while 2147483648.0 is refused.
        double truncated = std::trunc(value);
        // Also refuses NaN, for which both comparisons are false.
        if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0))
            return -1;
        static_cast<IntColumn*>(cells)->Items[row] = static_cast<int>(truncated);
        return 1;
    }
    case ctDouble:
        static_cast<DoubleColumn*>(cells)->Items[row] = value;
        return 1;
    case ctString: {
        // As in SetText, the copy comes before the old text is freed.
        char* copy = NewHeapText(FloatToStr(value).c_str());
        char*& cell = static_cast<TextColumn*>(cells)->Items[row];
        FreeHeapText(cell);
        cell = copy;
        return 1;
    }
    }
    return -1;
}

} // namespace kalvoris
