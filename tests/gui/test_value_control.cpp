// Value controls: range and clamping, positions, edit phases and their listener, the hold of an
// open edit, overshoot and reverse, linked groups, and the hover cross-fade.
#include "gui/ValueControl.h"

#include "gui/MemoryBitmap.h"
#include "tests/gui/ControlFixture.h"
#include "tests/gui/FakeUserInterface.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace {

using gui::Point;
using guitest::FakeUserInterface;

// Stands in for the listener and turns each edit call into one string, so a test can compare a
// whole edit at once. The form is index:phase/delta=value, with phase 0 for begin, 1 for change
// and 2 for end. The value is read during the call, so "7:1/10=100" means a change of 10 that has
// already brought the control to 100.
struct Recorder : gui::ValueControlListener {
    std::vector<std::string> log;
    // Returned for every linked-change query, whatever the control or the requested step. At 0 a
    // control is limited by its own range alone.
    int linkedChange = 0;
    int getLinkedValueChange(gui::ValueControl&, int) override { return linkedChange; }
    void valueControlEdited(gui::ValueControl& c, int phase, int delta) override {
        log.push_back(std::to_string(c.parameterIndex) + ":" + std::to_string(phase) + "/" + std::to_string(delta) +
                      "=" + std::to_string(c.value));
    }
};

// Reaches absoluteChange and groupMode through a derived class, so tests can switch them directly
// instead of going through modifier keys.
struct Valued : gui::ValueControl {
    using gui::ValueControl::ValueControl;
    void setAbsolute(bool on) { absoluteChange = on; }
    void setGroupMode(bool on) { groupMode = on; }
};

struct Values : ::testing::Test {
    FakeUserInterface ui;
    Recorder recorder;
    // The control goes on the heap because the interface deletes the components still registered
    // when it is destroyed; a test deletes one itself only to check that case. Each is 50 pixels
    // wide, so tests with several controls pass an x that keeps them apart.
    Valued* make(int index, int x = 0) {
        auto* c = new Valued(ui);
        c->setBounds(x, 0, 50, 50);
        c->parent = ui.root;
        c->parameterIndex = index;
        c->setListener(&recorder);
        return c;
    }
};

TEST_F(Values, RangeTable) {
    // The bound set last wins and pushes the other one away to keep at least one step between
    // them. With 10 to 20 and value 15, a maximum of 5 moves the minimum to 4 and the value to 5.
    // Equal bounds count as a collision too: a maximum of 0 over a minimum of 0 gives -1 to 0.
    struct Case {
        int min0, max0, value0;
        bool setMaximum;
        int set;
        int min, max, value;
    } cases[] = {
        {10, 20, 15, true, 5, 4, 5, 5},
        {0, 7, 3, false, 7, 7, 8, 7},
        {0, 100, 50, true, 40, 0, 40, 40},
        {0, 100, 50, false, 60, 60, 100, 60},
        {0, 100, 50, true, 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        Valued v(ui);
        // The maximum goes first: the range starts at 0 to 4096, so neither assignment collides
        // with the other bound and the case starts from exactly its own numbers.
        v.maximum = c.max0;
        v.minimum = c.min0;
        v.value = c.value0;
        if (c.setMaximum)
            v.maximum = c.set;
        else
            v.minimum = c.set;
        EXPECT_EQ(v.minimum, c.min);
        EXPECT_EQ(v.maximum, c.max);
        EXPECT_EQ(v.value, c.value);
        EXPECT_EQ(v.getRawValue(), c.value);
    }
    // A fresh control shows the default range, 0 to 4096, by clamping at both ends.
    Valued v(ui);
    v.value = 5000;
    EXPECT_EQ(v.value, 4096);
    v.value = -3;
    EXPECT_EQ(v.value, 0);
}

TEST_F(Values, PositionsRoundHalfUp) {
    Valued v(ui);
    v.maximum = 36000;
    struct Case {
        int max;
        float position;
        // With a maximum of 4, position 0.124 gives 0.496 and rounds to 0, while 0.125 gives
        // exactly 0.5 and rounds up to 1. Positions outside 0 to 1 are clamped, and NaN maps to
        // the minimum.
        int value;
    } cases[] = {{36000, 0.5f, 18000}, {36000, -0.1f, 0}, {36000, 1.2f, 36000}, {36000, std::nanf(""), 0},
                 {4, 0.124f, 0},       {4, 0.125f, 1},     {4, 0.874f, 3},      {4, 0.875f, 4}};
    for (const Case& c : cases) {
        v.maximum = c.max;
        EXPECT_EQ(v.mapNormalizedToValue(c.position), c.value) << c.max << " " << c.position;
    }
    v.minimum = 2;
    v.maximum = 6;
    v.setNormalizedValue(0.5f);
    EXPECT_EQ(v.value, 4);
    // The curve is applied to the position before the range: 0.5 becomes 0.25, and 2 + 0.25 * 4 is
    // 3.
    v.fromNormalized = [](float p) { return p * p; };
    EXPECT_EQ(v.mapNormalizedToValue(0.5f), 3);
}

TEST_F(Values, PhasesAndOvershootThenReverse) {
    Valued* v = make(7);
    v->maximum = 100;
    v->value = 90;
    v->changeValue(gui::EditBegin, 0);
    // Only 10 of the 60 fit below the maximum, and both the return value and the listener get the
    // 10 that was applied.
    EXPECT_EQ(v->changeValue(gui::EditChange, 60), 10);
    EXPECT_EQ(v->value, 100);
    // Pushed on past the end: nothing to change, the raw value stays at the end.
    EXPECT_EQ(v->changeValue(gui::EditChange, 40), 0);
    EXPECT_EQ(v->getRawValue(), 100);
    // Back by 10 moves at once.
    EXPECT_EQ(v->changeValue(gui::EditChange, -10), 10);
    EXPECT_EQ(v->value, 90);
    v->changeValue(gui::EditEnd, 0);
    // Four entries for five calls: the push that changed nothing was not reported.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"7:0/0=90", "7:1/10=100", "7:1/-10=90", "7:2/0=90"}));
    EXPECT_FALSE(v->isEditing());
}

TEST_F(Values, LinkedParametersWidenTheLimit) {
    Valued* v = make(1);
    v->maximum = 100;
    v->value = 100;
    // The linked parameter can still move by 5, so a request for 8 is cut to 5 rather than to 0.
    // The raw value runs on to 105 while the shown value stays at 100.
    recorder.linkedChange = 5;
    v->changeValue(gui::EditBegin, 0);
    // The control is at its end but a linked parameter still moves: the listener hears of it.
    EXPECT_EQ(v->changeValue(gui::EditChange, 8), 5);
    EXPECT_EQ(v->getRawValue(), 105);
    EXPECT_EQ(recorder.log.back(), "1:1/5=100");
}

TEST_F(Values, OpenEditHoldsItsValue) {
    Valued* v = make(1);
    v->value = 10;
    v->changeValue(gui::EditBegin, 0);
    v->changeValue(gui::EditChange, 5);
    // An assignment from outside during the edit must not pull the value away from the user, so it
    // still reads 10 + 5.
    v->value = 1000;
    EXPECT_EQ(v->value, 15);
    v->changeValue(gui::EditEnd, 0);
    v->value = 1000;
    EXPECT_EQ(v->value, 1000);
    EXPECT_EQ(v->getRawValue(), 1000);
}

TEST_F(Values, AbsoluteChangeToTheShownValue) {
    Valued* v = make(3);
    v->value = 10;
    int changes = 0;
    guitest::EventCounter counter{&changes};
    v->valueChanged.addListener(&counter, &guitest::EventCounter::on);
    v->setAbsolute(true);
    v->changeValue(gui::EditBegin, 0);
    v->changeValue(gui::EditChange, 0);
    EXPECT_EQ(changes, 0);
    // A mixed control shows no single value, so choosing the value it already holds counts as a
    // change and raises valueChanged, even with a delta of 0.
    v->mixed = true;
    v->changeValue(gui::EditChange, 0);
    EXPECT_EQ(changes, 1);
    // With an absolute change the listener is told delta 0, and linked parameters are not asked.
    recorder.linkedChange = 50;
    EXPECT_EQ(v->changeValue(gui::EditChange, 4), 4);
    EXPECT_EQ(recorder.log.back(), "3:1/0=14");
    v->changeValue(gui::EditEnd, 0);
    // The counter is a local, while the control lives until the fixture's interface goes, so it
    // has to be unhooked here.
    v->valueChanged.removeListener(&counter, &guitest::EventCounter::on);
}

TEST_F(Values, PressAndReleaseAreOneEdit) {
    Valued* v = make(1);
    ui.root->onButtonDown(gui::LeftButton, Point(5, 5), gui::ModLeftButton);
    EXPECT_TRUE(v->isEditing());
    // A second button joins; the edit ends with the last release.
    ui.root->onButtonDown(gui::RightButton, Point(5, 5), gui::ModLeftButton | gui::ModRightButton);
    ui.root->onButtonUp(gui::RightButton, Point(5, 5), gui::ModLeftButton);
    EXPECT_TRUE(v->isEditing());
    ui.root->onButtonUp(gui::LeftButton, Point(5, 5), 0);
    EXPECT_FALSE(v->isEditing());
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"1:0/0=0", "1:2/0=0"}));
}

TEST_F(Values, RightPressOnOneReleasedOverAnother) {
    Valued* a = make(1, 0);
    Valued* b = make(2, 100);
    ui.root->onButtonDown(gui::RightButton, Point(5, 5), gui::ModRightButton);
    // The pointer moves onto b with the button held, yet the release must end the edit on a, where
    // it began. An edit left open would make a ignore later assignments.
    ui.root->onPointerMove(Point(105, 5), gui::ModRightButton);
    ui.root->onButtonUp(gui::RightButton, Point(105, 5), 0);
    EXPECT_FALSE(a->isEditing());
    EXPECT_FALSE(b->isEditing());
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"1:0/0=0", "1:2/0=0"}));
    // Neither is frozen.
    a->value = 7;
    b->value = 8;
    EXPECT_EQ(a->value, 7);
    EXPECT_EQ(b->value, 8);
    // A release alone ends nothing.
    b->onMouseUp(gui::RightButton, Point(5, 5), 0);
    EXPECT_EQ(recorder.log.size(), 2u);
}

// Plain controls follow in value units, not in proportion to their ranges: a step of 10 takes b
// from 15 to 5 although its range is only 20. Passing true when c joins inverts the whole group,
// including b, which joined without it.
TEST_F(Values, LinkedGroupMirrors) {
    Valued* a = make(1, 0);
    Valued* b = make(2, 60);
    Valued* c = make(3, 120);
    b->maximum = 20;
    b->value = 15;
    c->value = 100;
    b->joinLinkedGroup(*a);
    c->joinLinkedGroup(*a, true);
    a->value = 50;
    a->setGroupMode(true);
    a->changeValue(gui::EditBegin, 0);
    // The group is inverted: b and c move down.
    EXPECT_EQ(a->changeValue(gui::EditChange, 10), 10);
    EXPECT_EQ(a->value, 60);
    EXPECT_EQ(b->value, 5);
    EXPECT_EQ(c->value, 90);
    // b stops at 0; the others go on.
    EXPECT_EQ(a->changeValue(gui::EditChange, 10), 10);
    EXPECT_EQ(b->value, 0);
    EXPECT_EQ(c->value, 80);
    // Switching the mode off mid-drag ends the others; the rest continues from the value.
    a->setGroupMode(false);
    a->changeValue(gui::EditChange, 1);
    EXPECT_FALSE(b->isEditing());
    // The value goes from 70 to 71 by a's own step, while c keeps the 80 it had when the mode was
    // switched off.
    EXPECT_EQ(a->value, 71);
    EXPECT_EQ(c->value, 80);
    a->changeValue(gui::EditEnd, 0);
    EXPECT_EQ(recorder.log.front(), "1:0/0=50");
    // Leaving: the last member leaves with the second last.
    EXPECT_EQ(b->leaveLinkedGroup(), a);
    EXPECT_EQ(a->getLinkedGroup()->members.size(), 2u);
    // Deleting a control also takes it out of its group. As b has already left, a would be alone,
    // so the group is dissolved.
    delete c;
    EXPECT_EQ(a->getLinkedGroup(), nullptr);
}

TEST_F(Values, GroupMovesByTheDisplayedDistance) {
    Valued* a = make(1, 0);
    Valued* b = make(2, 60);
    a->maximum = 100;
    b->maximum = 100;
    // The two functions must be inverses, since a follower's value is turned into its shown
    // position, moved, and turned back. For b, 20 of 100 is 0.2 linear and 0.1 shown.
    b->toNormalized = [](float f) { return f * 0.5f; };
    b->fromNormalized = [](float p) { return p * 2.0f; };
    b->value = 20; // shown at 0.1
    b->joinLinkedGroup(*a);
    a->setGroupMode(true);
    a->changeValue(gui::EditBegin, 0);
    a->changeValue(gui::EditChange, 10); // a moves 0.1 on its scale
    EXPECT_EQ(b->value, 40);             // 0.2 shown, 0.4 linear
    a->changeValue(gui::EditEnd, 0);
    EXPECT_FALSE(b->isEditing());
}

// Each call sets the mode anew from the whole mask: Alt turns it on, alone or with Shift or a
// mouse button, and Ctrl beside Alt turns it off again.
TEST_F(Values, ModifierModeSetsGroupMode) {
    struct Probe : Valued {
        using Valued::Valued;
        bool group() const { return groupMode; }
    } v(ui);
    v.setModifierMode(gui::ModAlt | gui::ModLeftButton);
    EXPECT_TRUE(v.group());
    v.setModifierMode(gui::ModAlt | gui::ModCtrl);
    EXPECT_FALSE(v.group());
    v.setModifierMode(gui::ModShift | gui::ModAlt);
    EXPECT_TRUE(v.group());
}

TEST_F(Values, RolloverBlend) {
    gui::RolloverValueControl c(ui);
    c.setBounds(0, 0, 2, 1);
    c.parent = ui.root;
    gui::MemoryBitmap normal, hover;
    normal.setSize(2, 1);
    hover.setSize(2, 1);
    normal.fillRect(normal.getBounds(), gui::Color(0, 0, 0, 255));
    hover.fillRect(hover.getBounds(), gui::Color(255, 255, 255, 255));
    c.restingAlpha = 100;
    auto& r = c.getRollover();
    // Starts at a value no blend yields, so the check for 100 proves that blendImages wrote it.
    int alpha = -1;
    gui::Rect src;
    EXPECT_EQ(r.blendImages(&normal, &hover, alpha, src), &normal);
    EXPECT_EQ(alpha, 100);
    // Without an animator the highlight jumps and repaints.
    ui.root->invalidations.clear();
    r.setHighlighted(true);
    EXPECT_EQ(r.getHighlightAlpha(), 255);
    EXPECT_FALSE(ui.root->invalidations.empty());
    EXPECT_EQ(r.blendImages(&normal, &hover, alpha, src), &hover);
    EXPECT_EQ(alpha, 255);
    // Partway, the result is a third bitmap mixed from both images, and the alpha moves from the
    // resting 100 towards 255 by the same share: 155 * 128 / 255 is 77 in integers, giving 177.
    // White over black at 128 gives a grey near 128, with one level allowed for rounding.
    r.setHighlightAlpha(128);
    gui::Bitmap* mix = r.blendImages(&normal, &hover, alpha, src);
    EXPECT_NE(mix, &normal);
    EXPECT_NE(mix, &hover);
    EXPECT_EQ(alpha, 100 + 155 * 128 / 255);
    EXPECT_EQ(src, gui::Rect(0, 0, 2, 1));
    const gui::Color px = mix->getPixel(Point(1, 0));
    EXPECT_NEAR(px.r, 128, 1);
    EXPECT_EQ(px.a, 255);
    // No normal image: the hover image at the highlight alpha.
    gui::MemoryBitmap empty;
    EXPECT_EQ(r.blendImages(&empty, &hover, alpha, src), &hover);
    EXPECT_EQ(alpha, 128);
    r.animationReleased(nullptr);
    EXPECT_EQ(r.getRunningAnimation(), nullptr);
}

} // namespace
