// Popup buttons: hover popups on the fake clock, pinning, holds, the on state, and presses handed
// to a control of the popup.
#include "gui/PopupButton.h"

#include "gui/FloatValueButton.h"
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

} // namespace
