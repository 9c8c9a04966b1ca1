// The knob's input logic on a plain value control, without images: angles and values, hover zones
// and the grab angle, what a press starts, rotary and linear drags, the ring click and the wheel.
#include "gui/KnobInteraction.h"

#include "gui/ValueControl.h"
#include "tests/gui/FakeClock.h"
#include "tests/gui/FakeUserInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using gui::KnobInteraction;
using gui::Point;
using guitest::FakeUserInterface;
using DragMode = KnobInteraction::DragMode;
using HoverZone = KnobInteraction::HoverZone;

struct Host : KnobInteraction::Host {
    KnobInteraction::Setup setup;
    int changes = 0, forced = 0;
    KnobInteraction::Setup knobSetup() const override { return setup; }
    void knobStateChanged(bool always) override { ++(always ? forced : changes); }
};

struct Edits : gui::ValueControlListener {
    std::vector<std::string> log;
    int getLinkedValueChange(gui::ValueControl&, int) override { return 0; }
    void valueControlEdited(gui::ValueControl& c, int phase, int delta) override {
        log.push_back(std::to_string(phase) + "/" + std::to_string(delta) + "=" + std::to_string(c.value));
    }
};

// A 40 x 40 control with the ring 5..18, range 0..36000, the value straight up; the press and
// release carry the control's own edit around the interaction's part, as the knob does.
struct Rig {
    gui::ValueControl control;
    Host host;
    KnobInteraction knob;
    Edits edits;

    explicit Rig(FakeUserInterface& ui) : control(ui), knob(control, host, new guitest::FakeClock(ui)) {
        control.setBounds(0, 0, 40, 40);
        control.setListener(&edits);
        host.setup.innerRadius = 5;
        host.setup.outerRadius = 18;
        control.maximum = 36000;
        set(18000);
        control.defaultValue = 9000;
    }
    void set(int v) {
        control.value = v;
        knob.refresh(v);
    }
    // The point at angle (turns) and radius r from the centre.
    static Point at(float turns, float r) {
        const double a = turns * 2 * 3.14159265358979;
        return Point(20 + static_cast<int>(std::lround(r * std::sin(a))), 20 - static_cast<int>(std::lround(r * std::cos(a))));
    }
    void press(Point p, std::uint32_t mods = 0, int button = gui::LeftButton) {
        if (!control.isEditing()) control.changeValue(gui::EditBegin, 0);
        knob.press(button, p, mods);
    }
    void release(Point p, std::uint32_t mods = 0, int button = gui::LeftButton) {
        knob.releaseInEdit(button, p, mods);
        control.changeValue(gui::EditEnd, 0);
        knob.release(button);
    }
};

struct KnobInput : ::testing::Test {
    FakeUserInterface ui{300, 300};
};

TEST_F(KnobInput, AnglesAndValues) {
    Rig r(ui);
    struct Case {
        int sweep, offset, value;
        double degrees;
    } cases[] = {{300, 0, 0, 210}, {300, 0, 18000, 0}, {300, 0, 36000, 150}, {300, 0, 9000, 285},
                 {360, 0, 0, 180}, {300, 90, 18000, 90}, {270, -45, 0, 180}};
    for (const Case& c : cases) {
        r.host.setup.sweepAngle = c.sweep;
        r.host.setup.rotationOffset = c.offset;
        EXPECT_NEAR(r.knob.angleOfValue(c.value) * 360, c.degrees, 1e-6) << c.sweep << " " << c.offset << " " << c.value;
        EXPECT_EQ(r.knob.valueAtAngle(static_cast<float>(c.degrees / 360)), c.value);
        r.knob.refresh(c.value);
        EXPECT_NEAR(r.knob.getIndicatorAngle() * 360, std::fmod(c.degrees, 360.0), 1e-3);
    }
    r.host.setup = {};
    // Straight down is the middle of the gap, below the minimum before clamping.
    EXPECT_EQ(r.knob.valueAtAngle(0.5f), -3599);
    // Angles of points: up 0, right 0.25, the centre 0.
    EXPECT_NEAR(r.knob.angleAt(Point(20, 5)), 0.0f, 1e-6f);
    EXPECT_NEAR(r.knob.angleAt(Point(35, 20)), 0.25f, 1e-6f);
    EXPECT_NEAR(r.knob.angleAt(Point(5, 20)), 0.75f, 1e-6f);
    EXPECT_EQ(r.knob.angleAt(Point(20, 20)), 0.0f);
    // The knob's centre follows its size.
    r.control.setBounds(0, 0, 60, 40);
    EXPECT_NEAR(r.knob.angleAt(Point(30, 5)), 0.0f, 1e-6f);
}

TEST_F(KnobInput, HoverZoneFollowsTheIndicatorAndTheGrabAngle) {
    struct Case {
        float turns, radius, grab;
        HoverZone zone;
    } cases[] = {
        {0, 15, 30, HoverZone::OverIndicator},     {0.07f, 15, 30, HoverZone::OverIndicator},
        {0.1f, 15, 30, HoverZone::OverKnob},       {0.1f, 15, 50, HoverZone::OverIndicator},
        {0.95f, 15, 30, HoverZone::OverIndicator}, // across the turn from 0 to 1
        {0, 4, 30, HoverZone::OverKnob},           {0, 19, 30, HoverZone::OverKnob},
        {0.5f, 15, 30, HoverZone::OverKnob},
    };
    for (const Case& c : cases) {
        Rig r(ui);
        r.host.setup.grabAngle = c.grab;
        r.knob.enter();
        EXPECT_EQ(r.knob.getHoverZone(), HoverZone::OverKnob);
        r.knob.move(Rig::at(c.turns, c.radius), 0);
        EXPECT_EQ(r.knob.getHoverZone(), c.zone) << c.turns << " " << c.radius << " " << c.grab;
    }
    // The zone moves with the value; the host hears of real changes only.
    Rig r(ui);
    r.knob.enter();
    r.set(36000); // 150 degrees
    const int before = r.host.changes;
    r.knob.move(Rig::at(150.0f / 360, 15), 0);
    r.knob.move(Rig::at(140.0f / 360, 15), 0);
    EXPECT_EQ(r.knob.getHoverZone(), HoverZone::OverIndicator);
    EXPECT_EQ(r.host.changes, before + 1);
    r.knob.exit();
    EXPECT_EQ(r.knob.getHoverZone(), HoverZone::Outside);
    EXPECT_EQ(r.host.changes, before + 2);
}

TEST_F(KnobInput, WhatAPressStarts) {
    struct Case {
        bool overIndicator, hasBack;
        std::uint32_t mods;
        int button;
        DragMode mode;
        int value;
    } cases[] = {
        {true, false, 0, gui::LeftButton, DragMode::Rotary, 18000},
        {true, true, 0, gui::LeftButton, DragMode::Rotary, 18000},
        {false, true, 0, gui::LeftButton, DragMode::Linear, 18000},
        {false, false, 0, gui::LeftButton, DragMode::None, 18000},
        {true, true, gui::ModCtrl, gui::LeftButton, DragMode::None, 9000}, // reset, even on the indicator
        {false, true, gui::ModCtrl, gui::LeftButton, DragMode::None, 9000},
        {true, true, 0, gui::RightButton, DragMode::None, 18000},
    };
    for (const Case& c : cases) {
        Rig r(ui);
        r.host.setup.hasBack = c.hasBack;
        r.knob.enter();
        const Point p = c.overIndicator ? Rig::at(0, 12) : Rig::at(0.25f, 12);
        r.knob.move(p, 0);
        r.press(p, c.mods, c.button);
        EXPECT_EQ(r.knob.getDragMode(), c.mode) << c.overIndicator << c.hasBack << " " << c.mods << " " << c.button;
        EXPECT_EQ(r.control.value, c.value);
        // The end of a drag always repaints (the overlay shows the drag).
        const int forced = r.host.forced;
        r.release(p, 0, c.button);
        EXPECT_EQ(r.knob.getDragMode(), DragMode::None);
        EXPECT_EQ(r.host.forced, c.mode == DragMode::None ? forced : forced + 1);
        EXPECT_FALSE(r.control.isEditing());
    }
}

TEST_F(KnobInput, RotaryDragKeepsTheGrabOffsetAndStopsAtTheGap) {
    for (bool preventJumps : {true, false}) {
        Rig r(ui);
        r.host.setup.preventJumps = preventJumps;
        r.knob.enter();
        // Grabbed 20 degrees right of the indicator: the value does not jump to the pointer.
        const Point grab = Rig::at(20.0f / 360, 15);
        r.knob.move(grab, 0);
        r.press(grab);
        ASSERT_EQ(r.knob.getDragMode(), DragMode::Rotary);
        r.knob.move(grab, 0);
        EXPECT_NEAR(r.control.value, 18000, 150);
        // A quarter turn clockwise is 90 of the 300 degrees.
        r.knob.move(Rig::at(110.0f / 360, 15), 0);
        EXPECT_NEAR(r.control.value, 18000 + 10800, 300);
        r.knob.move(Rig::at(0.48f, 15), 0);
        EXPECT_EQ(r.control.value, 36000);
        // Across the gap the value would flip to the low end.
        r.knob.move(Rig::at(215.0f / 360, 15), 0);
        EXPECT_EQ(r.control.value, preventJumps ? 36000 : 0) << preventJumps;
        r.release(Rig::at(215.0f / 360, 15));
    }
}

TEST_F(KnobInput, LinearDragStepsFineModeAndTheDoubleClickHold) {
    Rig r(ui);
    r.host.setup.hasBack = true;
    r.control.maximum = 100;
    r.set(50);
    r.knob.getDragMapper().acceleration = false; // 0.5 steps per pixel
    r.press(Point(3, 30));
    ASSERT_EQ(r.knob.getDragMode(), DragMode::Linear);
    // Soon after the press and near it, a move may be the second click: it changes nothing.
    r.knob.move(Point(3, 27), 0);
    EXPECT_EQ(r.control.value, 50);
    r.knob.move(Point(3, 17), 0);
    EXPECT_EQ(r.control.value, 55);
    r.knob.move(Point(3, 37), 0);
    EXPECT_EQ(r.control.value, 45);
    // Shift moves a tenth as far; the remainder carries.
    r.knob.move(Point(3, 22), gui::ModShift);
    EXPECT_EQ(r.control.value, 45);
    r.knob.move(Point(3, 7), gui::ModShift);
    EXPECT_EQ(r.control.value, 46);
    // Past either end the value stops and reversing acts at once.
    r.knob.move(Point(3, -300), 0);
    EXPECT_EQ(r.control.value, 100);
    r.knob.move(Point(3, -290), 0);
    EXPECT_EQ(r.control.value, 95);
    r.release(Point(3, -290));
    EXPECT_EQ(r.edits.log.front(), "0/0=50");
    EXPECT_EQ(r.edits.log.back(), "2/0=95");
}

TEST_F(KnobInput, AClickOnTheRingSetsItsAngleInsideTheEdit) {
    struct Case {
        bool hasBack;
        std::uint32_t mods;
        Point point;
        int value;
    } cases[] = {
        {false, 0, Rig::at(0.25f, 16), 28800},
        {false, 0, Rig::at(0.25f, 3), 18000}, // inside the inner radius
        {false, 0, Rig::at(0.5f, 16), 18000}, // the exact bottom, outside the arc and its grab zone
        {true, 0, Rig::at(0.25f, 16), 18000}, // a knob with a back image drags instead
        {false, gui::ModCtrl, Rig::at(0.25f, 16), 9000},
    };
    for (const Case& c : cases) {
        Rig r(ui);
        r.host.setup.hasBack = c.hasBack;
        r.knob.enter();
        r.knob.move(c.point, 0);
        r.press(c.point, c.mods);
        r.release(c.point, c.mods);
        EXPECT_NEAR(r.control.value, c.value, 10) << c.hasBack << " " << c.mods << " " << c.point.x << "," << c.point.y;
        EXPECT_EQ(r.edits.log.back().substr(0, 2), "2/");
        if (c.value == 28800) {
            ASSERT_EQ(r.edits.log.size(), 3u);
            EXPECT_EQ(r.edits.log[1].substr(0, 4), "1/0="); // an absolute change
        }
    }
}

TEST_F(KnobInput, WheelStepsIgnoredDuringADragAndTurnedForAKnobOnTheRight) {
    struct Case {
        int maximum, offset;
        float amount;
        int change;
    } cases[] = {
        {36000, 0, 0.001f, 36},  // long ranges: the step count times the amount
        {36000, 200, 0.001f, 36},
        {10, 0, 1.0f, 1},        // short ranges: a notch is one step
        {10, 150, 1.0f, 1},      // offset - sweep / 2 = 0: not turned
        {10, 151, 1.0f, -1},     // an arc that starts on the right runs the other way
    };
    for (const Case& c : cases) {
        Rig r(ui);
        r.host.setup.rotationOffset = c.offset;
        r.control.maximum = c.maximum;
        r.set(c.maximum / 2);
        r.knob.wheel(gui::WheelBegin, 0, 0);
        r.knob.wheel(gui::WheelStep, c.amount, 0);
        EXPECT_EQ(r.control.value, c.maximum / 2 + c.change) << c.maximum << " " << c.offset;
        r.knob.wheel(gui::WheelEnd, 0, 0);
        EXPECT_FALSE(r.control.isEditing());
    }
    Rig r(ui);
    r.knob.enter();
    r.knob.move(Rig::at(0, 12), 0);
    r.press(Rig::at(0, 12));
    r.knob.wheel(gui::WheelBegin, 0, 0);
    r.knob.wheel(gui::WheelStep, 0.01f, 0);
    r.knob.wheel(gui::WheelEnd, 0, 0);
    EXPECT_EQ(r.control.value, 18000);
    EXPECT_TRUE(r.control.isEditing());
    r.release(Rig::at(0, 12));
}

} // namespace
