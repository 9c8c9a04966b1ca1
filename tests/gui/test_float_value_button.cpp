// Float-value and level buttons: drags along their axis, reset, hand-over to the parent, wheel,
// and the level bar.
#include "gui/FloatValueButton.h"

#include "tests/gui/ControlFixture.h"
#include "tests/gui/FakeClock.h"
#include "tests/gui/FakeUserInterface.h"
#include "tests/gui/Probe.h"

#include <gtest/gtest.h>

namespace {

using gui::Point;
using gui::Rect;
using guitest::FakeUserInterface;

const gui::Color kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0};

// Places the button inside the panel and the panel inside the root. The tests send their events to
// the root, and (60, 60) falls within the button's 50..90 by 50..70. The button's clock is built
// on the same `ui`, so `ui.advance` moves its time.
struct FloatButtons : ::testing::Test {
    FakeUserInterface ui{300, 200};
    guitest::Probe* panel = new guitest::Probe(ui, "panel");
    gui::FloatValueButton* button = new gui::FloatValueButton(ui, nullptr, new guitest::FakeClock(ui));
    FloatButtons() {
        panel->setBounds(0, 0, 300, 200);
        panel->parent = ui.root;
        button->setBounds(50, 50, 40, 20);
        button->parent = panel;
        button->maximum = 50; // no acceleration: one step per 4 px
        button->value = 20;
    }
};

TEST_F(FloatButtons, DragUpAndReset) {
    ui.root->onButtonDown(gui::LeftButton, Point(60, 60), gui::ModLeftButton);
    EXPECT_TRUE(button->isDragging());
    // Up raises the value: 20 px at 4 px a step is 5 steps, 20 to 25.
    ui.root->onPointerMove(Point(60, 40), gui::ModLeftButton);
    EXPECT_EQ(button->value, 25);
    // Moving 8 px back down takes off 2 steps. The 1 px sideways does not count.
    ui.root->onPointerMove(Point(61, 48), gui::ModLeftButton);
    EXPECT_EQ(button->value, 23);
    // A wheel turn during a drag is ignored, so the drag stays the only thing changing the value.
    ui.root->onWheel(Point(61, 48), 0, gui::WheelVector{0, 1}, gui::WheelVector{0, 120});
    EXPECT_EQ(button->value, 23);
    ui.root->onButtonUp(gui::LeftButton, Point(61, 48), 0);
    EXPECT_FALSE(button->isDragging());
    EXPECT_FALSE(button->isEditing());
    button->defaultValue = 7;
    // A press with Ctrl sets the default value at once and starts no drag.
    ui.root->onButtonDown(gui::LeftButton, Point(60, 60), gui::ModLeftButton | gui::ModCtrl);
    EXPECT_EQ(button->value, 7);
    EXPECT_FALSE(button->isDragging());
    ui.root->onButtonUp(gui::LeftButton, Point(60, 60), 0);
}

TEST_F(FloatButtons, SidewaysDragGoesToTheParent) {
    button->handOverSideways = true;
    ui.root->onButtonDown(gui::LeftButton, Point(60, 60), gui::ModLeftButton);
    // 3 px sideways is still within the limit, so the button keeps the drag.
    ui.root->onPointerMove(Point(63, 60), gui::ModLeftButton);
    EXPECT_TRUE(button->isDragging());
    // At 5 px sideways the drag is handed over, even though the pointer has moved further upwards.
    // Those 8 px would be 2 steps, but they are not applied, and the value stays 20.
    ui.root->onPointerMove(Point(65, 52), gui::ModLeftButton);
    EXPECT_FALSE(button->isDragging());
    EXPECT_FALSE(button->isEditing());
    // The parent receives a press of its own before the drag position, and later the release, so
    // it sees a complete gesture.
    EXPECT_EQ(panel->downs, 1);
    EXPECT_EQ(panel->lastDrag, Point(65, 52));
    ui.root->onButtonUp(gui::LeftButton, Point(65, 52), 0);
    EXPECT_EQ(panel->ups, 1);
    EXPECT_EQ(button->value, 20);
}

TEST_F(FloatButtons, Wheel) {
    ui.root->onPointerMove(Point(60, 60), 0);
    ui.root->onWheel(Point(60, 60), 0, gui::WheelVector{0, 4.0f}, gui::WheelVector{0, 120});
    EXPECT_GT(button->value, 20);
    // A wheel has no release to end the edit, so the edit stays open after the turn and closes
    // once enough time has passed.
    EXPECT_TRUE(button->isEditing());
    ui.advance(2000);
    EXPECT_FALSE(button->isEditing());
}

TEST(LevelButton, BarFollowsTheValue) {
    FakeUserInterface ui;
    gui::Button::Style style(ui);
    guitest::fill(style.image(gui::Button::Normal), 100, 20, kBlack);
    guitest::fill(style.image(gui::Button::Active), 100, 20, kWhite);
    guitest::fill(style.image(gui::Button::Off), 10, 8, kRed);
    guitest::fill(style.image(gui::Button::On), 10, 8, kGreen);
    style.width = 100;
    style.height = 20;
    gui::LevelButton level(ui, &style);
    EXPECT_FALSE(level.verticalDrag);
    level.maximum = 100;
    level.barStart = 10;
    struct Case {
        int value;
        // The right edge runs from `barStart` to the full width: 10 + value x 90 / 100, rounded
        // down, so 33 gives 10 + 29 = 39.
        int right;
    } cases[] = {{0, 10}, {50, 55}, {100, 100}, {33, 39}};
    for (const Case& c : cases) {
        // The image is 8 px high in a button of 20, which puts the top of the bar at (20 - 8) / 2
        // = 6.
        level.value = c.value;
        EXPECT_EQ(level.getBarRect(style.image(gui::Button::Off)), Rect(0, 6, c.right, 26)) << c.value;
    }
    // The bar now ends at x = 55 and starts at y = 6, so the three points lie in the bar, to its
    // right and above it.
    level.value = 50;
    gui::MemoryBitmap target;
    guitest::paintAlone(level, target);
    EXPECT_EQ(target.getPixel(Point(30, 10)), kRed);
    EXPECT_EQ(target.getPixel(Point(60, 10)), kBlack);
    EXPECT_EQ(target.getPixel(Point(30, 2)), kBlack);
    // Highlighting must swap both images together: the bar from Off to On and the background from
    // Normal to Active.
    level.getRollover().setHighlighted(true);
    guitest::paintAlone(level, target);
    EXPECT_EQ(target.getPixel(Point(30, 10)), kGreen);
    EXPECT_EQ(target.getPixel(Point(60, 10)), kWhite);
}

} // namespace
