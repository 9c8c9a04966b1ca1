// The floating value display: hovering builds one list, typed values go through the parameter
// and reach the model only through the host.
#include "tests/window/KnobRow.h"

#include "framework/PluginState.h"
#include "gui/Animation.h"
#include "gui/Text.h"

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

TEST_F(ValueDisplay, HoveringThreeKnobsBuildsOneList) {
    for (int k = 0; k < 3; ++k) {
        hover(k);
        away();
        ui->advance(200);
    }
    ASSERT_EQ(display().getEntries().size(), 3u);
    EXPECT_TRUE(display().isOnScreen());
    EXPECT_EQ(display().itemCount.get(), 4);
    EXPECT_EQ(item(0), gain(0)->getName());
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(item(k + 1), gain(k)->formatValue(gain(k)->getValue())) << k;
    // Below the first knob, inside the window.
    EXPECT_GE(display().getPosition().top, knobs[0]->getPosition().bottom);
    // Once hidden, hovering starts a new list.
    ui->advance(2000);
    EXPECT_FALSE(display().isShown());
    EXPECT_FALSE(display().isOnScreen());
    hover(2);
    ASSERT_EQ(display().getEntries().size(), 1u);
    EXPECT_EQ(display().getEntries()[0].parameter, gain(2));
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
    away();   // the hide timer runs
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
