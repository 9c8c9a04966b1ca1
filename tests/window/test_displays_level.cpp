// Level meters: mapping, segment snapping, bars and held peaks for 0, 1 and 2 sources, the
// clip segment, peak resets and the peak label's text.
#include "window/displays/LevelMeter.h"

#include "gui/Bitmap.h"
#include "gui/Text.h"
#include "tests/gui/ControlFixture.h"
#include "tests/gui/FakeUserInterface.h"

#include <gtest/gtest.h>

using namespace dsp;

namespace {

using gui::Color;
using gui::Point;
using guitest::FakeUserInterface;

// A level source set by hand. The meter reads index 0 for the bar and index 1 for the held peak,
// and the peak label reads index 2. The default of -200 dB is far below the meter's low end, so a
// value a test leaves alone lights nothing.
struct FakeLevels : LevelSource {
    float levels[3] = {-200.0f, -200.0f, -200.0f};
    int resets = 0;
    // The index is not checked and must be 0 to 2.
    float getLevel(std::int32_t i) override { return levels[i]; }
    void resetPeaks() override { ++resets; }
};

const Color kLit(255, 0, 0, 255), kUnlit(0, 0, 255, 255);

// A vertical meter 10 px wide and 200 px high, 3-px segments, origin 16, 4 px per dB; the lit
// bitmap is red, the background blue.
struct Meter : ::testing::Test {
    FakeUserInterface ui{100, 300};
    // Declared before the meter, which keeps using it through a pointer, so that the style is
    // destroyed after the meter.
    window::LevelMeterDisplay::Style style{ui};
    std::unique_ptr<window::LevelMeterDisplay> meter;
    FakeLevels left, right;

    void SetUp() override {
        // The segment picture sets the meter's width of 10 and its segment size of 3; only the
        // height is chosen freely below.
        guitest::fill(*style.segmentImage, 10, 3, Color(255, 255, 255, 255));
        style.backgroundGradient.addStop(kUnlit, 0.0f);
        style.backgroundGradient.addStop(kUnlit, 1.0f);
        style.unlitGradient.addStop(kUnlit, 0.0f);
        style.unlitGradient.addStop(kUnlit, 1.0f);
        style.litGradient.addStop(kLit, 0.0f);
        style.litGradient.addStop(kLit, 1.0f);
        meter = std::make_unique<window::LevelMeterDisplay>(&style, nullptr);
        meter->origin = 16;
        meter->setSize(meter->getWidth(), 200);
    }
    // Paints into the one shared bitmap and returns a reference to it, so a second call overwrites
    // what an earlier reference shows.
    gui::MemoryBitmap& paint() {
        guitest::paintAlone(*meter, target);
        return target;
    }
    gui::MemoryBitmap target;
    // Tests red alone: the lit red has 255 and the unlit blue 0. Yellow also counts as lit.
    bool lit(gui::MemoryBitmap& b, int x, int y) { return b.getPixel(Point(x, y)).r > 200; }
};

TEST_F(Meter, GeometryFollowsTheSegmentImage) {
    EXPECT_EQ(meter->getWidth(), 10);
    EXPECT_EQ(meter->segmentSize.get(), 3);
    EXPECT_TRUE(meter->isVertical());
    EXPECT_FLOAT_EQ(meter->valueToPixel(0.0f), 16.0f);
    // Lower levels lie further down: 16 + 10 x 4 = 56.
    EXPECT_FLOAT_EQ(meter->valueToPixel(-10.0f), 56.0f);
    // -10.2 dB maps to 56.8. Segments start at 16 and every 3 pixels after it, and the result is
    // the start of the segment holding the pixel, 55, although 58 is nearer.
    EXPECT_EQ(meter->snapToSegment(-10.2f), 55);
    // The top row is 16 pixels above the origin, and 16 / 4 = 4 dB.
    EXPECT_FLOAT_EQ(meter->getLevelHigh(), 4.0f);
    // 184 px below origin: 62 segments, the low end at y 202.
    EXPECT_FLOAT_EQ(meter->getLevelLow(), -46.5f);
    EXPECT_NEAR(meter->pixelToValue(meter->valueToPixel(-23.0f)), -23.0f, 1e-5f);
    // This mapping ignores the origin and the fixed scale: it spreads the range over the whole
    // height, with the maximum at y 0 and the minimum at the last row, 199.
    meter->rangeMapping = 1;
    meter->rangeMaximum = 0.0f;
    meter->rangeMinimum = -60.0f;
    EXPECT_FLOAT_EQ(meter->valueToPixel(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(meter->valueToPixel(-60.0f), 199.0f);
    EXPECT_FLOAT_EQ(meter->pixelToValue(199.0f), -60.0f);
    // An empty range maps nowhere and snaps to the origin instead of overflowing.
    meter->rangeMinimum = 0.0f;
    EXPECT_EQ(meter->snapToSegment(-3.0f), 16);
    meter->setSources(&left, nullptr);
    left.levels[0] = -3.0f;
    paint();
}

TEST_F(Meter, NoSourcePaintsOnlyTheBackground) {
    gui::MemoryBitmap& b = paint();
    for (int y : {0, 20, 100, 199}) {
        EXPECT_FALSE(lit(b, 5, y)) << y;
        EXPECT_GT(b.getPixel(Point(5, y)).b, 200) << y;
    }
}

TEST_F(Meter, OneSourceLightsTheFullWidth) {
    meter->setSources(&left, nullptr);
    left.levels[0] = -10.2f; // snaps to y 55
    left.levels[1] = -3.0f;  // held segment at y 28
    gui::MemoryBitmap& b = paint();
    EXPECT_TRUE(lit(b, 0, 55));
    EXPECT_TRUE(lit(b, 9, 199));
    EXPECT_FALSE(lit(b, 5, 54));
    EXPECT_TRUE(lit(b, 5, 28));
    // The held segment is three rows high, 28 to 30, and stands apart from the bar, which starts
    // at 55.
    EXPECT_TRUE(lit(b, 5, 30));
    EXPECT_FALSE(lit(b, 5, 31));
    EXPECT_FALSE(lit(b, 5, 27));
}

TEST_F(Meter, TwoSourcesSplitTheWidth) {
    meter->setSources(&left, &right);
    // 0 dB starts the left bar at y 16, and -30 dB starts the right bar at 16 + 120 = 136. Rows
    // 20, 100 and 140 therefore tell the two bars apart.
    left.levels[0] = 0.0f;
    right.levels[0] = -30.0f;
    gui::MemoryBitmap& b = paint();
    // Half = 4: left bar x 0..3, right bar x 5..8; column 4 and 9 stay dark.
    EXPECT_TRUE(lit(b, 0, 20));
    EXPECT_TRUE(lit(b, 3, 20));
    EXPECT_FALSE(lit(b, 4, 150));
    EXPECT_FALSE(lit(b, 5, 100));
    EXPECT_TRUE(lit(b, 5, 140));
    EXPECT_FALSE(lit(b, 9, 150));
}

TEST_F(Meter, SecondSourceAloneDrawsItsBar) {
    meter->setSources(nullptr, &right);
    right.levels[0] = 0.0f;
    gui::MemoryBitmap& b = paint();
    // A missing first source keeps its half empty; the second bar does not spread over the full
    // width as a lone first source does.
    EXPECT_FALSE(lit(b, 1, 100));
    EXPECT_TRUE(lit(b, 6, 100));
}

TEST_F(Meter, ClipAtOriginLightsTheSegmentInside) {
    meter->setSources(&left, nullptr);
    meter->clipAtOrigin = true;
    // Unclipped, 3 dB would reach 12 pixels above the origin, to y 4. Clipping keeps both the bar
    // and the held peak from going above y 16.
    left.levels[0] = 3.0f;
    left.levels[1] = 3.0f;
    gui::MemoryBitmap& b = paint();
    EXPECT_FALSE(lit(b, 5, 15));
    EXPECT_FALSE(lit(b, 5, 5));
    EXPECT_TRUE(lit(b, 5, 16));
    EXPECT_TRUE(lit(b, 5, 18));
}

TEST_F(Meter, ClipSegmentShowsTheFirstSegmentBeyondTheOrigin) {
    // Segments above the origin turn yellow, so the over-image differs from the one below.
    style.litGradient = gui::Gradient();
    style.litGradient.addStop(Color(255, 255, 0, 255), -0.1f);
    style.litGradient.addStop(Color(255, 0, 0, 255), 0.0f);
    style.litGradient.addStop(Color(255, 0, 0, 255), 1.0f);
    meter->origin = 18; // on the segment grid; rebuilds the lit bitmap
    meter->setSources(&left, nullptr);
    meter->clipAtOrigin = true;
    left.levels[0] = -40.0f;
    left.levels[1] = 6.0f;
    gui::MemoryBitmap& b = paint();
    gui::Bitmap& litMeter = meter->getLitBitmap();
    EXPECT_NE(litMeter.getPixel(Point(5, 15)), litMeter.getPixel(Point(5, 18)));
    for (int y : {18, 19, 20})
        EXPECT_EQ(b.getPixel(Point(5, y)), litMeter.getPixel(Point(5, y - 3))) << y;
    EXPECT_FALSE(lit(b, 5, 17));
    EXPECT_FALSE(lit(b, 5, 21)); // nothing between the peak and the bar at -40 dB
    // Without clipping the held segment stands above the origin, stretched down to it.
    meter->clipAtOrigin = false;
    left.levels[1] = 3.0f; // 12 px above the origin
    // The bar is still at -40 dB, so the lit rows near the origin come from the held peak alone:
    // 18 - 12 = 6 down to 17.
    gui::MemoryBitmap& c = paint();
    EXPECT_EQ(c.getPixel(Point(5, 6)), litMeter.getPixel(Point(5, 6)));
    EXPECT_TRUE(lit(c, 5, 17));
    EXPECT_FALSE(lit(c, 5, 5));
    EXPECT_FALSE(lit(c, 5, 18));
}

TEST(LevelMeterWithoutStyle, TakesTheSizeOfItsLitPicture) {
    FakeUserInterface ui;
    window::LevelMeterDisplay meter(ui, nullptr);
    meter.setPosition(7, 9);
    // Filling the lit picture is enough to resize the meter; no size is set here, and the position
    // given before must survive.
    guitest::fill(meter.getLitBitmap(), 12, 80, Color(255, 0, 0, 255));
    EXPECT_EQ(meter.getWidth(), 12);
    EXPECT_EQ(meter.getHeight(), 80);
    EXPECT_EQ(meter.getPosition().left, 7);
    EXPECT_EQ(meter.getPosition().top, 9);
    EXPECT_TRUE(meter.isVertical());
    guitest::fill(meter.getLitBitmap(), 90, 10, Color(255, 0, 0, 255));
    EXPECT_EQ(meter.getWidth(), 90);
    // The orientation follows the picture's shape: 12 x 80 was vertical, 90 x 10 is horizontal.
    EXPECT_FALSE(meter.isVertical());
    FakeLevels levels;
    levels.levels[0] = -6.0f;
    meter.setSources(&levels, nullptr);
    gui::MemoryBitmap target;
    // Nothing is checked afterwards; the test passes if a horizontal meter without a style can be
    // painted at all.
    guitest::paintAlone(meter, target);
}

TEST_F(Meter, PressAboveOriginResetsPeaks) {
    meter->setSources(&left, &right);
    meter->onMouseDown(gui::LeftButton, Point(5, 100), gui::ModLeftButton);
    // y 100 is below the origin at 16, so this press leaves the peaks alone. The next one, at y
    // 10, resets both sources whichever half it hits.
    EXPECT_EQ(left.resets + right.resets, 0);
    meter->onMouseDown(gui::LeftButton, Point(5, 10), gui::ModLeftButton);
    EXPECT_EQ(left.resets, 1);
    EXPECT_EQ(right.resets, 1);
}

TEST(LevelDisplay, RepaintsOnAnimatorSteps) {
    FakeUserInterface ui;
    gui::Animator animator(ui);
    {
        window::LevelDisplay display(ui, &animator);
        display.setSize(10, 10);
        display.parent = ui.root;
        EXPECT_EQ(animator.getBindingCount(), 1u);
        ui.root->invalidations.clear();
        animator.step();
        EXPECT_FALSE(ui.root->invalidations.empty());
        // The animator keeps stepping, but a disabled display must not ask for a repaint.
        display.enabled = false;
        ui.root->invalidations.clear();
        animator.step();
        EXPECT_TRUE(ui.root->invalidations.empty());
        display.parent = nullptr;
    }
    EXPECT_EQ(animator.getBindingCount(), 0u);
}

TEST(LevelPeakLabel, Text) {
    // Levels move up to the next tenth: 0.01 reads +0.1 and -3.45 reads -3.4, while -0.04 becomes
    // 0.0 without a minus sign. From 10 dB in either direction the decimal is dropped, and -99 or
    // less reads -INF. Over means strictly above zero, so exactly 0 dB stays white.
    struct Case {
        float level;
        const char* text;
        bool over;
    } cases[] = {
        {-0.04f, "0.0", false}, {0.01f, "+0.1", true}, {-15.32f, "-15", false}, {-100.0f, "-INF", false},
        {-3.45f, "-3.4", false}, {12.34f, "+12", true},  {-99.0f, "-INF", false}, {0.0f, "0.0", false},
    };
    FakeUserInterface ui;
    window::LevelPeakLabel label(ui, nullptr);
    label.updateText();
    EXPECT_EQ(label.getText(0).text.get(), "");
    FakeLevels levels;
    label.source = &levels;
    for (const Case& c : cases) {
        levels.levels[2] = c.level;
        label.updateText();
        EXPECT_EQ(label.getText(0).text.get(), c.text) << c.level;
        EXPECT_EQ(label.getText(0).colour.get(), c.over ? Color(255, 0, 0, 255) : Color(255, 255, 255, 255))
            << c.level;
    }
    label.onClick();
    // The count of exactly one also shows that none of the text updates in the loop reset the
    // peaks.
    EXPECT_EQ(levels.resets, 1);
}

} // namespace
