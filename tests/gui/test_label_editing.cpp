// In-place editing of labels through the platform's text editor: where the editor opens, what a
// typed text does, Tab and Shift+Tab between the editable items, Escape and refused texts.
#include "gui/MultiLabel.h"
#include "gui/Text.h"
#include "gui/TextEditor.h"

#include "tests/gui/ControlFixture.h"
#include "tests/gui/FakeUserInterface.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using gui::Color;
using gui::Point;
using gui::Rect;
using guitest::FakeTextEditor;
using guitest::FakeUserInterface;

struct PickyLabel : gui::MultiLabel {
    std::vector<bool> editable;
    bool refuse = false;
    PickyLabel(gui::UserInterface& ui, std::vector<bool> editable)
        : gui::MultiLabel(ui, static_cast<int>(editable.size())), editable(std::move(editable)) {}
    bool isItemEditable(int item) override { return editable[static_cast<std::size_t>(item)]; }
    void onEditCommitted() override {
        if (refuse) getEditor()->accepted = false;
        gui::MultiLabel::onEditCommitted();
    }
};

class LabelEditing : public ::testing::Test {
protected:
    void SetUp() override {
        ui.textEditors = true;
        panel = std::make_unique<gui::Control>(ui);
        panel->setBounds(30, 40, 190, 100);
        panel->parent = ui.root;
        label = std::make_unique<PickyLabel>(ui, std::vector<bool>{true, false, true});
        label->parent = panel.get();
        label->setPosition(5, 6);
        label->frameColor = Color(0, 0, 255);
        label->horizontalAlignment = 2;
        for (int i = 0; i < 3; ++i) label->getText(i).text = std::string("item") + static_cast<char>('0' + i);
        label->getText(2).colour = Color(200, 10, 10);
        label->getText(2).size = 11;
        label->editStarted.addListener(&started, &guitest::EventCounter::on);
        label->editCommitted.addListener(&committed, &guitest::EventCounter::on);
        label->editEnded.addListener(&ended, &guitest::EventCounter::on);
    }
    void TearDown() override {
        if (!label) return;
        label->editStarted.removeListener(&started, &guitest::EventCounter::on);
        label->editCommitted.removeListener(&committed, &guitest::EventCounter::on);
        label->editEnded.removeListener(&ended, &guitest::EventCounter::on);
    }
    FakeTextEditor& editor() { return *static_cast<FakeTextEditor*>(label->getEditor()); }
    // Runs what the editor posted to itself (its close after a key).
    void drain() { ui.drainQueue(ui.getEventQueue()); }

    FakeUserInterface ui{300, 200};
    std::unique_ptr<gui::Control> panel;
    std::unique_ptr<PickyLabel> label;
    int nStarted = 0, nCommitted = 0, nEnded = 0;
    guitest::EventCounter started{&nStarted}, committed{&nCommitted}, ended{&nEnded};
};

TEST_F(LabelEditing, OpensOverTheItemInRootCoordinatesWithItsText) {
    label->startEditing(2);
    ASSERT_NE(label->getEditor(), nullptr);
    EXPECT_TRUE(editor().isOpen());
    EXPECT_EQ(editor().opens, 1);
    EXPECT_EQ(nStarted, 1);
    EXPECT_EQ(label->getEditingItem(), 2);
    // The edit rectangle moved by the label's and the panel's positions.
    EXPECT_EQ(editor().rect.get(), label->getEditRect().offset(35, 46));
    EXPECT_EQ(editor().alignment.get(), 2);
    EXPECT_EQ(editor().typed, "item2");
    EXPECT_EQ(editor().getTextObject().colour.get(), Color(200, 10, 10));
    EXPECT_EQ(editor().getTextObject().size.get(), 11);
    // The editor is made once.
    label->stopEditing();
    label->startEditing(0);
    EXPECT_EQ(ui.editors.size(), 1u);
    EXPECT_EQ(editor().typed, "item0");
}

TEST_F(LabelEditing, EnterCommitsTheTypedTextAndEndsTheEdit) {
    label->startEditing(0);
    editor().type("typed");
    editor().pressEnter();
    EXPECT_EQ(label->getText(0).text.get(), "typed");
    EXPECT_EQ(nCommitted, 1);
    // Closed after the key, as a posted message.
    EXPECT_EQ(nEnded, 0);
    drain();
    EXPECT_FALSE(editor().isOpen());
    EXPECT_EQ(nEnded, 1);
    EXPECT_EQ(label->getEditingItem(), -1);

    // An unchanged text commits nothing; Escape leaves the text as it was.
    label->startEditing(0);
    editor().pressEnter();
    drain();
    EXPECT_EQ(nCommitted, 1);
    label->startEditing(2);
    editor().type("dropped");
    editor().pressEscape();
    drain();
    EXPECT_EQ(label->getText(2).text.get(), "item2");
    EXPECT_EQ(nCommitted, 1);
    EXPECT_EQ(nEnded, 3);
}

TEST_F(LabelEditing, TabMovesTheEditorToTheNextEditableItemAndWraps) {
    label->startEditing(2);
    editor().type("two");
    editor().pressTab();
    drain();
    // Committed, then reopened over item 0 (1 is skipped) with that item's text.
    EXPECT_EQ(label->getText(2).text.get(), "two");
    EXPECT_EQ(label->getEditingItem(), 0);
    EXPECT_TRUE(editor().isOpen());
    EXPECT_EQ(editor().opens, 2);
    EXPECT_EQ(editor().typed, "item0");
    EXPECT_EQ(editor().rect.get(), label->getEditRect().offset(35, 46));
    EXPECT_EQ(nEnded, 0);
    // Shift+Tab walks back over the end to item 2.
    editor().pressTab(true);
    drain();
    EXPECT_EQ(label->getEditingItem(), 2);
    EXPECT_EQ(editor().typed, "two");
    EXPECT_EQ(nStarted, 1);

    // With no other editable item, Tab commits and closes like Enter.
    label->editable = {false, false, true};
    editor().type("last");
    editor().pressTab();
    drain();
    EXPECT_EQ(label->getText(2).text.get(), "last");
    EXPECT_FALSE(editor().isOpen());
    EXPECT_EQ(label->getEditingItem(), -1);
    EXPECT_EQ(nEnded, 1);
}

TEST_F(LabelEditing, ARefusedTextKeepsTheEditorOpen) {
    label->refuse = true;
    label->startEditing(0);
    editor().type("bad");
    editor().pressEnter();
    drain();
    EXPECT_TRUE(editor().isOpen());
    EXPECT_EQ(label->getEditingItem(), 0);
    editor().pressTab();
    drain();
    EXPECT_EQ(label->getEditingItem(), 0);
    EXPECT_EQ(nEnded, 0);
    // Stopping from outside closes the editor.
    label->stopEditing();
    EXPECT_FALSE(editor().isOpen());
    EXPECT_EQ(nEnded, 1);
}

TEST_F(LabelEditing, ALabelDeletedWhileEditingTakesItsEditorWithIt) {
    label->startEditing(0);
    editor().type("gone");
    editor().pressEnter(); // posts the close
    TearDown();
    const std::size_t components = ui.getComponentCount();
    label.reset();
    // The label, its editor and the editor's catcher of outside clicks are gone, and so is the
    // editor's posted close.
    EXPECT_EQ(ui.getComponentCount(), components - 3);
    EXPECT_EQ(ui.getPostedMessageCount(), 0u);
    drain();
}

TEST(LabelEditingWithoutEditor, StillTracksTheEditingItem) {
    FakeUserInterface ui;
    gui::MultiLabel label(ui, 2);
    label.startEditing(1);
    EXPECT_EQ(label.getEditor(), nullptr);
    EXPECT_EQ(label.getEditingItem(), 1);
    label.stopEditing();
    EXPECT_EQ(label.getEditingItem(), -1);
}

// A changed listener may delete the editor (a dialog closing over it): neither the key nor the
// outside click that committed touches it afterwards.
TEST(TextEditorLifetime, AChangedListenerMayDeleteTheEditor) {
    for (const char* how : {"enter", "tab", "click"}) {
        FakeUserInterface ui(300, 200);
        auto* editor = new FakeTextEditor(ui);
        struct Deleter {
            FakeTextEditor* editor;
            int calls = 0;
            void on(NotifyEvent::Argument) {
                ++calls;
                delete editor;
            }
        } deleter{editor};
        editor->changed.addListener(&deleter, &Deleter::on);
        editor->open();
        editor->type("new text");
        if (std::string(how) == "enter") {
            editor->pressEnter();
        } else if (std::string(how) == "tab") {
            editor->pressTab();
        } else {
            // A press and release on the catcher that covers the window outside the box.
            ui.root->onPointerMove(Point(150, 150), 0);
            ui.root->onButtonDown(gui::LeftButton, Point(150, 150), 0);
            ui.root->onButtonUp(gui::LeftButton, Point(150, 150), 0);
        }
        EXPECT_EQ(deleter.calls, 1) << how;
        ui.drainQueue(ui.getEventQueue()); // what it posted to itself goes with it
    }
}

} // namespace
