#pragma once

#include "project/files/ProfileFile.h"

#include <string>
#include <utility>
#include <vector>

namespace kalvoris {

// A profile held in memory, for the readers and writers of the project and settings files. Names
// are compared without regard to ASCII case; order is kept. Save counts and can be made to fail.
class MemoryProfileFile : public ProfileFile {
public:
    struct Section {
        std::string Name;
        std::vector<std::pair<std::string, std::string>> Keys;
    };

    bool SectionExists(const std::string& section) const override;
    bool ValueExists(const std::string& section, const std::string& key) const override;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const override;
    std::vector<std::string> ReadSections() const override;
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;
    void EraseSection(const std::string& section) override;
    bool Save() override;

    // "[Section]" and "key=value" lines, one per line, for comparing in tests.
    std::string Text() const;

    std::vector<Section> Sections;
    int SaveCount = 0;
    bool FailSave = false;

private:
    const Section* Find(const std::string& section) const;
};

} // namespace kalvoris
