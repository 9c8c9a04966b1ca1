// Switches: handle positions, fitted length, clicks on stepped switches, one-to-one drags, reset,
// the handle-only hit test, and the generated slider art.
#include "gui/Switch.h"

#include "gui/Bitmap.h"
#include "tests/gui/ArtworkImages.h"
#include "tests/gui/ControlFixture.h"
#include "tests/gui/FakeClock.h"
#include "tests/gui/FakeUserInterface.h"

#include <gtest/gtest.h>

namespace {

using gui::Point;
using gui::Switch;
using guitest::FakeUserInterface;

const gui::Color kGrey{128, 128, 128, 255}, kWhite{255, 255, 255, 255};

// The style is built from the user interface, so it is declared after it.
struct Switches : ::testing::Test {
    FakeUserInterface ui{300, 300};
    Switch::Style style{ui};

    // The sizes of the painted art set the geometry, so the images are filled before the switch is
    // created. All switches of a test share the one style, and a second call would repaint it.
    Switch* make(int trackW, int trackH, int handleW, int handleH) {
        guitest::fill(style.getTrackNormal(), trackW, trackH, kGrey);
        guitest::fill(style.getHandleNormal(), handleW, handleH, kWhite);
        guitest::fill(style.getHandleActive(), handleW, handleH, kWhite);
        auto* s = new Switch(ui, style, new guitest::FakeClock(ui));
        s->parent = ui.root;
        return s;
    }
    void press(Point p, std::uint32_t mods = 0) { ui.root->onButtonDown(gui::LeftButton, p, gui::ModLeftButton | mods); }
    void move(Point p) { ui.root->onPointerMove(p, gui::ModLeftButton); }
    void release(Point p) { ui.root->onButtonUp(gui::LeftButton, p, 0); }
};

TEST_F(Switches, TwoPositions) {
    Switch* s = make(60, 20, 30, 20);
    EXPECT_EQ(s->getLocalRect(), gui::Rect(0, 0, 60, 20));
    EXPECT_FALSE(s->isVertical());
    // Travel is the track length less the handle length: 60 - 30.
    EXPECT_EQ(s->getTravel(), 30);
    EXPECT_TRUE(s->isStepped());
    s->value = 1;
    EXPECT_EQ(s->getHandlePosition(), Point(30, 0));
    s->value = 0;
    // A click off the handle jumps to the clicked position.
    press(Point(50, 10));
    // A press beside the handle sets the value but starts no drag.
    EXPECT_FALSE(s->isDragging());
    release(Point(50, 10));
    EXPECT_EQ(s->value, 1);
    EXPECT_FALSE(s->isEditing());
    // At value 1 the handle covers x 30 to 60, so x 10 is again off the handle and the click jumps
    // back.
    press(Point(10, 10));
    release(Point(10, 10));
    EXPECT_EQ(s->value, 0);
}

TEST_F(Switches, FittedLengthFollowsPositions) {
    Switch* s = make(60, 20, 30, 20);
    s->maximum = 3;
    // Each step takes one handle length and the handle itself one more, which gives 120 for four
    // positions.
    EXPECT_EQ(s->getWidth(), 3 * 30 + 30);
    EXPECT_EQ(s->getTravel(), 90);
    s->value = 2;
    // Two of three steps along a travel of 90.
    EXPECT_EQ(s->getHandlePosition(), Point(60, 0));
    s->autoSize = false;
    s->maximum = 1;
    // Without auto size the earlier length stays, although two positions would fit in 60.
    EXPECT_EQ(s->getWidth(), 120);
}

TEST_F(Switches, VerticalDirections) {
    Switch* s = make(20, 60, 20, 10);
    s->autoSize = false;
    s->maximum = 200;
    s->setSize(20, 110);
    EXPECT_TRUE(s->isVertical());
    EXPECT_EQ(s->getTravel(), 100);
    s->value = 0;
    // With this large maximum, 0 is at the bottom and the value rises upwards: value 50 puts the
    // handle at 100 - 50 × 100 / 200 = 75.
    EXPECT_EQ(s->getHandlePosition(), Point(0, 100));
    s->value = 200;
    EXPECT_EQ(s->getHandlePosition(), Point(0, 0));
    s->value = 50;
    EXPECT_EQ(s->getHandlePosition(), Point(0, 75));
    // With a maximum of 3 the direction is the opposite one: 0 is at the top and the last position
    // at the bottom.
    s->maximum = 3;
    s->value = 0;
    EXPECT_EQ(s->getHandlePosition(), Point(0, 0));
    s->value = 3;
    EXPECT_EQ(s->getHandlePosition(), Point(0, 100));
}

TEST_F(Switches, DragFollowsThePointerAndIgnoresTheWheel) {
    Switch* s = make(20, 60, 20, 10);
    s->autoSize = false;
    s->maximum = 200;
    s->setSize(20, 110); // travel 100: two steps per pixel
    s->value = 100;      // handle at y 50
    // The handle covers y 50 to 60, so this press grabs it 5 pixels below its top edge.
    press(Point(5, 55));
    EXPECT_TRUE(s->isDragging());
    ui.advance(1000);
    // Ten pixels up at two steps per pixel: 100 + 20.
    move(Point(5, 45));
    EXPECT_EQ(s->value, 120);
    ui.root->onWheel(Point(5, 45), 0, gui::WheelVector{0, 1.0f}, gui::WheelVector{0, 120});
    EXPECT_EQ(s->value, 120);
    // The sum is 100 + 2 × (55 - 200) = -190, limited to 0. Values come from the point of the
    // press and not from the previous move, so the way back to y 190 changes nothing yet.
    move(Point(5, 200)); // past the end ...
    EXPECT_EQ(s->value, 0);
    move(Point(5, 190));
    EXPECT_EQ(s->value, 0);
    move(Point(5, 100)); // the handle stays under the pointer: 100 + 2 x (55 - 100)
    EXPECT_EQ(s->value, 10);
    release(Point(5, 100));
    EXPECT_FALSE(s->isDragging());
    // Ctrl resets a switch that is not stepped.
    s->defaultValue = 77;
    // At value 10 the handle's top is at y 95, so this press is off the handle; the reset takes
    // the place of the jump and no drag begins.
    press(Point(5, 5), gui::ModCtrl);
    EXPECT_EQ(s->value, 77);
    EXPECT_FALSE(s->isDragging());
    release(Point(5, 5));
}

TEST_F(Switches, HandleOnly) {
    // Set before the switch is made, so it is built with this style.
    style.handleOnly = true;
    Switch* s = make(60, 20, 30, 20);
    EXPECT_EQ(s->getAlphaAt(Point(5, 5)), 255);
    // This point is on the track beside the handle, and it counts as transparent for hits.
    EXPECT_EQ(s->getAlphaAt(Point(45, 5)), 0);
    gui::Rect r;
    s->getContentRect(r);
    EXPECT_EQ(r, gui::Rect(0, 0, 30, 20));
    s->value = 1;
    s->getContentRect(r);
    // The content rectangle moves with the handle and leaves out the bare track.
    EXPECT_EQ(r, gui::Rect(30, 0, 60, 20));
}

TEST_F(Switches, SliderArtPaintsTrackAndHandle) {
    guitest::ArtworkOpener opener;
    style.loadImages("SliderNormalBack.png", "SliderActiveBack.png", "SliderNormalButton.png", "SliderActiveButton.png");
    ASSERT_GT(style.getTrackNormal().getWidth(), 0);
    ASSERT_NE(style.getTrackActive(), nullptr);
    Switch s(ui, style);
    EXPECT_EQ(s.getLocalRect().width(), style.getTrackNormal().getWidth());
    gui::MemoryBitmap off, on;
    guitest::paintAlone(s, off);
    s.value = 1;
    // Without travel both values would paint the same picture and the comparison below could not
    // tell them apart.
    EXPECT_GT(s.getTravel(), 0);
    guitest::paintAlone(s, on);
    int differing = 0;
    for (int y = 0; y < s.getHeight(); ++y)
        for (int x = 0; x < s.getWidth(); ++x) differing += off.getPixel(Point(x, y)) != on.getPixel(Point(x, y));
    // A single differing pixel is enough: it shows that the value reaches the painted image,
    // without tying the test to the artwork.
    EXPECT_GT(differing, 0);
}

} // namespace
