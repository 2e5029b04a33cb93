/*
 * Table test of JoinLinesWithCrLf: the text is split at LF or CR LF and the lines are joined with
 * CR LF, with no break after the last line. So a trailing break adds nothing, a lone break is one
 * empty line, and a lone CR or a NUL stays as text.
 */
#include "platform/text/CrLfText.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

TEST(CrLfText, JoinsLinesOfEitherEndWithCrLf) {
    const struct {
        const char* name;
        std::string_view text;
        std::string_view joined;
    } cases[] = {
        {"empty", "", ""},
        {"one line without a break", "a", "a"},
        {"lf", "a\nb", "a\r\nb"},
        {"crlf", "a\r\nb", "a\r\nb"},
        {"mixed", "a\nb\r\nc", "a\r\nb\r\nc"},
        {"a final break adds no line", "a\r\nb\r\n", "a\r\nb"},
        {"blank lines are kept", "\n\na\n\n", "\r\n\r\na\r\n"},
        {"a lone break is one empty line", "\n", ""},
        {"a lone CR stays in its line", "a\rb\r\n\rc", "a\rb\r\n\rc"},
        {"a CR before CR LF stays", "a\r\r\nb", "a\r\r\nb"},
        {"a NUL is text", std::string_view("a\0b\n", 4), std::string_view("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JoinLinesWithCrLf(c.text), c.joined);
    }
}

} // namespace
