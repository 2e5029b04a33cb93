/*
 * Holds the global variables editor's rows between Load and Apply. Load turns each variable into a
 * name and a display text, keeps the original Variant, and clears both edit flags. Apply rebuilds
 * the list from the rows: it reuses the kept Variant for values nobody edited and parses the text
 * of edited ones, so an untouched value comes back unchanged even when its text form loses detail.
 */
#include "script/windows/GlobalVariablesTable.h"

#include "core/base/NumberText.h"
#include "platform/text/Trim.h"
#include "script/TVariantList.h"

#include <charconv>
#include <cmath>

namespace kalvoris {

const std::array<GlobalVariablesTable::TextEntry, GlobalVariablesTable::TextCount>
    GlobalVariablesTable::Texts = {{
        {"RS_Variable_Exist", "Уже существует переменная с таким именем"},
        {"RS_Title_Variable", "Переменная"},
        {"RS_Title_Value", "Значение"},
    }};

GlobalVariablesTable::GlobalVariablesTable() {
    for (int i = 0; i < TextCount; ++i)
        Current[i] = Texts[i].BuiltIn;
}

std::string GlobalVariablesTable::ValueToText(const Variant& value) {
    switch (value.kind()) {
    case Variant::Kind::Null:
        return "null";
    case Variant::Kind::Empty:
        return "";
    case Variant::Kind::Real: {
        const double real = value.realValue();
        if (!std::isfinite(real))
            return FloatToStrDot(real);
        // From 1e15 upward, fixed notation avoids an exponent; smaller values are formatted with
        // ten decimals and then trimmed.
        if (std::fabs(real) >= 1e15) {
            // Whole digits in full, never an exponent: the shortest fixed text that reads back.
            char buffer[400];
            const auto result =
                std::to_chars(buffer, buffer + sizeof buffer, real, std::chars_format::fixed);
            return std::string(buffer, result.ptr);
        }
        std::string text = FloatToStrFDot(real, ffFixed, 15, 10);
        // Zeros are stripped only when a point is present: "2.5000" becomes "2.5", "3.000" becomes
        // "3", and "100" keeps its zeros. A trimmed "-0" is shown as "0".
        if (text.find('.') != std::string::npos) {
            while (text.back() == '0')
                text.pop_back();
            if (text.back() == '.')
                text.pop_back();
        }
        return text == "-0" ? "0" : text;
    }
    default:
        try {
            return value.toText();
        } catch (const VariantError&) {
            return "";
        }
    }
}

Variant GlobalVariablesTable::TextToValue(const std::string& text) {
    return GlobalValueOfText(text);
}

void GlobalVariablesTable::Load(const TVariantList& variables) {
    rows_.clear();
    for (const TVarType* variable : variables) {
        if (!variable)
            continue;
        rows_.push_back(
            {variable->Name, ValueToText(variable->Value), variable->Value, false, false});
    }
    if (rows_.empty())
        rows_.push_back({});
}

void GlobalVariablesTable::SetName(int row, const std::string& name) {
    Row& r = rows_[row];
    // Retyping the same text leaves the flag clear, so the exact loaded value stays in use.
    if (name == r.Name)
        return;
    r.Name = name;
    r.NameEdited = true;
}

void GlobalVariablesTable::SetValueText(int row, const std::string& text) {
    Row& r = rows_[row];
    if (text == r.Value)
        return;
    r.Value = text;
    r.Edited = true;
}

bool GlobalVariablesTable::NameRepeated(int row) const {
    const std::string name = TrimmedText(rows_[row].Name);
    if (name.empty())
        return false;
    for (int i = 0; i < RowCount(); ++i) {
        if (i != row && TrimmedText(rows_[i].Name) == name)
            return true;
    }
    return false;
}

int GlobalVariablesTable::RepeatedNameRow() const {
    for (int row = 0; row < RowCount(); ++row) {
        // Repeated names as loaded are not reported; only a row the user has named counts.
        if (rows_[row].NameEdited && NameRepeated(row))
            return row;
    }
    return -1;
}

int GlobalVariablesTable::AddRow() {
    // Refused while the last row is unnamed, so blank rows cannot pile up.
    if (!rows_.empty() && rows_.back().Name.empty())
        return -1;
    rows_.push_back({});
    return RowCount() - 1;
}

bool GlobalVariablesTable::DeleteRow(int row) {
    if (row < 0 || row >= RowCount())
        return false;
    // The one blank row of an empty table stays, and deleting the last other row leaves a blank
    // one behind.
    if (RowCount() == 1 && rows_[0].Name.empty())
        return false;
    rows_.erase(rows_.begin() + row);
    if (rows_.empty())
        rows_.push_back({});
    return true;
}

void GlobalVariablesTable::Apply(TVariantList& variables) const {
    variables.Clear();
    for (const Row& row : rows_) {
        const std::string name = TrimmedText(row.Name);
        if (name.empty())
            continue;
        variables.AddVariable(name, row.Edited ? TextToValue(TrimmedText(row.Value)) : row.Loaded);
    }
}

} // namespace kalvoris
