/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. Each direction cuts its input
 * at the first zero, decodes a code point while checking it, and hands it to the append helper of
 * the other encoding. Neither reports an error: whatever cannot be decoded is replaced and the
 * conversion goes on.
 */
#include "foundation/TextEncoding.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the sequence that a lead byte announces, or 0 for a byte that cannot lead.
int sequenceLength(unsigned char b) {
    if (b < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

// Allowed range of the second byte for a lead byte (excludes overlong forms, surrogates and
// code points above U+10FFFF).
bool secondByteValid(unsigned char lead, unsigned char b) {
    switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default: return b >= 0x80 && b <= 0xBF;
    }
}

void appendUtf16(Utf16String& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<Utf16Char>(c));
    } else {
        // U+1F600 leaves 0xF600 here: its upper bits 0x3D give 0xD83D and its low ten bits 0x200
        // give 0xDE00.
        c -= 0x10000;
        out.push_back(static_cast<Utf16Char>(0xD800 + (c >> 10)));
        out.push_back(static_cast<Utf16Char>(0xDC00 + (c & 0x3FF)));
    }
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC: four bits, then six, then six.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

Utf16String utf8ToUtf16(std::string_view text) {
    const std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);

    Utf16String out;
    // No UTF-8 sequence yields more UTF-16 units than it has bytes, so this is enough for the
    // whole result.
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = sequenceLength(lead);
        if (length == 1) {
            out.push_back(static_cast<Utf16Char>(lead));
            ++i;
            continue;
        }
        if (length == 0) {
            appendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        // Consume the longest valid prefix; a broken sequence becomes one U+FFFD.
        char32_t c = lead & (0xFF >> (length + 1));
        // The mask above keeps the lead's payload bits; for length 3 it is 0xFF >> 4, the low
        // four.
        int taken = 1;
        while (taken < length && i + taken < n) {
            const auto b = static_cast<unsigned char>(text[i + taken]);
            const bool valid = taken == 1 ? secondByteValid(lead, b) : (b >= 0x80 && b <= 0xBF);
            if (!valid) break;
            c = (c << 6) | (b & 0x3F);
            ++taken;
        }
        appendUtf16(out, taken == length ? c : kReplacement);
        // Only the accepted bytes are skipped, so the byte that broke a sequence is read again as
        // a lead. E2 82 41 gives one U+FFFD and then "A".
        i += static_cast<std::size_t>(taken);
    }
    return out;
}

std::string utf16ToUtf8(Utf16StringView text) {
    const std::size_t zero = text.find(Utf16Char(0));
    if (zero != Utf16StringView::npos) text = text.substr(0, zero);

    std::string out;
    // Only a first estimate, since one unit can need up to three bytes.
    out.reserve(text.size());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto u = static_cast<char32_t>(static_cast<std::uint16_t>(text[i]));
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const auto low = static_cast<char32_t>(static_cast<std::uint16_t>(text[i + 1]));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A high surrogate without its partner is replaced alone; the unit after it is decoded in
        // the next round.
        appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    return out;
}
