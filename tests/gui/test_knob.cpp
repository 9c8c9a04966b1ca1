// Knobs through real input: the arc from the properties, range clamps, the hit test from the knob
// art, linear and rotary drags, ring clicks, reset, the wheel and the hover highlight.
#include "gui/Knob.h"

#include "gui/Bitmap.h"
#include "tests/gui/ArtworkImages.h"
#include "tests/gui/ControlFixture.h"
#include "tests/gui/FakeClock.h"
#include "tests/gui/FakeUserInterface.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using gui::Knob;
using gui::Point;
using guitest::FakeUserInterface;

struct Knobs : ::testing::Test {
    guitest::ArtworkOpener opener;
    FakeUserInterface ui{300, 300};
    Knob::Style style{ui};
    Knob* knob = nullptr;

    void make() {
        knob = new Knob(ui, style, new guitest::FakeClock(ui));
        knob->parent = ui.root;
    }
    void makeArt() {
        style.loadImages("KnobOuterBackNormal.png", "KnobOuterOverlayNormal.png", "KnobOuterBackActive.png",
                         "KnobOuterOverlayActive.png", "KnobOuterOverlayRotate.png", "KnobOuterOverlayDown.png");
        make();
    }
    // A ring-only knob, 40 x 40, radii 5..18.
    void makeRing() {
        guitest::fill(style.image(Knob::OverlayNormal), 40, 40, gui::Color(0, 0, 0, 0));
        style.outerRadius = 18;
        style.innerRadius = 5;
        make();
    }
    // The point at angle (turns) and radius r from the centre.
    Point at(float turns, float r) const {
        const double a = turns * 2 * 3.14159265358979;
        return Point(knob->getWidth() / 2 + static_cast<int>(std::lround(r * std::sin(a))),
                     knob->getHeight() / 2 - static_cast<int>(std::lround(r * std::cos(a))));
    }
};

TEST_F(Knobs, ArcAndRingFollowTheProperties) {
    makeRing();
    knob->maximum = 36000;
    knob->value = 18000;
    knob->sweepAngle = 270;
    knob->rotationOffset = 90;
    EXPECT_NEAR(knob->getIndicatorAngle() * 360, 90, 1e-3);
    EXPECT_NEAR(knob->angleOfValue(0) * 360, 315, 1e-6);
    EXPECT_EQ(knob->valueAtAngle(0.25f), 18000);
    // The ring zone turns with the arc: the middle of the gap is now straight left.
    EXPECT_EQ(knob->getAlphaAt(at(0.75f, 10)), 0);
    EXPECT_EQ(knob->getAlphaAt(at(0.5f, 10)), 255);
    // A wider grab angle of the style widens it.
    style.grabAngle = 50.0f;
    EXPECT_EQ(knob->getAlphaAt(at(0.75f, 10)), 255);
}

TEST_F(Knobs, ClampsAndDisabledDefault) {
    makeRing();
    knob->sweepAngle = 400;
    EXPECT_EQ(knob->sweepAngle, 360);
    knob->sweepAngle = 0;
    EXPECT_EQ(knob->sweepAngle, 1);
    knob->rotationOffset = -500;
    EXPECT_EQ(knob->rotationOffset, -359);
    knob->rotationOffset = 0;
    knob->sweepAngle = 300;
    knob->maximum = 100;
    knob->value = 100;
    knob->defaultValue = 50;
    knob->showDefaultWhenDisabled = true;
    knob->enabled = false;
    EXPECT_NEAR(knob->getIndicatorAngle(), 0.0f, 1e-6f);
    knob->enabled = true;
    EXPECT_NEAR(knob->getIndicatorAngle() * 360, 150, 1e-3);
}

TEST_F(Knobs, HitTestFromTheBackImage) {
    makeArt();
    gui::Bitmap& back = style.image(Knob::BackNormal);
    ASSERT_GT(back.getWidth(), 0);
    EXPECT_EQ(knob->getLocalRect().width(), style.image(Knob::OverlayNormal).getWidth());
    EXPECT_EQ(style.outerRadius, back.getWidth() / 2 - 2);
    knob->hitThreshold = 128;
    const int w = back.getWidth(), h = back.getHeight();
    EXPECT_FALSE(knob->hitTest(Point(0, 0)));
    EXPECT_FALSE(knob->hitTest(Point(w - 1, h - 1)));
    EXPECT_TRUE(knob->hitTest(Point(w / 2, h / 2)));
    int inside = 0, outside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = back.getPixel(Point(x, y)).a;
            ASSERT_EQ(knob->getAlphaAt(Point(x, y)), a);
            (a > 128 ? inside : outside)++;
            EXPECT_EQ(knob->hitTest(Point(x, y)), a * 255 > 128 * 255);
        }
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
    EXPECT_EQ(knob->getAlphaAt(Point(w + 3, 2)), 0);
}

TEST_F(Knobs, RingHitTestWithoutBackImage) {
    makeRing();
    struct Case {
        float turns, radius;
        int alpha;
    } cases[] = {{0, 10, 255}, {0.5f, 10, 0}, {0.4f, 10, 255}, {0.6f, 10, 255}, {0, 3, 0}, {0, 19, 0}, {0.25f, 18, 255}};
    // The zone is the sweep's half (150) plus the grab angle (30): 180 degrees either way, less
    // the exact bottom.
    for (const Case& c : cases) EXPECT_EQ(knob->getAlphaAt(at(c.turns, c.radius)), c.alpha) << c.turns << " " << c.radius;
}

TEST_F(Knobs, LinearDragAndReset) {
    makeArt();
    knob->maximum = 100;
    knob->accelerate = false; // 0.5 steps per pixel
    knob->value = 50;
    knob->defaultValue = 10;
    ui.root->onButtonDown(gui::LeftButton, Point(3, 30), gui::ModLeftButton);
    EXPECT_EQ(knob->getDragMode(), Knob::DragMode::Linear);
    ui.advance(1000); // past the double-click time
    ui.root->onPointerMove(Point(3, 10), gui::ModLeftButton);
    EXPECT_EQ(knob->value, 60);
    ui.root->onPointerMove(Point(3, 50), gui::ModLeftButton);
    EXPECT_EQ(knob->value, 40);
    // A wheel during a drag changes nothing.
    ui.root->onWheel(Point(3, 50), 0, gui::WheelVector{0, 1.0f}, gui::WheelVector{0, 120});
    EXPECT_EQ(knob->value, 40);
    ui.root->onButtonUp(gui::LeftButton, Point(3, 50), 0);
    EXPECT_EQ(knob->getDragMode(), Knob::DragMode::None);
    EXPECT_FALSE(knob->isEditing());
    ui.root->onButtonDown(gui::LeftButton, Point(30, 30), gui::ModLeftButton | gui::ModCtrl);
    EXPECT_EQ(knob->value, 10);
    EXPECT_EQ(knob->getDragMode(), Knob::DragMode::None);
    ui.root->onButtonUp(gui::LeftButton, Point(30, 30), 0);
}

TEST_F(Knobs, RotaryDragStopsAtTheGap) {
    makeRing();
    knob->maximum = 36000;
    knob->value = 18000;
    ui.root->onPointerMove(at(0, 12), 0);
    EXPECT_EQ(knob->getHoverZone(), Knob::HoverZone::OverIndicator);
    ui.root->onButtonDown(gui::LeftButton, at(0, 12), gui::ModLeftButton);
    EXPECT_EQ(knob->getDragMode(), Knob::DragMode::Rotary);
    ui.root->onPointerMove(at(0.25f, 12), gui::ModLeftButton);
    EXPECT_NEAR(knob->value, 18000 + 10800, 10);
    ui.root->onPointerMove(at(0.45f, 12), gui::ModLeftButton);
    EXPECT_EQ(knob->value, 36000);
    // Across the gap the value would flip to the other end: ignored.
    ui.root->onPointerMove(at(0.7f, 12), gui::ModLeftButton);
    EXPECT_EQ(knob->value, 36000);
    ui.root->onButtonUp(gui::LeftButton, at(0.7f, 12), 0);
}

TEST_F(Knobs, ClickOnTheRingSetsItsAngle) {
    makeRing();
    knob->maximum = 36000;
    ui.root->onPointerMove(at(0.25f, 16), 0);
    EXPECT_EQ(knob->getHoverZone(), Knob::HoverZone::OverKnob);
    ui.root->onButtonDown(gui::LeftButton, at(0.25f, 16), gui::ModLeftButton);
    ui.root->onButtonUp(gui::LeftButton, at(0.25f, 16), 0);
    EXPECT_NEAR(knob->value, 28800, 10);
    EXPECT_FALSE(knob->isEditing());
}

TEST_F(Knobs, Wheel) {
    makeRing();
    knob->maximum = 4096;
    ui.root->onPointerMove(at(0, 10), 0);
    ui.root->onWheel(at(0, 10), 0, gui::WheelVector{0, 0.01f}, gui::WheelVector{0, 120});
    EXPECT_EQ(knob->value, 40);
    EXPECT_TRUE(knob->isEditing());
    ui.advance(2000);
    EXPECT_FALSE(knob->isEditing());
}

TEST_F(Knobs, HoverHighlightFadesInAndOutOnTheAnimator) {
    gui::Animator animator{ui};
    animator.clockFactory = [this] { return new guitest::FakeClock(ui); };
    animator.rate = 50; // a step every 20 ms
    animator.running = true;
    makeArt();
    knob->setPosition(50, 50);
    knob->animator = &animator;
    gui::RolloverManager& r = knob->getRollover();
    const Point inside(50 + knob->getWidth() / 2, 50 + knob->getHeight() / 2), outside(5, 5);
    // In over 100 ms, out over 300 ms; a turn midway starts from the alpha reached.
    struct Step {
        Point to;
        int ms, alpha;
    } steps[] = {
        {inside, 0, 0},            // nothing jumps
        {inside, 40, 102},         // 40 % of the way in
        {inside, 60, 255},         // in after 100 ms
        {outside, 60, 255 - 51},   // 20 % of the way out
        {inside, 40, 204 + 20},    // back in from 204: 40 % of 51
        {inside, 60, 255},
        {outside, 300, 0},
    };
    for (const Step& s : steps) {
        ui.root->onPointerMove(s.to, 0);
        ui.advance(s.ms);
        EXPECT_NEAR(r.getHighlightAlpha(), s.alpha, 1) << s.ms;
    }
    EXPECT_EQ(r.getRunningAnimation(), nullptr);
    EXPECT_EQ(animator.getBindingCount(), 0u);
    // A knob deleted while its highlight runs takes the animation with it.
    ui.root->onPointerMove(inside, 0);
    ui.advance(20);
    ASSERT_NE(r.getRunningAnimation(), nullptr);
    delete knob;
    EXPECT_EQ(animator.getBindingCount(), 0u);
    ui.advance(200);
}

} // namespace
