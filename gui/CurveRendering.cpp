// Software rendering of graphs (antialiased pens with gradient fills) and of straight lines.
#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Curve.h"
#include "gui/CurveRaster.h"
#include "gui/GraphStyle.h"
#include "gui/PixelKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gui {

using namespace raster;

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
    for (int y = first; y < last; ++y) {
        Pixel& d = bitmap.row(y)[x];
        d = blendPixel(d, gradientPixel(a, ya, b, yb, y));
    }
}

namespace {

// Writes the runs and pixels of a graph's or line's column into a bitmap.
struct BitmapSink {
    Bitmap& bitmap;
    int x;
    bool transposed = false;
    void run(int first, int last, Pixel a, int ya, Pixel b, int yb) { gradientRun(bitmap, x, first, last, a, ya, b, yb); }
    void pixel(int y, Pixel colour) {
        Pixel& d = transposed ? bitmap.row(x)[y] : bitmap.row(y)[x];
        d = blendPixel(d, colour);
    }
};

} // namespace

void Bitmap::drawGraph(const GraphStyle& style, const Rect& clip, const Rect& dest, Point src, bool, int opacity) {
    const Rect r = bounds.clip(clip);
    if (r.isEmpty() || !pixels || dest.isEmpty()) return;
    if (!style.curves[0].curve) return;
    const GraphColumns::Colours colours =
        GraphColumns::Colours::weighed(style, opacity, [this](Color c) { return toPixel(c); });
    GraphColumns columns(style, colours, r, dest, src);
    BitmapSink sink{*this, r.left};
    for (int x = r.left; x < r.right; ++x) {
        if (x > r.left) columns.advance();
        sink.x = x;
        columns.column(sink);
    }
    markDirty(r);
}

void Bitmap::drawLine(const Rect& clip, PointF from, PointF to, Color color, float width) {
    const Rect r = bounds.clip(clip);
    if (r.isEmpty() || !pixels) return;
    const LineColumns line(r, from, to, toPixel(color), width);
    BitmapSink sink{*this, 0, line.isSteep()};
    for (int x = line.getBegin(); x < line.getEnd(); ++x) {
        sink.x = x;
        line.column(x, sink);
    }
    if (line.isValid()) markDirty(r);
}

void Canvas::drawGraphColored(const Curve& curve, const Rect& dest, Point src, Color lineColor, Color aboveColor,
                              Color belowColor, float width) {
    drawGraph(GraphStyle(curve, lineColor, aboveColor, belowColor, width), dest, src);
}

} // namespace gui
