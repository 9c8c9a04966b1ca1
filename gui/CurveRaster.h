// Graphs and straight lines column by column, as runs of gradient rows and single pixels. The
// software canvas writes them into its pixels; the OpenGL renderer turns the same columns into
// shaded strips, so both draw the same picture.
#pragma once
#include "gui/Canvas.h"
#include "gui/Curve.h"
#include "gui/CurvePen.h"
#include "gui/Geometry.h"
#include "gui/GraphStyle.h"
#include "gui/PixelKernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gui {

namespace raster {

inline bool isClear(Pixel p) { return p == 0xff000000u; }

// A colour as a premultiplied pixel: bytes blue, green, red, transparency.
inline Pixel premultipliedPixel(Color c) {
    return static_cast<Pixel>(div255(c.b * c.a)) | static_cast<Pixel>(div255(c.g * c.a)) << 8 |
           static_cast<Pixel>(div255(c.r * c.a)) << 16 | static_cast<Pixel>(255 - c.a) << 24;
}

// (a x (256 - m) + b x m) >> 8 per byte.
inline Pixel mix(Pixel a, Pixel b, int m) {
    Pixel out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t x = (a >> shift) & 0xff, y = (b >> shift) & 0xff;
        out |= ((x * static_cast<std::uint32_t>(256 - m) + y * static_cast<std::uint32_t>(m)) >> 8) << shift;
    }
    return out;
}

inline int floorInt(float v) {
    v = std::clamp(v, -1e9f, 1e9f);
    const int t = static_cast<int>(v);
    return static_cast<float>(t) > v ? t - 1 : t;
}

// How much of row y lies below an edge that runs from start (where coverage begins) to end
// (where it is full), with the ramp slope inv = 1 / (end - start).
inline float edgeCoverage(int y, float start, float end, float inv, int startRow, int endRow) {
    if (y < startRow) return 0;
    if (y == startRow) {
        if (endRow > startRow) return ((startRow + 1) - start) * ((startRow + 1) - start) * inv * 0.5f;
        return std::clamp((startRow + 1) - (start + end) * 0.5f, 0.0f, 1.0f);
    }
    if (y < endRow)
        return std::min(1.0f, ((startRow + 1 - start) + 0.5f) * inv + static_cast<float>(y - startRow - 1) * inv);
    if (y == endRow) return std::max(0.0f, 1 - (end - y) * (end - y) * inv * 0.5f);
    return 1;
}
inline float edgeCoverage(int y, float start, float end, float inv) {
    return edgeCoverage(y, start, end, inv, floorInt(start), floorInt(end));
}

// Step of a gradient from row ya to row yb in 16.16 fixed point.
inline std::int64_t gradientStep(int ya, int yb) { return 0xFF0000 / std::max(yb - ya, 1); }

// Row y of the gradient from a at row ya to b at row yb.
inline Pixel gradientPixel(Pixel a, int ya, Pixel b, int yb, int y) {
    if (a == b) return a;
    const std::int64_t acc = static_cast<std::int64_t>(y - ya) * gradientStep(ya, yb);
    const int m = static_cast<int>(std::clamp<std::int64_t>((acc >> 16) + (acc >> 23), 0, 256));
    return mix(a, b, m);
}

// The first row after ya whose gradient mix takes its extra step (halfway), or a row past yb.
inline int gradientHalfRow(int ya, int yb) {
    const std::int64_t step = gradientStep(ya, yb);
    return ya + static_cast<int>(((std::int64_t(1) << 23) + step - 1) / step);
}

// A curve's pen with the colours and rows the coverage works with.
struct CurveCursor : CurvePen {
    Pixel far = 0, near = 0;
    Pixel line = 0;
    int innerTopRow = 0, outerTopRow = 0, innerBottomRow = 0, outerBottomRow = 0;
    float invUpper = 0, invLower = 0;

    void start(const GraphStyle::CurveStyle& style, int x) {
        CurvePen::start(style, x);
        rows();
    }
    void advance() {
        CurvePen::advance();
        rows();
    }
    void rows() {
        outerTopRow = floorInt(outerTop);
        innerTopRow = floorInt(innerTop);
        innerBottomRow = floorInt(innerBottom);
        outerBottomRow = floorInt(outerBottom);
        invUpper = upperSlope > 0 ? 1 / upperSlope : 0;
        invLower = lowerSlope > 0 ? 1 / lowerSlope : 0;
    }
    // Mixes this pen's line and fill into out at row y; g is the row's place in dest (0..1).
    Pixel cover(int y, float g, Pixel out) const {
        const float ct = edgeCoverage(y, outerTop, innerTop, invUpper, outerTopRow, innerTopRow);
        float cb = edgeCoverage(y, innerBottom, outerBottom, invLower, innerBottomRow, outerBottomRow);
        const float c = ct * (1 - cb);
        float boosted = 1;
        if (c < 1) {
            // Line and fill still share the pixel.
            const float f = 1 - c;
            boosted = (1 - f * f) * 0.3f + c * 0.7f;
            cb = cb * (1 - boosted) / f;
        }
        // Truncation is the floor here: negative weights clamp to 0 either way.
        const int kL = std::clamp(static_cast<int>(boosted * 256), 0, 256);
        const int kN = std::clamp(static_cast<int>((1 - g) * cb * 256), 0, 256 - kL);
        const int kF = std::clamp(static_cast<int>(g * cb * 256), 0, 256 - kL - kN);
        const int kO = 256 - kL - kN - kF;
        // (line x kL + near x kN + far x kF + out x kO) >> 8 per byte; the weights sum to 256, so
        // each sum fits 16 bits.
        const __m128i zero = _mm_setzero_si128();
        const auto pair = [&](Pixel p, Pixel q) {
            return _mm_unpacklo_epi8(
                _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p)), _mm_cvtsi32_si128(static_cast<int>(q))), zero);
        };
        const auto weights = [](int lo, int hi) {
            const auto a = static_cast<short>(lo), b = static_cast<short>(hi);
            return _mm_set_epi16(b, b, b, b, a, a, a, a);
        };
        __m128i sum = _mm_add_epi16(_mm_mullo_epi16(pair(line, near), weights(kL, kN)),
                                    _mm_mullo_epi16(pair(far, out), weights(kF, kO)));
        sum = _mm_srli_epi16(_mm_add_epi16(sum, _mm_srli_si128(sum, 8)), 8);
        return static_cast<Pixel>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
    }
};

// The columns of a graph inside r. Colours come as premultiplied pixels weighted by the opacity.
class GraphColumns {
public:
    struct Colours {
        Pixel top = 0, bottom = 0;
        Pixel above[2] = {}, line[2] = {}, below[2] = {};

        // The style's colours with their alpha weighted by opacity, as pixels by toPixel.
        template <class ToPixel> static Colours weighed(const GraphStyle& style, int opacity, ToPixel&& toPixel) {
            opacity = std::clamp(opacity, 0, 255);
            const auto weigh = [&](Color c) {
                c.a = static_cast<std::uint8_t>(div255(c.a * opacity));
                return toPixel(c);
            };
            Colours colours;
            colours.top = weigh(style.top);
            colours.bottom = weigh(style.bottom);
            for (int i = 0; i < std::clamp(style.curveCount, 1, 2); ++i) {
                colours.above[i] = weigh(style.curves[i].above);
                colours.line[i] = weigh(style.curves[i].line);
                colours.below[i] = weigh(style.curves[i].below);
            }
            return colours;
        }
    };

    // yOffset: dest.top - src.y plus the pixel centre's half.
    GraphColumns(const GraphStyle& style, const Colours& colours, const Rect& r, const Rect& dest, Point src)
        : colours(colours), r(r), dest(dest), count(std::clamp(style.curveCount, 1, 2)) {
        for (int i = 0; i < count; ++i) {
            GraphStyle::CurveStyle own = style.curves[i];
            if (!own.curve) own.curve = style.curves[0].curve;
            cursors[i].line = colours.line[i];
            cursors[i].near = colours.below[i];
            cursors[i].far = colours.bottom;
            cursors[i].yOffset = static_cast<float>(dest.top - src.y) + 0.5f;
            cursors[i].start(own, r.left - dest.left + src.x);
        }
    }

    // To the next column (the first is r.left).
    void advance() {
        for (int i = 0; i < count; ++i) cursors[i].advance();
    }

    // Every row of r in the current column, top down: sink.run(first, last, a, ya, b, yb) for the
    // gradient rows [first, last), sink.pixel(y, colour) for a single row.
    template <class Sink> void column(Sink& sink) const {
        int topRow = cursors[0].outerTopRow, bottomRow = cursors[0].outerBottomRow;
        for (int i = 1; i < count; ++i) {
            topRow = std::min(topRow, cursors[i].outerTopRow);
            bottomRow = std::max(bottomRow, cursors[i].outerBottomRow);
        }
        const int height = dest.bottom - dest.top;
        sink.run(r.top, std::min(topRow, r.bottom), colours.top, dest.top, colours.above[0], dest.bottom);
        int current = 0;
        for (int y = topRow; y <= std::min(bottomRow, r.bottom - 1);) {
            if (y < r.top) {
                // Rows above r draw nothing: on to r.top or to the row where the next curve takes over.
                int to = r.top;
                if (current + 1 < count && cursors[current].outerBottomRow >= y)
                    to = std::min(to, cursors[current].outerBottomRow);
                if (to > y) {
                    y = to;
                    continue;
                }
            }
            Pixel colour = colours.top;
            if (colours.above[current] != colour) {
                const int m =
                    std::clamp(static_cast<int>((static_cast<std::int64_t>(y - dest.top) * 255) / height), 0, 255);
                colour = mix(colours.top, colours.above[current], m + (m >> 7));
            }
            const float g = std::clamp(static_cast<float>(y - dest.top) / static_cast<float>(height), 0.0f, 1.0f);
            for (int i = current; i < count; ++i) colour = cursors[i].cover(y, g, colour);
            if (y >= r.top) sink.pixel(y, colour);
            if (current + 1 < count && y == cursors[current].outerBottomRow) {
                const int next = cursors[current + 1].outerTopRow;
                sink.run(std::max(y + 1, r.top), std::min(next, r.bottom), colours.below[current], y,
                         colours.above[current + 1], next);
                ++current;
                y = std::max(y + 1, next);
            } else {
                ++y;
            }
        }
        sink.run(std::max(bottomRow + 1, r.top), r.bottom, colours.below[count - 1], dest.top, colours.bottom,
                 dest.bottom);
    }

private:
    Colours colours;
    Rect r;
    Rect dest;
    int count;
    CurveCursor cursors[2];
};

// An antialiased straight line, worked along its major axis: columns are x for a mostly
// horizontal line and y for a steep one, rows the other coordinate.
class LineColumns {
public:
    LineColumns(const Rect& r, PointF from, PointF to, Pixel colour, float width) : base(colour) {
        if (r.isEmpty() || !std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) ||
            !std::isfinite(to.y) || !std::isfinite(width))
            return;
        float dx = to.x - from.x, dy = to.y - from.y;
        steep = std::fabs(dy) > std::fabs(dx);
        if (steep) {
            std::swap(from.x, from.y);
            std::swap(to.x, to.y);
            std::swap(dx, dy);
        }
        if (std::fabs(dx) < 0.01f) return;
        valid = true;
        s = dy / dx;
        p0 = from, p1 = to;
        if (p0.x > p1.x) {
            std::swap(p0, p1);
            p0 = PointF(p0.x + 1, p0.y + s);
            p1 = PointF(p1.x + 1, p1.y + s);
        }
        const int majorStart = steep ? r.top : r.left, majorEnd = steep ? r.bottom : r.right;
        minorStart = steep ? r.left : r.top;
        minorEnd = steep ? r.right : r.bottom;
        slope = std::fabs(s);
        inv = slope > 0 ? 1 / slope : 0;
        outer = std::sqrt(s * s + 1) * std::max(width, 0.0f) * 0.5f + slope * 0.5f;
        firstColumn = floorInt(p0.x);
        lastColumn = floorInt(p1.x);
        begin = std::max(majorStart, firstColumn);
        end = std::min(lastColumn + 1, majorEnd);
    }

    // False for a line that draws nothing: shorter than 0.01 or not finite.
    bool isValid() const { return valid; }
    bool isSteep() const { return steep; }
    // Columns [getBegin, getEnd) are drawn.
    int getBegin() const { return begin; }
    int getEnd() const { return end; }

    // The pixels of column x inside the rows of r: sink.pixel(row, colour), top down.
    template <class Sink> void column(int x, Sink& sink) const {
        const float centre = (static_cast<float>(x) - p0.x) * s + p0.y + 0.5f;
        const float top = centre - outer, bottom = centre + outer;
        float e = 255;
        if (x == firstColumn && x == lastColumn)
            e = (p1.x - p0.x) * 255;
        else if (x == firstColumn)
            e = (static_cast<float>(firstColumn + 1) - p0.x) * 255;
        else if (x == lastColumn)
            e = (p1.x - static_cast<float>(lastColumn)) * 255;
        for (int y = std::max(floorInt(top), minorStart); y <= std::min(floorInt(bottom), minorEnd - 1); ++y) {
            const float ct = edgeCoverage(y, top, top + slope, inv);
            const float cb = edgeCoverage(y, bottom - slope, bottom, inv);
            const int k = std::clamp(static_cast<int>(std::floor(ct * (1 - cb) * e)), 0, 255);
            if (k == 0) continue;
            const int alpha = div255((255 - static_cast<int>(base >> 24)) * k);
            Pixel p = static_cast<Pixel>(255 - alpha) << 24;
            for (int shift = 0; shift < 24; shift += 8)
                p |= static_cast<Pixel>(div255(static_cast<int>((base >> shift) & 0xff) * k)) << shift;
            sink.pixel(y, p);
        }
    }

private:
    Pixel base;
    bool valid = false;
    bool steep = false;
    float s = 0, slope = 0, inv = 0, outer = 0;
    PointF p0, p1;
    int minorStart = 0, minorEnd = 0;
    int firstColumn = 0, lastColumn = 0;
    int begin = 0, end = 0;
};

} // namespace raster

} // namespace gui
