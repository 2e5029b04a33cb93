#pragma once

#include <string_view>
#include <vector>

namespace kalvoris {

// Splits one line of script text into highlighted spans: block comments (/* */, which may run
// over several lines), line comments (//), strings in double quotes, numbers and keywords
// matched without regard to case. Every character from '!' up belongs to a word, so only
// blanks and line breaks separate words; a comment, string or number is recognised where a
// word begins. Plain Qt-free logic under the editor's highlighter.
class GeneralSyntaxScanner {
public:
    enum class Kind { Comment, Keyword, Number, String };

    struct Span {
        int Start;
        int Length;
        Kind What;
    };

    // The keywords of the script language.
    GeneralSyntaxScanner();

    // The spans of line, given whether the line starts inside a block comment; returns whether
    // it ends inside one. Spans come in order and never overlap; text outside them is plain.
    bool Scan(std::u16string_view line, bool inComment, std::vector<Span>& spans) const;

    bool IsKeyword(std::u16string_view word) const;

private:
    std::vector<std::u16string> keywords_;
};

} // namespace kalvoris
