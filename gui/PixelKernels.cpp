/*
 * Blends and mixes rows of pixels, four at a time with SSE2 and singly at the ends. In the top
 * byte of a source pixel 0 covers the destination and 255 lets it through, and the source colours
 * are added without being scaled by it. A vector row function takes single pixels until the
 * destination is 16-byte aligned, then groups of four, then the rest. The one-pixel and four-pixel
 * helpers must therefore give the same values, or seams would show within a row.
 */
#include "gui/PixelKernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

namespace gui {

namespace {

inline unsigned byteOf(Pixel p, int i) { return (p >> (8 * i)) & 0xffu; }

// Destination times source transparency / 255, plus the source colour: 200 under transparency 128
// with 60 added is 100 + 60 = 160. The sum wraps at 8 bits, so a source colour must not exceed 255
// minus its transparency.
inline Pixel blendOne(Pixel d, Pixel s) {
    const int st = static_cast<int>(byteOf(s, 3));
    Pixel out = 0;
    for (int i = 0; i < 4; ++i) {
        const unsigned add = i < 3 ? byteOf(s, i) : 0u;
        out |= ((static_cast<unsigned>(div255(static_cast<int>(byteOf(d, i)) * st)) + add) & 0xffu) << (8 * i);
    }
    return out;
}

// Fades the source by k before blending; t is the share of the destination that remains. With k
// 128 and an opaque source of 100 over 200, t is 127 and the result 100 + 50 = 150. A k of 0
// leaves the destination as it is, and the sum stops at 255.
inline Pixel blendOneAlpha(Pixel d, Pixel s, int k) {
    const int t = div255(k * static_cast<int>(byteOf(s, 3))) + 255 - k;
    Pixel out = 0;
    for (int i = 0; i < 4; ++i) {
        const int add = i < 3 ? div255(k * static_cast<int>(byteOf(s, i))) : 0;
        const int v = std::min(255, div255(static_cast<int>(byteOf(d, i)) * t) + add);
        out |= static_cast<Pixel>(v) << (8 * i);
    }
    return out;
}

inline int maskedK(Pixel m, int k) { return div255(k * (255 - static_cast<int>(byteOf(m, 3)))); }

// m runs from 0 to 256, so that 0 gives exactly a and 256 exactly b.
inline Pixel mixOne(Pixel a, Pixel b, int m) {
    Pixel out = 0;
    for (int i = 0; i < 4; ++i) {
        const unsigned v = (byteOf(a, i) * static_cast<unsigned>(256 - m) + byteOf(b, i) * static_cast<unsigned>(m)) >> 8;
        out |= (v & 0xffu) << (8 * i);
    }
    return out;
}

inline bool aligned16(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0; }

// Constant tables, written once at load.
struct Tables {
    // Clears the top byte of the source, whose transparency scales the destination and must not be
    // added as well.
    alignas(16) std::uint8_t colourMask[16];
    alignas(16) std::uint16_t half[8];
    alignas(16) std::uint16_t full[8];
    alignas(16) std::uint16_t unit[8];
    alignas(16) std::uint8_t bilinear[32 * 32 * 4];

    Tables() {
        for (int i = 0; i < 16; ++i) colourMask[i] = (i & 3) == 3 ? 0 : 255;
        for (int i = 0; i < 8; ++i) {
            half[i] = 128;
            full[i] = 255;
            unit[i] = 256;
        }
        for (int i = 0; i < 32; ++i) {
            for (int j = 0; j < 32; ++j) {
                // The four weights add up to 255, as the rounding of ab cancels out. For i 16 and
                // j 8, a is 127, b 63 and ab 31, giving 96, 96, 32 and 31.
                const int a = i * 255 / 32, b = j * 255 / 32, ab = a * b / 255;
                std::uint8_t* e = bilinear + (i * 32 + j) * 4;
                e[0] = static_cast<std::uint8_t>(255 - a - b + ab);
                e[1] = static_cast<std::uint8_t>(a - ab);
                e[2] = static_cast<std::uint8_t>(b - ab);
                e[3] = static_cast<std::uint8_t>(ab);
            }
        }
    }
};

// Filled during static initialisation, so the vector functions and bilinearWeights() must not be
// used from another file's static initialiser, which may run first.
const Tables tables;

inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// div255 of eight 16-bit products.
inline __m128i div255x8(__m128i x) {
    const __m128i half = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.half));
    // Rounds to nearest without dividing: 25400 becomes 25528, plus 99 is 25627, shifted to 100.
    // The largest product, 65025, peaks at 65407 and still fits 16 bits.
    x = _mm_add_epi16(x, half);
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// The transparency byte of each pixel broadcast to all four 16-bit lanes of that pixel.
inline __m128i broadcastT(__m128i words) {
    words = _mm_shufflelo_epi16(words, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_shufflehi_epi16(words, _MM_SHUFFLE(3, 3, 3, 3));
}

// Four pixels of source over destination.
inline __m128i blend4(__m128i d, __m128i s) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.colourMask));
    const __m128i sLo = _mm_unpacklo_epi8(s, zero), sHi = _mm_unpackhi_epi8(s, zero);
    const __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
    const __m128i lo = div255x8(_mm_mullo_epi16(dLo, broadcastT(sLo)));
    const __m128i hi = div255x8(_mm_mullo_epi16(dHi, broadcastT(sHi)));
    // The wrapping add matches blendOne().
    return _mm_add_epi8(_mm_packus_epi16(lo, hi), _mm_and_si128(s, mask));
}

// Four pixels of source weighted by k (eight 16-bit lanes, one k per pixel lane group) over d.
inline __m128i blendAlpha4(__m128i d, __m128i s, __m128i kLo, __m128i kHi) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.full));
    const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.colourMask));
    const __m128i sLo = div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), kLo));
    const __m128i sHi = div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), kHi));
    // T = div255(k * St) + 255 - k
    const __m128i tLo = _mm_sub_epi16(_mm_add_epi16(broadcastT(sLo), full), kLo);
    const __m128i tHi = _mm_sub_epi16(_mm_add_epi16(broadcastT(sHi), full), kHi);
    const __m128i dLo = div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), tLo));
    const __m128i dHi = div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), tHi));
    const __m128i scaled = _mm_and_si128(_mm_packus_epi16(sLo, sHi), mask);
    // The saturating add matches the limit of 255 in blendOneAlpha().
    return _mm_adds_epu8(_mm_packus_epi16(dLo, dHi), scaled);
}

inline __m128i mix4(__m128i a, __m128i b, __m128i m, __m128i inv) {
    const __m128i zero = _mm_setzero_si128();
    // m and inv add up to 256, so the sum is at most 255 * 256 = 65280 and fits a lane.
    const __m128i lo = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), inv), _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), m)), 8);
    const __m128i hi = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), inv), _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), m)), 8);
    return _mm_packus_epi16(lo, hi);
}

} // namespace

// Four bytes per entry, with the entry for steps i and j of 0..31 at (i * 32 + j) * 4.
const std::uint8_t* bilinearWeights() { return tables.bilinear; }

namespace scalar {

void blendRow(Pixel* dst, const Pixel* src, int count) {
    for (int i = 0; i < count; ++i) dst[i] = blendOne(dst[i], src[i]);
}

// k is used as given and must lie in 0..255; the vector version keeps only its low byte.
void blendRowAlpha(Pixel* dst, const Pixel* src, int count, int k) {
    for (int i = 0; i < count; ++i) dst[i] = blendOneAlpha(dst[i], src[i], k);
}

void blendRowMasked(Pixel* dst, const Pixel* src, const Pixel* mask, int count, int k) {
    for (int i = 0; i < count; ++i) dst[i] = blendOneAlpha(dst[i], src[i], maskedK(mask[i], k));
}

void mixRows(Pixel* dst, const Pixel* a, const Pixel* b, int count, int amount) {
    // Widens 0..255 to 0..256: 127 stays 127, 128 becomes 129 and 255 becomes 256, a full b.
    const int m = amount + (amount >> 7);
    for (int i = 0; i < count; ++i) dst[i] = mixOne(a[i], b[i], m);
}

} // namespace scalar

void blendRow(Pixel* dst, const Pixel* src, int count) {
    // The aligned load and store below would fault on other addresses. With 11 pixels starting 8
    // bytes past a boundary, 2 go singly, 8 in two groups and 1 at the end.
    for (; count > 0 && !aligned16(dst); --count) *dst = blendOne(*dst, *src++), ++dst;
    for (; count >= 4; count -= 4, dst += 4, src += 4) {
        __m128i* d = reinterpret_cast<__m128i*>(dst);
        _mm_store_si128(d, blend4(_mm_load_si128(d), load(src)));
    }
    for (; count > 0; --count) *dst = blendOne(*dst, *src++), ++dst;
}

void blendRowAlpha(Pixel* dst, const Pixel* src, int count, int k) {
    // Keeps the products within 16 bits; 256 would act as 0.
    k &= 0xff;
    for (; count > 0 && !aligned16(dst); --count) *dst = blendOneAlpha(*dst, *src++, k), ++dst;
    const __m128i kw = _mm_set1_epi16(static_cast<short>(k));
    for (; count >= 4; count -= 4, dst += 4, src += 4) {
        __m128i* d = reinterpret_cast<__m128i*>(dst);
        _mm_store_si128(d, blendAlpha4(_mm_load_si128(d), load(src), kw, kw));
    }
    for (; count > 0; --count) *dst = blendOneAlpha(*dst, *src++, k), ++dst;
}

void blendRowMasked(Pixel* dst, const Pixel* src, const Pixel* mask, int count, int k) {
    k &= 0xff;
    for (; count > 0 && !aligned16(dst); --count) *dst = blendOneAlpha(*dst, *src++, maskedK(*mask++, k)), ++dst;
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.full));
    const __m128i kw = _mm_set1_epi16(static_cast<short>(k));
    for (; count >= 4; count -= 4, dst += 4, src += 4, mask += 4) {
        const __m128i m = load(mask);
        // k' = div255(k * (255 - Mt)) per pixel, broadcast over its four lanes
        const __m128i aLo = _mm_sub_epi16(full, broadcastT(_mm_unpacklo_epi8(m, zero)));
        const __m128i aHi = _mm_sub_epi16(full, broadcastT(_mm_unpackhi_epi8(m, zero)));
        // A mask transparency of 55 with k 128 gives 200 * 128 = 25600, so k' is 100.
        const __m128i kLo = div255x8(_mm_mullo_epi16(aLo, kw));
        const __m128i kHi = div255x8(_mm_mullo_epi16(aHi, kw));
        __m128i* d = reinterpret_cast<__m128i*>(dst);
        _mm_store_si128(d, blendAlpha4(_mm_load_si128(d), load(src), kLo, kHi));
    }
    for (; count > 0; --count) *dst = blendOneAlpha(*dst, *src++, maskedK(*mask++, k)), ++dst;
}

void mixRows(Pixel* dst, const Pixel* a, const Pixel* b, int count, int amount) {
    amount &= 0xff;
    const int m = amount + (amount >> 7);
    for (; count > 0 && !aligned16(dst); --count) *dst++ = mixOne(*a++, *b++, m);
    const __m128i unit = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.unit));
    const __m128i mw = _mm_set1_epi16(static_cast<short>(m));
    const __m128i inv = _mm_sub_epi16(unit, mw);
    // Tested after the single pixels, which moved a and b; steps of 16 bytes then keep the
    // alignment.
    if (aligned16(a) && aligned16(b)) {
        for (; count >= 4; count -= 4, dst += 4, a += 4, b += 4)
            _mm_store_si128(reinterpret_cast<__m128i*>(dst),
                            mix4(_mm_load_si128(reinterpret_cast<const __m128i*>(a)),
                                 _mm_load_si128(reinterpret_cast<const __m128i*>(b)), mw, inv));
    } else {
        for (; count >= 4; count -= 4, dst += 4, a += 4, b += 4)
            _mm_store_si128(reinterpret_cast<__m128i*>(dst), mix4(load(a), load(b), mw, inv));
    }
    for (; count > 0; --count) *dst++ = mixOne(*a++, *b++, m);
}

} // namespace gui
