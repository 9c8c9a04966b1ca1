/*
 * Checks the conversion between UTF-8 and UTF-16 in both directions, first with chosen texts and
 * then with code points across the whole Unicode range. The remaining tests fix the edge
 * behaviour: conversion ends at the first zero, and malformed input turns into U+FFFD instead of
 * failing.
 */
#include "foundation/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each value becomes one UTF-16 unit, so surrogates, paired or not, have to be spelled out by the
// caller.
Utf16String units(std::initializer_list<unsigned> values) {
    Utf16String s;
    for (unsigned v : values) s.push_back(static_cast<Utf16Char>(v));
    return s;
}

struct EncodingCase {
    const char* what;
    std::string utf8;
    Utf16String utf16;
};

} // namespace

TEST(TextEncoding, WellFormedTextsConvertBothWays) {
    // The boundary case runs through 0x80 and 0x7FF, the first and last two-byte codes, then 0x800
    // and 0xFFFF for three bytes. U+1F600 splits as 0xF600 >> 10 = 0x3D and 0xF600 & 0x3FF =
    // 0x200, giving D83D DE00.
    const std::vector<EncodingCase> cases = {
        {"empty", "", units({})},
        {"ascii", "Knob.png", units({'K', 'n', 'o', 'b', '.', 'p', 'n', 'g'})},
        {"accented folder", "C:\\Pr\xC3\xA9r\xC3\xA9glages", units({'C', ':', '\\', 'P', 'r', 0xE9, 'r', 0xE9, 'g', 'l', 'a', 'g', 'e', 's'})},
        {"two and three bytes", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", units({0x80, 0x7FF, 0x800, 0xFFFF})},
        {"non-BMP", "a\xF0\x9F\x98\x80z", units({'a', 0xD83D, 0xDE00, 'z'})},
        {"highest code point", "\xF4\x8F\xBF\xBF", units({0xDBFF, 0xDFFF})},
        {"first supplementary", "\xF0\x90\x80\x80", units({0xD800, 0xDC00})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.what;
        EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8) << c.what;
    }
}

TEST(TextEncoding, EveryCodePointRoundTrips) {
    // Starts at 1 because a zero would end the conversion. From 0x30000 on it steps by 257, which
    // saves time and still varies the low bits.
    for (char32_t c = 1; c <= 0x10FFFF; c += (c < 0x30000 ? 1 : 0x101)) {
        // Surrogate values are not characters and have no valid encoding of their own.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        Utf16String wide;
        if (c < 0x10000) {
            wide.push_back(static_cast<Utf16Char>(c));
        } else {
            wide.push_back(static_cast<Utf16Char>(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(static_cast<Utf16Char>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
        const std::string narrow = utf16ToUtf8(wide);
        ASSERT_EQ(narrow.size(), c < 0x80 ? 1u : c < 0x800 ? 2u : c < 0x10000 ? 3u : 4u) << unsigned(c);
        ASSERT_EQ(utf8ToUtf16(narrow), wide) << unsigned(c);
    }
}

TEST(TextEncoding, ConversionStopsAtFirstZero) {
    // The explicit length is needed to get the zero and the text after it into the string at all.
    EXPECT_EQ(utf8ToUtf16(std::string("ab\0cd", 5)), units({'a', 'b'}));
    EXPECT_EQ(utf16ToUtf8(units({'a', 0, 'b'})), "a");
    EXPECT_EQ(utf8ToUtf16(std::string("\0x", 2)), units({}));
}

TEST(TextEncoding, MalformedUtf8BecomesReplacementCharacters) {
    const unsigned r = 0xFFFD;
    // A cut-off but valid beginning such as E2 82 counts as one error. In E0 80 AF the second byte
    // cannot follow E0, so each byte gets its own replacement. Literals are split before letters
    // like "b", which would otherwise extend the hex escape.
    const std::vector<EncodingCase> cases = {
        {"lone continuation", "a\x80" "b", units({'a', r, 'b'})},
        {"truncated at end", "a\xE2\x82", units({'a', r})},
        {"truncated before ascii", "\xF0\x9F\x98" "A", units({r, 'A'})},
        {"overlong slash", "\xC0\xAF", units({r, r})},
        {"overlong three bytes", "\xE0\x80\xAF", units({r, r, r})},
        {"encoded surrogate", "\xED\xA0\x80", units({r, r, r})},
        {"above U+10FFFF", "\xF4\x90\x80\x80", units({r, r, r, r})},
        {"invalid lead bytes", "\xF5\xFF\xFE", units({r, r, r})},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.what;
}

TEST(TextEncoding, UnpairedSurrogatesBecomeReplacementCharacters) {
    EXPECT_EQ(utf16ToUtf8(units({0xD83D})), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16ToUtf8(units({0xDE00, 'a'})), "\xEF\xBF\xBD" "a");
    EXPECT_EQ(utf16ToUtf8(units({0xD83D, 'a', 0xDE00})), "\xEF\xBF\xBD" "a\xEF\xBF\xBD");
    // The first high surrogate is unpaired, but the second one begins a valid pair and must not be
    // swallowed with it.
    EXPECT_EQ(utf16ToUtf8(units({0xD83D, 0xD83D, 0xDE00})), "\xEF\xBF\xBD\xF0\x9F\x98\x80");
}
