// Blends down one column of a bitmap: a colour or a vertical gradient over rows [first, last),
// with the bytes of blendPixel and raster::gradientPixel, four rows at a time in SSE2.
#pragma once
#include "gui/Bitmap.h"
#include "gui/CurveRaster.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gui {

namespace column {

// Pixels p0, p1 as eight 16-bit lanes.
inline __m128i widen2(Pixel p0, Pixel p1) {
    const __m128i two = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p0)), _mm_cvtsi32_si128(static_cast<int>(p1)));
    return _mm_unpacklo_epi8(two, _mm_setzero_si128());
}

inline __m128i div255x8(__m128i x) {
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

inline __m128i broadcastT(__m128i words) {
    words = _mm_shufflelo_epi16(words, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_shufflehi_epi16(words, _MM_SHUFFLE(3, 3, 3, 3));
}

// Two pixels d (16-bit lanes) under sources whose transparency lanes are t and whose colour
// bytes (transparency byte zero) are add, packed into the low eight bytes.
inline __m128i over2(__m128i d, __m128i t, __m128i add) {
    const __m128i q = div255x8(_mm_mullo_epi16(d, t));
    return _mm_add_epi8(_mm_packus_epi16(q, q), add);
}

// Writes the low eight bytes of v to p0 and p1.
inline void store2(Pixel* p0, Pixel* p1, __m128i v) {
    *p0 = static_cast<Pixel>(_mm_cvtsi128_si32(v));
    *p1 = static_cast<Pixel>(_mm_cvtsi128_si32(_mm_srli_si128(v, 4)));
}

// Rows [first, last) of column x: the colour s over each pixel (blendPixel).
inline void fill(Bitmap& bitmap, int x, int first, int last, Pixel s) {
    if (first >= last || raster::isClear(s)) return;
    const std::ptrdiff_t stride = bitmap.getWidth();
    Pixel* p = bitmap.row(first) + x;
    int count = last - first;
    if ((s >> 24) == 0) {
        for (; count > 0; --count, p += stride) *p = s;
        return;
    }
    const __m128i t = _mm_set1_epi16(static_cast<short>(s >> 24));
    const __m128i add = _mm_set1_epi32(static_cast<int>(s & 0xffffffu));
    for (; count >= 4; count -= 4, p += 4 * stride) {
        const __m128i lo = over2(widen2(p[0], p[stride]), t, add);
        const __m128i hi = over2(widen2(p[2 * stride], p[3 * stride]), t, add);
        store2(p, p + stride, lo);
        store2(p + 2 * stride, p + 3 * stride, hi);
    }
    for (; count > 0; --count, p += stride) {
        const __m128i v = over2(widen2(*p, 0), t, add);
        *p = static_cast<Pixel>(_mm_cvtsi128_si32(v));
    }
}

// One pixel: s over d (blendPixel).
inline Pixel blend(Pixel d, Pixel s) {
    const __m128i t = _mm_set1_epi16(static_cast<short>(s >> 24));
    const __m128i add = _mm_cvtsi32_si128(static_cast<int>(s & 0xffffffu));
    return static_cast<Pixel>(_mm_cvtsi128_si32(over2(widen2(d, 0), t, add)));
}

// Rows [first, last) of column x: the gradient from a at row ya to b at row yb over each pixel
// (blendPixel of raster::gradientPixel). The mix weight grows with the row from 0 at ya; rows
// down to ya take a, rows from the first full weight on take b.
inline void gradient(Bitmap& bitmap, int x, int first, int last, Pixel a, int ya, Pixel b, int yb) {
    if (first >= last) return;
    const std::int64_t step = raster::gradientStep(ya, yb);
    const auto weight = [&](int y) {
        const std::int64_t acc = static_cast<std::int64_t>(y - ya) * step;
        return static_cast<int>(std::clamp<std::int64_t>((acc >> 16) + (acc >> 23), 0, 256));
    };
    int y = static_cast<int>(std::clamp<std::int64_t>(std::int64_t(ya) + 1, first, last));
    fill(bitmap, x, first, y, a);
    if (y == last) return;
    if (weight(y) == 256) {
        fill(bitmap, x, y, last, b);
        return;
    }
    // From here on (y - ya) x step stays below 2^31 until the weight is full.
    const std::ptrdiff_t stride = bitmap.getWidth();
    Pixel* p = bitmap.row(y) + x;
    const __m128i a16 = widen2(a, a);
    const __m128i a256 = _mm_slli_epi16(a16, 8), diff = _mm_sub_epi16(widen2(b, b), a16);
    const __m128i colourMask = _mm_set1_epi32(0xffffff), full = _mm_set1_epi16(256);
    // (a x (256 - m) + b x m) >> 8 as a x 256 + (b - a) x m, exact modulo 2^16; then over d0, d1.
    const auto two = [&](__m128i m, Pixel d0, Pixel d1) {
        const __m128i s = _mm_srli_epi16(_mm_add_epi16(a256, _mm_mullo_epi16(diff, m)), 8);
        const __m128i add = _mm_and_si128(_mm_packus_epi16(s, s), colourMask);
        return over2(widen2(d0, d1), broadcastT(s), add);
    };
    const int step32 = static_cast<int>(step);
    __m128i acc = _mm_add_epi32(_mm_set1_epi32((y - ya) * step32), _mm_setr_epi32(0, step32, 2 * step32, 3 * step32));
    const __m128i groupStep = _mm_set1_epi32(4 * step32);
    for (; y + 4 <= last; y += 4, p += 4 * stride) {
        const __m128i m32 = _mm_add_epi32(_mm_srai_epi32(acc, 16), _mm_srai_epi32(acc, 23));
        acc = _mm_add_epi32(acc, groupStep);
        const __m128i m16 = _mm_min_epi16(_mm_packs_epi32(m32, m32), full);
        const __m128i pairs = _mm_unpacklo_epi16(m16, m16);
        const __m128i lo = two(_mm_unpacklo_epi32(pairs, pairs), p[0], p[stride]);
        const __m128i hi = two(_mm_unpackhi_epi32(pairs, pairs), p[2 * stride], p[3 * stride]);
        store2(p, p + stride, lo);
        store2(p + 2 * stride, p + 3 * stride, hi);
        if (_mm_extract_epi16(m16, 3) == 256) {
            fill(bitmap, x, y + 4, last, b);
            return;
        }
    }
    for (; y < last; ++y, p += stride)
        *p = static_cast<Pixel>(_mm_cvtsi128_si32(two(_mm_set1_epi16(static_cast<short>(weight(y))), *p, 0)));
}

// A gradient that many columns of a graph share (the fills above and below its curves): each
// column hands over its rows, and draw() then blends them along the rows, four pixels at a time. Each
// row's colour is the same in every column, so the pixels come out as gradient() gives them.
class SharedGradient {
public:
    // Columns [left, left + width).
    SharedGradient(Pixel a, int ya, Pixel b, int yb, int left, int width)
        : a(a), b(b), ya(ya), yb(yb), left(left), first(static_cast<std::size_t>(std::max(width, 0)) + 3),
          last(first.size()) {}

    bool matches(Pixel pa, int pya, Pixel pb, int pyb) const {
        if (pa == pb && a == b) return pa == a;
        return pa == a && pb == b && pya == ya && pyb == yb;
    }
    // Takes rows [from, to) of column x, unless it has rows already.
    bool take(int x, int from, int to) {
        const std::size_t i = static_cast<std::size_t>(x - left);
        if (last[i] > first[i]) return false;
        first[i] = from;
        last[i] = to;
        top = std::min(top, from);
        bottom = std::max(bottom, to);
        return true;
    }

    // Strips of 16 columns, each through the rows its columns hand over.
    void draw(Bitmap& bitmap) const {
        if (top >= bottom) return;
        std::vector<Pixel> colours(static_cast<std::size_t>(bottom - top));
        for (int y = top; y < bottom; ++y) colours[static_cast<std::size_t>(y - top)] = raster::gradientPixel(a, ya, b, yb, y);
        const int width = static_cast<int>(first.size()) - 3;
        const __m128i zero = _mm_setzero_si128();
        for (int i0 = 0; i0 < width; i0 += 16) {
            const int i1 = std::min(i0 + 16, width);
            int from = bottom, to = top;
            for (int i = i0; i < i1; ++i)
                if (last[i] > first[i]) from = std::min(from, first[i]), to = std::max(to, last[i]);
            for (int y = from; y < to; ++y) {
                const Pixel s = colours[static_cast<std::size_t>(y - top)];
                if (raster::isClear(s)) continue;
                const __m128i t = _mm_set1_epi16(static_cast<short>(s >> 24));
                const __m128i add = _mm_set1_epi32(static_cast<int>(s & 0xffffffu));
                const __m128i row = _mm_set1_epi32(y);
                Pixel* p = bitmap.row(y) + left;
                int i = i0;
                for (; i + 4 <= i1; i += 4) {
                    const __m128i in = _mm_andnot_si128(
                        _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&first[i])), row),
                        _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&last[i])), row));
                    if (_mm_movemask_epi8(in) == 0) continue;
                    __m128i* q = reinterpret_cast<__m128i*>(p + i);
                    const __m128i d = _mm_loadu_si128(q);
                    const __m128i lo = div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), t));
                    const __m128i hi = div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), t));
                    const __m128i out = _mm_add_epi8(_mm_packus_epi16(lo, hi), add);
                    _mm_storeu_si128(q, _mm_or_si128(_mm_and_si128(in, out), _mm_andnot_si128(in, d)));
                }
                for (; i < i1; ++i)
                    if (first[i] <= y && y < last[i]) p[i] = blend(p[i], s);
            }
        }
    }

private:
    Pixel a, b;
    int ya, yb;
    int left;
    int top = 0x7fffffff, bottom = -0x7fffffff;
    // Rows [first[i], last[i]) of column left + i; three spare entries for four-wide loads.
    std::vector<int> first, last;
};

} // namespace column

} // namespace gui
