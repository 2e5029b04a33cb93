/*
 * Turns a script text into tokens on demand, one scan position at a time. tokenAt asks lex for the
 * token read from a position only the first time; store keeps it in tokens_ and records its index
 * under that position in tokenAt_, so later scans of the same spot reuse it. Names and keywords
 * are lower-cased and interned into names_ and nameIds_, which reset leaves alone until
 * clearNames. Number and string literals carry a ready Variant in values_. Failures become Error
 * tokens holding an error index rather than exceptions, and reset must run before tokenAt because
 * it sizes the position table.
 */
#include "script/ScriptLexer.h"

#include <cstring>

namespace kalvoris {

namespace {

// Ends the text like a NUL, and ends a line comment like a carriage return.
constexpr char CtrlZ = 26;

struct Keyword {
    const char* name;
    std::uint8_t code;
};

// Ended by the entry with an empty name.
constexpr Keyword KeywordTable[] = {
    {"var", KwVar},     {"if", KwIf},         {"else", KwElse}, {"for", KwFor}, {"do", KwDo},
    {"while", KwWhile}, {"return", KwReturn}, {"end", KwEnd},   {"", 0},
};

// Only space and tab; a carriage return is handled as a line end by lex.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Characters that end a name or a number.
bool endsWord(char c) {
    // '.', '_' and '"' are not listed, so "1.5" is read as one word. A line feed alone does not
    // end a word either.
    return c == ' ' || c == '\t' || c == '\r' || c == '\0' || std::strchr("!;,+-<>'/*%^=(){}&|", c);
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// The position table gets size + 1 slots, so the end position itself can hold the end-of-text
// token. Names survive, so ids stay the same across texts.
void ScriptLexer::reset(std::string_view text) {
    std::size_t nul = text.find('\0');
    text_ = nul == std::string_view::npos ? text : text.substr(0, nul);
    tokenAt_.assign(text_.size() + 1, -1);
    tokens_.clear();
    values_.clear();
}

// Ids are dense in order of first appearance: the first new name gets 0, the next 1.
std::int32_t ScriptLexer::intern(std::string_view name) {
    auto found = nameIds_.find(std::string(name));
    if (found != nameIds_.end())
        return found->second;
    std::int32_t id = static_cast<std::int32_t>(names_.size());
    names_.emplace_back(name);
    nameIds_.emplace(std::string(name), id);
    return id;
}

// Unlike intern, never adds a name; -1 when the name is unknown.
std::int32_t ScriptLexer::findName(std::string_view name) const {
    auto found = nameIds_.find(std::string(name));
    return found == nameIds_.end() ? -1 : found->second;
}

void ScriptLexer::clearNames() {
    names_.clear();
    nameIds_.clear();
}

// Names come back lower-cased as interned, not as written, and strings come back without their
// quotes.
std::string ScriptLexer::text(std::int32_t index) const {
    const ScriptToken& t = tokens_[index];
    switch (t.kind) {
    case TokenKind::Identifier:
    case TokenKind::Keyword:
        return names_[t.name];
    case TokenKind::String:
        return std::string(text_.substr(t.start + 1, t.length));
    case TokenKind::Error:
        return {};
    default:
        break;
    }
    // A two-character relational or logical operator gives its code byte twice. A one-character
    // one, such as '<', gives the source slice.
    if (t.length == 2 && t.first >= OpLess && t.first <= OpOr)
        return std::string(2, static_cast<char>(t.first));
    return std::string(text_.substr(t.start, t.length));
}

// The token is filed under the position it was asked for, not its start, so the blanks and
// comments skipped before it belong to that position.
std::int32_t ScriptLexer::store(std::int32_t pos, const ScriptToken& token) {
    std::int32_t index = static_cast<std::int32_t>(tokens_.size());
    tokens_.push_back(token);
    tokenAt_[pos] = index;
    return index;
}

// ScanToken's steps; the token read at `pos` is stored for the next time.
std::int32_t ScriptLexer::lex(std::int32_t pos) {
    const std::int32_t size = this->size();
    std::int32_t p = pos;
    // Past the end it reads '\0', so look-ahead never leaves the text.
    auto ch = [&](std::int32_t i) { return i < size ? text_[i] : '\0'; };
    // start and end both sit at `where`, so an error token never moves the scan on.
    auto fail = [&](std::int32_t where, std::uint8_t errorIndex) {
        ScriptToken t;
        t.kind = TokenKind::Error;
        t.start = t.end = where;
        t.keyword = errorIndex;
        return store(pos, t);
    };

    // Blanks, then at most one line end and the blanks after it.
    while (isBlank(ch(p)))
        ++p;
    // The character after '\r' is skipped whatever it is. A second line end is not skipped here:
    // for "\r\n\r\nx" read from 0, the result is an empty token ending at 2.
    if (ch(p) == '\r') {
        ++p;
        if (p < size)
            ++p; // the line feed, or whatever stands after the carriage return
        while (isBlank(ch(p)))
            ++p;
    }
    // Comments; what follows a comment is left for the next call.
    while (ch(p) == '/') {
        if (ch(p + 1) == '*') {
            std::size_t close = text_.find("*/", p + 2);
            if (close == std::string_view::npos)
                return fail(size, 19);
            p = static_cast<std::int32_t>(close) + 2;
        } else if (ch(p + 1) == '/') {
            while (ch(p) != '\r' && ch(p) != '\0' && ch(p) != CtrlZ)
                ++p;
        } else {
            break;
        }
    }

    ScriptToken t;
    t.start = p;
    const char c = ch(p);
    // The end-of-text token has no length and ends where it starts, so reading again from it stays
    // at the end.
    if (c == '\0' || c == CtrlZ) {
        t.end = p;
        t.keyword = EndOfText;
        return store(pos, t);
    }
    if (c == '{' || c == '}') {
        t.kind = TokenKind::Block;
        t.first = static_cast<std::uint8_t>(c);
        t.length = 1;
        t.end = p + 1;
        return store(pos, t);
    }
    // Pairs are tried first; a lone '=' or '!' falls through to the single characters below. A
    // lone '&' or '|' matches nothing and reaches the final case.
    if (std::strchr("<>=!&|", c)) {
        static constexpr const char* pairs[] = {"<=", ">=", "==", "!=", "&&", "||"};
        static constexpr std::uint8_t codes[] = {OpLessEqual, OpGreaterEqual, OpEqual,
                                                 OpNotEqual,  OpAnd,          OpOr};
        for (int i = 0; i < 6; ++i) {
            if (c == pairs[i][0] && ch(p + 1) == pairs[i][1]) {
                t.first = codes[i];
                t.length = 2;
                t.end = p + 2;
                return store(pos, t);
            }
        }
        if (c == '<' || c == '>') {
            t.first = c == '<' ? OpLess : OpGreater;
            t.length = 1;
            t.end = p + 1;
            return store(pos, t);
        }
    }
    if (std::strchr("!+-*^/%=;(),'", c)) {
        t.first = static_cast<std::uint8_t>(c);
        t.length = 1;
        t.end = p + 1;
        return store(pos, t);
    }
    // Strings have no escapes. A carriage return or the end of text before the closing quote fails
    // at that spot. Text longer than 79 characters fails at its 80th character, so the length
    // always fits the byte field.
    if (c == '"') {
        std::int32_t q = p + 1;
        while (ch(q) != '"') {
            if (ch(q) == '\r' || q >= size)
                return fail(q, 0);
            ++q;
        }
        if (q - (p + 1) > MaxTokenLength)
            return fail(p + 1 + MaxTokenLength, 0);
        t.kind = TokenKind::String;
        t.length = static_cast<std::uint8_t>(q - (p + 1));
        t.first = t.length ? static_cast<std::uint8_t>(ch(p + 1)) : 0;
        t.end = q + 1;
        t.value = static_cast<std::int32_t>(values_.size());
        values_.push_back(Variant::fromText(text_.substr(p + 1, t.length)));
        return store(pos, t);
    }
    if (isDigit(c) || isLetter(c)) {
        std::int32_t q = p;
        while (!endsWord(ch(q)))
            ++q;
        if (q - p > MaxTokenLength)
            return fail(p + MaxTokenLength, 0);
        std::string_view word = text_.substr(p, q - p);
        t.length = static_cast<std::uint8_t>(q - p);
        t.end = q;
        // A word that starts with a digit is a Number even if letters follow it. When it holds a
        // '.', a whole-valued parse result is stored as Real.
        if (isDigit(c)) {
            t.kind = TokenKind::Number;
            t.first = static_cast<std::uint8_t>(c);
            Variant number;
            bool ok = true;
            if (word.find('.') != std::string_view::npos) {
                ok = Variant::parseNumber(word, number) && number.kind() != Variant::Kind::Text;
                if (ok && number.kind() == Variant::Kind::Integer)
                    number = Variant::fromReal(number.integerValue());
            } else {
                // Leading digits only: "123abc" gives 123. Accumulation stops once the value
                // passes 2^53, before it could overflow, and that case is handed to parseNumber.
                std::int64_t whole = 0;
                for (std::size_t i = 0; i < word.size() && isDigit(word[i]); ++i) {
                    whole = whole * 10 + (word[i] - '0');
                    if (whole > (std::int64_t(1) << 53))
                        break;
                }
                number = Variant::fromWide(whole);
                if (whole > (std::int64_t(1) << 53))
                    ok = Variant::parseNumber(word.substr(0, word.find_first_not_of("0123456789")),
                                              number);
            }
            // On failure the token keeps value -1, which marks a Number that does not convert.
            if (ok) {
                t.value = static_cast<std::int32_t>(values_.size());
                values_.push_back(number);
            }
            return store(pos, t);
        }
        // Names are lower-cased, so they match without regard to case. Keywords also get an
        // interned name.
        std::string lower(word);
        for (char& l : lower)
            if (l >= 'A' && l <= 'Z')
                l = static_cast<char>(l - 'A' + 'a');
        t.first = static_cast<std::uint8_t>(lower[0]);
        t.kind = TokenKind::Identifier;
        for (const Keyword* k = KeywordTable; k->name[0]; ++k) {
            if (lower == k->name) {
                t.kind = TokenKind::Keyword;
                t.keyword = k->code;
                break;
            }
        }
        t.name = intern(lower);
        return store(pos, t);
    }
    // Any other character: an empty token, unless nothing was read at all.
    if (p == pos)
        return fail(p, 0);
    t.end = p;
    return store(pos, t);
}

} // namespace kalvoris
