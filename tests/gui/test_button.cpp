// Buttons: style sizes, looks by visual state, the hover cross-fade, toggling, momentary hold,
// release outside, content rectangle and commands.
#include "gui/Button.h"

#include "tests/gui/ControlFixture.h"
#include "tests/gui/FakeClock.h"
#include "tests/gui/FakeUserInterface.h"

#include <gtest/gtest.h>

namespace {

using gui::Button;
using gui::Color;
using gui::Point;
using gui::Rect;
using guitest::FakeUserInterface;

const Color kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255};

// The three looks have plain colours, black for normal, white for active and red for down, so one
// pixel tells which image was painted. The button hangs under the root because the tests send
// pointer events there, not to the button.
struct Buttons : ::testing::Test {
    FakeUserInterface ui;
    Button::Style style{ui};
    Button* button = nullptr;
    gui::MemoryBitmap target;

    Buttons() {
        guitest::fill(style.image(Button::Normal), 20, 10, kBlack);
        guitest::fill(style.image(Button::Active), 20, 10, kWhite);
        guitest::fill(style.image(Button::Down), 20, 10, kRed);
        style.width = 20;
        style.height = 10;
        // The button gets a fake clock, so hold times pass only through ui.advance.
        button = new Button(ui, &style, new guitest::FakeClock(ui));
        button->parent = ui.root;
    }
    // Paints the button afresh on each call, so the colour reflects its state at that moment.
    Color at(int x, int y) {
        guitest::paintAlone(*button, target);
        return target.getPixel(Point(x, y));
    }
    void press(int x = 5, int y = 5) { ui.root->onButtonDown(gui::LeftButton, Point(x, y), gui::ModLeftButton); }
    void release(int x = 5, int y = 5) { ui.root->onButtonUp(gui::LeftButton, Point(x, y), 0); }
};

TEST_F(Buttons, TakesStyleSize) {
    EXPECT_EQ(button->getLocalRect(), Rect(0, 0, 20, 10));
    EXPECT_FALSE(button->doubleClickEnabled);
    EXPECT_EQ(button->pointerFlags, 1u);
}

TEST_F(Buttons, LooksByState) {
    EXPECT_EQ(at(3, 3), kBlack);
    ui.root->onPointerMove(Point(5, 5), 0);
    EXPECT_EQ(button->getVisualState(), Button::StateHover);
    EXPECT_EQ(at(3, 3), kWhite);
    press();
    EXPECT_EQ(at(3, 3), kRed);
    // Dragged outside: normal; back inside: down again.
    ui.root->onPointerMove(Point(50, 50), gui::ModLeftButton);
    EXPECT_EQ(at(3, 3), kBlack);
    ui.root->onPointerMove(Point(5, 5), gui::ModLeftButton);
    EXPECT_EQ(at(3, 3), kRed);
    release();
    EXPECT_EQ(at(3, 3), kWhite);
}

TEST_F(Buttons, BackgroundCrossFade) {
    // The expected alpha runs from restingAlpha to 255 with the highlight: at 128 it is 100 + 155
    // * 128 / 255 = 177, at 51 it is 131. The tolerance of 1 leaves room for rounding in the
    // blend.
    button->restingAlpha = 100;
    struct Case {
        int highlight;
        int grey;
        int alpha;
    } cases[] = {{0, 0, 100}, {255, 255, 255}, {128, 128, 100 + 155 * 128 / 255}, {51, 51, 100 + 155 * 51 / 255}};
    for (const Case& c : cases) {
        button->getRollover().setHighlightAlpha(c.highlight);
        const Color px = at(10, 5);
        EXPECT_NEAR(px.a, c.alpha, 1) << c.highlight;
        if (c.highlight) {
            EXPECT_NEAR(px.r, c.grey, 1) << c.highlight;
        }
    }
}

TEST_F(Buttons, MissingNormalTakesActiveFadedIn) {
    Button::Style s(ui);
    guitest::fill(s.image(Button::Active), 8, 6, kWhite);
    s.loadImages("", "", "", "", ""); // nothing to load: all empty
    EXPECT_EQ(s.width, 0);
    guitest::fill(s.image(Button::Active), 8, 6, kWhite);
    Button b(ui, &s);
    // Sized by hand, since the style's width is expected to be 0 at this point.
    b.setSize(8, 6);
    b.getRollover().setHighlightAlpha(64);
    guitest::paintAlone(b, target);
    // With no normal image beneath it, the active one appears at the highlight's own strength, so
    // 64 comes out as an alpha of about 64.
    EXPECT_NEAR(target.getPixel(Point(2, 2)).a, 64, 1);
}

TEST_F(Buttons, ToggleAndReleaseOutside) {
    int clicks = 0;
    guitest::EventCounter counter{&clicks};
    button->clicked.addListener(&counter, &guitest::EventCounter::on);
    button->toggles = true;
    press();
    release();
    EXPECT_TRUE(button->on);
    EXPECT_EQ(clicks, 1);
    // The second press ends outside the button, so it neither toggles nor clicks: on stays true
    // and the count stays 1.
    press();
    ui.root->onPointerMove(Point(50, 50), gui::ModLeftButton);
    release(50, 50);
    EXPECT_TRUE(button->on);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->isEditing());
    EXPECT_EQ(button->getVisualState(), Button::StateNormal);
    // The counter is a local while the button belongs to the fixture, so it is unhooked before the
    // body returns.
    button->clicked.removeListener(&counter, &guitest::EventCounter::on);
}

TEST_F(Buttons, MomentaryHold) {
    button->toggles = true;
    button->momentaryOnHold = true;
    struct Case {
        bool onBefore;
        std::uint32_t holdMs;
        bool onDuring, onAfter;
    } cases[] = {{false, 400, true, true}, {false, 600, true, false}, {false, 500, true, true}, {true, 600, true, false},
                 {true, 100, true, false}};
    // Pressing an off button turns it on at once. A release after up to and including 500 ms
    // leaves it on, and a release after 600 ms turns it off again. A button that was already on
    // stays on during the press and goes off on release, however short the hold.
    for (const Case& c : cases) {
        button->on = c.onBefore;
        press();
        EXPECT_EQ(button->on, c.onDuring) << c.holdMs;
        ui.advance(c.holdMs);
        release();
        EXPECT_EQ(button->on, c.onAfter) << c.onBefore << " " << c.holdMs;
    }
}

TEST_F(Buttons, ContentRectAndCommands) {
    button->contentInset = 3;
    Rect r;
    button->getContentRect(r);
    EXPECT_EQ(r, Rect(3, 3, 17, 7));
    // On a button 10 pixels high, an inset of 5 leaves no height. The result is then the default
    // rectangle, not an empty one at (5, 5).
    button->contentInset = 5;
    button->getContentRect(r);
    EXPECT_EQ(r, Rect());
    int clicks = 0;
    guitest::EventCounter counter{&clicks};
    button->clicked.addListener(&counter, &guitest::EventCounter::on);
    // Command 3 must leave the click count alone; command 2 acts as a click.
    button->performCommand(3);
    EXPECT_EQ(clicks, 0);
    button->performCommand(2);
    EXPECT_EQ(clicks, 1);
    button->clicked.removeListener(&counter, &guitest::EventCounter::on);
}

TEST_F(Buttons, CaptionPlacementAndPressShift) {
    button->setSize(60, 20);
    auto& text = button->getCaption();
    text.colour = kGreen;
    text.text = "ab"; // 12 x 12
    button->captionMargin = 2;
    struct Case {
        int alignment, offsetX;
        int left;
    } cases[] = {{0, 0, 2}, {0, -5, 2}, {1, 0, 24}, {2, 0, 46}, {2, 10, 56}, {1, -40, 2}, {7, 0, 30}};
    // The caption is 12 wide in a button of 60 with margin 2: left starts at 2, centre at (60 -
    // 12) / 2 = 24, right at 60 - 2 - 12 = 46. Offsets are added afterwards and held at the margin
    // on the left, so centre - 40 gives 2, but not on the right, where 46 + 10 gives 56. Alignment
    // 7, outside 0 to 2, starts at half the width, 30.
    for (const Case& c : cases) {
        button->captionAlignment = c.alignment;
        button->captionOffsetX = c.offsetX;
        guitest::paintAlone(*button, target);
        // Stays -1 if the row holds no green. Row 10 crosses the caption, which covers rows 4 to
        // 15.
        int first = -1;
        for (int x = 0; x < 60 && first < 0; ++x)
            if (target.getPixel(Point(x, 10)) == kGreen) first = x;
        EXPECT_EQ(first, c.left) << c.alignment << " " << c.offsetX;
    }
    // Empty caption: nothing over the background.
    text.text = "";
    EXPECT_EQ(at(30, 10), kBlack);
    // Down shifts by one pixel, unless stayDown.
    text.text = "ab";
    button->captionAlignment = 0;
    button->captionOffsetX = 0;
    press();
    guitest::paintAlone(*button, target);
    // Unpressed, the block's corner is at (2, 4); pressed, it is at (3, 5). The column to the left
    // and the row above must therefore be free of green, which shows a shift on both axes.
    EXPECT_NE(target.getPixel(Point(2, 5)), kGreen);
    EXPECT_NE(target.getPixel(Point(3, 4)), kGreen);
    EXPECT_EQ(target.getPixel(Point(3, 5)), kGreen);
    release();
}

} // namespace
