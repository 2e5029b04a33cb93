/*
 * Stores the global script variables in sections GlobVar_0, GlobVar_1 and so on. Reading clears
 * the list and adds one variable per section until the first missing section. Writing numbers the
 * sections consecutively from 0.
 */
#include "platform/text/Trim.h"
#include "project/files/ProfileFile.h"
#include "project/files/ProjectFile.h"

#include "core/base/NumberText.h"
#include "script/TVariantList.h"

namespace kalvoris {

namespace {

std::string Section(int n) {
    return "GlobVar_" + std::to_string(n);
}

// Null is written as "null" and reals through FloatToStrDot. Any other kind goes through toText
// and is written empty if that throws.
std::string TextOfValue(const Variant& value) {
    switch (value.kind()) {
    case Variant::Kind::Null:
        return "null";
    case Variant::Kind::Real:
        return FloatToStrDot(value.realValue());
    case Variant::Kind::Text:
        return value.textValue();
    case Variant::Kind::Empty:
        return "";
    default:
        try {
            return value.toText();
        } catch (const VariantError&) {
            return "";
        }
    }
}

} // namespace

void ReadGlobalVariables(const ProfileFile& file, TVariantList& variables) {
    variables.Clear();
    for (int n = 0; file.SectionExists(Section(n)); ++n) {
        std::string name = kalvoris::TrimmedText(file.ReadString(Section(n), "Name", ""));
        // A section with no Value key gives "0".
        std::string value = kalvoris::TrimmedText(file.ReadString(Section(n), "Value", "0"));
        variables.AddVariable(name, GlobalValueOfText(value));
    }
}

void WriteGlobalVariables(ProfileFile& file, const TVariantList& variables) {
    // n counts only the variables written, so null entries leave no gap for the reader to stop at.
    int n = 0;
    for (const TVarType* variable : variables) {
        if (!variable)
            continue;
        file.WriteString(Section(n), "Name", variable->Name);
        file.WriteString(Section(n), "Value", TextOfValue(variable->Value));
        ++n;
    }
}

} // namespace kalvoris
