/*
 * Adapts TIniFile to the ProfileFile interface. Every override forwards to the single TIniFile
 * held by value, and Save maps to its UpdateFile. Ini() exposes that object for what the interface
 * lacks.
 */
#pragma once

#include "platform/text/TIniFile.h"
#include "project/files/ProfileFile.h"

namespace kalvoris {

// The project and settings files' profile interface bound to an INI file on disk.
class IniProfileFile : public ProfileFile {
public:
    explicit IniProfileFile(const std::string& fileName) : ini_(fileName) {}

    bool SectionExists(const std::string& section) const override {
        return ini_.SectionExists(section);
    }
    bool ValueExists(const std::string& section, const std::string& key) const override {
        return ini_.ValueExists(section, key);
    }
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const override {
        return ini_.ReadString(section, key, defaultValue);
    }
    std::vector<std::string> ReadSections() const override { return ini_.ReadSections(); }
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override {
        ini_.WriteString(section, key, value);
    }
    void EraseSection(const std::string& section) override { ini_.EraseSection(section); }
    bool Save() override { return ini_.UpdateFile(); }

    // Callers use this for TIniFile-only checks, such as LoadFailed before reading or saving.
    TIniFile& Ini() { return ini_; }

private:
    TIniFile ini_;
};

} // namespace kalvoris
