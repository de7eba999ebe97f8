// Text to type: UTF-8 when valid, else Windows-1252; binary data refused.
#include "tools/typed_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The input is judged as a whole: one byte that breaks UTF-8 makes every byte pass through
// unchanged, so "caf" C3 A9 space E9 keeps its C3 A9 pair. In valid UTF-8, a character without a
// Windows-1252 code becomes a single "?", whether it took three bytes or four.
TEST(TypedText, DecodesAsTheBytesAllow) {
    const struct {
        const char* name;
        std::string in;
        // No value means the input was refused; empty input is accepted and gives an empty string.
        std::optional<std::string> out;
    } cases[] = {
        {"plain", "PRINT 1\r\n", "PRINT 1\r\n"},
        {"UTF-8 e acute", "caf\xC3\xA9", "caf\xE9"},
        {"UTF-8 euro sign", "\xE2\x82\xAC", "\x80"},
        {"UTF-8 outside Windows-1252", "\xE2\x98\x83", "?"},
        {"UTF-8 four bytes", "\xF0\x9F\x98\x80", "?"},
        {"Windows-1252 e acute", "caf\xE9", "caf\xE9"},
        {"one invalid byte: all Windows-1252", "caf\xC3\xA9 \xE9", "caf\xC3\xA9 \xE9"},
        {"cut sequence", "caf\xC3", "caf\xC3"},
        {"overlong form is not UTF-8", "\xC0\xAF", "\xC0\xAF"},
        {"surrogate is not UTF-8", "\xED\xA0\x80", "\xED\xA0\x80"},
        {"tab and form feed", "A\tB\fC", "A\tB\fC"},
        {"empty", "", ""},
        {"a NUL byte", std::string("AB\0CD", 5), std::nullopt},
        {"mostly control bytes", "\x01\x02\x03\x04\x05\x06\x07\x08A", std::nullopt},
        {"one control byte among many", "PRINT \x07 CHR$(7)", "PRINT \x07 CHR$(7)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(typed_text_to_cp1252(c.in), c.out);
    }
}

TEST(TypedText, Utf8Validity) {
    // Sequences of one to four bytes, ending with F4 8F BF BF, which is U+10FFFF itself.
    EXPECT_TRUE(is_valid_utf8("abc\xC3\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBF"));
    EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80")); // past U+10FFFF
    // A continuation byte without a lead byte.
    EXPECT_FALSE(is_valid_utf8("\x80"));
    // E2 announces three bytes and only two follow through.
    EXPECT_FALSE(is_valid_utf8("\xE2\x82"));
}

} // namespace
