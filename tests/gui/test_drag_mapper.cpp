// Drag modes and the drag mapper: steps per pixel, acceleration, carried remainders, double-click
// hold-off and wheel steps.
#include "gui/ValueDragMapper.h"

#include "tests/gui/FakeClock.h"
#include "tests/gui/FakeUserInterface.h"

#include <gtest/gtest.h>

namespace {

using gui::lookupDragMode;
using gui::Point;

struct Mapper : ::testing::Test {
    guitest::FakeUserInterface ui;
    gui::ValueDragMapper mapper{new guitest::FakeClock(ui)};
    void wait(std::uint32_t ms) { ui.advance(ms); }
    ~Mapper() override { gui::resetDragModes(); }
};

TEST(DragModes, DefaultTableAndMasking) {
    struct Case {
        std::uint32_t mask, mode;
    } cases[] = {
        {gui::ModCtrl, 1},
        {gui::ModShift, 2},
        {gui::ModAlt, 4},
        {gui::ModShift | gui::ModAlt, 6},
        {gui::ModCtrl | gui::ModAlt, 0},
        {0, 0},
        {gui::ModShift | gui::ModLeftButton | gui::ModRightButton | gui::ModWindowsKey, 2},
        {gui::ModCtrl | gui::ModReserved, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(lookupDragMode(c.mask), c.mode) << c.mask;
}

TEST(DragModes, SetReplacesOrAppends) {
    gui::setDragMode(gui::DragReset, gui::ModAlt | gui::ModCtrl);
    EXPECT_EQ(lookupDragMode(gui::ModAlt | gui::ModCtrl), 1u);
    EXPECT_EQ(lookupDragMode(gui::ModCtrl), 0u);
    gui::setDragMode(8, gui::ModReserved);
    EXPECT_EQ(lookupDragMode(gui::ModReserved | gui::ModLeftButton), 8u);
    gui::resetDragModes();
    EXPECT_EQ(lookupDragMode(gui::ModCtrl), 1u);
}

TEST_F(Mapper, CallTable) {
    // Each row: a press, wait ms, then one drag of px pixels with mods.
    struct Call {
        int steps;
        bool acceleration;
        std::uint32_t wait;
        int px;
        std::uint32_t mods;
        int result;
        float carried;
    } calls[] = {
        // Shift: 10 x 0.1 x 4096 / 200 = 20.48.
        {4096, true, 0, 10, gui::ModShift, 20, 0.48f},
        // 1 px 100 ms after: speed 0.01, factor 0.19, 3.8912 steps.
        {4096, true, 100, 1, 0, 3, 0.8912f},
        // 0.1 px per ms or faster: the full 20.48 per pixel; under 20 ms counts as 20.
        {4096, true, 20, 2, 0, 40, 0.96f},
        {4096, true, 5, 2, 0, 40, 0.96f},
        {4096, true, 0, 4, 0, 81, 0.92f},
        // Very slow: a tenth, 2.048 steps per pixel.
        {4096, true, 1000000, 1, 0, 2, 0.048f},
        {4096, true, 1000000, -1, 0, -2, -0.048f},
        {4096, false, 5000, 1, 0, 20, 0.48f},
        // 50 steps: no acceleration, one step per 4 px.
        {50, true, 5000, 3, 0, 0, 0.75f},
        {50, true, 5000, 4, 0, 1, 0.0f},
        {50, true, 0, -8, 0, -2, 0.0f},
        // 3 steps: one step per 20 px.
        {3, true, 0, 19, 0, 0, 0.95f},
        {3, true, 0, 20, 0, 1, 0.0f},
        {3, true, 0, 40, gui::ModShift, 0, 0.2f},
    };
    int row = 0;
    for (const Call& c : calls) {
        mapper.steps = c.steps;
        mapper.acceleration = c.acceleration;
        mapper.onPress(Point(-1, -1));
        wait(c.wait);
        EXPECT_EQ(mapper.mapDrag(c.px, c.mods), c.result) << "row " << row;
        EXPECT_NEAR(mapper.getDragRemainder(), c.carried, 1e-3f) << "row " << row;
        ++row;
    }
}

TEST_F(Mapper, ShiftDragsCarryTheirFraction) {
    EXPECT_EQ(mapper.mapDrag(10, gui::ModShift), 20);
    EXPECT_EQ(mapper.mapDrag(10, gui::ModShift), 20);
    EXPECT_NEAR(mapper.getDragRemainder(), 0.96f, 1e-3f);
    EXPECT_EQ(mapper.mapDrag(10, gui::ModShift), 21);
    EXPECT_NEAR(mapper.getDragRemainder(), 0.44f, 1e-3f);
}

TEST_F(Mapper, RemainderCarriesTowardZeroBothWays) {
    mapper.acceleration = false;
    EXPECT_EQ(mapper.mapDrag(-1, 0), -20);
    EXPECT_NEAR(mapper.getDragRemainder(), -0.48f, 1e-4f);
    EXPECT_EQ(mapper.mapDrag(1, 0), 20);
    EXPECT_NEAR(mapper.getDragRemainder(), 0.0f, 1e-4f);
}

TEST_F(Mapper, DoubleClickHoldOff) {
    gui::Control control(ui);
    mapper.acceleration = false;
    mapper.onPress(Point(10, 10));
    EXPECT_EQ(mapper.mapDragFromPoint(control, Point(14, 6), 4, 0), 0);
    wait(500);
    EXPECT_EQ(mapper.mapDragFromPoint(control, Point(14, 6), 4, 0), 0);
    EXPECT_EQ(mapper.mapDragFromPoint(control, Point(15, 10), 1, 0), 20);
    // Gone for good once left.
    EXPECT_EQ(mapper.getPressPoint(), Point(-1, -1));
    EXPECT_EQ(mapper.mapDragFromPoint(control, Point(10, 10), 1, 0), 20);

    mapper.onPress(Point(10, 10));
    wait(501);
    EXPECT_EQ(mapper.mapDragFromPoint(control, Point(10, 11), 1, 0), 20);

    control.doubleClickEnabled = false;
    mapper.onPress(Point(10, 10));
    EXPECT_EQ(mapper.mapDragFromPoint(control, Point(10, 11), 1, 0), 20);
}

TEST_F(Mapper, WheelOnFewSteps) {
    mapper.steps = 3;
    EXPECT_EQ(mapper.wheel(0, 0, 0), 0);
    // A slow first notch still moves one step; then sqrt(0.25) = 0.5 accumulates.
    EXPECT_EQ(mapper.wheel(1, 0.01f, 0), 1);
    EXPECT_EQ(mapper.wheel(1, 0.25f, 0), 0);
    EXPECT_EQ(mapper.wheel(1, 0.25f, 0), 1);
    // Reversing moves one step at once.
    EXPECT_EQ(mapper.wheel(1, -0.01f, 0), -1);
    EXPECT_EQ(mapper.wheel(1, -0.01f, 0), 0);
    // The carried -0.1 goes with the push: 2 - 0.1.
    EXPECT_EQ(mapper.wheel(1, 4.0f, 0), 1);
    EXPECT_EQ(mapper.wheel(1, 4.0f, 0), 2);
    EXPECT_EQ(mapper.wheel(2, 4.0f, 0), 0);
    EXPECT_EQ(mapper.wheel(7, 4.0f, 0), 0);
}

TEST_F(Mapper, WheelOnManySteps) {
    mapper.wheel(0, 0, 0);
    EXPECT_EQ(mapper.wheel(1, 0.01f, 0), 40);
    EXPECT_NEAR(mapper.getWheelRemainder(), 0.96f, 1e-3f);
    // 0.96 + 4.096.
    EXPECT_EQ(mapper.wheel(1, 0.01f, gui::ModShift), 5);
    // 0.056 - 4.096.
    EXPECT_EQ(mapper.wheel(1, -0.001f, 0), -4);
    mapper.wheel(0, 0, 0);
    EXPECT_EQ(mapper.getWheelRemainder(), 0.0f);
    EXPECT_EQ(mapper.wheel(1, std::numeric_limits<float>::quiet_NaN(), 0), 0);
}

} // namespace
