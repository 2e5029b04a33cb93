/*
 * Builds the settings file's recent projects list and compares texts without regard to case.
 * Stored entries are kept only when their path, expanded against the folder, exists on disk, and
 * they are kept with '/' in place of '\'. The current project's entry is then moved or inserted to
 * the front, and the list is cut to MaxRecentProjects. The case comparison decodes two-byte UTF-8
 * sequences so that Latin and Cyrillic capitals can be lowered.
 */
#include "project/files/RecentProjects.h"

#include "project/files/StoredPath.h"

#include <algorithm>
#include <filesystem>

namespace kalvoris {

namespace {

// The next character of UTF-8 text as a code point; a byte that does not start a valid sequence
// stands for itself.
char32_t NextCodePoint(const std::string& text, std::size_t& at) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    // Only a two-byte lead byte followed by a continuation byte is decoded; longer sequences are
    // read byte by byte and so match only by their exact bytes.
    if (c >= 0xC0 && c < 0xE0 && at + 1 < text.size() &&
        (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80) {
        char32_t code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[at + 1]) & 0x3Fu);
        at += 2;
        return code;
    }
    ++at;
    return c;
}

char32_t Lower(char32_t c) {
    if (c >= U'A' && c <= U'Z')
        return c + 32;
    // Cyrillic А–Я lower by 32 to а–я, and Ѐ–Џ lower by 80 to ѐ–џ, e.g. U+0401 Ё becomes U+0451 ё.
    if (c >= U'А' && c <= U'Я')
        return c + 32;
    if (c >= U'Ѐ' && c <= U'Џ')
        return c + 80;
    return c;
}

// Entries written by the Windows system use '\'; they are kept and compared with '/'.
std::string WithSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (Lower(NextCodePoint(a, i)) != Lower(NextCodePoint(b, j)))
            return false;
    }
    // Both texts must be used up, so a text that is a prefix of the other counts as unequal.
    return i == a.size() && j == b.size();
}

std::vector<std::string> BuildRecentProjects(const std::vector<std::string>& stored,
                                             const std::string& current,
                                             const std::string& folder) {
    std::vector<std::string> list;
    for (const std::string& entry : stored) {
        if (!entry.empty() && Exists(ExpandStoredPath(entry, folder)))
            list.push_back(WithSlashes(entry));
    }
    auto same = std::find_if(list.begin(), list.end(), [&](const std::string& entry) {
        return SameTextIgnoringCase(entry, WithSlashes(current));
    });
    // A swap, not a rotation: from [A, B, C] with current C the list becomes [C, B, A].
    if (same != list.end())
        std::iter_swap(list.begin(), same);
    else
        list.insert(list.begin(), WithSlashes(current));
    if (list.size() > static_cast<std::size_t>(MaxRecentProjects))
        list.resize(MaxRecentProjects);
    return list;
}

} // namespace kalvoris
