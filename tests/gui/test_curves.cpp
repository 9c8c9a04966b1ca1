// Curves and their rendering: table graphs, cubic fits, pen sampling, the pixels of a flat pen,
// clip invariance, one-curve fills, and straight lines.
#include "gui/Canvas.h"
#include "gui/Curve.h"
#include "gui/GraphStyle.h"
#include "gui/MemoryBitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using gui::Color;
using gui::Point;
using gui::PointF;
using gui::Rect;

const Color kBlue{0, 0, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kWhite{255, 255, 255};

// Ignores x, so each column of a rendered graph is the same and the tests can work out the
// expected pixels once per row.
struct Constant : gui::Curve {
    float v;
    explicit Constant(float v) : v(v) {}
    float evaluate(float) const override { return v; }
};

// Gives neighbouring columns different heights. The factor 6.2831853 is 2 pi, so one full wave
// takes `period` units of x; `period` must not be zero.
struct Sine : gui::Curve {
    float base, amplitude, period;
    Sine(float base, float amplitude, float period) : base(base), amplitude(amplitude), period(period) {}
    float evaluate(float x) const override { return base + amplitude * std::sin(x * 6.2831853f / period); }
};

TEST(GraphCurve, TableHeldAtBothEnds) {
    // Entry i holds 2i, so a result names the entry it came from. The table gets the vector's data
    // by pointer and the graph gets the table by address, so both locals have to outlive the
    // evaluate calls.
    std::vector<float> values(100);
    for (int i = 0; i < 100; ++i) values[i] = static_cast<float>(i) * 2;
    gui::Graph::Table table{100, values.data()};
    gui::Graph graph;
    graph.table = &table;
    EXPECT_EQ(graph.evaluate(250.7f), 198.0f);
    EXPECT_EQ(graph.evaluate(-3.0f), 0.0f);
    // The fraction is dropped, not interpolated: 10.9 reads entry 10, which is 20, where
    // interpolation would give 21.8.
    EXPECT_EQ(graph.evaluate(10.9f), 20.0f);
    EXPECT_EQ(graph.evaluate(-0.5f), 0.0f);
    // The offset shifts the position that is looked up: 10.9 with -5 lands on entry 5, which holds
    // 10.
    graph.offset = -5;
    EXPECT_EQ(graph.evaluate(10.9f), 10.0f);
    EXPECT_EQ(graph.evaluate(std::nanf("")), 0.0f);
    // A count of zero has to be handled apart from holding the end values, because there is no
    // last entry to hold.
    gui::Graph::Table empty{0, values.data()};
    graph.table = &empty;
    EXPECT_EQ(graph.evaluate(3.0f), 0.0f);
}

TEST(CubicCurve, FitOnALineAndAtAPeak) {
    gui::Cubic cubic;
    // The curve is used between the second and third points; the outer two only shape its slopes.
    // All four lie on y = 1 + 0.5x but are spaced 10, 20 and 10 apart, so the fit must allow for
    // uneven spacing to reproduce the line.
    cubic.fit(PointF(0, 1), PointF(10, 6), PointF(30, 16), PointF(40, 21));
    for (float x = 10; x <= 30; x += 2.5f) EXPECT_NEAR(cubic.evaluate(x), 1 + 0.5f * x, 1e-4f) << x;
    // A peak at p1: the curve leaves it horizontally and stays below it.
    cubic.fit(PointF(0, 5), PointF(10, 20), PointF(20, 8), PointF(30, 2));
    EXPECT_NEAR(cubic.evaluate(10), 20.0f, 1e-4f);
    EXPECT_NEAR(cubic.evaluate(20), 8.0f, 1e-4f);
    // A difference quotient over 0.01 stands in for the slope at p1. The slopes on either side are
    // +1.5 and -1.2, and with opposite signs the tangent there has to be flat.
    EXPECT_NEAR((cubic.evaluate(10.01f) - cubic.evaluate(10)) / 0.01f, 0.0f, 0.02f);
    // Between the two inner points the curve must not leave their range of 8 to 20, neither
    // overshooting the peak nor dipping under the lower end.
    for (float x = 10; x <= 20; x += 0.5f) {
        EXPECT_LE(cubic.evaluate(x), 20.0f + 1e-4f);
        EXPECT_GE(cubic.evaluate(x), 8.0f - 1e-4f);
    }
    EXPECT_EQ(gui::sign(-7), -1);
    EXPECT_EQ(gui::sign(0), 0);
    EXPECT_EQ(gui::sign(3), 1);
}

TEST(GraphPen, SampleCounts) {
    struct Case {
        // Widths 1 and 5 still belong to the smaller count, while 1.01 and 5.01 move to the next
        // one. NaN gets the smallest count, so a comparison rewritten the other way round could
        // change that row.
        float width;
        int n;
    } cases[] = {{0, 3}, {1, 3}, {1.01f, 5}, {4, 7}, {5, 7}, {5.01f, 9}, {40, 9}, {std::nanf(""), 3}};
    for (const Case& c : cases) EXPECT_EQ(gui::penSampleCount(c.width), c.n) << c.width;
}

struct Render : ::testing::Test {
    gui::MemoryBitmap bitmap;
    // Clearing after sizing leaves alpha 0 in the bitmap, which the clip and line tests read as
    // "not painted".
    void reset(int w, int h) {
        bitmap.setSize(w, h);
        bitmap.clear();
    }
    Color px(int x, int y) { return bitmap.getPixel(Point(x, y)); }
};

TEST_F(Render, FlatWidthOnePenSplitsByItsFraction) {
    reset(8, 30);
    Constant curve(10.25f); // pixel centre at 10.75: the pen covers 10.25 .. 11.25
    // The three colours are, in order, the line, the area above it and the area below it.
    bitmap.getCanvas().drawGraphColored(curve, Rect(0, 0, 8, 30), Point(), kRed, kBlue, kGreen, 1.0f);
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 10; ++y) ASSERT_EQ(px(x, y), kBlue) << x << " " << y;
        // Row 10: coverage 0.75, boosted (1 - 0.25^2) x 0.3 + 0.75 x 0.7 = 0.80625: kL 206 of 256,
        // the rest the above colour.
        EXPECT_EQ(px(x, 10), Color((255 * 206) >> 8, 0, (255 * 50) >> 8)) << x;
        // Row 11: coverage 0.25, boosted 0.30625: kL 78; the fill 0.69375 splits by g = 11/30 into
        // near 112 and far 65 (both green here); 1 of 256 keeps the colour above.
        EXPECT_EQ(px(x, 11), Color((255 * 78) >> 8, (255 * 177) >> 8, (255 * 1) >> 8)) << x;
        for (int y = 12; y < 30; ++y) ASSERT_EQ(px(x, y), kGreen) << x << " " << y;
    }
}

TEST_F(Render, OneCurveFillsDoNotDependOnTheHeight) {
    for (int h : {30, 300}) {
        reset(4, h);
        // The curve sits at 15 or 150. The rows checked 3 px to either side are clear of the 2 px
        // pen, so they show the pure fill.
        Constant curve(static_cast<float>(h / 2));
        bitmap.getCanvas().drawGraphColored(curve, Rect(0, 0, 4, h), Point(), kRed, kBlue, kGreen, 2.0f);
        EXPECT_EQ(px(1, 0), kBlue);
        EXPECT_EQ(px(1, h / 2 - 3), kBlue);
        EXPECT_EQ(px(1, h / 2 + 3), kGreen);
        EXPECT_EQ(px(1, h - 1), kGreen);
    }
}

TEST_F(Render, ClippedGraphEqualsTheUnclippedOneInsideTheClip) {
    // The two periods differ and neither divides the width, so a column drawn from the wrong x
    // would show up in the comparison.
    Sine upper(20, 12, 37), lower(55, 15, 23);
    gui::GraphStyle style;
    style.top = Color(10, 20, 200);
    style.bottom = Color(200, 20, 10, 128);
    style.curveCount = 2;
    // The style keeps the address of each curve, so the curves must live until the last draw.
    // Partly transparent colours make a pixel that is blended twice differ from the reference.
    style.curves[0] = {&upper, Color(0, 255, 0, 200), Color(255, 255, 255), Color(40, 40, 40, 180), 1.5f};
    style.curves[1] = {&lower, Color(90, 0, 90, 220), Color(255, 255, 0), Color(0, 80, 200), 3.0f};
    const Rect dest(5, 3, 95, 88);
    const Point src(7, -2);
    gui::MemoryBitmap whole;
    whole.setSize(100, 90);
    whole.clear();
    // This drawing, clipped only by the bitmap itself, is the reference for the clipped ones.
    whole.getCanvas().clip = whole.getBounds();
    whole.getCanvas().drawGraph(style, dest, src);
    // Besides a plain inner rectangle, the clips include one reaching past `dest` at the sides and
    // bottom, one a single column wide and one two rows high, where a start or end worked out from
    // the clip is most easily wrong.
    for (const Rect clip : {Rect(20, 10, 60, 50), Rect(0, 40, 100, 90), Rect(60, 0, 61, 90), Rect(33, 27, 71, 29)}) {
        reset(100, 90);
        gui::Canvas& canvas = bitmap.getCanvas(); // comes with the whole bitmap as its clip
        canvas.clip = clip;
        canvas.drawGraph(style, dest, src);
        // Counts painted pixels inside the clip, so that two blank drawings cannot pass as equal.
        int painted = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 100; ++x) {
                const Color got = px(x, y);
                if (clip.contains(Point(x, y))) {
                    ASSERT_EQ(got, whole.getPixel(Point(x, y))) << x << " " << y;
                    painted += got.a != 0;
                } else {
                    ASSERT_EQ(got.a, 0) << x << " " << y;
                }
            }
        EXPECT_GT(painted, 0);
    }
}

TEST_F(Render, LineRowsAndEnds) {
    reset(20, 12);
    const Rect all = bitmap.getBounds();
    bitmap.drawLine(all, PointF(2.5f, 5.25f), PointF(10, 5.25f), kWhite, 1.0f);
    // The pen spans 5.25 .. 6.25: row 5 takes 0.75, row 6 0.25; the first column half of that.
    EXPECT_EQ(px(2, 5).a, 95);  // floor(0.75 x 127.5)
    EXPECT_EQ(px(2, 6).a, 31);  // floor(0.25 x 127.5)
    for (int x = 3; x < 10; ++x) {
        // Full columns take floor(0.75 x 255) = 191 and floor(0.25 x 255) = 63.
        EXPECT_EQ(px(x, 5).a, 191) << x;
        EXPECT_EQ(px(x, 6).a, 63) << x;
        EXPECT_EQ(px(x, 4).a, 0) << x;
        EXPECT_EQ(px(x, 7).a, 0) << x;
    }
    EXPECT_EQ(px(10, 5).a, 0); // the end column ends exactly at 10
    EXPECT_EQ(px(1, 5).a, 0);
    // The same line drawn backwards, and a steep one, cover the same number of pixels.
    gui::MemoryBitmap forward;
    // The copy has to be taken before the reset, which wipes the bitmap for the second line.
    forward.assign(bitmap);
    reset(20, 12);
    bitmap.drawLine(all, PointF(10, 5.25f), PointF(2.5f, 5.25f), kWhite, 1.0f);
    int sum = 0, sumForward = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            sum += px(x, y).a;
            sumForward += forward.getPixel(Point(x, y)).a;
        }
    // One full column adds 191 + 63 = 254 to the sum, so a tolerance of 200 allows for rounding
    // and the end columns but not for a whole missing column.
    EXPECT_NEAR(sum, sumForward, 200);
    reset(12, 20);
    // Down a vertical line the pen spreads across columns instead of rows, with the same 0.75 and
    // 0.25 split.
    bitmap.drawLine(bitmap.getBounds(), PointF(5.25f, 2), PointF(5.25f, 12), kWhite, 1.0f);
    EXPECT_EQ(px(5, 6).a, 191);
    EXPECT_EQ(px(6, 6).a, 63);
}

TEST_F(Render, TinyLinesDrawNothing) {
    reset(10, 10);
    // The last end point is about 0.012 away, yet it moves less than 0.01 along either axis. No
    // reset is needed between the lines because each must leave the bitmap empty.
    for (const PointF to : {PointF(5.005f, 5.005f), PointF(5, 5), PointF(4.992f, 5.009f)}) {
        bitmap.drawLine(bitmap.getBounds(), PointF(5, 5), to, kWhite, 4.0f);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) ASSERT_EQ(px(x, y).a, 0);
    }
    // A length of 0.02 is enough to draw, but it covers so little of the pixel that only a
    // non-zero alpha is asked for.
    bitmap.drawLine(bitmap.getBounds(), PointF(5, 5), PointF(5.02f, 5), kWhite, 4.0f);
    EXPECT_GT(px(5, 5).a, 0);
}

} // namespace
