// The frequency-gain display: gain lines and labels for 30, 12 and 6 dB, the level scale and
// grid, the range parameter with its animation on the fake clock, and the automatic widening.
#include "window/displays/FrequencyGainDisplay.h"

#include "gui/Bitmap.h"
#include "gui/MemoryBitmap.h"
#include "tests/gui/ControlFixture.h"
#include "tests/gui/FixedMetricText.h"
#include "tests/window/WindowFixture.h"

#include <cmath>
#include <map>

using namespace framework;

namespace {

using gui::Color;
using gui::Point;
using window::FrequencyGainDisplay;

constexpr int32_t kDisplayRange = 186;
const float kRanges[] = {3.0f, 6.0f, 12.0f, 30.0f};

struct Gain : windowtest::WindowFixture {
    gui::Animator* animator = nullptr;
    FrequencyGainDisplay* display = nullptr;
    AbstractPluginParameter* range = nullptr;
    gui::MemoryBitmap target;

    void SetUp() override {
        open();
        animator = &fakeAnimator();
        display = new FrequencyGainDisplay(*window);
        display->parent = ui->root;
        // 200 high, no insets: half height 99, 0 dB at y 99.
        display->setBounds(0, 0, 400, 200);
        display->gridColor = Color(255, 255, 255, 255);
        range = parameter(kDisplayRange);
        ASSERT_NE(range, nullptr);
        ASSERT_EQ(range->getMaximum(), 3.0f);
        display->setRangeParameter(range, kRanges, 4);
    }
    void setRange(int index) {
        range->setValue(float(index), 0);
        ui->drain();
        display->applyRangeParameter();
    }
    // Rows of the gain grid at column x, with their alpha.
    std::map<int, int> gridRows(int x = 200) {
        target.setSize(display->getWidth(), display->getHeight());
        target.clear();
        gui::Canvas& canvas = target.getCanvas();
        canvas.clip = target.getBounds();
        display->drawGainGrid(canvas);
        std::map<int, int> rows;
        for (int y = 0; y < target.getHeight(); ++y)
            if (int a = target.getPixel(Point(x, y)).a) rows[y] = a;
        return rows;
    }
    // The lit columns of a row of a scale bitmap: first and one past the last.
    static std::pair<int, int> litSpan(gui::Bitmap& b, int y) {
        int first = -1, last = -1;
        for (int x = 0; x < b.getWidth(); ++x)
            if (b.getPixel(Point(x, y)).a > 0) {
                if (first < 0) first = x;
                last = x;
            }
        return {first, last + 1};
    }
    void finishAnimation() {
        ui->advance(300);
        animator->step();
    }
};

TEST_F(Gain, GainLinesForEachRange) {
    struct Case {
        int index;
        std::map<int, int> rows;
    } cases[] = {
        // 0 dB opaque, the others 64 .. 127, fading within 40 pixels of the top and bottom.
        {3, {{0, 65}, {33, 118}, {66, 127}, {99, 255}, {132, 127}, {165, 119}, {198, 67}}},
        {2, {{0, 65}, {24, 103}, {49, 127}, {74, 127}, {99, 255}, {123, 127}, {148, 127}, {173, 107}, {198, 67}}},
        {1, {{0, 65}, {16, 91}, {33, 118}, {49, 127}, {66, 127}, {82, 127}, {99, 255},
             {115, 127}, {132, 127}, {148, 127}, {165, 119}, {181, 94}, {198, 67}}},
    };
    for (const Case& c : cases) {
        setRange(c.index);
        EXPECT_EQ(display->getShownRange(), kRanges[c.index]);
        EXPECT_EQ(gridRows(), c.rows) << kRanges[c.index];
    }
    // The lines end rightInset (10) pixels before the right edge.
    EXPECT_EQ(display->rightInset.get(), 10);
    EXPECT_TRUE(gridRows(389).count(99));
    EXPECT_TRUE(gridRows(390).empty());
    display->rightInset = 50;
    EXPECT_TRUE(gridRows(349).count(99));
    EXPECT_TRUE(gridRows(350).empty());
}

TEST_F(Gain, GainScaleLabelsEveryLineButTheTop) {
    for (int index : {3, 2, 1}) {
        setRange(index);
        display->drawGainScale(target.getCanvas());
        gui::Bitmap& scale = display->getGainScaleBitmap();
        ASSERT_EQ(scale.getWidth(), 24);
        const float r = kRanges[index];
        const int n = int(r), step = n < 7 ? 1 : n < 16 ? 3 : 10;
        // Nothing at the unlabelled top line.
        EXPECT_EQ(litSpan(scale, 1).first, -1) << r;
        for (int g = n - step; g >= -n; g -= step) {
            const int y = int(display->gainToY(float(g)));
            std::string text = std::to_string(g);
            if (g >= 1) text.insert(0, 1, '+');
            const int w = int(text.size()) * guitest::FixedMetricText::kAdvance;
            // Right-aligned 4 pixels from the edge; each character leaves a one-pixel gap.
            EXPECT_EQ(litSpan(scale, y), std::make_pair(24 - 4 - w, 24 - 4 - 1)) << r << " " << g;
        }
    }
}

TEST_F(Gain, LevelScaleAtTheGainLines) {
    window::SpectrumPlotter plotter(*window, *display, nullptr);
    display->plotters = {&plotter};
    setRange(3);
    display->drawGainScale(target.getCanvas());
    gui::Bitmap& level = display->getLevelScaleBitmap();
    ASSERT_EQ(level.getWidth(), 56);
    // The top line reads "Spectrum", left-aligned.
    EXPECT_EQ(litSpan(level, 1), std::make_pair(4, 4 + 8 * 6 - 1));
    // 0 dB gain at y 99: level -99 / 199 x 60 = -29.8, shown as -30.
    EXPECT_EQ(litSpan(level, 99), std::make_pair(4, 4 + 3 * 6 - 1));
    // Only drawn with a curve showing.
    gui::MemoryBitmap out;
    guitest::paintAlone(*display, out);
    EXPECT_EQ(out.getPixel(Point(6, 95)).a, 0);
    plotter.enabled = true;
    guitest::paintAlone(*display, out);
    EXPECT_GT(out.getPixel(Point(6, 95)).a, 0);
    // On the right side: 30 wide, right-aligned, numbers only ("0" on top); the gain scale
    // moves left of it.
    display->levelScaleSide = 1;
    display->drawGainScale(target.getCanvas());
    EXPECT_EQ(level.getWidth(), 30);
    EXPECT_EQ(litSpan(level, 1), std::make_pair(30 - 4 - 6, 30 - 4 - 1));
    guitest::paintAlone(*display, out);
    // "-40" of the level scale at 378 .. 395, "-10" of the gain scale at 348 .. 365.
    EXPECT_GT(out.getPixel(Point(390, 128)).a, 0);
    EXPECT_GT(out.getPixel(Point(360, 128)).a, 0);
    EXPECT_EQ(out.getPixel(Point(372, 128)).a, 0);
    plotter.enabled = false;
    display->plotters.clear();
}

TEST_F(Gain, LevelGridContinuesBelowTheGainArea) {
    display->gainBottomInset = 100;
    display->levelGridStep = 10;
    setRange(3);
    // Gain area 0 .. 98 (half height 49); the level there is -29.5, rounded -30; the level
    // lines start one step below: -40, -50 and -60 at 199 x 40 / 60 ...
    const std::map<int, int> rows = gridRows();
    std::map<int, int> levelRows;
    for (auto [y, a] : rows)
        if (y > 98) levelRows[y] = a;
    EXPECT_EQ(levelRows, (std::map<int, int>{{132, 47}, {165, 43}, {199, 16}}));
    // Level labels from the top level down at each step.
    display->drawGainScale(target.getCanvas());
    gui::Bitmap& level = display->getLevelScaleBitmap();
    EXPECT_EQ(litSpan(level, 1), std::make_pair(4, 4 + 6 - 1));
    EXPECT_EQ(litSpan(level, 33), std::make_pair(4, 4 + 18 - 1));
}

TEST_F(Gain, RangeParameterAnimatesTheRange) {
    setRange(2);
    EXPECT_EQ(display->getShownRange(), 12.0f);
    EXPECT_EQ(display->gainRange.get(), 12.0f);
    range->setValue(3.0f, 0);
    display->onParameterChanged(range->getIndex());
    EXPECT_EQ(display->gainRange.get(), 30.0f);
    EXPECT_EQ(display->getShownRange(), 12.0f);
    ui->advance(125);
    animator->step();
    EXPECT_NEAR(display->getShownRange(), 21.0f, 0.1f);
    // Mid-way the lines follow the rounded range (every 10 dB from +21) at the exact positions.
    const float r = display->getShownRange();
    std::map<int, int> rows = gridRows();
    std::vector<int> expected;
    for (int g = 21; g >= -21; g -= 10) expected.push_back(int((r - float(g)) / r * 99.0f));
    std::vector<int> got;
    for (auto [y, a] : rows) got.push_back(y);
    EXPECT_EQ(got, expected);
    ui->advance(130);
    animator->step();
    EXPECT_EQ(display->getShownRange(), 30.0f);
    // Another parameter changes nothing; all parameters read the range again.
    range->setValue(0.0f, 0);
    display->onParameterChanged(range->getIndex() - 1);
    EXPECT_EQ(display->gainRange.get(), 30.0f);
    display->onParameterChanged(-1);
    EXPECT_EQ(display->gainRange.get(), 3.0f);
    finishAnimation();
    EXPECT_EQ(display->getShownRange(), 3.0f);
}

TEST_F(Gain, RangeOutsideTheTableReadsItsNearestEntry) {
    // Two entries for a parameter of four values: the last ones read the second.
    const float two[] = {6.0f, 12.0f};
    display->setRangeParameter(range, two, 2);
    setRange(3);
    EXPECT_EQ(display->getShownRange(), 12.0f);
    setRange(0);
    EXPECT_EQ(display->getShownRange(), 6.0f);
}

TEST_F(Gain, WidensWhileDraggingAndNarrowsBack) {
    setRange(2);
    // Limit: min(12 + 30 / (99 / 12), 12 x 1.1) = 13.2 dB.
    display->autoAdjustRange(13.1f);
    EXPECT_FALSE(display->isAdjusting());
    display->autoAdjustRange(13.25f);
    EXPECT_TRUE(display->isAdjusting());
    EXPECT_EQ(range->getValue(), 3.0f);
    EXPECT_EQ(display->getRangeStack(), std::vector<float>{12.0f});
    // Once per step: nothing more until the change comes back and the animation ends.
    display->autoAdjustRange(40.0f);
    EXPECT_EQ(range->getValue(), 3.0f);
    display->onParameterChanged(kDisplayRange);
    EXPECT_FALSE(display->isAdjusting());
    display->autoAdjustRange(5.0f);
    EXPECT_EQ(range->getValue(), 3.0f);
    finishAnimation();
    // Never beyond the maximum.
    display->autoAdjustRange(40.0f);
    EXPECT_FALSE(display->isAdjusting());
    EXPECT_EQ(range->getValue(), 3.0f);
    // Back below the range it widened from: one step down.
    display->autoAdjustRange(11.0f);
    EXPECT_EQ(range->getValue(), 2.0f);
    EXPECT_TRUE(display->getRangeStack().empty());
    display->onParameterChanged(kDisplayRange);
    finishAnimation();
    EXPECT_EQ(display->getShownRange(), 12.0f);

    // A press forgets the ranges to return to, and stores the range for gain drags.
    display->autoAdjustRange(20.0f);
    display->onParameterChanged(kDisplayRange);
    finishAnimation();
    EXPECT_EQ(display->getRangeStack().size(), 1u);
    display->onMouseDown(gui::LeftButton, Point(200, 50), 0);
    EXPECT_TRUE(display->getRangeStack().empty());
    EXPECT_EQ(display->getRangeAtPress(), 30.0f);
    display->autoAdjustRange(1.0f);
    EXPECT_EQ(range->getValue(), 3.0f);
    display->onMouseUp(gui::LeftButton, Point(200, 50), 0);

    // Switched off, nothing steps.
    display->autoRangeEnabled = false;
    setRange(1);
    display->autoAdjustRange(20.0f);
    EXPECT_EQ(range->getValue(), 1.0f);
}

// A step the parameter cannot take (its echo changes nothing) does not block the next one.
TEST_F(Gain, ClampedStepDoesNotBlock) {
    setRange(3);
    display->stepRange(1);
    EXPECT_TRUE(display->isAdjusting());
    display->onParameterChanged(kDisplayRange);
    EXPECT_FALSE(display->isAdjusting());
}

TEST_F(Gain, WithoutAnAnimatorTheRangeChangesAtOnce) {
    close();
    open();
    display = new FrequencyGainDisplay(*window);
    display->parent = ui->root;
    display->setBounds(0, 0, 400, 200);
    display->setRangeParameter(range, kRanges, 4);
    range->setValue(1.0f, 0);
    display->onParameterChanged(-1);
    EXPECT_EQ(display->getShownRange(), 6.0f);
}

// The display going first stops its range and strip animations; the animator runs on.
TEST_F(Gain, DisplayGoesDuringItsAnimations) {
    const std::size_t idle = animator->getBindingCount();
    display->scaleEnabled = true;
    display->labelAlpha = 50;
    display->onMouseDrag(Point(100, 199), 0);
    range->setValue(1.0f, 0);
    display->onParameterChanged(-1);
    ui->advance(50);
    EXPECT_EQ(animator->getBindingCount(), idle + 2);
    delete display;
    display = nullptr;
    EXPECT_EQ(animator->getBindingCount(), idle);
    ui->advance(500);
}

TEST_F(Gain, WindowClosesDuringTheAnimation) {
    setRange(0);
    range->setValue(3.0f, 0);
    display->onParameterChanged(-1);
    ui->advance(50);
    animator->step();
    close();
}

} // namespace
