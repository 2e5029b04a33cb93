#pragma once

#include "script/Variant.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kalvoris {

// Token kinds as the interpreter knows them.
enum class TokenKind : std::uint8_t {
    Delimiter = 0, // an operator, punctuation, or empty (line end, comment, end of text)
    Identifier = 1,
    Number = 2,
    Keyword = 3,
    String = 5,
    Block = 6,
    Error = 255, // the lexer failed here; `keyword` holds the error index
};

// Keyword codes; EndOfText marks the token at the end of the text.
enum KeywordCode : std::uint8_t {
    KwNone = 0,
    KwVar = 1,
    KwIf = 2,
    KwElse = 3,
    KwFor = 4,
    KwDo = 5,
    KwWhile = 6,
    KwReturn = 8,
    EndOfText = 10,
    KwEnd = 11,
};

// One-byte codes of the relational and logical operators; a two-character operator's token text
// is its code twice, so the text is as long as the source.
enum OperatorCode : std::uint8_t {
    OpLess = 1,
    OpLessEqual = 2,
    OpGreater = 3,
    OpGreaterEqual = 4,
    OpEqual = 5,
    OpNotEqual = 6,
    OpAnd = 7,
    OpOr = 8,
};

// One token read at one scan position. The text itself is not kept: `start` and `length` give
// it back (see ScriptLexer::text), names carry an interned id and literals a ready value.
struct ScriptToken {
    std::int32_t start = 0;  // where the token's text begins
    std::int32_t end = 0;    // scan position after the token
    std::uint8_t length = 0; // length of the token text, what UngetToken steps back
    TokenKind kind = TokenKind::Delimiter;
    std::uint8_t first = 0;   // first character of the token text, 0 when empty
    std::uint8_t keyword = 0; // KeywordCode, or the error index of an Error token
    std::int32_t name = -1;   // interned name of an Identifier
    std::int32_t value = -1;  // index into ScriptLexer::values for a Number or String; -1 when
                              // a Number does not convert
};

// Lexer of the script language over one program text. A token depends only on the position it
// is read from, so each position is lexed once and the token is kept: the interpreter scans the
// text again and again (loops, calls, skipped blocks) at the cost of one table look-up.
class ScriptLexer {
public:
    static constexpr int MaxTokenLength = 79;

    // `text` must stay alive and unchanged while the lexer is used; it ends at its first NUL.
    void reset(std::string_view text);

    // The token read at position `pos` (0 .. size()).
    std::int32_t tokenAt(std::int32_t pos) {
        std::int32_t t = tokenAt_[pos];
        return t >= 0 ? t : lex(pos);
    }
    const ScriptToken& token(std::int32_t index) const { return tokens_[index]; }
    const Variant& value(std::int32_t index) const { return values_[index]; }

    // The token text as the interpreter's 80-byte token buffer would hold it.
    std::string text(std::int32_t index) const;

    std::int32_t size() const { return static_cast<std::int32_t>(text_.size()); }
    char at(std::int32_t pos) const { return pos < size() ? text_[pos] : '\0'; }

    // Names: one id per distinct text, shared with the interpreter's tables.
    std::int32_t intern(std::string_view name);
    std::int32_t findName(std::string_view name) const;
    const std::string& nameText(std::int32_t id) const { return names_[id]; }
    std::int32_t nameCount() const { return static_cast<std::int32_t>(names_.size()); }
    void clearNames();

private:
    std::int32_t lex(std::int32_t pos);
    std::int32_t store(std::int32_t pos, const ScriptToken& token);

    std::string_view text_;
    std::vector<std::int32_t> tokenAt_;
    std::vector<ScriptToken> tokens_;
    std::vector<Variant> values_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::int32_t> nameIds_;
};

} // namespace kalvoris
