// Wheel gestures: phases 0, 1 and 2 on a fake clock, the gesture capture and its end.
#include "tests/gui/FakeUserInterface.h"
#include "gui/WheelInput.h"
#include "tests/gui/Probe.h"

#include <gtest/gtest.h>

namespace {

using gui::Point;
using gui::WheelVector;
using guitest::FakeUserInterface;
using guitest::Probe;

const WheelVector kSpeed{0, 0.01f};
const WheelVector kNotch{0, 25};

struct Wheel : ::testing::Test {
    std::vector<std::string> log;
    FakeUserInterface ui;
    Probe* knob = new Probe(ui, "knob", &log);
    Probe* other = new Probe(ui, "other", &log);

    Wheel() {
        knob->setBounds(0, 0, 50, 50);
        other->setBounds(100, 0, 50, 50);
        knob->parent = ui.root;
        other->parent = ui.root;
    }
    void wheel(int x, int y, WheelVector distance = kNotch) { ui.root->onWheel(Point(x, y), 0, kSpeed, distance); }
};

TEST_F(Wheel, UntakenStepGivesNoPhaseTwo) {
    ui.root->onPointerMove(Point(10, 10), 0);
    wheel(10, 10);
    ui.advance(2000);
    EXPECT_EQ(knob->phases, (std::vector<int>{0, 1}));
    EXPECT_EQ(ui.root->getCaptureControl(), nullptr);
}

TEST_F(Wheel, TwoStepsThreeHundredMsApartAreOneGesture) {
    knob->takeWheel = true;
    ui.root->onPointerMove(Point(10, 10), 0);
    wheel(10, 10);
    EXPECT_EQ(ui.root->getCaptureControl(), knob);
    EXPECT_EQ(knob->getCaptureState(), 2);
    ui.advance(300);
    wheel(11, 10);
    ui.advance(499);
    EXPECT_EQ(knob->phases, (std::vector<int>{0, 1, 1}));
    ui.advance(1);
    EXPECT_EQ(knob->phases, (std::vector<int>{0, 1, 1, 2}));
    EXPECT_EQ(ui.root->getCaptureControl(), knob); // the capture lasts until the pointer drifts away
    ui.advance(5000);
    EXPECT_EQ(knob->phases, (std::vector<int>{0, 1, 1, 2}));
}

TEST_F(Wheel, PhaseLogTable) {
    struct Row {
        const char* name;
        bool stepsWithoutMove; // the pointer never moved before the wheel
        bool declineSecond;    // the control declines the second step
        int driftX;            // pointer moved by this much after the first step (0: no move)
        std::vector<int> phasesAfterFirst;
        std::vector<int> final;
    };
    const Row rows[] = {
        {"plain gesture", false, false, 0, {0, 1}, {0, 1, 1, 2}},
        // The step finds the hover chain current, so the gesture still ends on the control.
        {"no move before the wheel", true, false, 0, {0, 1}, {0, 1, 1, 2}},
        // A gesture in progress goes on through a declined step and still ends.
        {"second step declined", false, true, 0, {0, 1}, {0, 1, 1, 2}},
        {"drift of 4 keeps the capture", false, false, 4, {0, 1}, {0, 1, 1, 2}},
        // Drifting 5 pixels ends the gesture at once; the next step starts a new one.
        {"drift of 5 ends the gesture", false, false, 5, {0, 1, 2}, {0, 1, 2, 0, 1, 2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> rowLog;
        FakeUserInterface rowUi;
        Probe* k = new Probe(rowUi, "k", &rowLog);
        k->setBounds(0, 0, 50, 50);
        k->parent = rowUi.root;
        k->takeWheel = true;
        if (!r.stepsWithoutMove) rowUi.root->onPointerMove(Point(10, 10), 0);
        rowUi.root->onWheel(Point(10, 10), 0, kSpeed, kNotch);
        if (r.driftX) rowUi.root->onPointerMove(Point(10 + r.driftX, 10), 0);
        EXPECT_EQ(k->phases, r.phasesAfterFirst);
        rowUi.advance(300);
        k->takeWheel = !r.declineSecond;
        rowUi.root->onWheel(Point(10 + r.driftX, 10), 0, kSpeed, kNotch);
        rowUi.advance(600);
        EXPECT_EQ(k->phases, r.final);
    }
}

TEST_F(Wheel, CapturedGestureIgnoresWhatIsUnderThePointer) {
    knob->takeWheel = true;
    other->takeWheel = true;
    ui.root->onPointerMove(Point(48, 10), 0);
    wheel(48, 10);
    // Still within 5 pixels of the start, though outside the knob: the knob keeps the gesture.
    ui.root->onPointerMove(Point(52, 10), 0);
    wheel(52, 10);
    EXPECT_EQ(knob->phases, (std::vector<int>{0, 1, 1}));
    EXPECT_TRUE(other->phases.empty());
}

TEST_F(Wheel, PressElsewhereEndsTheGestureAtOnce) {
    knob->takeWheel = true;
    ui.root->onPointerMove(Point(10, 10), 0);
    wheel(10, 10);
    ui.root->onButtonDown(0, Point(110, 10), 0);
    EXPECT_EQ(knob->phases, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ui.root->getCaptureControl(), other);
    ui.root->onButtonUp(0, Point(110, 10), 0);
    ui.advance(1000);
    EXPECT_EQ(knob->phases, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(other->clicks, 1);
}

TEST_F(Wheel, SpeedIsClampedAndZeroDistanceIgnored) {
    knob->takeWheel = true;
    ui.root->onPointerMove(Point(10, 10), 0);
    ui.root->onWheel(Point(10, 10), 0, {0, 0.5f}, {0, 0});
    EXPECT_TRUE(knob->phases.empty());
    struct Speed : Probe {
        using Probe::Probe;
        bool onWheelSpeed(Point, std::uint32_t, float value, int axis) override {
            seen.push_back({value, axis});
            return true;
        }
        std::vector<std::pair<float, int>> seen;
    };
    auto* s = new Speed(ui, "speed");
    s->setBounds(0, 60, 50, 30);
    s->parent = ui.root;
    ui.root->onPointerMove(Point(10, 70), 0);
    ui.root->onWheel(Point(10, 70), 0, {-3.0f, 0}, {-75, 0});
    ASSERT_EQ(s->seen.size(), 1u);
    EXPECT_EQ(s->seen[0], (std::pair<float, int>{-1.0f, 0}));
}

TEST_F(Wheel, ControlDeletedDuringItsGestureIsNotCalledAgain) {
    knob->takeWheel = true;
    ui.root->onPointerMove(Point(10, 10), 0);
    wheel(10, 10);
    delete knob;
    EXPECT_EQ(ui.root->getCaptureControl(), nullptr);
    ui.advance(1000);
    wheel(110, 10);
    ui.advance(1000);
    EXPECT_EQ(log, (std::vector<std::string>{"knob:enter", "knob:wheel0", "knob:wheel1", "knob:deleted",
                                             "other:wheel0", "other:wheel1"}));
}

} // namespace

namespace {

TEST(WheelInput, MessageArithmetic) {
    struct Row {
        int delta;
        std::uint32_t gap;
        bool horizontal;
        std::uint32_t mods;
        gui::WheelVector speed, distance;
        std::uint32_t modsOut;
    };
    const Row rows[] = {
        {120, 100, false, 0, {0, 0.01f}, {0, 25}, 0},
        {120, 60000, false, 0, {0, 0.002f}, {0, 25}, 0}, // a first message after a long pause
        {120, 2, false, 0, {0, 0.1f}, {0, 25}, 0},
        {-240, 100, false, 0, {0, -0.02f}, {0, -50}, 0},
        {120, 100, true, 0, {0.01f, 0}, {25, 0}, 0},
        // Shift and Ctrl turn a vertical wheel horizontal and are taken away; Shift alone is not.
        {120, 100, false, gui::ModShift | gui::ModCtrl | gui::ModAlt, {0.01f, 0}, {25, 0}, gui::ModAlt},
        {120, 100, false, gui::ModShift, {0, 0.01f}, {0, 25}, gui::ModShift},
    };
    for (const Row& r : rows) {
        const gui::WheelInput in = gui::makeWheelInput(r.delta, r.gap, r.horizontal, r.mods);
        EXPECT_NEAR(in.speed.x, r.speed.x, 1e-6f) << r.delta << " " << r.gap;
        EXPECT_NEAR(in.speed.y, r.speed.y, 1e-6f) << r.delta << " " << r.gap;
        EXPECT_NEAR(in.distance.x, r.distance.x, 1e-4f);
        EXPECT_NEAR(in.distance.y, r.distance.y, 1e-4f);
        EXPECT_EQ(in.mods, r.modsOut);
    }
    gui::WheelClock clock;
    EXPECT_EQ(clock.gap(false, 1000), 1000u);
    EXPECT_EQ(clock.gap(true, 1005), 1005u); // each direction keeps its own time
    EXPECT_EQ(clock.gap(false, 1100), 100u);
    EXPECT_EQ(clock.gap(false, 5u), 5u - 1100u); // across the 32-bit wrap
}

} // namespace
