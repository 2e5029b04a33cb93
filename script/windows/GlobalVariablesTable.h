#pragma once

#include "script/Variant.h"

#include <array>
#include <string>
#include <vector>

namespace kalvoris {

class TVariantList;

// The rows of the global variables editor: names and value texts as the user sees them, with
// the value each row was loaded with. A value cell the user did not change keeps that value
// exactly on OK (its kind and every digit); a changed one is read back from its text.
class GlobalVariablesTable {
public:
    enum Text { VariableExist, TitleVariable, TitleValue, TextCount };
    struct TextEntry {
        const char* Key;
        const char* BuiltIn;
    };
    static const std::array<TextEntry, TextCount> Texts;
    std::array<std::string, TextCount> Current;

    GlobalVariablesTable();

    // One row per variable in list order; one empty row for an empty list.
    void Load(const TVariantList& variables);
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const std::string& Name(int row) const { return rows_[row].Name; }
    const std::string& ValueText(int row) const { return rows_[row].Value; }
    void SetName(int row, const std::string& name);
    void SetValueText(int row, const std::string& text);

    // True when another row carries the same trimmed, non-empty name (compared exactly).
    bool NameRepeated(int row) const;
    // The first row whose name the user gave (added or changed since Load) repeats another
    // row's, -1 when there is none. Repeated names as loaded are the project's and are kept.
    int RepeatedNameRow() const;
    // Appends an empty row unless the last row's name is still empty; the new row's index or -1.
    int AddRow();
    // Deletes the row, except the one empty row of an otherwise empty list; false when nothing
    // was deleted.
    bool DeleteRow(int row);
    // Replaces the list by the rows with a name, in order.
    void Apply(TVariantList& variables) const;

    // A real with up to ten decimals and '.', Null as "null", anything else as its text.
    static std::string ValueToText(const Variant& value);
    // A number with '.' or ',' as a real, exactly "null" as Null, anything else as a text.
    static Variant TextToValue(const std::string& text);

private:
    struct Row {
        std::string Name;
        std::string Value;
        Variant Loaded;
        bool Edited = true;
        bool NameEdited = true;
    };
    std::vector<Row> rows_;
};

} // namespace kalvoris
