// Popup buttons: hover popups on the fake clock, pinning, holds, the on state, and presses handed
// to a control of the popup.
#include "gui/PopupButton.h"

#include "gui/Dialog.h"
#include "gui/FloatValueButton.h"
#include "gui/MemoryBitmap.h"
#include "gui/MultiLabel.h"
#include "tests/gui/FakeClock.h"
#include "tests/gui/FakeUserInterface.h"
#include "tests/gui/Probe.h"

#include <gtest/gtest.h>

namespace {

using gui::Point;
using gui::Rect;
using guitest::FakeUserInterface;

struct Popups : ::testing::Test {
    FakeUserInterface ui{300, 200};
    gui::PopupButton* button = new gui::PopupButton(ui, nullptr, 1);
    guitest::Probe* popup = new guitest::Probe(ui, "popup");
    Popups() {
        button->setBounds(10, 10, 40, 20);
        button->parent = ui.root;
        popup->setBounds(10, 30, 100, 60);
        popup->parent = ui.root;
        popup->hitThreshold = 0;
        button->setPopupControl(popup);
    }
    void moveTo(int x, int y) { ui.root->onPointerMove(Point(x, y), 0); }
    void click(int x, int y) {
        ui.root->onButtonDown(gui::LeftButton, Point(x, y), gui::ModLeftButton);
        ui.root->onButtonUp(gui::LeftButton, Point(x, y), 0);
    }
};

TEST_F(Popups, ToggledByOn) {
    EXPECT_EQ(popup->opacity, 0);
    EXPECT_TRUE(button->toggles);
    click(20, 20);
    EXPECT_TRUE(button->on);
    EXPECT_EQ(popup->opacity, 255);
    button->performCommand(3);
    click(20, 20);
    EXPECT_EQ(popup->opacity, 0);
    button->performCommand(4);
    EXPECT_EQ(popup->opacity, 255);
    button->enabled = false;
    EXPECT_FALSE(button->on);
    EXPECT_EQ(popup->opacity, 0);
}

TEST_F(Popups, HoverStaysWhileMovingIntoThePopup) {
    button->popupMode = 1;
    EXPECT_FALSE(button->toggles);
    moveTo(20, 20);
    EXPECT_EQ(popup->opacity, 255);
    moveTo(200, 150); // leaves both
    ui.advance(149);
    EXPECT_EQ(popup->opacity, 255);
    moveTo(20, 50); // into the popup in time
    ui.advance(500);
    EXPECT_EQ(popup->opacity, 255);
    moveTo(200, 150);
    ui.advance(149);
    EXPECT_EQ(popup->opacity, 255);
    ui.advance(1);
    EXPECT_EQ(popup->opacity, 0);
}

TEST_F(Popups, ClickPinsAndHoldsFreeze) {
    button->popupMode = 1;
    moveTo(20, 20);
    click(20, 20);
    EXPECT_TRUE(button->isPinned());
    EXPECT_TRUE(button->on);
    moveTo(200, 150);
    ui.advance(1000);
    EXPECT_EQ(popup->opacity, 255);
    moveTo(20, 20);
    click(20, 20);
    EXPECT_FALSE(button->on);
    EXPECT_EQ(popup->opacity, 0);
    // Pinned during a hold: unpinned at its end.
    button->lockPopup();
    button->lockPopup();
    button->on = true;
    EXPECT_EQ(popup->opacity, 255);
    button->unlockPopup();
    EXPECT_TRUE(button->on);
    button->unlockPopup();
    EXPECT_TRUE(button->on); // not pinned by a click: stays
}

TEST_F(Popups, PressHandedToATarget) {
    button->popupMode = 2;
    auto* slider = new gui::FloatValueButton(ui);
    slider->setBounds(20, 40, 60, 10);
    slider->parent = ui.root;
    slider->verticalDrag = false;
    slider->maximum = 50; // one step per 4 px
    slider->value = 10;
    button->targets[0] = {slider, Rect(0, 0, 20, 20)};
    ui.root->onButtonDown(gui::LeftButton, Point(15, 15), gui::ModLeftButton);
    EXPECT_EQ(button->getPressMode(), 1);
    EXPECT_EQ(popup->opacity, 255);
    ui.root->onPointerMove(Point(15, 11), gui::ModLeftButton); // 4 px: not yet
    EXPECT_EQ(button->getPressMode(), 1);
    ui.root->onPointerMove(Point(15, 7), gui::ModLeftButton); // up 8 px drives the slider right
    EXPECT_EQ(button->getPressMode(), 2);
    ui.root->onPointerMove(Point(15, -1), gui::ModLeftButton);
    EXPECT_EQ(slider->value, 14);
    EXPECT_TRUE(slider->isEditing());
    ui.root->onButtonUp(gui::LeftButton, Point(200, 150), 0);
    EXPECT_FALSE(slider->isEditing());
    EXPECT_EQ(popup->opacity, 0);
    EXPECT_FALSE(button->on);
    EXPECT_FALSE(button->isEditing());
}

TEST_F(Popups, DeletedPopupIsForgotten) {
    delete popup;
    EXPECT_EQ(button->getPopupControl(), nullptr);
    click(20, 20);
    EXPECT_TRUE(button->on);
}

// With the window's animator the popup fades: in and out over 200 ms, stepped every 20 ms.
struct FadingPopups : Popups {
    gui::Animator animator{ui};
    FadingPopups() {
        animator.clockFactory = [this] { return new guitest::FakeClock(ui); };
        animator.rate = 50;
        animator.running = true;
        button->animator = &animator;
    }
    // The controls go before their animator.
    ~FadingPopups() override { ui.root->deleteAllChildren(); }
};

TEST_F(FadingPopups, HoverPopupFadesInAndOutOnTheTimers) {
    button->popupMode = 1;
    moveTo(20, 20);
    EXPECT_EQ(popup->opacity, 0);
    ui.advance(100);
    EXPECT_GT(popup->opacity, 0);
    EXPECT_LT(popup->opacity, 255);
    ui.advance(120);
    EXPECT_EQ(popup->opacity, 255);
    // Leaving starts the 150 ms hide timer; only then the fade out begins.
    moveTo(200, 150);
    ui.advance(149);
    EXPECT_EQ(popup->opacity, 255);
    ui.advance(60);
    EXPECT_LT(popup->opacity, 255);
    EXPECT_GT(popup->opacity, 0);
    // Back on the button halfway: the fade turns round from where it is.
    const int halfway = popup->opacity;
    moveTo(20, 20);
    ui.advance(20);
    EXPECT_GT(popup->opacity, halfway);
    ui.advance(200);
    EXPECT_EQ(popup->opacity, 255);
    // Shown again while already shown: nothing left running on its opacity.
    const std::size_t bound = animator.getBindingCount();
    button->showPopup();
    EXPECT_EQ(animator.getBindingCount(), bound);
    moveTo(200, 150);
    ui.advance(150 + 220);
    EXPECT_EQ(popup->opacity, 0);
}

TEST_F(FadingPopups, APopupDeletedWhileFadingStopsItsFade) {
    button->on = true;
    ui.advance(40);
    EXPECT_GT(animator.getBindingCount(), 0u);
    delete popup;
    EXPECT_EQ(animator.getBindingCount(), 0u);
    ui.advance(200); // ASan reports the fade writing into the deleted popup
}

TEST_F(Popups, RegisteredWithAnOverlayItsLabelsAreDrawnButTakeNoClicks) {
    auto* label = new gui::Label(ui);
    label->parent = popup;
    label->setBounds(5, 5, 50, 20);
    label->backgroundColor = gui::Color(0, 200, 0);
    auto* inner = new gui::Control(ui);
    inner->parent = popup;
    inner->setBounds(60, 5, 30, 30);
    auto* nested = new gui::Label(ui);
    nested->parent = inner;
    nested->setBounds(0, 0, 20, 20);
    auto* overlay = new gui::Overlay(ui);
    button->registerWithOverlay(*overlay);
    ASSERT_EQ(overlay->getControls().size(), 4u);
    EXPECT_EQ(overlay->getControls()[0], button);
    EXPECT_EQ(overlay->getControls()[1], popup);
    EXPECT_EQ(overlay->getControls()[2], label);
    EXPECT_EQ(overlay->getControls()[3], nested);
    overlay->open();
    button->on = true;
    gui::MemoryBitmap bitmap(300, 200);
    ui.root->paintTree(bitmap.getCanvas());
    // The label is drawn above the dimming, undimmed.
    EXPECT_EQ(bitmap.getPixel({20, 40}), gui::Color(0, 200, 0));
    // A click there goes to the popup under it, not to the label.
    EXPECT_EQ(overlay->findControlAt({20, 40}), 1);
    EXPECT_EQ(overlay->findControlAt({75, 45}), 1);
    EXPECT_EQ(overlay->findControlAt({20, 20}), 0);
}

} // namespace
