// Dialogs, the overlay and the menu model.
#include "gui/Dialog.h"
#include "gui/FileDialogs.h"
#include "gui/Menu.h"

#include "tests/gui/FakeClock.h"
#include "tests/gui/FakeUserInterface.h"

#include <gtest/gtest.h>

using gui::Color;
using gui::Rect;
using guitest::FakeUserInterface;

namespace {

// Fills its whole area with one flat colour, so a single pixel tells which control was painted
// there and whether it was dimmed.
struct Block : gui::Control {
    Block(gui::UserInterface& ui, Color colour) : gui::Control(ui), colour(colour) {}
    void paint(gui::Canvas& canvas) override { canvas.fillRect(getLocalRect(), colour); }
    Color colour;
};

} // namespace

// Setting the parent also hands over deletion. The count is taken with dialog and child both
// alive, so deleting the dialog must lower it by two.
TEST(Dialog, CoversTheRootAndDeletesItsChildren) {
    FakeUserInterface ui(200, 100);
    auto* dialog = new gui::Dialog(ui);
    EXPECT_EQ(dialog->getParent(), ui.root);
    EXPECT_EQ(dialog->getPosition(), Rect(0, 0, 200, 100));
    EXPECT_EQ(dialog->anchors.get(), 15u);
    auto* child = new gui::Control(ui);
    child->parent = dialog;
    const std::size_t before = ui.getComponentCount();
    delete dialog;
    EXPECT_EQ(ui.getComponentCount(), before - 2);
}

// Without an animator both opacity changes happen at once, but close only queues the deletion. The
// overlay may therefore still be read after close, and must not be touched once the queue is
// drained.
TEST(Overlay, OpensOpaqueWithoutAnimatorAndDeletesItselfAfterClose) {
    FakeUserInterface ui(200, 100);
    auto* overlay = new gui::Overlay(ui);
    overlay->open();
    EXPECT_EQ(overlay->opacity.get(), 255);
    EXPECT_EQ(overlay->getPosition(), Rect(0, 0, 200, 100));
    const std::size_t before = ui.getComponentCount();
    overlay->close();
    EXPECT_EQ(overlay->opacity.get(), 0);
    EXPECT_EQ(ui.getComponentCount(), before); // still there until the message runs
    ui.drainQueue(ui.getEventQueue());
    EXPECT_EQ(ui.getComponentCount(), before - 1);
}

// The fake clock moves only through ui.advance, and at a rate of 50 one step takes 20 ms. Opacity
// starts at 1, not 0, and must be full after 160 ms. The deletion still needs the queue to run
// after the fade out.
TEST(Overlay, FadesInAndOutWithAnAnimator) {
    FakeUserInterface ui(200, 100);
    gui::Animator animator(ui);
    animator.clockFactory = [&ui] { return new guitest::FakeClock(ui); };
    animator.rate = 50;
    animator.running = true;
    auto* overlay = new gui::Overlay(ui);
    overlay->animator = &animator;
    overlay->open();
    EXPECT_EQ(overlay->opacity.get(), 1);
    ui.advance(160);
    EXPECT_EQ(overlay->opacity.get(), 255);
    const std::size_t before = ui.getComponentCount();
    overlay->close();
    ui.advance(220);
    ui.drainQueue(ui.getEventQueue());
    EXPECT_EQ(ui.getComponentCount(), before - 1);
}

TEST(Overlay, DimsAndRedrawsItsControlsAbove) {
    FakeUserInterface ui(100, 60);
    auto* back = new Block(ui, Color(200, 200, 200));
    back->setBounds(0, 0, 100, 60);
    back->parent = ui.root;
    auto* knob = new Block(ui, Color(255, 0, 0));
    knob->setBounds(10, 10, 20, 20);
    knob->parent = back;
    auto* hidden = new Block(ui, Color(0, 255, 0));
    hidden->setBounds(50, 10, 20, 20);
    hidden->parent = back;
    hidden->visible = false;
    auto* overlay = new gui::Overlay(ui);
    // Black at alpha 128 leaves 127/255 of what lies below: 200 * 127 / 255 is 99.6, rounded to
    // 100.
    overlay->dimColour = Color(0, 0, 0, 128);
    overlay->addControl(knob);
    overlay->addControl(hidden);
    overlay->open();
    gui::MemoryBitmap bitmap(100, 60);
    ui.root->paintTree(bitmap.getCanvas());
    EXPECT_EQ(bitmap.getPixel({15, 15}), Color(255, 0, 0)); // above the dimming
    EXPECT_EQ(bitmap.getPixel({60, 15}), Color(100, 100, 100)); // 200 dimmed by half
    EXPECT_EQ(bitmap.getPixel({5, 5}), Color(100, 100, 100));
    // The result is the index in the order of addControl, so knob is 0. The point (5, 5) hits only
    // back, which was not added.
    EXPECT_EQ(overlay->findControlAt({15, 15}), 0);
    EXPECT_EQ(overlay->findControlAt({60, 15}), -1); // not showing
    EXPECT_EQ(overlay->findControlAt({5, 5}), -1);
}

// Both squares are centred on (30, 30). The outer marker moves down by (40 + 20) / 4 - 1 = 14 to y
// = 44, past the inner square's end at 40 but still inside the outer one, which ends at 50.
TEST(Overlay, MarkersOfNestedControlsDoNotCoincide) {
    FakeUserInterface ui(200, 100);
    auto* outer = new gui::Control(ui);
    outer->setBounds(10, 10, 40, 40);
    outer->parent = ui.root;
    auto* inner = new gui::Control(ui);
    inner->setBounds(20, 20, 20, 20);
    inner->parent = ui.root;
    gui::Overlay overlay(ui);
    overlay.addControl(outer);
    overlay.addControl(inner);
    EXPECT_EQ(overlay.getMarkerPosition(0), (gui::Point{30, 30 + (40 + 20) / 4 - 1}));
    EXPECT_EQ(overlay.getMarkerPosition(1), (gui::Point{30, 30}));
}

TEST(Menu, SeparatorsAndItems) {
    gui::Menu menu;
    for (const char* name : {"a", "b", "c", "d", "e"}) menu.addItem(new gui::MenuItem(name));
    menu.insertSeparator(2);
    ASSERT_EQ(menu.getItemCount(), 6);
    EXPECT_TRUE(menu.getItem(2)->isSeparator());
    EXPECT_EQ(menu.getItem(3)->text.get(), "c");
    // The index of the new entry is returned. With seven entries the valid indexes are 0 to 6, and
    // getItem gives null on either side of them.
    EXPECT_EQ(menu.addSeparator(), 6);
    EXPECT_EQ(menu.getItem(7), nullptr);
    EXPECT_EQ(menu.getItem(-1), nullptr);
    // The counter belongs to the class, not to this menu, so only its growth can be compared.
    const std::uint64_t destroyed = gui::Menu::getDestroyedItemCount();
    menu.clear();
    EXPECT_EQ(menu.getItemCount(), 0);
    EXPECT_EQ(gui::Menu::getDestroyedItemCount(), destroyed + 7);
}

TEST(Menu, SelectedRunsTheHandler) {
    struct Chosen {
        int count = 0;
        void onSelected(NotifyEvent::Argument) { ++count; }
    } chosen;
    gui::MenuItem item("Save", NotifyEvent::createHandler(&chosen, &Chosen::onSelected));
    item.onSelected();
    EXPECT_EQ(chosen.count, 1);
}

// A colon is added only to a title that has text and does not already end in one.
TEST(FolderDialog, TitleGetsAColon) {
    EXPECT_EQ(gui::makeFolderDialogTitle("Select a folder to store your presets"),
              "Select a folder to store your presets:");
    EXPECT_EQ(gui::makeFolderDialogTitle("Folder:"), "Folder:");
    EXPECT_EQ(gui::makeFolderDialogTitle(""), "");
}
