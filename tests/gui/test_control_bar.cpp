// Control bar layout: fitted rows, alignment, shares of flexible children, saturation, and the
// relayout after a child hides.
#include "gui/ControlBar.h"

#include "gui/Animation.h"
#include "tests/gui/FakeClock.h"

#include "tests/gui/ControlFixture.h"
#include "tests/gui/FakeUserInterface.h"

#include <gtest/gtest.h>

namespace {

using gui::Rect;
using guitest::FakeUserInterface;

// The bar joins the root in the constructor, and the helpers add children to the bar. The members
// are ordered so that ui exists before the bar that is built from it.
struct Bars : ::testing::Test {
    FakeUserInterface ui{400, 100};
    gui::ControlBar* bar = new gui::ControlBar(ui);
    Bars() { bar->parent = ui.root; }
    gui::Control* fixed(int w, int h = 10) {
        auto* c = new gui::Control(ui);
        c->setSize(w, h);
        // The parent is set last, so the bar meets a child that already has its size. Tests read
        // positions straight after this call, without calling layout().
        c->parent = bar;
        return c;
    }
    // A maxWidth of 0 means no maximum: in the shares test a child of width 30 with this default
    // grows to 105.
    gui::FlexibleControl* flexible(int w, int weight, int maxWidth = 0, int minWidth = 0) {
        auto* c = new gui::FlexibleControl(ui);
        c->setSize(w, 10);
        c->weight = weight;
        c->maxWidth = maxWidth;
        c->minWidth = minWidth;
        c->parent = bar;
        return c;
    }
};

TEST_F(Bars, FitToContent) {
    bar->setBounds(5, 6, 300, 40);
    bar->margin = 4;
    bar->spacing = 2;
    bar->verticalAlignment = 0;
    bar->fitToContent = true;
    gui::Control* a = fixed(10);
    gui::Control* b = fixed(20, 14);
    gui::Control* c = fixed(30);
    // The width is 4 + 10 + 2 + 20 + 2 + 30 + 4 = 72 and the height is that of the tallest child,
    // 14. Both replace the 300 x 40 set at the start, while the top left corner stays.
    EXPECT_EQ(bar->getPosition(), Rect(5, 6, 5 + 72, 6 + 14));
    EXPECT_EQ(a->getPosition(), Rect(4, 0, 14, 10));
    EXPECT_EQ(b->getPosition(), Rect(16, 0, 36, 14));
    EXPECT_EQ(c->getPosition(), Rect(38, 0, 68, 10));
}

TEST_F(Bars, AlignmentTable) {
    bar->setBounds(0, 0, 100, 30);
    gui::Control* a = fixed(20, 10);
    gui::Control* b = fixed(30, 20);
    bar->spacing = 5;
    // Alignment 0 is the start, 1 the centre and 2 the end. Centred without margin, the row is 20
    // + 5 + 30 = 55 wide and starts at (100 - 55) / 2 = 22, rounded down; with margin 3 it counts
    // as 61 and starts at 19, or at 100 - 61 = 39 when aligned to the end.
    struct Case {
        int horizontal, vertical, margin;
        Rect a, b;
    } cases[] = {
        {0, 0, 3, {3, 0, 23, 10}, {28, 0, 58, 20}},
        {1, 1, 0, {22, 10, 42, 20}, {47, 5, 77, 25}},
        // The total counts both margins; centred and end rows add none before the first child.
        {1, 1, 3, {19, 10, 39, 20}, {44, 5, 74, 25}},
        {2, 2, 3, {39, 20, 59, 30}, {64, 10, 94, 30}},
        {2, 0, 0, {45, 0, 65, 10}, {70, 0, 100, 20}},
    };
    for (const Case& c : cases) {
        bar->verticalAlignment = c.vertical;
        bar->margin = c.margin;
        bar->horizontalAlignment = c.horizontal;
        bar->layout();
        EXPECT_EQ(a->getPosition(), c.a) << c.horizontal << " " << c.vertical << " " << c.margin;
        EXPECT_EQ(b->getPosition(), c.b) << c.horizontal << " " << c.vertical << " " << c.margin;
    }
}

TEST_F(Bars, FlexibleSharesAndSaturation) {
    bar->setBounds(0, 0, 140, 10);
    bar->horizontalAlignment = 0;
    gui::FlexibleControl* one = flexible(10, 1);
    gui::FlexibleControl* three = flexible(30, 3);
    // 100 free pixels: 25 and 75.
    EXPECT_EQ(one->getPosition(), Rect(0, 0, 35, 10));
    EXPECT_EQ(three->getPosition(), Rect(35, 0, 140, 10));
    // The base width survives the stretch to 35, so a later layout shares the free space from 10
    // again and does not build on its own result.
    EXPECT_EQ(one->baseWidth, 10);
    EXPECT_EQ(three->baseWidth, 30);
    // A maximum stops one; the rest goes to the other.
    one->maxWidth = 20;
    bar->layout();
    EXPECT_EQ(one->getPosition(), Rect(0, 0, 20, 10));
    EXPECT_EQ(three->getPosition(), Rect(20, 0, 140, 10));
    // Shrinking below the bases down to the minimums.
    one->minWidth = 8;
    three->minWidth = 25;
    // The minimums add up to 33, more than the bar's 20. They win over the bar's width, so the
    // children overflow it by 13.
    bar->setSize(20, 10);
    EXPECT_EQ(one->getPosition().width(), 8);
    EXPECT_EQ(three->getPosition().width(), 25);
}

TEST_F(Bars, HiddenChildClosesItsGap) {
    bar->setBounds(0, 0, 100, 10);
    bar->horizontalAlignment = 0;
    bar->spacing = 4;
    fixed(10);
    gui::Control* b = fixed(10);
    gui::Control* c = fixed(10);
    // Two children of 10 and two gaps of 4 come first: 28. Once b is hidden, its width and one gap
    // go, which leaves 14.
    EXPECT_EQ(c->getPosition().left, 28);
    int done = 0;
    guitest::EventCounter counter{&done};
    bar->layoutDone.addListener(&counter, &guitest::EventCounter::on);
    b->visible = false;
    EXPECT_EQ(c->getPosition().left, 14);
    EXPECT_EQ(done, 1);
    // The counter lives on the stack and the bar outlasts it, so the listener must be removed
    // before the test returns.
    bar->layoutDone.removeListener(&counter, &guitest::EventCounter::on);
}

TEST_F(Bars, AnimatesAndCancelsItsAnimationsWhenItGoes) {
    // A bar fades and slides like any animated control, and takes its animations with it.
    gui::Animator animator{ui};
    // The clock is built on the fake interface, so ui.advance moves the animations on and no real
    // time passes.
    animator.clockFactory = [this] { return new guitest::FakeClock(ui); };
    animator.rate = 50;
    animator.running = true;
    bar->animator = &animator;
    bar->setBounds(0, 0, 200, 20);
    gui::fade(&animator, *bar, 0, 100);
    gui::MoveAnimation* move = new gui::MoveAnimation(animator, *bar, gui::Point(0, 50));
    move->duration = 100;
    // 40 of the 100 units have passed, so the fade has begun but both animations are still bound
    // when the bar is deleted.
    ui.advance(40);
    EXPECT_LT(bar->opacity.get(), 255);
    EXPECT_EQ(animator.getBindingCount(), 2u);
    delete bar;
    bar = nullptr;
    EXPECT_EQ(animator.getBindingCount(), 0u);
    // Time runs beyond the planned end of both animations. A binding left behind would now write
    // to the deleted bar.
    ui.advance(100);
}

} // namespace
