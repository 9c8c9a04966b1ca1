// The analyser display: view limits, the label strip's zoom, pan, wheel and reset, label density
// and snapping, faded grid lines, edge shades, and joining the animator only while a curve shows.
#include "window/displays/AnalyserDisplay.h"

#include "gui/Bitmap.h"
#include "gui/MemoryBitmap.h"
#include "tests/gui/ControlFixture.h"
#include "tests/gui/FixedMetricText.h"
#include "tests/window/WindowFixture.h"

#include <cmath>
#include <set>

using namespace dsp;

namespace {

using gui::Color;
using gui::Point;
using window::FrequencySpectrumDisplay;

const float kLog2Of10 = 3.321928f, kLog2Of30k = 14.872675f, kLog2Of1k = 9.965784f;

// Reads the drag state the display keeps to itself.
struct ProbedDisplay : FrequencySpectrumDisplay {
    using FrequencySpectrumDisplay::FrequencySpectrumDisplay;
    float anchor() const { return dragAnchor; }
};

struct Analyser : windowtest::WindowFixture {
    gui::Animator* animator = nullptr;
    ProbedDisplay* display = nullptr;
    gui::MemoryBitmap target;

    void SetUp() override {
        open();
        animator = &fakeAnimator();
        display = new ProbedDisplay(*window);
        display->parent = ui->root;
        display->setBounds(0, 0, 801, 200);
        display->scaleHeight = 20;
        display->scaleEnabled = true;
    }
    float span() const { return display->highFrequency - display->lowFrequency; }
    // A point on the label strip.
    Point strip(int x) const { return Point(x, display->getHeight() - 3); }
    gui::MemoryBitmap& paint() {
        guitest::paintAlone(*display, target);
        return target;
    }
    void drag(Point from, Point by, int steps) {
        display->onMouseDown(gui::LeftButton, from, 0);
        for (int i = 1; i <= steps; ++i)
            display->onMouseDrag(Point(from.x + by.x * i / steps, from.y + by.y * i / steps), 0);
        display->onMouseUp(gui::LeftButton, Point(from.x + by.x, from.y + by.y), 0);
    }
};

TEST_F(Analyser, StartsOnTheWholeRangeAndLimitsTheView) {
    EXPECT_FLOAT_EQ(display->lowFrequency.get(), kLog2Of10);
    EXPECT_FLOAT_EQ(display->highFrequency.get(), kLog2Of30k);
    // Switching the strip on made this range the limit.
    EXPECT_FLOAT_EQ(display->lowFrequency.getMinimum(), kLog2Of10);
    EXPECT_FLOAT_EQ(display->highFrequency.getMaximum(), kLog2Of30k);
    struct Case {
        float anchor, position, span, low, high;
    } cases[] = {
        {kLog2Of1k, 0.5f, 4.0f, kLog2Of1k - 2.0f, kLog2Of1k + 2.0f},
        // The low end never rises above the top limit minus two octaves.
        {14.8f, 0.0f, 3.0f, kLog2Of30k - 2.0f, kLog2Of30k},
        {14.5f, 0.5f, 4.0f, 12.5f, kLog2Of30k},
        // Below the bottom limit the range starts at it.
        {0.0f, 0.5f, 4.0f, kLog2Of10, kLog2Of10 + 4.0f},
        {kLog2Of1k, 0.5f, 40.0f, kLog2Of10, kLog2Of30k},
    };
    for (const Case& c : cases) {
        display->setView(c.anchor, c.position, c.span);
        EXPECT_NEAR(display->lowFrequency.get(), c.low, 1e-5f) << c.anchor << " " << c.span;
        EXPECT_NEAR(display->highFrequency.get(), c.high, 1e-5f) << c.anchor << " " << c.span;
    }
}

TEST_F(Analyser, VerticalDragZoomsAroundThePressedFrequency) {
    display->setView(kLog2Of1k, 0.5f, 4.0f);
    const float under = display->xToLog2(300.0f);
    // Down 100 pixels doubles the span.
    drag(strip(300), Point(0, 100), 10);
    EXPECT_NEAR(span(), 8.0f, 1e-4f);
    EXPECT_NEAR(display->xToLog2(300.0f), under, 1e-4f);
    EXPECT_EQ(display->getDragMode(), 0);
    // Up 300 pixels would be one octave: the span stops at two.
    drag(strip(300), Point(0, -300), 30);
    EXPECT_NEAR(span(), 2.0f, 1e-4f);
    EXPECT_NEAR(display->xToLog2(300.0f), under, 1e-3f);
}

TEST_F(Analyser, HorizontalDragPans) {
    display->setView(kLog2Of1k, 0.5f, 4.0f);
    const float ppo = 800.0f / 4.0f;
    display->onMouseDown(gui::LeftButton, strip(400), 0);
    EXPECT_EQ(display->getDragMode(), 2);
    // The first sideways move restarts the drag as a pan there.
    display->onMouseDrag(strip(410), 0);
    EXPECT_EQ(display->getDragMode(), 1);
    const float low = display->lowFrequency;
    for (int x = 420; x <= 510; x += 10) display->onMouseDrag(strip(x), 0);
    // The frequency under the press follows the pointer 100 pixels to the right.
    EXPECT_NEAR(display->lowFrequency.get(), low - 100.0f / ppo, 1e-4f);
    EXPECT_NEAR(span(), 4.0f, 1e-4f);
    display->onMouseUp(gui::LeftButton, strip(510), 0);
    EXPECT_EQ(display->getDragMode(), 0);
    // Moving on without a button does nothing to the range.
    display->onMouseDrag(strip(700), 0);
    EXPECT_NEAR(span(), 4.0f, 1e-4f);
}

TEST_F(Analyser, WheelZoomsOnTheStripOnlyAndDoubleClickResets) {
    display->setView(kLog2Of1k, 0.5f, 6.0f);
    EXPECT_TRUE(display->onWheelSpeed(strip(400), 0, 0.2f, 1));
    EXPECT_NEAR(span(), 5.0f, 1e-4f);
    EXPECT_TRUE(display->onWheelSpeed(strip(400), 0, 1.0f, 1));
    EXPECT_NEAR(span(), 2.0f, 1e-4f);
    EXPECT_TRUE(display->onWheelSpeed(strip(400), 0, -0.4f, 1));
    EXPECT_NEAR(span(), 4.0f, 1e-4f);
    // Above the strip the wheel is not taken.
    EXPECT_FALSE(display->onWheelSpeed(Point(400, 50), 0, 0.2f, 1));
    EXPECT_NEAR(span(), 4.0f, 1e-4f);

    display->onMouseDown(gui::LeftButton, strip(400), 64);
    EXPECT_EQ(display->getDragMode(), 0);
    EXPECT_FLOAT_EQ(display->lowFrequency.get(), kLog2Of10);
    EXPECT_FLOAT_EQ(display->highFrequency.get(), kLog2Of30k);
    display->onMouseUp(gui::LeftButton, strip(400), 0);

    // With the strip switched off nothing is taken; switched on again, the range now shown
    // becomes the limit of zooming out.
    display->setView(kLog2Of1k, 0.5f, 4.0f);
    display->scaleEnabled = false;
    EXPECT_FALSE(display->onWheelSpeed(strip(400), 0, 0.2f, 1));
    EXPECT_FALSE(display->isOnFrequencyScale(strip(400)));
    display->scaleEnabled = true;
    EXPECT_TRUE(display->onWheelSpeed(strip(400), 0, -1.0f, 1));
    EXPECT_NEAR(span(), 4.0f, 1e-4f);
}

TEST_F(Analyser, StripTakesTheLabelHeight) {
    display->labelBottom = 2;
    const int top = display->getHeight() - (2 + guitest::FixedMetricText::kLineHeight);
    EXPECT_TRUE(display->isOnFrequencyScale(Point(0, top)));
    EXPECT_TRUE(display->isOnFrequencyScale(Point(800, display->getHeight() - 1)));
    EXPECT_FALSE(display->isOnFrequencyScale(Point(0, top - 1)));
    EXPECT_FALSE(display->isOnFrequencyScale(Point(801, top)));
    EXPECT_FALSE(display->isOnFrequencyScale(Point(0, display->getHeight())));
}

// The leading digits of the labelled frequencies.
std::set<int> labelledDigits(const std::vector<float>& positions) {
    std::set<int> digits;
    for (float l : positions) {
        int f = int(std::lround(std::exp2(double(l))));
        while (f >= 10) f /= 10;
        digits.insert(f);
    }
    return digits;
}

TEST_F(Analyser, LabelDensityFollowsTheSpacing) {
    struct Case {
        float low, span;
        std::set<int> digits;
    } cases[] = {
        // 900 to 1000 Hz: about 10 pixels.
        {kLog2Of10, 11.550747f, {1, 2, 5}},
        // About 24 pixels: 177 Hz to 5.7 kHz.
        {kLog2Of1k - 2.5f, 5.0f, {1, 2, 3, 5, 7}},
        // About 40 pixels: 380 Hz to 3 kHz.
        {std::log2(380.0f), 3.0f, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        display->setView(c.low, 0.0f, c.span);
        paint();
        EXPECT_EQ(labelledDigits(display->getLabelPositions()), c.digits) << c.span;
    }
    // The whole range: 20 Hz to 20 kHz in 1-2-5 steps; 10 Hz sits on the left edge.
    display->resetRange();
    paint();
    const std::vector<float>& p = display->getLabelPositions();
    ASSERT_EQ(p.size(), 10u);
    EXPECT_NEAR(p.front(), std::log2(20.0f), 1e-5f);
    EXPECT_NEAR(p.back(), std::log2(20000.0f), 1e-5f);
}

TEST_F(Analyser, PressNearALabelAnchorsThere) {
    display->setView(kLog2Of1k, 0.5f, 4.0f);
    paint();
    const float x1k = display->frequencyToX(1000.0f);
    display->onMouseDown(gui::LeftButton, strip(int(x1k) + 18), 0);
    EXPECT_FLOAT_EQ(display->anchor(), window::log2Hz(1000.0f));
    // Zooming keeps the label, not the pointer, in place.
    for (int y = 1; y <= 10; ++y) display->onMouseDrag(Point(int(x1k) + 18, display->getHeight() - 3 + 10 * y), 0);
    EXPECT_NEAR(display->frequencyToX(1000.0f), x1k, 0.05f);
    display->onMouseUp(gui::LeftButton, strip(0), 0);
    // Farther than 20 pixels the pressed frequency itself is the anchor.
    display->onMouseDown(gui::LeftButton, strip(int(x1k) + 25), 0);
    EXPECT_NEAR(display->anchor(), display->xToLog2(x1k + 25.0f - (x1k - float(int(x1k)))), 1e-4f);
    display->onMouseUp(gui::LeftButton, strip(0), 0);
}

TEST_F(Analyser, GridLinesFadeAtTheEdges) {
    display->gridColor = Color(255, 255, 255, 255);
    display->scaleHeight = 0;
    gui::MemoryBitmap& b = paint();
    // 10 Hz is on the left edge: 255 / 40 of the grid alpha 128.
    EXPECT_NEAR(b.getPixel(Point(0, 100)).a, gui::div255(255 / 40 * 128), 1);
    const int x1k = int(display->frequencyToX(1000.0f));
    EXPECT_NEAR(b.getPixel(Point(x1k, 100)).a, 128, 1);
    // 20 kHz lies 42 pixels from the right edge, 30 kHz on it.
    const int x20k = int(display->frequencyToX(20000.0f)), x30k = int(display->frequencyToX(30000.0f));
    EXPECT_EQ(801 - x20k, 42);
    EXPECT_NEAR(b.getPixel(Point(x20k, 100)).a, 128, 1);
    EXPECT_NEAR(b.getPixel(Point(x30k, 100)).a, gui::div255((801 - x30k) * 255 / 40 * 128), 1);
    // The lines fade in vertically too.
    EXPECT_LT(b.getPixel(Point(x1k, 0)).a, 8);
    EXPECT_EQ(b.getPixel(Point(x1k + 1, 100)).a, 0);
    display->gridAlpha = 0;
    EXPECT_EQ(paint().getPixel(Point(x1k, 100)).a, 0);
}

TEST_F(Analyser, EdgeShadesShowTheHiddenRange) {
    gui::MemoryBitmap background;
    guitest::fill(background, 900, 300, Color(255, 255, 255, 255));
    display->backgroundImage = &background;
    display->gridAlpha = 0;
    const Point left(0, 100), right(800, 100);
    gui::MemoryBitmap& b = paint();
    EXPECT_EQ(b.getPixel(left).a, 0);
    EXPECT_EQ(b.getPixel(right).a, 0);
    struct Case {
        float hiddenLow, hiddenHigh;
        int left, right;
    } cases[] = {{1.0f, 0.0f, 120, 0}, {0.0f, 1.0f, 0, 120}, {3.0f, 4.0f, 255, 255}, {0.5f, 2.0f, 60, 240}};
    for (const Case& c : cases) {
        display->setView(kLog2Of10 + c.hiddenLow, 0.0f, kLog2Of30k - c.hiddenHigh - kLog2Of10 - c.hiddenLow);
        paint();
        EXPECT_NEAR(b.getPixel(left).a, c.left, 2) << c.hiddenLow;
        EXPECT_NEAR(b.getPixel(right).a, c.right, 2) << c.hiddenHigh;
    }
    // The shade is 150 pixels wide and fades out toward the middle.
    EXPECT_LT(b.getPixel(Point(100, 100)).a, b.getPixel(Point(10, 100)).a);
    EXPECT_EQ(b.getPixel(Point(400, 100)).a, 0);
}

TEST_F(Analyser, StripRepeatsTheBackgroundFadingIn) {
    gui::MemoryBitmap background;
    guitest::fill(background, 900, 300, Color(0, 0, 255, 255));
    display->backgroundImage = &background;
    display->backgroundOffset = Point(20, 30);
    paint();
    gui::Bitmap& strip = display->getLabelStrip();
    // 4 / 2 + 20 + 0 rows, drawn at the bottom of the display.
    ASSERT_EQ(strip.getHeight(), 22);
    EXPECT_EQ(strip.getWidth(), 801);
    const int x = 3;
    for (auto [row, alpha] : std::vector<std::pair<int, int>>{{0, 0}, {1, 63}, {2, 127}, {3, 191}, {4, 255}, {21, 255}})
        EXPECT_NEAR(strip.getPixel(Point(x, row)).a, alpha, 1) << row;
    EXPECT_EQ(target.getPixel(Point(x, 199)), Color(0, 0, 255, 255));
    // The labels sit labelBottom above the strip's bottom: "1k" ends at the last row.
    const int x1k = int(display->frequencyToX(1000.0f));
    EXPECT_EQ(strip.getPixel(Point(x1k, 21)), Color(0, 0, 0, 255));
    EXPECT_EQ(strip.getPixel(Point(x1k, 21 - guitest::FixedMetricText::kLineHeight)).b, 255);
    // Over a background the floor of a curve moves up by the margin less half the fade height.
    display->margin = 6;
    window::SpectrumPlotter plotter(*window, *display, nullptr);
    EXPECT_EQ(plotter.getPresenter().floor.get(), display->yToLevel(200.0f + 2.0f - 4.0f));
    display->backgroundImage = nullptr;
    plotter.update(0);
    EXPECT_EQ(plotter.getPresenter().floor.get(), display->yToLevel(202.0f));
}

TEST_F(Analyser, StripFadesInUnderThePointer) {
    display->labelAlpha = 100;
    EXPECT_EQ(display->getStripAlpha(), 100);
    display->onMouseDrag(strip(400), 0);
    ui->advance(300);
    animator->step();
    EXPECT_EQ(display->getStripAlpha(), 255);
    display->onMouseExit();
    ui->advance(300);
    animator->step();
    EXPECT_EQ(display->getStripAlpha(), 100);
}

TEST_F(Analyser, JoinsTheAnimatorWhileACurveShows) {
    const std::size_t idle = animator->getBindingCount();
    // No plotter: stepping does nothing and the display stays idle.
    display->updateAnimation();
    display->animate();
    EXPECT_FALSE(display->isAnimating());
    window::SpectrumPlotter a(*window, *display, nullptr), b(*window, *display, nullptr);
    display->plotters = {&a, &b};
    display->updateAnimation();
    EXPECT_FALSE(display->isAnimating());
    a.enabled = true;
    EXPECT_TRUE(display->isAnimating());
    EXPECT_EQ(animator->getBindingCount(), idle + 1);
    b.enabled = true;
    a.enabled = false;
    EXPECT_TRUE(display->isAnimating());
    b.enabled = false;
    EXPECT_FALSE(display->isAnimating());
    EXPECT_EQ(animator->getBindingCount(), idle);
    // Going while animating leaves the animator.
    a.enabled = true;
    display->plotters.clear();
    delete display;
    display = nullptr;
    EXPECT_EQ(animator->getBindingCount(), idle);
    animator->step();
}

TEST_F(Analyser, PlottersAndTheDisplayMayGoInEitherOrder) {
    const std::size_t idle = animator->getBindingCount();
    auto* a = new window::SpectrumPlotter(*window, *display, nullptr);
    window::SpectrumPlotter b(*window, *display, nullptr);
    display->plotters = {a, &b};
    a->enabled = true;
    ASSERT_TRUE(display->isAnimating());
    // The plotter goes first: the display forgets it and, with no curve left, stops.
    delete a;
    ASSERT_EQ(display->plotters.size(), 1u);
    EXPECT_EQ(display->plotters[0], &b);
    EXPECT_FALSE(display->isAnimating());
    EXPECT_EQ(animator->getBindingCount(), idle);
    animator->step();
    paint();
    // The display goes first: the plotter stays quiet.
    b.enabled = true;
    delete display;
    display = nullptr;
    b.enabled = false;
    b.update(40);
    gui::MemoryBitmap out;
    out.setSize(10, 10);
    b.draw(out.getCanvas(), 255);
    animator->step();
}

// A spectrum that logs its locks.
struct LoggedSpectrum : SpectrumSource {
    std::string* log;
    char name;
    float bins[64] = {};
    LoggedSpectrum(std::string* log, char name) : log(log), name(name) {}
    void lock() override { *log += {'L', name}; }
    void unlock() override { *log += {'U', name}; }
    const float* getSpectrum() override {
        *log += {'R', name};
        return bins;
    }
    std::int32_t getBinCount() override { return 64; }
    std::uint32_t getUpdateCount() override { return ++updates; }
    std::uint32_t updates = 0;
};

TEST_F(Analyser, StepLocksEverySourceAroundAllUpdates) {
    std::string log;
    LoggedSpectrum one(&log, '1'), two(&log, '2');
    window::SpectrumPlotter a(*window, *display, &one), b(*window, *display, &two), none(*window, *display, nullptr);
    display->plotters = {&a, &none, &b};
    a.enabled = true;
    log.clear();
    // One tick of the running animator.
    ui->advance(40);
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log.substr(0, 4), "L1L2");
    EXPECT_EQ(log.substr(log.size() - 4), "U1U2");
    EXPECT_EQ(log.find('U'), log.size() - 4);
    display->plotters.clear();
    display->updateAnimation();
}

TEST_F(Analyser, CurveWithoutSourceLiesBelowTheArea) {
    window::SpectrumPlotter plotter(*window, *display, nullptr);
    display->plotters = {&plotter};
    plotter.update(40);
    const std::vector<float>& rows = plotter.getRows();
    ASSERT_EQ(rows.size(), 801u + 4u);
    // At the floor, two pixels below the bottom edge; the ends close the area.
    EXPECT_NEAR(rows[2], 202.0f, 1e-3f);
    EXPECT_NEAR(rows[402], 202.0f, 1e-3f);
    EXPECT_EQ(rows[0], rows[2]);
    EXPECT_EQ(rows[803], 200.0f);
    EXPECT_FLOAT_EQ(plotter.getPresenter().floor.get(), display->yToLevel(202.0f));
    EXPECT_EQ(plotter.getPresenter().pointCount.get(), 801);
    plotter.enabled = true;
    paint();
    EXPECT_EQ(target.getPixel(Point(400, 199)).a, 0);
    display->plotters.clear();
    display->updateAnimation();
}

TEST_F(Analyser, OddSizesAndInputsPaintSafely) {
    window::SpectrumPlotter plotter(*window, *display, nullptr);
    display->plotters = {&plotter};
    plotter.enabled = true;
    display->margin = 3;
    for (Point size : {Point(0, 0), Point(1, 1), Point(2, 300), Point(801, 5), Point(5, 801)}) {
        display->setSize(size.x, size.y);
        display->animate();
        paint();
        display->onWheelSpeed(strip(0), 0, 0.5f, 1);
        EXPECT_EQ(plotter.getRows().size(), std::size_t(size.x) + 4) << size.x;
    }
    // A wheel speed that is not a number leaves the range alone.
    display->setSize(801, 200);
    display->setView(kLog2Of1k, 0.5f, 4.0f);
    EXPECT_TRUE(display->onWheelSpeed(strip(400), 0, std::nanf(""), 1));
    EXPECT_NEAR(span(), 4.0f, 1e-4f);
    display->setView(std::nanf(""), 0.5f, 4.0f);
    EXPECT_NEAR(span(), 4.0f, 1e-4f);
    display->plotters.clear();
    display->updateAnimation();
}

// The window going first takes its displays with it, animating or not.
TEST_F(Analyser, WindowClosesWhileAnimating) {
    auto* plotter = new window::SpectrumPlotter(*window, *display, nullptr);
    display->plotters = {plotter};
    plotter->enabled = true;
    display->labelAlpha = 10;
    display->onMouseDrag(strip(10), 0);
    ui->advance(20);
    animator->step();
    close();
}

} // namespace
