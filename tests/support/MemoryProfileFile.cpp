/*
 * Keeps an in-memory profile as an ordered vector of sections, each an ordered list of key/value
 * pairs. Every name lookup goes through Same, which compares without regard to ASCII case. Find is
 * the one section lookup that the readers and WriteString share. A section with no keys is still
 * returned by Find, but SectionExists and ReadSections treat it as absent. Save writes nothing: it
 * counts its calls and reports failure when FailSave is set.
 */
#include "support/MemoryProfileFile.h"

#include <algorithm>
#include <cctype>

namespace kalvoris {

namespace {

// Sizes are compared first so std::equal never reads past b. tolower gets unsigned char values
// because a negative char is undefined for it. For example, "Main" and "MAIN" compare equal.
bool Same(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

// Returns the first section in vector order whose name matches.
const MemoryProfileFile::Section* MemoryProfileFile::Find(const std::string& section) const {
    for (const Section& s : Sections)
        if (Same(s.Name, section))
            return &s;
    return nullptr;
}

bool MemoryProfileFile::SectionExists(const std::string& section) const {
    const Section* s = Find(section);
    // A section that holds no keys reports as absent here even though it is still in Sections.
    return s && !s->Keys.empty();
}

bool MemoryProfileFile::ValueExists(const std::string& section, const std::string& key) const {
    const Section* s = Find(section);
    if (!s)
        return false;
    // Unlike SectionExists, this finds a key in any section Find returns.
    return std::any_of(s->Keys.begin(), s->Keys.end(),
                       [&](const auto& k) { return Same(k.first, key); });
}

std::string MemoryProfileFile::ReadString(const std::string& section, const std::string& key,
                                          const std::string& defaultValue) const {
    const Section* s = Find(section);
    if (!s)
        return defaultValue;
    // The key match ignores case; the stored value is returned exactly as written.
    for (const auto& k : s->Keys)
        if (Same(k.first, key))
            return k.second;
    return defaultValue;
}

std::vector<std::string> MemoryProfileFile::ReadSections() const {
    std::vector<std::string> names;
    for (const Section& s : Sections)
        if (!s.Keys.empty())
            names.push_back(s.Name);
    return names;
}

void MemoryProfileFile::WriteString(const std::string& section, const std::string& key,
                                    const std::string& value) {
    // Find only has a const form; the pointer it returns points into Sections, which this method
    // is allowed to change.
    Section* s = const_cast<Section*>(Find(section));
    if (!s) {
        // The pointer is taken from back() after push_back, so a reallocation cannot leave it
        // pointing at freed storage.
        Sections.push_back({section, {}});
        s = &Sections.back();
    }
    for (auto& k : s->Keys) {
        // An existing key keeps its place and its stored spelling. For example, writing "Key"=2
        // over "key=1" leaves "key=2".
        if (Same(k.first, key)) {
            k.second = value;
            return;
        }
    }
    s->Keys.emplace_back(key, value);
}

void MemoryProfileFile::EraseSection(const std::string& section) {
    // Erase-remove drops every section whose name matches, including all case variants.
    Sections.erase(std::remove_if(Sections.begin(), Sections.end(),
                                  [&](const Section& s) { return Same(s.Name, section); }),
                   Sections.end());
}

bool MemoryProfileFile::Save() {
    // The call is counted even when it reports failure.
    ++SaveCount;
    return !FailSave;
}

// Sections with no keys still print their "[Name]" line here, unlike in ReadSections.
std::string MemoryProfileFile::Text() const {
    std::string text;
    for (const Section& s : Sections) {
        text += "[" + s.Name + "]\n";
        for (const auto& k : s.Keys)
            text += k.first + "=" + k.second + "\n";
    }
    return text;
}

} // namespace kalvoris
