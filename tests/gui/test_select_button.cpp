// Select buttons: captions and check marks from the value, menu choices, and the wheel.
#include "gui/SelectButton.h"

#include "gui/Text.h"
#include "tests/gui/FakeUserInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gui::Point;
using gui::SelectButton;
using guitest::FakePopupMenu;
using guitest::FakeUserInterface;

// Keeps the phase of each edit notice in order of arrival, so a test can compare the whole
// sequence with one vector and catch a doubled or missing notice.
struct Recorder : gui::ValueControlListener {
    std::vector<int> phases;
    int getLinkedValueChange(gui::ValueControl&, int) override { return 0; }
    void valueControlEdited(gui::ValueControl&, int phase, int) override { phases.push_back(phase); }
};

// The range starts at 2 on purpose: an item's index is the value minus the minimum, so value 2 is
// the first item and a mix-up of value and index shows.
struct Select : ::testing::Test {
    FakeUserInterface ui{300, 100};
    SelectButton* b = nullptr;
    void SetUp() override {
        b = new SelectButton(ui);
        b->setBounds(10, 10, 80, 20);
        b->parent = ui.root;
        b->minimum = 2;
        b->maximum = 12;
        b->value = 2;
    }
    std::string caption() { return b->getCaption().text.get(); }
    // Positions of the checked menu entries.
    std::vector<int> checks() {
        // These are menu positions, in which separators count, and not item indexes or values.
        std::vector<int> out;
        for (int p = 0; p < b->getMenu().getItemCount(); ++p)
            if (b->getMenu().getItem(p)->checked) out.push_back(p);
        return out;
    }
    gui::MenuItem& entry(int position) { return *b->getMenu().getItem(position); }
    // The point lies inside the button's bounds (x 10 to 90, y 10 to 30). The second vector is 120
    // times the first, so a step of -1 arrives as -120.
    void wheel(float y) { ui.root->onWheel(Point(50, 20), 0, gui::WheelVector{0, y}, gui::WheelVector{0, 120 * y}); }
};

TEST_F(Select, CaptionsAndChecks) {
    b->addItem("Low");
    b->addItem("Mid", "Middle band");
    b->addItem("High");
    // With two texts given, the menu entry shows the second, while the caption below still shows
    // the first.
    EXPECT_EQ(entry(1).text.get(), "Middle band");
    b->value = 3;
    EXPECT_EQ(caption(), "Mid");
    EXPECT_EQ(checks(), std::vector<int>{1});
    // The value stays 3 here; the mixed state alone replaces the caption and takes the check mark
    // away.
    b->mixed = true;
    EXPECT_EQ(caption(), "(Multiple)");
    EXPECT_TRUE(checks().empty());
    b->mixedText = "Various";
    EXPECT_EQ(caption(), "Various");
    b->mixed = false;
    b->value = 7; // past the last item
    EXPECT_EQ(caption(), "");
    EXPECT_TRUE(checks().empty());
    b->minimum = 6; // value 7 is now item 1
    EXPECT_EQ(caption(), "Mid");
}

TEST_F(Select, SeparatorsDoNotShiftCaptions) {
    b->addItem("A");
    b->getMenu().addSeparator();
    b->addItem("B");
    b->getMenu().addSeparator();
    b->addItem("C");
    // The separators sit at positions 1 and 3. Value 4 is item 2 (4 - 2), whose entry is at
    // position 4, so the check must skip separators while the caption counts items only.
    const struct {
        int value;
        const char* caption;
        int checkedPosition;
    } cases[] = {{2, "A", 0}, {3, "B", 2}, {4, "C", 4}};
    for (const auto& c : cases) {
        b->value = c.value;
        EXPECT_EQ(caption(), c.caption) << c.value;
        EXPECT_EQ(checks(), std::vector<int>{c.checkedPosition}) << c.value;
    }
}

TEST_F(Select, HiddenItemShowsTheNextVisibleOne) {
    for (const char* name : {"A", "B", "C"}) b->addItem(name);
    entry(1).visible = false;
    b->value = 3;
    EXPECT_EQ(caption(), "C");
    EXPECT_EQ(checks(), std::vector<int>{1}); // the check stays on the chosen item
    entry(2).visible = false;
    // Hiding an entry is not a change of value, so the test asks for the new caption itself.
    b->updateSelection();
    EXPECT_EQ(caption(), "A"); // none after it: the last visible one before
}

TEST_F(Select, CaptionTarget) {
    b->addItem("A");
    b->addItem("B");
    auto* shown = new gui::Button(ui);
    shown->parent = ui.root;
    b->captionTarget = shown;
    b->value = 3;
    EXPECT_EQ(shown->getCaption().text.get(), "B");
    // While a target shows the text, the button's own caption is empty; deleting the target clears
    // the reference and brings the caption back.
    EXPECT_EQ(caption(), "");
    delete shown;
    EXPECT_EQ(b->captionTarget.get(), nullptr);
    EXPECT_EQ(caption(), "B");
}

TEST_F(Select, PressChoosesFromTheMenuInOneEdit) {
    b->addItem("A");
    b->getMenu().addSeparator();
    b->addItem("B");
    Recorder recorder;
    b->setListener(&recorder);
    auto& menu = static_cast<FakePopupMenu&>(b->getMenu());
    menu.choice = 2;
    ui.root->onPointerMove(Point(20, 15), 0);
    ui.root->onButtonDown(gui::LeftButton, Point(20, 15), gui::ModLeftButton);
    ASSERT_EQ(menu.shownAt.size(), 1u);
    EXPECT_EQ(menu.shownAt[0], b->getRootContentRect());
    // The separator takes no value: B is item 1, so the choice gives 2 + 1 = 3.
    EXPECT_EQ(b->value, 3);
    EXPECT_EQ(caption(), "B");
    // Choice, change and end of the edit all happen within the button press, so the release
    // further down must add no fourth phase.
    EXPECT_FALSE(b->isEditing());
    EXPECT_EQ(recorder.phases, (std::vector<int>{gui::EditBegin, gui::EditChange, gui::EditEnd}));
    ui.root->onButtonUp(gui::LeftButton, Point(20, 15), 0);
    EXPECT_EQ(recorder.phases.size(), 3u);
    // The recorder dies with this test body, before the fixture does, so it is detached first.
    b->setListener(nullptr);
}

TEST_F(Select, WheelSkipsAndStopsAtTheEnds) {
    for (const char* name : {"A", "B", "C", "D", "E"}) b->addItem(name);
    b->getMenu().insertSeparator(1);
    // The separator at position 1 moves B to position 2 and C to position 3.
    entry(2).enabled = false; // B
    entry(3).visible = false; // C
    // From A (2) a step down passes B and C and lands on D (5), the next on E (6), and a third
    // stays there. Going up, D leads straight to A, where a further step changes nothing.
    const struct {
        float y;
        int value;
    } steps[] = {{-1, 5}, {-1, 6}, {-1, 6}, {1, 5}, {1, 2}, {1, 2}, {-1, 5}};
    for (const auto& s : steps) {
        wheel(s.y);
        EXPECT_EQ(b->value, s.value) << s.y;
    }
    EXPECT_EQ(caption(), "D");
}

TEST_F(Select, WheelNeedsACaptionText) {
    b->addItem("A");
    b->addItem("B");
    gui::Button shown(ui);
    b->captionTarget = &shown;
    // With the caption shown elsewhere the button refuses both the start of the gesture and the
    // step, and the value stays at the minimum.
    EXPECT_FALSE(b->onMouseWheel(gui::WheelBegin, Point(5, 5), 0, gui::WheelVector{0, 0}, gui::WheelVector{0, 0}));
    EXPECT_FALSE(b->onMouseWheel(gui::WheelStep, Point(5, 5), 0, gui::WheelVector{0, -1}, gui::WheelVector{0, -120}));
    EXPECT_EQ(b->value, 2);
    b->captionTarget = nullptr;
}

} // namespace
