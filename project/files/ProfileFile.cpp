/*
 * Typed readers and writers over ProfileFile's string values. Readers fetch the text with an empty
 * default and parse it, falling back to the caller's default on any failure. Writers format the
 * value and store it with WriteString. Integers also accept a "$" hexadecimal form, booleans are
 * stored as integers, reals use '.', and times use the current format settings.
 */
#include "project/files/ProfileFile.h"

#include "core/base/NumberText.h"
#include "platform/text/DateTimeText.h"
#include "platform/text/FormatSettings.h"
#include "platform/text/NumberText.h"

namespace kalvoris {

int ReadProfileInteger(const ProfileFile& file, const std::string& section, const std::string& key,
                       int defaultValue) {
    int value = 0;
    std::string text = file.ReadString(section, key, "");
    // Hexadecimal as the class library writes it ("$1F") reads too.
    if (text.size() > 1 && text[0] == '$') {
        // Any stoul failure, trailing character or value beyond 32 bits gives the default.
        try {
            std::size_t used = 0;
            unsigned long hex = std::stoul(text.substr(1), &used, 16);
            // Example: "$1F" uses both digits and gives 31. "$FFFFFFFF" fits and becomes -1 as an
            // int. "$1G" stops early and gives the default.
            if (used == text.size() - 1 && hex <= 0xFFFFFFFFul)
                return static_cast<int>(static_cast<unsigned int>(hex));
        } catch (const std::exception&) {
        }
        return defaultValue;
    }
    // A missing key reads as "", which fails to parse and gives the default.
    return TryTextToInt(text, value) ? value : defaultValue;
}

double ReadProfileReal(const ProfileFile& file, const std::string& section, const std::string& key,
                       double defaultValue) {
    double value = 0;
    return TryTextToFloat(file.ReadString(section, key, ""), value, '.') ? value : defaultValue;
}

bool ReadProfileBoolean(const ProfileFile& file, const std::string& section, const std::string& key,
                        bool defaultValue) {
    // The default is passed on as 1 or 0, so a missing key gives defaultValue, while "2" or "$10"
    // read as true.
    return ReadProfileInteger(file, section, key, defaultValue ? 1 : 0) != 0;
}

double ReadProfileTime(const ProfileFile& file, const std::string& section, const std::string& key,
                       double defaultValue) {
    TDateTime value = 0;
    std::string text = file.ReadString(section, key, "");
    return TryStrToTime(text, value, CurrentFormatSettings()) ? value : defaultValue;
}

void WriteProfileInteger(ProfileFile& file, const std::string& section, const std::string& key,
                         int value) {
    file.WriteString(section, key, std::to_string(value));
}

void WriteProfileReal(ProfileFile& file, const std::string& section, const std::string& key,
                      double value) {
    // FloatToStrDot writes '.' as the separator, which is the form ReadProfileReal parses.
    file.WriteString(section, key, FloatToStrDot(value));
}

void WriteProfileBoolean(ProfileFile& file, const std::string& section, const std::string& key,
                         bool value) {
    file.WriteString(section, key, value ? "1" : "0");
}

void WriteProfileTime(ProfileFile& file, const std::string& section, const std::string& key,
                      double value) {
    file.WriteString(section, key, TimeToStr(value));
}

} // namespace kalvoris
