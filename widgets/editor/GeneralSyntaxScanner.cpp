/*
 * Scans one line from left to right, skipping blanks. At each word start it tries, in turn, a line
 * comment, a block comment, a string and a number, and otherwise takes the word and tests it
 * against the keyword list. Whether a block comment is open enters through a flag and leaves
 * through the return value, so callers can chain lines.
 */
#include "widgets/editor/GeneralSyntaxScanner.h"

#include <string>

namespace kalvoris {

namespace {

bool IsBlank(char16_t c) {
    // Every control character counts as blank, not only spaces and tabs.
    return c <= u' ';
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

char16_t Upper(char16_t c) {
    // Only ASCII letters are raised; the keywords are stored in upper case, so "While" matches
    // "WHILE".
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// The end of a block comment that starts at from, or npos.
std::size_t CommentEnd(std::u16string_view line, std::size_t from) {
    const std::size_t close = line.find(u"*/", from);
    return close == std::u16string_view::npos ? close : close + 2;
}

} // namespace

GeneralSyntaxScanner::GeneralSyntaxScanner()
    : keywords_{u"DO", u"ELSE", u"END", u"FOR", u"IF", u"RETURN", u"VAR", u"WHILE"} {}

bool GeneralSyntaxScanner::IsKeyword(std::u16string_view word) const {
    for (const std::u16string& keyword : keywords_) {
        // Lengths are compared first, so "DOT" never matches "DO".
        if (keyword.size() != word.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < word.size() && same; ++i)
            same = Upper(word[i]) == keyword[i];
        if (same)
            return true;
    }
    return false;
}

bool GeneralSyntaxScanner::Scan(std::u16string_view line, bool inComment,
                                std::vector<Span>& spans) const {
    spans.clear();
    const std::size_t n = line.size();
    std::size_t at = 0;
    auto add = [&](std::size_t start, std::size_t end, Kind kind) {
        if (end > start)
            spans.push_back({static_cast<int>(start), static_cast<int>(end - start), kind});
    };
    if (inComment) {
        const std::size_t end = CommentEnd(line, 0);
        if (end == std::u16string_view::npos) {
            add(0, n, Kind::Comment);
            return true;
        }
        add(0, end, Kind::Comment);
        at = end;
    }
    while (at < n) {
        if (IsBlank(line[at])) {
            ++at;
            continue;
        }
        const std::u16string_view rest = line.substr(at);
        if (rest.starts_with(u"//")) {
            add(at, n, Kind::Comment);
            // Everything after // is comment, and a line comment never carries into the next line.
            return false;
        }
        if (rest.starts_with(u"/*")) {
            const std::size_t end = CommentEnd(line, at + 2);
            if (end == std::u16string_view::npos) {
                add(at, n, Kind::Comment);
                return true;
            }
            add(at, end, Kind::Comment);
            at = end;
            continue;
        }
        if (line[at] == u'"') {
            const std::size_t close = line.find(u'"', at + 1);
            // An unclosed string runs to the end of the line but not into the next one; a quote
            // inside a string always ends it.
            const std::size_t end = close == std::u16string_view::npos ? n : close + 1;
            add(at, end, Kind::String);
            at = end;
            continue;
        }
        if (IsDigit(line[at])) {
            std::size_t end = at;
            // Dots are taken along with digits, so "1.2.3" is one span; a letter stops the number,
            // so in "12ab" only "12" is coloured and "ab" is scanned as a new word.
            while (end < n && (IsDigit(line[end]) || line[end] == u'.'))
                ++end;
            add(at, end, Kind::Number);
            at = end;
            continue;
        }
        std::size_t end = at;
        // A word runs to the next blank, so "IF(x" is not a keyword; words that are not keywords
        // get no span.
        while (end < n && !IsBlank(line[end]))
            ++end;
        if (IsKeyword(line.substr(at, end - at)))
            add(at, end, Kind::Keyword);
        at = end;
    }
    return false;
}

} // namespace kalvoris
