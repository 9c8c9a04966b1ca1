// The animator and its animations on the fake clock of the test interface.
#include "gui/Animation.h"

#include "tests/gui/FakeClock.h"
#include "tests/gui/FakeUserInterface.h"

#include <gtest/gtest.h>

using gui::Color;
using guitest::FakeClock;
using guitest::FakeUserInterface;

namespace {

class AnimationTest : public ::testing::Test {
protected:
    AnimationTest() {
        animator.clockFactory = [this] { return new FakeClock(ui); };
        animator.rate = 50; // a step every 20 ms
        animator.running = true;
    }
    // The controls go before their animator.
    ~AnimationTest() override { ui.root->deleteAllChildren(); }

    gui::Control* addControl() {
        auto* c = new gui::AnimatedControl(ui);
        c->animator = &animator;
        c->setBounds(0, 0, 20, 20);
        c->parent = ui.root;
        return c;
    }

    FakeUserInterface ui;
    gui::Animator animator{ui};
};

struct Counter {
    int count = 0;
    void onEvent(NotifyEvent::Argument) { ++count; }
};

} // namespace

TEST(AnimationCurves, TableOfTheEasings) {
    struct Case {
        int curve;
        float t, p;
    } cases[] = {
        {0, 0.25f, 0.25f}, {1, 0.0f, 0.0f},       {1, 0.5f, 0.5f},        {1, 0.25f, 0.15625f}, {1, 1.0f, 1.0f},
        {2, 0.0f, 0.0f},   {2, 1.0f, 1.0f},       {2, 0.5f, 0.2201355f}, {3, 0.0f, 0.0f},      {3, 1.0f, 1.0f},
        {3, 0.5f, 0.7798645f},
    };
    for (const Case& c : cases) EXPECT_NEAR(gui::applyCurve(c.curve, c.t), c.p, 1e-5f) << c.curve << " " << c.t;
}

TEST_F(AnimationTest, TimerFollowsRateAndRunning) {
    EXPECT_EQ(animator.getTimer()->interval.get(), 20);
    EXPECT_TRUE(animator.getTimer()->running.get());
    EXPECT_TRUE(animator.getTimer()->frameSynced.get());
    animator.rate = 15;
    EXPECT_EQ(animator.getTimer()->interval.get(), 66);
    animator.running = false;
    EXPECT_FALSE(animator.getTimer()->running.get());
}

TEST_F(AnimationTest, FadeRunsToItsTargetAndFinishesOnce) {
    gui::Control* c = addControl();
    Counter finished;
    gui::FadeAnimation* a = gui::fade(&animator, *c, 55, 100);
    ASSERT_NE(a, nullptr);
    a->finished.addListener(&finished, &Counter::onEvent);
    ui.advance(40); // steps at 20 and 40 ms: 40 % of the way
    EXPECT_EQ(c->opacity.get(), 255 - 80);
    ui.advance(60);
    EXPECT_EQ(c->opacity.get(), 55);
    EXPECT_EQ(finished.count, 1);
    EXPECT_EQ(animator.getBindingCount(), 0u);
    ui.advance(100);
    EXPECT_EQ(finished.count, 1);
}

TEST_F(AnimationTest, ANewFadeReplacesTheRunningOneFromTheCurrentOpacity) {
    gui::Control* c = addControl();
    Counter released;
    gui::fade(&animator, *c, 0, 100)->released.addListener(&released, &Counter::onEvent);
    ui.advance(50); // steps at 20 and 40: 255 - 102
    EXPECT_EQ(c->opacity.get(), 153);
    gui::fade(&animator, *c, 255, 100);
    EXPECT_EQ(released.count, 1); // the first one let go unfinished
    EXPECT_EQ(animator.getBindingCount(), 1u);
    ui.advance(10); // the step at 60 ms, 10 ms into the new fade
    EXPECT_EQ(c->opacity.get(), 153 + 10);
    // Fading to the current opacity stops the animation and leaves the opacity alone.
    EXPECT_EQ(gui::fade(&animator, *c, 163, 100), nullptr);
    EXPECT_EQ(animator.getBindingCount(), 0u);
    ui.advance(100);
    EXPECT_EQ(c->opacity.get(), 163);
    // Without an animator the opacity is set at once.
    gui::fade(nullptr, *c, 7);
    EXPECT_EQ(c->opacity.get(), 7);
}

TEST_F(AnimationTest, ElapsedDurationFinishesInTheFirstStep) {
    gui::Control* c = addControl();
    gui::fade(&animator, *c, 100, 5);
    ui.advance(20);
    EXPECT_EQ(c->opacity.get(), 100);
    EXPECT_EQ(animator.getBindingCount(), 0u);
}

TEST_F(AnimationTest, AnimationStartedByAFinishedListenerIsBoundAfterTheStep) {
    gui::Control* c = addControl();
    struct Restart {
        gui::Animator* animator;
        gui::Control* control;
        int starts = 0;
        void onFinished(NotifyEvent::Argument) {
            ++starts;
            gui::fade(animator, *control, 200, 40);
        }
    } restart{&animator, c};
    gui::fade(&animator, *c, 0, 20)->finished.addListener(&restart, &Restart::onFinished);
    ui.advance(20);
    EXPECT_EQ(c->opacity.get(), 0);
    EXPECT_EQ(restart.starts, 1);
    EXPECT_EQ(animator.getBindingCount(), 1u); // the new fade, not lost
    ui.advance(40);
    EXPECT_EQ(c->opacity.get(), 200);
}

TEST_F(AnimationTest, ControlDeletedDuringAStepIsNotAnimatedAfterwards) {
    gui::Control* victim = addControl();
    gui::Control* other = addControl();
    // A tick listener deletes the control in the middle of a step; its fade comes later in the
    // walk and must not touch it.
    struct Killer {
        gui::Control* victim;
        void onTick(NotifyEvent::Argument) {
            delete victim;
            victim = nullptr;
        }
    } killer{nullptr};
    Counter released;
    gui::fade(&animator, *other, 0, 100);
    gui::fade(&animator, *victim, 0, 100)->released.addListener(&released, &Counter::onEvent);
    gui::MoveAnimation* move = new gui::MoveAnimation(animator, *victim, gui::Point{50, 50});
    move->released.addListener(&released, &Counter::onEvent);
    ui.advance(20);
    killer.victim = victim;
    animator.tick.addListener(&killer, &Killer::onTick);
    ui.advance(20); // ASan reports a use after free here when the walk reaches the victim
    animator.tick.removeListener(&killer, &Killer::onTick);
    EXPECT_EQ(released.count, 2);
    EXPECT_EQ(animator.getBindingCount(), 1u);
    EXPECT_EQ(other->opacity.get(), 255 - 102);
}

TEST_F(AnimationTest, MoveKeepsTheSizeWithAnExtraSmoothstep) {
    gui::Control* c = addControl();
    c->setBounds(10, 10, 30, 20);
    auto* move = new gui::MoveAnimation(animator, *c, gui::Point{110, 10});
    move->duration = 100;
    ui.advance(60); // steps at 20, 40, 60: p = 0.6, e = 0.648
    EXPECT_EQ(c->getPosition(), gui::Rect(74, 10, 104, 30));
    ui.advance(40);
    EXPECT_EQ(c->getPosition(), gui::Rect(110, 10, 140, 30));
}

TEST_F(AnimationTest, ValueAnimationsOfTheKinds) {
    gui::Control* c = addControl();
    Property<Color> colour{nullptr, Color(0, 0, 0, 255)};
    gui::animate(&animator, colour, Color(255, 255, 255, 255), c)->duration = 40;
    Property<float> level{nullptr, 0.0f};
    gui::animate(&animator, level, 1.0f, nullptr)->duration = 40;
    LimitedProperty<float> limited{nullptr, 0.0f, 0.0f, 0.5f};
    gui::animate(&animator, limited, 1.0f, nullptr, 40);
    int plain = 0;
    gui::animate(animator, plain, 100, nullptr, 40);
    ui.advance(20);
    EXPECT_EQ(colour.get(), Color(127, 127, 127, 255));
    EXPECT_FLOAT_EQ(level.get(), 0.5f);
    EXPECT_FLOAT_EQ(limited.get(), 0.5f);
    EXPECT_EQ(plain, 50);
    ui.advance(20);
    EXPECT_EQ(colour.get(), Color(255, 255, 255, 255));
    EXPECT_FLOAT_EQ(limited.get(), 0.5f); // clamped
    EXPECT_EQ(plain, 100);
    // Durations of the kinds: 200 for Property<int>, 250 for float and colour.
    Property<int> counter{nullptr, 0};
    EXPECT_EQ(gui::animate(&animator, counter, 10, nullptr)->duration.get(), 200);
    EXPECT_EQ(gui::animate(&animator, level, 0.0f, nullptr)->duration.get(), 250);
    EXPECT_EQ(gui::animate(animator, plain, 0, nullptr)->duration.get(), 200);
    // Without an animator the value is set; at the end value nothing is created.
    EXPECT_EQ(gui::animate(nullptr, counter, 3, nullptr), nullptr);
    EXPECT_EQ(counter.get(), 3);
    EXPECT_EQ(gui::animate(&animator, counter, 3, nullptr), nullptr);
}

TEST_F(AnimationTest, ToggleMovesBetweenItsValues) {
    gui::Control* c = addControl();
    int glow = 0;
    gui::AnimatedToggle toggle;
    toggle.animator = &animator;
    toggle.control = c;
    toggle.target = &glow;
    toggle.set(true);
    ui.advance(100); // 200 ms in all
    EXPECT_EQ(glow, 127);
    ui.advance(100);
    EXPECT_EQ(glow, 255);
    toggle.set(true); // no change
    EXPECT_EQ(animator.getBindingCount(), 0u);
    toggle.animator = nullptr;
    toggle.set(false);
    EXPECT_EQ(glow, 0);
}

TEST(Animator, OutlivesItsInterface) {
    auto ui = std::make_unique<FakeUserInterface>();
    gui::Animator animator(*ui);
    animator.running = true;
    ui.reset(); // deletes the timer; the animator's destructor does not delete it again
    EXPECT_EQ(animator.getTimer(), nullptr);
}
