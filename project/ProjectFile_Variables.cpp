/*
 * Reads and writes the script's global variables as numbered sections, GlobVar_0, GlobVar_1 and so
 * on, each with Name and Value keys. Values are turned into text on write and read back by the
 * rule in ValueOfText. As a result, a text value "null" reads back as Null, and a text that parses
 * as a number reads back as a real.
 */
#include "project/ProfileFile.h"
#include "project/ProjectFile.h"

#include "core/base/NumberText.h"
#include "script/TVariantList.h"

namespace {

std::string Section(int n) {
    return "GlobVar_" + std::to_string(n);
}

// Strips only spaces and tabs. A string made only of those gives an empty string.
std::string Trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A number with '.' or ',' reads as a real, exactly "null" as Null, anything else as text.
Variant ValueOfText(const std::string& text) {
    double real = 0;
    if (TryStrToFloatAnySep(text, real))
        return Variant::fromReal(real);
    if (text == "null")
        return Variant::null();
    return Variant::fromText(text);
}

// Null is written as "null" and reals with a '.' separator. Other kinds go through toText, and
// become empty if that throws VariantError.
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
    // Reading stops at the first missing section number, so a gap hides every later section.
    for (int n = 0; file.SectionExists(Section(n)); ++n) {
        std::string name = Trimmed(file.ReadString(Section(n), "Name", ""));
        // A missing Value key reads as "0".
        std::string value = Trimmed(file.ReadString(Section(n), "Value", "0"));
        variables.AddVariable(name, ValueOfText(value));
    }
}

void WriteGlobalVariables(ProfileFile& file, const TVariantList& variables) {
    // n counts only the variables written, so null entries leave no gap that would end reading
    // early.
    int n = 0;
    for (const TVarType* variable : variables) {
        if (!variable)
            continue;
        file.WriteString(Section(n), "Name", variable->Name);
        file.WriteString(Section(n), "Value", TextOfValue(variable->Value));
        ++n;
    }
}
