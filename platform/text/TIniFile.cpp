/*
 * Keeps an INI file in memory as the lines it read, so a save writes comments and order back as
 * they were. The constructor sorts each line into the preamble, into a section header, or into a
 * key line of the last section. The read methods search through Find and FindKey, which take the
 * first match that ignores ASCII case. The write methods change those lists and set modified_,
 * which UpdateFile checks before it writes Text() through AtomicFileWriter. LineText is applied on
 * reading and on writing alike, so values read back the same after a save.
 */
#include "platform/text/TIniFile.h"

#include "platform/text/ReadableFile.h"
#include "platform/text/Trim.h"

#include "platform/text/AtomicFileWriter.h"
#include "platform/text/TextDecoding.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

char AsciiLower(char c) {
    // Only ASCII letters fold; every other byte, UTF-8 letters included, must match exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Every byte counts: a C string comparison would take two names that differ only after a NUL
// for one.
bool SameName(const std::string& a, const std::string& b) {
    // The four-iterator std::equal also requires equal lengths.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// Reading drops the blanks around a value and one pair of quotes around the whole of it.
bool ReadsAsItself(const std::string& value) {
    if (value.empty())
        return true;
    if (kalvoris::Blanks.find(value.front()) != std::string_view::npos ||
        kalvoris::Blanks.find(value.back()) != std::string_view::npos)
        return false;
    // Example: "x" with its quotes is not read as itself, so it is written as ""x"", and reading
    // strips one pair back to "x" with its quotes.
    const char first = value.front();
    return value.size() < 2 || (first != '"' && first != '\'') || value.back() != first;
}

} // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {
    // A device, a pipe or a folder under the name, or a file far beyond any settings, is a file
    // that failed to read: it is never waited on, nor written over.
    std::error_code error;
    // With an error_code, a failed existence check does not throw; exists then returns false and
    // the file counts as missing.
    if (std::filesystem::exists(fileName_, error) && !IsReadableFile(fileName_)) {
        loadFailed_ = true;
        return;
    }
    std::ifstream in(fileName_, std::ios::binary);
    if (!in) {
        // A missing file is an empty one to fill, not a failure.
        loadFailed_ = errno != ENOENT;
        return;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        loadFailed_ = true;
        return;
    }
    std::string text = DecodeText(bytes);
    // A byte-order mark written by other editors is no part of the first line.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    size_t pos = 0;
    // Lines end at LF, and a CR just before it is dropped. A final line without LF is still read,
    // and a text ending in LF adds no empty line.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string raw =
            text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        // Any other carriage return, and any other control character, is read as the blank
        // that writing would make of it, so a value reads the same before and after a save.
        raw = LineText(std::move(raw));
        std::string t = kalvoris::TrimmedText(raw);
        // The name is what lies between '[' and the first ']', trimmed, while the whole line is
        // kept as the header: "[ Main ] ;x" names "Main".
        if (t.size() >= 2 && t.front() == '[' && t.find(']') != std::string::npos) {
            sections_.push_back({kalvoris::TrimmedText(t.substr(1, t.find(']') - 1)), raw, {}});
            continue;
        }
        Line line{raw, {}, {}};
        size_t eq = t.find('=');
        // Blank lines, ';' comments, lines with nothing before '=' and every line before the first
        // section stay raw lines with no key.
        if (t.empty() || t[0] == ';' || eq == std::string::npos || eq == 0 || sections_.empty()) {
            (sections_.empty() ? preamble_ : sections_.back().lines).push_back(line);
            continue;
        }
        // Key lines are written back as key=value, so the blanks around '=' are dropped at a save.
        line.key = kalvoris::TrimmedText(t.substr(0, eq));
        line.value = kalvoris::TrimmedText(t.substr(eq + 1));
        sections_.back().lines.push_back(line);
    }
}

TIniFile::Section* TIniFile::Find(const std::string& section) {
    for (auto& s : sections_) {
        if (SameName(s.name, section))
            return &s;
    }
    return nullptr;
}

const TIniFile::Section* TIniFile::Find(const std::string& section) const {
    // Shares the non-const search; nothing is changed through it.
    return const_cast<TIniFile*>(this)->Find(section);
}

const TIniFile::Line* TIniFile::FindKey(const Section& s, const std::string& key) {
    for (const auto& line : s.lines) {
        if (!line.key.empty() && SameName(line.key, key))
            return &line;
    }
    return nullptr;
}

bool TIniFile::SectionExists(const std::string& section) const {
    // Unlike Find, this checks every section of the name. An empty first [A] followed by an [a]
    // holding a key therefore exists, while reads still look only in the first.
    for (const auto& s : sections_) {
        if (!SameName(s.name, section))
            continue;
        for (const auto& line : s.lines) {
            if (!line.key.empty())
                return true;
        }
    }
    return false;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    const Section* s = Find(section);
    return s && FindKey(*s, key);
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    const Section* s = Find(section);
    const Line* line = s ? FindKey(*s, key) : nullptr;
    if (!line)
        return defaultValue;
    const std::string& v = line->value;
    // One pair of matching quotes is stripped: 'a' in single quotes reads as a.
    if (v.size() >= 2 &&
        ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        return v.substr(1, v.size() - 2);
    return v;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const auto& s : sections_) {
        bool seen = false;
        // A name is kept as spelled at its first appearance; a later section of the same name in
        // another case is not listed again.
        for (const auto& n : names)
            seen = seen || SameName(n, s.name);
        if (!seen && SectionExists(s.name))
            names.push_back(s.name);
    }
    return names;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    const Section* s = Find(section);
    if (!s)
        return keys;
    for (const auto& line : s->lines) {
        if (line.key.empty())
            continue;
        bool seen = false;
        for (const auto& k : keys)
            seen = seen || SameName(k, line.key);
        if (!seen)
            keys.push_back(line.key);
    }
    return keys;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    // Names are cleaned the same way on every call, so they match what an earlier write stored.
    std::string name = kalvoris::TrimmedText(LineText(section));
    std::string k = kalvoris::TrimmedText(LineText(key));
    if (name.empty() || k.empty())
        return;
    std::string v = LineText(value);
    // Wrapped in one more pair of quotes, a value that reading would change reads back as it is.
    if (!ReadsAsItself(v))
        v = '"' + v + '"';
    // Set even when the value does not change, so UpdateFile then writes.
    modified_ = true;
    Section* s = Find(name);
    if (!s) {
        sections_.push_back({name, "[" + name + "]", {}});
        s = &sections_.back();
    }
    if (Line* line = const_cast<Line*>(FindKey(*s, k))) {
        line->value = v;
        return;
    }
    // After the last key, so blank lines and comments that close the section stay last.
    size_t at = 0;
    // Example: lines "a=1", ";note" and a blank give at = 1, so the new key lands before the
    // comment; a section with no keys gets it at its start.
    for (size_t i = 0; i < s->lines.size(); ++i) {
        if (!s->lines[i].key.empty())
            at = i + 1;
    }
    s->lines.insert(s->lines.begin() + static_cast<long>(at), Line{{}, k, v});
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    Section* s = Find(section);
    if (!s)
        return;
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
        // Only the first matching key of the first such section is removed; a later duplicate then
        // becomes the one read.
        if (!it->key.empty() && SameName(it->key, key)) {
            s->lines.erase(it);
            modified_ = true;
            return;
        }
    }
}

void TIniFile::EraseSection(const std::string& section) {
    for (auto it = sections_.begin(); it != sections_.end();) {
        // Every section of the name is removed, not only the first.
        if (SameName(it->name, section)) {
            it = sections_.erase(it);
            modified_ = true;
        } else {
            ++it;
        }
    }
}

std::string TIniFile::Text() const {
    std::string out;
    auto put = [&out](const Line& line) {
        // Every line ends in CR LF, the last one included, and the preamble lines come before any
        // header.
        out += line.key.empty() ? line.raw : line.key + "=" + line.value;
        out += "\r\n";
    };
    for (const auto& line : preamble_)
        put(line);
    for (const auto& s : sections_) {
        out += s.header + "\r\n";
        for (const auto& line : s.lines)
            put(line);
    }
    return out;
}

std::string TIniFile::LineText(std::string text) {
    for (auto& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole.
        if ((byte < 0x20 && c != '\t') || byte == 0x7F)
            c = ' ';
    }
    return text;
}

bool TIniFile::UpdateFile() {
    if (!modified_)
        return true;
    AtomicFileWriter file(fileName_);
    if (!file.Open() || !file.Write(Text()) || !file.Commit())
        return false;
    // On failure modified_ stays set, so a later call tries again.
    modified_ = false;
    return true;
}
