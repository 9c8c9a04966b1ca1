// Software rendering of graphs (antialiased pens with gradient fills) and of straight lines.
#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/ColumnBlend.h"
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
    if (a == b)
        column::fill(bitmap, x, first, last, a);
    else
        column::gradient(bitmap, x, first, last, a, ya, b, yb);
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
        d = column::blend(d, colour);
    }
};

// As BitmapSink, with the runs of the shared gradients handed to them.
struct GraphSink {
    Bitmap& bitmap;
    int x;
    column::SharedGradient* shared;
    void run(int first, int last, Pixel a, int ya, Pixel b, int yb) {
        if (first >= last || (isClear(a) && isClear(b))) return;
        for (int i = 0; i < 2; ++i)
            if (shared[i].matches(a, ya, b, yb) && shared[i].take(x, first, last)) return;
        gradientRun(bitmap, x, first, last, a, ya, b, yb);
    }
    void pixel(int y, Pixel colour) {
        Pixel& d = bitmap.row(y)[x];
        d = column::blend(d, colour);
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
    // The fills above the first curve and below the last one are the same gradient in every
    // column: those rows are blended row by row after the columns.
    const int last = std::clamp(style.curveCount, 1, 2) - 1;
    column::SharedGradient shared[2] = {
        {colours.top, dest.top, colours.above[0], dest.bottom, r.left, r.width()},
        {colours.below[last], dest.top, colours.bottom, dest.bottom, r.left, r.width()}};
    GraphSink sink{*this, r.left, shared};
    for (int x = r.left; x < r.right; ++x) {
        if (x > r.left) columns.advance();
        sink.x = x;
        columns.column(sink);
    }
    shared[0].draw(*this);
    shared[1].draw(*this);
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
