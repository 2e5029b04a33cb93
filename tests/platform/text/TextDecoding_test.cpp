/*
 * Tests IsValidUtf8 and DecodeText. IsValidUtf8 refuses overlong forms, surrogates, code points
 * above U+10FFFF, and sequences that are cut short or broken by another byte. DecodeText keeps
 * valid UTF-8 without its byte-order mark and otherwise treats all bytes as Windows-1251,
 * converting them as Cp1251ToUtf8 does.
 */
#include "platform/text/TextDecoding.h"

#include <gtest/gtest.h>

namespace {

TEST(TextDecoding, Utf8IsCheckedStrictly) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"ascii", "Bid,Offer", true},
        {"cyrillic", "\xD0\xA1\xD0\xBF\xD1\x80\xD0\xB5\xD0\xB4", true},
        {"euro sign", "\xE2\x82\xAC", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"empty", "", true},
        {"lone continuation", "\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut short", "\xD0", false},
        {"cut in the middle", "a\xE2\x82z", false},
        {"windows-1251 word", "\xD1\xEF\xF0\xE5\xE4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
    }
}

TEST(TextDecoding, Windows1251BytesBecomeUtf8) {
    // "Спред" and "ёЁ№" in Windows-1251.
    EXPECT_EQ(DecodeText("\xD1\xEF\xF0\xE5\xE4"), "\xD0\xA1\xD0\xBF\xD1\x80\xD0\xB5\xD0\xB4");
    EXPECT_EQ(Cp1251ToUtf8("\xB8\xA8\xB9"), "\xD1\x91\xD0\x81\xE2\x84\x96");
    EXPECT_EQ(Cp1251ToUtf8("\xC0\xFF"), "\xD0\x90\xD1\x8F"); // А я: both ends of the letters
    EXPECT_EQ(Cp1251ToUtf8("\x88\x98"), "\xE2\x82\xAC\xC2\x98");
    // ASCII bytes pass through Cp1251ToUtf8 unchanged.
    EXPECT_EQ(Cp1251ToUtf8("plain"), "plain");
}

TEST(TextDecoding, ValidUtf8StaysAndLosesItsByteOrderMark) {
    EXPECT_EQ(DecodeText("\xEF\xBB\xBFName"), "Name");
    // Valid UTF-8 without a byte-order mark is returned as it is.
    EXPECT_EQ(DecodeText("\xD0\xA1"), "\xD0\xA1");
    // A byte-order mark followed by invalid bytes is no UTF-8 file at all.
    EXPECT_EQ(DecodeText("\xEF\xBB\xBF\xC0"), "\xD0\xBF\xC2\xBB\xD1\x97\xD0\x90");
}

} // namespace
