// Toggle buttons: value and on state, on values, radio groups and their shared edit.
#include "gui/ToggleButton.h"

#include "tests/gui/ControlFixture.h"
#include "tests/gui/FakeUserInterface.h"

#include <gtest/gtest.h>

namespace {

using gui::Point;
using gui::ToggleButton;
using guitest::FakeUserInterface;

// Stores the phases in order, so that a group press can be checked as one complete edit.
struct Recorder : gui::ValueControlListener {
    std::vector<int> phases;
    int getLinkedValueChange(gui::ValueControl&, int) override { return 0; }
    void valueControlEdited(gui::ValueControl&, int phase, int) override { phases.push_back(phase); }
};

// Buttons are 20 wide, so with left edges at 0, 30 and 60 the clicks at 5 and 65 each hit exactly
// one.
struct Toggles : ::testing::Test {
    FakeUserInterface ui{300, 100};
    ToggleButton* make(int x) {
        auto* b = new ToggleButton(ui);
        b->setBounds(x, 0, 20, 20);
        b->parent = ui.root;
        return b;
    }
    // The pointer moves there first, so the button is already under it when the press comes.
    void click(int x) {
        ui.root->onPointerMove(Point(x, 5), 0);
        ui.root->onButtonDown(gui::LeftButton, Point(x, 5), gui::ModLeftButton);
        ui.root->onButtonUp(gui::LeftButton, Point(x, 5), 0);
    }
};

TEST_F(Toggles, OnFollowsValueAndBack) {
    ToggleButton* b = make(0);
    EXPECT_EQ(b->maximum, 1);
    click(5);
    EXPECT_TRUE(b->on);
    EXPECT_EQ(b->value, 1);
    b->value = 0;
    EXPECT_FALSE(b->on);
    struct Case {
        int onValue, maximum;
        bool on;
        int value;
    } cases[] = {{3, 5, true, 3}, {3, 5, false, 0}, {0, 1, false, 1}, {0, 1, true, 0}, {1, 1, false, 0}};
    for (const Case& c : cases) {
        b->maximum = c.maximum;
        b->onValue = c.onValue;
        // Setting the opposite state first makes the next line a real change in every case.
        b->on = !c.on;
        b->on = c.on;
        EXPECT_EQ(b->value, c.value) << c.onValue << " " << c.on;
    }
    b->onValue = 3;
    b->value = 2; // from 2 up any positive value is on
    EXPECT_TRUE(b->on);
}

TEST_F(Toggles, RadioGroup) {
    ToggleButton* owner = make(0);
    ToggleButton* second = make(30);
    ToggleButton* third = make(60);
    Recorder recorder;
    owner->setListener(&recorder);
    owner->addGroupButton(*second);
    owner->addGroupButton(*third);
    // The owner is choice 0 and each added button takes the next number, so two additions raise
    // the maximum to 2.
    EXPECT_EQ(owner->maximum, 2);
    EXPECT_TRUE(owner->on);
    click(65);
    EXPECT_EQ(owner->value, 2);
    EXPECT_FALSE(owner->on);
    EXPECT_FALSE(second->on);
    EXPECT_TRUE(third->on);
    // The member's press is one edit of the owner.
    EXPECT_EQ(recorder.phases, (std::vector<int>{0, 1, 2}));
    // Clicking the member that is already on must not switch it off, since a group keeps one
    // choice.
    click(65);
    EXPECT_EQ(owner->value, 2);
    EXPECT_TRUE(third->on);
    click(5);
    EXPECT_EQ(owner->value, 0);
    EXPECT_TRUE(owner->on);
    EXPECT_FALSE(third->on);
    // It also works from the value side: setting the owner's value picks the member.
    owner->value = 1;
    EXPECT_TRUE(second->on);
    EXPECT_FALSE(owner->on);
    // The owner's look and hint reach the members.
    owner->hint = "Mode";
    owner->opacity = 100;
    owner->visible = false;
    EXPECT_EQ(third->hint.get(), "Mode");
    EXPECT_EQ(third->opacity, 100);
    EXPECT_FALSE(third->visible);
    delete second;
    // A deleted member leaves the group by itself. The owner counts as an entry, so it and the
    // third button remain.
    EXPECT_EQ(owner->getGroup().size(), 2u);
    // Detached because the recorder goes away before the button does.
    owner->setListener(nullptr);
}

} // namespace
