#pragma once

#include <string>
#include <vector>

namespace kalvoris {

// The INI operations the project and settings files use, by text: sections of key=value lines,
// names compared without regard to case, the first of two equal keys read, a value written over
// the key in place, a section there only while it holds a key. The INI class binds it to a file.
class ProfileFile {
public:
    virtual ~ProfileFile() = default;

    virtual bool SectionExists(const std::string& section) const = 0;
    virtual bool ValueExists(const std::string& section, const std::string& key) const = 0;
    virtual std::string ReadString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) const = 0;
    // The section names in file order.
    virtual std::vector<std::string> ReadSections() const = 0;
    virtual void WriteString(const std::string& section, const std::string& key,
                             const std::string& value) = 0;
    virtual void EraseSection(const std::string& section) = 0;
    // Writes the changes through a temporary file renamed over the old one; false when that
    // failed (the old file is then whole).
    virtual bool Save() = 0;
};

// Typed reading: a value that does not parse gives the default.
int ReadProfileInteger(const ProfileFile& file, const std::string& section, const std::string& key,
                       int defaultValue);
// Reals are read with '.' as the decimal separator.
double ReadProfileReal(const ProfileFile& file, const std::string& section, const std::string& key,
                       double defaultValue);
// True when the integer is not 0.
bool ReadProfileBoolean(const ProfileFile& file, const std::string& section, const std::string& key,
                        bool defaultValue);
// A time of day in the long time format of the current format settings, as a fraction of a day.
double ReadProfileTime(const ProfileFile& file, const std::string& section, const std::string& key,
                       double defaultValue);

void WriteProfileInteger(ProfileFile& file, const std::string& section, const std::string& key,
                         int value);
// The general form with 15 significant digits and '.'.
void WriteProfileReal(ProfileFile& file, const std::string& section, const std::string& key,
                      double value);
void WriteProfileBoolean(ProfileFile& file, const std::string& section, const std::string& key,
                         bool value);
void WriteProfileTime(ProfileFile& file, const std::string& section, const std::string& key,
                      double value);

} // namespace kalvoris
