// The floating value display: hovering builds one list, typed values go through the parameter
// and reach the model only through the host.
#include "tests/window/KnobRow.h"

#include "framework/PluginState.h"
#include "gui/Animation.h"
#include "gui/PopupButton.h"
#include "gui/Text.h"

using namespace window;

using gui::Point;

namespace {

struct ValueDisplay : windowtest::KnobFixture {
    gui::Knob* knobs[3] = {};

    void SetUp() override {
        KnobFixture::SetUp();
        for (int k = 0; k < 3; ++k) {
            knobs[k] = knobAt(100 + 100 * k, 100);
            window->attachControl(gain(k), knobs[k]);
            window->registerControl(knobs[k]);
        }
    }
    ParameterValueDisplay& display() const { return *window->getValueDisplay(); }
    Point centre(int k) const {
        return Point(knobs[k]->getPosition().left + knobs[k]->getWidth() / 2,
                     knobs[k]->getPosition().top + knobs[k]->getHeight() / 2);
    }
    void hover(int k) { ui->root->onPointerMove(centre(k), 0); }
    void away() { ui->root->onPointerMove(Point(5, 590), 0); }
    std::string item(int i) const { return display().getText(i).text.get(); }
};

TEST_F(ValueDisplay, EachControlHoveredStartsItsOwnList) {
    // Straight from knob to knob, or across empty space within the hide period: the list holds
    // the control under the pointer alone, titled and placed for it, and lets clicks through.
    for (bool direct : {true, false}) {
        hover(0);
        if (!direct) {
            away();
            ui->advance(200);
        }
        hover(1);
        ASSERT_EQ(display().getEntries().size(), 1u) << direct;
        EXPECT_EQ(display().getEntries()[0].parameter, gain(1));
        EXPECT_EQ(display().itemCount.get(), 2);
        EXPECT_EQ(item(0), gain(1)->getName());
        EXPECT_EQ(item(1), gain(1)->formatValue(gain(1)->getValue()));
        EXPECT_EQ(display().hitThreshold.get(), 255);
        EXPECT_TRUE(display().isOnScreen());
        EXPECT_GE(display().getPosition().top, knobs[1]->getPosition().bottom);
        EXPECT_LT(display().getPosition().left, knobs[1]->getPosition().right);
        EXPECT_GT(display().getPosition().right, knobs[1]->getPosition().left);
        // Leaving the control hides the display at once.
        away();
        EXPECT_FALSE(display().isShown());
        EXPECT_FALSE(display().isOnScreen());
        ui->advance(2000);
    }
    // A drag of the control entered last shows its value under its own title.
    hover(0);
    hover(2);
    ui->root->onButtonDown(gui::LeftButton, centre(2), gui::ModLeftButton);
    ui->advance(1000);
    ui->root->onPointerMove(centre(2) - Point(0, 30), gui::ModLeftButton);
    ui->drain();
    EXPECT_EQ(item(0), gain(2)->getName());
    EXPECT_EQ(item(1), gain(2)->formatValue(gain(2)->getValue()));
    ui->root->onButtonUp(gui::LeftButton, centre(2) - Point(0, 30), 0);
    ui->drain();
}

TEST_F(ValueDisplay, ListsFromOtherCallersKeepEveryEntry) {
    // A caller that adds a list of its own (as the band display does) keeps all of them, the
    // texts showing the first four; a list added while the hide timer runs starts afresh.
    display().setShown(false);
    for (int band = 0; band < 6; ++band)
        display().addParameter(window.get(), gain(band));
    EXPECT_EQ(display().getEntries().size(), 6u);
    EXPECT_EQ(display().itemCount.get(), ParameterValueDisplay::kItems);
    display().startHideTimer();
    display().addParameter(window.get(), gain(7));
    ASSERT_EQ(display().getEntries().size(), 1u);
    EXPECT_EQ(display().getEntries()[0].parameter, gain(7));
}

TEST_F(ValueDisplay, DoubleClickEditsTheControlUnderThePointer) {
    ui->textEditors = true;
    struct Path {
        const char* name;
        std::vector<int> before; // knobs hovered first, -1 for empty space
    } paths[] = {
        {"straight from the first knob", {0}},
        {"over empty space within the hide period", {0, -1}},
        {"past two knobs", {2, 0}},
        {"nothing before", {}},
    };
    for (const Path& path : paths) {
        for (int k : path.before) {
            if (k < 0)
                away();
            else
                hover(k);
            ui->advance(100);
        }
        hover(1);
        const float others[2] = {gain(0)->getValue(), gain(2)->getValue()};
        ui->root->onButtonDown(gui::LeftButton, centre(1), gui::ModLeftButton);
        ui->root->onButtonUp(gui::LeftButton, centre(1), 0);
        ui->advance(100);
        ui->root->onButtonDown(gui::LeftButton, centre(1), gui::ModLeftButton | gui::ModDoubleClick);
        ui->root->onButtonUp(gui::LeftButton, centre(1), 0);
        ASSERT_TRUE(display().isTyping()) << path.name;
        auto* editor = static_cast<guitest::FakeTextEditor*>(display().getEditor());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->typed, gain(1)->formatValue(gain(1)->getValue())) << path.name;
        editor->type("3");
        editor->pressEnter();
        ui->drain();
        EXPECT_FALSE(display().isTyping()) << path.name;
        float three = 0.0f;
        ASSERT_TRUE(gain(1)->parseText("3", three));
        EXPECT_FLOAT_EQ(gain(1)->getValue(), three) << path.name;
        EXPECT_FLOAT_EQ(gain(0)->getValue(), others[0]) << path.name;
        EXPECT_FLOAT_EQ(gain(2)->getValue(), others[1]) << path.name;
        gain(1)->setValue(0.0f, 0);
        away();
        ui->advance(2000);
        ui->drain();
    }
}

TEST_F(ValueDisplay, TypedValueReachesTheLinkedGroupOnlyInGroupMode) {
    // Knobs 0 and 2 mirror each other while Alt is held; a double click with Alt types for both.
    ui->textEditors = true;
    knobs[2]->joinLinkedGroup(*knobs[0]);
    for (std::uint32_t mods : {0u, std::uint32_t(gui::ModAlt)}) {
        gain(0)->setValue(0.0f, 0);
        gain(2)->setValue(0.0f, 0);
        ui->drain();
        hover(0);
        ui->root->onButtonDown(gui::LeftButton, centre(0), gui::ModLeftButton | mods);
        ui->root->onButtonUp(gui::LeftButton, centre(0), mods);
        ui->advance(100);
        ui->root->onButtonDown(gui::LeftButton, centre(0), gui::ModLeftButton | gui::ModDoubleClick | mods);
        ui->root->onButtonUp(gui::LeftButton, centre(0), mods);
        auto* editor = static_cast<guitest::FakeTextEditor*>(display().getEditor());
        ASSERT_TRUE(editor && display().isTyping()) << mods;
        editor->type("3");
        editor->pressEnter();
        ui->drain();
        float three = 0.0f;
        ASSERT_TRUE(gain(0)->parseText("3", three));
        EXPECT_FLOAT_EQ(gain(0)->getValue(), three) << mods;
        EXPECT_FLOAT_EQ(gain(2)->getValue(), mods ? three : 0.0f) << mods;
        away();
        ui->advance(2000);
    }
}

struct PopupValueDisplay : ValueDisplay {
    gui::Button::Style* buttonStyle = nullptr; // the interface deletes it
    gui::PopupButton* popup = nullptr;
    gui::Knob* targets[2] = {};

    void SetUp() override {
        ValueDisplay::SetUp();
        ui->textEditors = true;
        buttonStyle = new gui::Button::Style(*ui);
        popup = new gui::PopupButton(*ui, buttonStyle, 2);
        popup->parent = ui->root;
        popup->setBounds(200, 400, 80, 20);
        for (int k = 0; k < 2; ++k) {
            targets[k] = knobAt(400 + 100 * k, 250);
            window->attachControl(gain(6 + k), targets[k]);
        }
        popup->targets[0] = {targets[0], gui::Rect(0, 0, 40, 20)};
        popup->targets[1] = {targets[1], gui::Rect(40, 0, 80, 20)};
        window->registerControl(popup);
    }
    // A double click on the popup button's target k.
    void doubleClickTarget(int k) {
        const Point at(210 + 40 * k, 410);
        ui->root->onPointerMove(at, 0);
        ui->root->onButtonDown(gui::LeftButton, at, gui::ModLeftButton);
        ui->root->onButtonUp(gui::LeftButton, at, 0);
        ui->advance(100);
        ui->root->onButtonDown(gui::LeftButton, at, gui::ModLeftButton | gui::ModDoubleClick);
        ui->root->onButtonUp(gui::LeftButton, at, 0);
    }
    guitest::FakeTextEditor* editor() const {
        return static_cast<guitest::FakeTextEditor*>(display().getEditor());
    }
};

TEST_F(PopupValueDisplay, DoubleClickTypesForTheTargetPressed) {
    for (int k : {1, 0, 1}) {
        doubleClickTarget(k);
        ASSERT_TRUE(display().isTyping()) << k;
        EXPECT_EQ(display().getPopupSource(), popup);
        EXPECT_EQ(display().getEntries()[0].parameter, gain(6 + k)) << k;
        editor()->type("2");
        editor()->pressEnter();
        ui->drain();
        float two = 0.0f;
        ASSERT_TRUE(gain(6 + k)->parseText("2", two));
        EXPECT_FLOAT_EQ(gain(6 + k)->getValue(), two) << k;
        EXPECT_FLOAT_EQ(gain(6 + 1 - k)->getValue(), 0.0f) << k;
        gain(6 + k)->setValue(0.0f, 0);
        away();
        ui->advance(2000);
        ui->drain();
    }
}

TEST_F(PopupValueDisplay, ANewEditStartedOverTheLastKeepsTheDisplay) {
    // The pointer is elsewhere when the first typing ends because another starts: the display
    // stays for the new one and goes only when that one ends.
    doubleClickTarget(1);
    ASSERT_TRUE(display().isTyping());
    away();
    display().startEditing(1);
    EXPECT_TRUE(display().isTyping());
    EXPECT_TRUE(display().isShown());
    EXPECT_TRUE(display().isOnScreen());
    EXPECT_EQ(display().getPopupSource(), popup);
    editor()->pressEscape();
    ui->drain();
    EXPECT_FALSE(display().isTyping());
    EXPECT_FALSE(display().isShown());
    EXPECT_FALSE(display().isOnScreen());
    EXPECT_EQ(display().getPopupSource(), nullptr);
}

TEST_F(ValueDisplay, RefusedTypedTextKeepsTheEditorOpen) {
    // Typed into the editor the display opened: a text the parameter cannot read is refused
    // and the editor stays open on it; a readable one then closes it.
    ui->textEditors = true;
    hover(1);
    const float start = gain(1)->getValue();
    display().editItem(1);
    auto* editor = static_cast<guitest::FakeTextEditor*>(display().getEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isOpen());
    editor->type("loud");
    editor->pressEnter();
    ui->drain();
    EXPECT_FALSE(editor->accepted.get());
    EXPECT_TRUE(editor->isOpen());
    EXPECT_TRUE(display().isTyping());
    EXPECT_FLOAT_EQ(gain(1)->getValue(), start);
    EXPECT_TRUE(host.calls.empty());
    editor->type("-2");
    editor->pressEnter();
    ui->drain();
    EXPECT_TRUE(editor->accepted.get());
    EXPECT_FALSE(editor->isOpen());
    EXPECT_FALSE(display().isTyping());
    float expected = 0.0f;
    ASSERT_TRUE(gain(1)->parseText("-2", expected));
    EXPECT_FLOAT_EQ(gain(1)->getValue(), expected);
}

TEST_F(ValueDisplay, TypedValueParsesThroughTheParameter) {
    hover(0);
    display().editItem(0); // the title is not editable
    EXPECT_FALSE(display().isTyping());
    display().editItem(1);
    ASSERT_TRUE(display().isTyping());
    float expected = 0.0f;
    ASSERT_TRUE(gain(0)->parseText("6", expected));
    const int32_t before = model.getUndoHistory()->getPosition();
    EXPECT_TRUE(display().commitText("6"));
    ui->drain();
    EXPECT_FALSE(display().isTyping());
    EXPECT_EQ(host.gestures(gain(0)->getIndex()), "bpe");
    EXPECT_FLOAT_EQ(gain(0)->getValue(), expected);
    EXPECT_EQ(item(1), gain(0)->formatValue(expected));
    EXPECT_EQ(model.getUndoHistory()->getPosition(), before + 1);
}

TEST_F(ValueDisplay, BadTextIsRefusedAndTheValueKept) {
    hover(1);
    const float start = gain(1)->getValue();
    display().editItem(1);
    EXPECT_FALSE(display().commitText("loud"));
    EXPECT_FALSE(display().wasLastTextAccepted());
    EXPECT_TRUE(display().isTyping());
    ui->drain();
    EXPECT_FLOAT_EQ(gain(1)->getValue(), start);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(model.getUndoHistory()->getPosition(), 0);
}

TEST_F(ValueDisplay, HeldEntryShowsTheDraggedValue) {
    hover(0);
    host.echo = false;
    knobs[0]->changeValue(0, 0);
    knobs[0]->changeValue(1, 3000);
    const float dragged = display().getEntries()[0].value;
    EXPECT_NE(dragged, gain(0)->getValue());
    // A model change while held does not overwrite the shown value.
    window->onParameterChanged(gain(0)->getIndex());
    EXPECT_FLOAT_EQ(display().getEntries()[0].value, dragged);
    knobs[0]->changeValue(2, 0);
    window->onParameterChanged(gain(0)->getIndex());
    EXPECT_FLOAT_EQ(display().getEntries()[0].value, gain(0)->getValue());
}

TEST_F(ValueDisplay, TypedValueMovesTheLinkedParameters) {
    window->linkParameter(gain(5), knobs[0], GenericPluginInterface::LinkScaled);
    hover(0);
    display().editItem(1);
    EXPECT_TRUE(display().commitText("3"));
    ui->drain();
    EXPECT_EQ(host.gestures(gain(5)->getIndex()), "bpe");
    EXPECT_FLOAT_EQ(gain(5)->getValue(), gain(0)->getValue());
}

} // namespace

namespace {

TEST_F(ValueDisplay, PlacedBelowFlippedAboveOrClamped) {
    auto* box = new gui::Control(*ui);
    box->parent = ui->root;
    box->setBounds(0, 0, 100, 40);
    struct Case {
        gui::Rect anchor;
        Point expected;
    } cases[] = {
        {{350, 100, 450, 140}, {350, 144}}, // below, centred
        {{350, 540, 450, 580}, {350, 496}}, // no room below: above
        {{0, 556, 60, 600}, {0, 512}},      // flipped above and clamped at the left edge
        {{350, 20, 450, 556}, {350, 560}},  // exactly fits below
        {{350, 0, 450, 599}, {350, 0}},     // fits neither way: the second try (above), clamped
    };
    for (const Case& c : cases) {
        window->placeBeside(*box, c.anchor, 3, 4, ui->root->getLocalRect());
        EXPECT_EQ(Point(box->getPosition().left, box->getPosition().top), c.expected)
            << c.anchor.left << "," << c.anchor.top;
    }
}

TEST_F(ValueDisplay, ClosingWithPendingWorkLeavesNothingRunning) {
    window->setAnimator(new gui::Animator(*ui));
    window->getAnimator()->running = true;
    hover(0); // the fade-in runs on the animator
    away();   // hidden at once; the band display leaves its list to the hide timer:
    display().startHideTimer();
    ASSERT_TRUE(display().getHideTimer()->running.get());
    ui->postMessage(&display(), 7, 0);
    gain(0)->setValue(1.0f, 0); // a notice waits in the queue
    close();
    EXPECT_EQ(model.getListener(), nullptr);
    open();
    makeStyle();
    // The new window works from a clean start.
    gui::Knob* knob = knobAt(10, 10);
    window->attachControl(gain(0), knob);
    ui->drain();
    EXPECT_EQ(window->getValueDisplay()->getEntries().size(), 0u);
}

} // namespace
