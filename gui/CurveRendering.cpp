// Software rendering of graphs (antialiased pens with gradient fills) and of straight lines.
#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Curve.h"
#include "gui/CurvePen.h"
#include "gui/GraphStyle.h"
#include "gui/PixelKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gui {

namespace {

bool isClear(Pixel p) { return p == 0xff000000u; }

// (a x (256 - m) + b x m) >> 8 per byte.
Pixel mix(Pixel a, Pixel b, int m) {
    Pixel out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t x = (a >> shift) & 0xff, y = (b >> shift) & 0xff;
        out |= ((x * static_cast<std::uint32_t>(256 - m) + y * static_cast<std::uint32_t>(m)) >> 8) << shift;
    }
    return out;
}

int floorInt(float v) { return static_cast<int>(std::floor(std::clamp(v, -1e9f, 1e9f))); }

// How much of row y lies below an edge that runs from start (where coverage begins) to end
// (where it is full), with the ramp slope inv = 1 / (end - start).
float edgeCoverage(int y, float start, float end, float inv) {
    const int startRow = floorInt(start), endRow = floorInt(end);
    if (y < startRow) return 0;
    if (y == startRow) {
        if (endRow > startRow) return ((startRow + 1) - start) * ((startRow + 1) - start) * inv * 0.5f;
        return std::clamp((startRow + 1) - (start + end) * 0.5f, 0.0f, 1.0f);
    }
    if (y < endRow) return std::min(1.0f, ((startRow + 1 - start) + 0.5f) * inv + static_cast<float>(y - startRow - 1) * inv);
    if (y == endRow) return std::max(0.0f, 1 - (end - y) * (end - y) * inv * 0.5f);
    return 1;
}

// A curve's pen with the colours and rows the software path works with.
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
        const float ct = edgeCoverage(y, outerTop, innerTop, invUpper);
        float cb = edgeCoverage(y, innerBottom, outerBottom, invLower);
        const float c = ct * (1 - cb);
        float boosted = 1;
        if (c < 1) {
            // Line and fill still share the pixel.
            const float f = 1 - c;
            boosted = (1 - f * f) * 0.3f + c * 0.7f;
            cb = cb * (1 - boosted) / f;
        }
        const int kL = std::clamp(static_cast<int>(std::floor(boosted * 256)), 0, 256);
        const int kN = std::clamp(static_cast<int>(std::floor((1 - g) * cb * 256)), 0, 256 - kL);
        const int kF = std::clamp(static_cast<int>(std::floor(g * cb * 256)), 0, 256 - kL - kN);
        const int kO = 256 - kL - kN - kF;
        Pixel result = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const auto byte = [shift](Pixel p) { return static_cast<int>((p >> shift) & 0xff); };
            const int v = (byte(line) * kL + byte(near) * kN + byte(far) * kF + byte(out) * kO) >> 8;
            result |= static_cast<Pixel>(v) << shift;
        }
        return result;
    }
};

} // namespace

int penSampleCount(float width) {
    const float w = std::isfinite(width) ? std::clamp(width, 0.0f, 100.0f) : 0.0f;
    return std::clamp(3 + 2 * static_cast<int>((w + 0.99f) / 2), 3, CurvePen::kMaxSamples);
}

// Rows [first, last) of column x: the gradient from a at row ya to b at row yb, blended over.
static void gradientRun(Bitmap& bitmap, int x, int first, int last, Pixel a, int ya, Pixel b, int yb) {
    if (first >= last || (isClear(a) && isClear(b))) return;
    if (a == b) {
        for (int y = first; y < last; ++y) {
            Pixel& d = bitmap.row(y)[x];
            d = (a >> 24) == 0 ? a : blendPixel(d, a);
        }
        return;
    }
    const std::int64_t step = 0xFF0000 / std::max(yb - ya, 1);
    std::int64_t acc = static_cast<std::int64_t>(first - ya) * step;
    for (int y = first; y < last; ++y, acc += step) {
        const int m = static_cast<int>(std::clamp<std::int64_t>((acc >> 16) + (acc >> 23), 0, 256));
        Pixel& d = bitmap.row(y)[x];
        d = blendPixel(d, mix(a, b, m));
    }
}

void Bitmap::drawGraph(const GraphStyle& style, const Rect& clip, const Rect& dest, Point src, bool, int opacity) {
    const Rect r = bounds.clip(clip);
    if (r.isEmpty() || !pixels || dest.isEmpty()) return;
    const int count = std::clamp(style.curveCount, 1, 2);
    if (!style.curves[0].curve) return;
    const auto weigh = [&](Color c) {
        c.a = static_cast<std::uint8_t>(div255(c.a * std::clamp(opacity, 0, 255)));
        return toPixel(c);
    };
    const Pixel top = weigh(style.top), bottom = weigh(style.bottom);
    Pixel above[2], below[2];
    CurveCursor cursors[2];
    for (int i = 0; i < count; ++i) {
        const GraphStyle::CurveStyle& cs = style.curves[i];
        above[i] = weigh(cs.above);
        below[i] = weigh(cs.below);
        cursors[i].line = weigh(cs.line);
        cursors[i].near = below[i];
        cursors[i].far = bottom;
        cursors[i].yOffset = static_cast<float>(dest.top - src.y) + 0.5f;
        GraphStyle::CurveStyle own = cs;
        if (!own.curve) own.curve = style.curves[0].curve;
        cursors[i].start(own, r.left - dest.left + src.x);
    }
    const int height = dest.bottom - dest.top;
    for (int x = r.left; x < r.right; ++x) {
        if (x > r.left)
            for (int i = 0; i < count; ++i) cursors[i].advance();
        int topRow = cursors[0].outerTopRow, bottomRow = cursors[0].outerBottomRow;
        for (int i = 1; i < count; ++i) {
            topRow = std::min(topRow, cursors[i].outerTopRow);
            bottomRow = std::max(bottomRow, cursors[i].outerBottomRow);
        }
        gradientRun(*this, x, r.top, std::min(topRow, r.bottom), top, dest.top, above[0], dest.bottom);
        int current = 0;
        for (int y = topRow; y <= std::min(bottomRow, r.bottom - 1);) {
            const int m = std::clamp(static_cast<int>((static_cast<std::int64_t>(y - dest.top) * 255) / height), 0, 255);
            Pixel colour = mix(top, above[current], m + (m >> 7));
            const float g = std::clamp(static_cast<float>(y - dest.top) / static_cast<float>(height), 0.0f, 1.0f);
            for (int i = current; i < count; ++i) colour = cursors[i].cover(y, g, colour);
            if (y >= r.top) {
                Pixel& d = row(y)[x];
                d = blendPixel(d, colour);
            }
            if (current + 1 < count && y == cursors[current].outerBottomRow) {
                const int next = cursors[current + 1].outerTopRow;
                gradientRun(*this, x, std::max(y + 1, r.top), std::min(next, r.bottom), below[current], y,
                            above[current + 1], next);
                ++current;
                y = std::max(y + 1, next);
            } else {
                ++y;
            }
        }
        gradientRun(*this, x, std::max(bottomRow + 1, r.top), r.bottom, below[count - 1], dest.top, bottom, dest.bottom);
    }
    markDirty(r);
}

void Bitmap::drawLine(const Rect& clip, PointF from, PointF to, Color color, float width) {
    const Rect r = bounds.clip(clip);
    if (r.isEmpty() || !pixels) return;
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y) ||
        !std::isfinite(width))
        return;
    float dx = to.x - from.x, dy = to.y - from.y;
    const bool steep = std::fabs(dy) > std::fabs(dx);
    // A steep line is drawn with x and y exchanged.
    if (steep) {
        std::swap(from.x, from.y);
        std::swap(to.x, to.y);
        std::swap(dx, dy);
    }
    if (std::fabs(dx) < 0.01f) return;
    const float s = dy / dx;
    PointF p0 = from, p1 = to;
    if (p0.x > p1.x) {
        std::swap(p0, p1);
        p0 = PointF(p0.x + 1, p0.y + s);
        p1 = PointF(p1.x + 1, p1.y + s);
    }
    const int majorStart = steep ? r.top : r.left, majorEnd = steep ? r.bottom : r.right;
    const int minorStart = steep ? r.left : r.top, minorEnd = steep ? r.right : r.bottom;
    const float slope = std::fabs(s);
    const float inv = slope > 0 ? 1 / slope : 0;
    const float outer = std::sqrt(s * s + 1) * std::max(width, 0.0f) * 0.5f + slope * 0.5f;
    const Pixel base = toPixel(color);
    const int firstColumn = floorInt(p0.x), lastColumn = floorInt(p1.x);
    for (int x = std::max(majorStart, firstColumn); x < std::min(lastColumn + 1, majorEnd); ++x) {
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
            Pixel& d = steep ? row(x)[y] : row(y)[x];
            d = blendPixel(d, p);
        }
    }
    markDirty(r);
}

void Canvas::drawGraphColored(const Curve& curve, const Rect& dest, Point src, Color lineColor, Color aboveColor,
                              Color belowColor, float width) {
    drawGraph(GraphStyle(curve, lineColor, aboveColor, belowColor, width), dest, src);
}

} // namespace gui
