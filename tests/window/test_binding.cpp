// Binding value controls to the real model: every edit reaches the host as begin, perform, end
// for the head parameter and each linked one; the values come back from the host.
#include "tests/window/KnobRow.h"

#include "framework/PluginState.h"
#include "gui/Animation.h"
#include "gui/Knob.h"
#include "gui/PopupButton.h"

using namespace framework;
using namespace window;

using gui::Point;

namespace {

// Presses, drags and edits controls bound to the equaliser's band gains, then checks what the host
// received and what came back. An edit goes from the control through the window to EchoHost, which
// records it and, while echo is on, writes each perform into the model. The model's notices then
// wait in the interface's queues, so a test has to drain after a model change before it reads a
// control. Gestures read as letters: b for begin, p for perform, e for end.
struct Binding : windowtest::KnobFixture {
    int32_t undoPosition() const { return model.getUndoHistory()->getPosition(); }
    // A linear drag on the knob at (x, y): press, k moves of 20 px upwards, release.
    void drag(int x, int y, int moves) {
        // With drag(10, 10, 3) the press is at (13, 40) and the moves go to y = 20, 0 and -20, so
        // the gesture has to survive the pointer leaving the knob and the window.
        ui->root->onButtonDown(gui::LeftButton, Point(x + 3, y + 30), gui::ModLeftButton);
        ui->advance(1000);
        for (int k = 1; k <= moves; ++k) {
            ui->root->onPointerMove(Point(x + 3, y + 30 - 20 * k), gui::ModLeftButton);
            // Draining after each move lets the host's echo return to the knob before the next
            // move builds on it.
            ui->drain();
        }
        // The release repeats the last move's position, so it adds no travel of its own.
        ui->root->onButtonUp(gui::LeftButton, Point(x + 3, y + 30 - 20 * moves), 0);
        ui->drain();
    }
};

// Three moves give one begin, three performs and one end for the head and for both linked bands,
// while band 3, which is not linked, gets nothing. The whole drag over three parameters counts as
// a single undo step.
TEST_F(Binding, DragSendsOneGesturePerLinkedParameter) {
    gui::Knob* knob = knobAt(10, 10);
    window->attachControl(gain(0), knob);
    window->linkParameter(gain(1), knob, GenericPluginInterface::LinkFollow);
    window->linkParameter(gain(2), knob, GenericPluginInterface::LinkFollow);
    EXPECT_EQ(knob->parameterIndex.get(), gain(0)->getIndex());
    EXPECT_EQ(knob->maximum.get(), 36000);

    const int32_t before = undoPosition();
    drag(10, 10, 3);
    for (int band : {0, 1, 2})
        EXPECT_EQ(host.gestures(gain(band)->getIndex()), "bpppe") << band;
    EXPECT_EQ(host.gestures(gain(3)->getIndex()), "");
    // The host's echo set the model; the linked parameters follow the head.
    const float v = gain(0)->getValue();
    EXPECT_GT(v, gain(0)->getDefaultValue());
    EXPECT_FLOAT_EQ(gain(1)->getValue(), v);
    EXPECT_FLOAT_EQ(gain(2)->getValue(), v);
    // The position wraps at the history's capacity, hence the modulo: from the last slot the next
    // step lands on 0.
    EXPECT_EQ(undoPosition(), (before + 1) % model.getUndoHistory()->getCapacity());
    EXPECT_TRUE(model.getCurrentPreset()->modified.get());
}

// With the echo off, the performs still reach the host but the gain keeps its start value, which
// shows that the window leaves the writing to the host.
TEST_F(Binding, TheWindowNeverWritesAParameter) {
    gui::Knob* knob = knobAt(10, 10);
    window->attachControl(gain(0), knob);
    const float start = gain(0)->getValue();
    host.echo = false;
    drag(10, 10, 2);
    EXPECT_EQ(host.gestures(gain(0)->getIndex()), "bppe");
    EXPECT_FLOAT_EQ(gain(0)->getValue(), start);
    // Nothing changed in the model: no undo step.
    EXPECT_EQ(undoPosition(), 0);
    // The host's value reaches the control through the model's notice.
    gain(0)->setValue(gain(0)->getMaximum(), 0);
    ui->drain();
    EXPECT_EQ(knob->value.get(), knob->maximum.get());
}

// The press at (13, 40) is the one drag(10, 10, ...) makes, but without a move. Only the outer
// begin and end are pinned; what lies between them is left open. The one-move drag afterwards
// shows that a real change still adds its step.
TEST_F(Binding, ClickThatChangesNothingAddsNoUndoStep) {
    gui::Knob* knob = knobAt(10, 10);
    window->attachControl(gain(0), knob);
    ui->root->onButtonDown(gui::LeftButton, Point(13, 40), gui::ModLeftButton);
    ui->root->onButtonUp(gui::LeftButton, Point(13, 40), 0);
    ui->drain();
    const std::string g = host.gestures(gain(0)->getIndex());
    ASSERT_FALSE(g.empty());
    EXPECT_EQ(g.front(), 'b');
    EXPECT_EQ(g.back(), 'e');
    EXPECT_EQ(undoPosition(), 0);
    drag(10, 10, 1);
    EXPECT_EQ(undoPosition(), 1);
}

TEST_F(Binding, RebindingAndUnbinding) {
    gui::Knob* knob = knobAt(10, 10);
    window->attachControl(gain(0), knob);
    // Attaching the same pair twice has to be harmless; attaching the knob to another gain then
    // moves it, so the first gain is left without a control.
    window->attachControl(gain(0), knob);
    window->attachControl(gain(1), knob);
    EXPECT_EQ(window->getControl(gain(0)->getIndex()), nullptr);
    EXPECT_EQ(window->getControl(gain(1)->getIndex()), knob);
    EXPECT_EQ(knob->parameterIndex.get(), gain(1)->getIndex());
    window->linkParameter(gain(2), knob, GenericPluginInterface::LinkFollow);
    window->detachControl(gain(1), knob);
    // Detaching the head also dissolves its chain: -1 means that band 2 no longer has a
    // predecessor.
    EXPECT_EQ(window->getLink(gain(2)->getIndex()).previous, -1);
    EXPECT_EQ(window->getControl(gain(1)->getIndex()), nullptr);
}

// The host gets the point in window coordinates, not relative to the control: the knob sits at
// (40, 30) and the press at (52, 47) is reported unchanged.
TEST_F(Binding, RightClickOpensTheHostMenuWhereItWasPressed) {
    gui::Knob* knob = knobAt(40, 30);
    window->attachControl(gain(0), knob);
    window->registerControl(knob);
    ui->root->onPointerMove(Point(52, 47), 0);
    ui->root->onButtonDown(gui::RightButton, Point(52, 47), gui::ModRightButton);
    ui->root->onButtonUp(gui::RightButton, Point(52, 47), 0);
    ui->drain();
    ASSERT_EQ(host.contextMenus.size(), 1u);
    EXPECT_EQ(host.contextMenus[0].first, gain(0)->getIndex());
    EXPECT_EQ(host.contextMenus[0].second, Point(52, 47));

    // A popup button speaks for the control of the target pressed, else of its first one.
    gui::Button::Style buttonStyle(*ui);
    auto* popup = new gui::PopupButton(*ui, &buttonStyle, 2);
    popup->parent = ui->root;
    popup->setBounds(200, 100, 80, 20);
    gui::Knob* first = knobAt(400, 300);
    gui::Knob* second = knobAt(500, 300);
    window->attachControl(gain(1), first);
    window->attachControl(gain(2), second);
    // Target rectangles are relative to the popup and given by their edges, so the second spans x
    // from 40 to 60. With the popup at x = 200, a press at 250 is local 50 and hits the second
    // target (band 2), 210 is local 10 and hits the first (band 1), and 270 is local 70, outside
    // both, and falls back to the first.
    popup->targets[0] = {first, gui::Rect(0, 0, 40, 20)};
    popup->targets[1] = {second, gui::Rect(40, 0, 60, 20)};
    window->registerControl(popup);
    const struct {
        Point at;
        int band;
    } cases[] = {{{250, 110}, 2}, {{210, 110}, 1}, {{270, 110}, 1}};
    for (const auto& c : cases) {
        host.contextMenus.clear();
        ui->root->onPointerMove(c.at, 0);
        ui->root->onButtonDown(gui::RightButton, c.at, gui::ModRightButton);
        ui->root->onButtonUp(gui::RightButton, c.at, 0);
        ui->drain();
        ASSERT_EQ(host.contextMenus.size(), 1u) << c.at.x;
        EXPECT_EQ(host.contextMenus[0].first, gain(c.band)->getIndex()) << c.at.x;
        EXPECT_EQ(host.contextMenus[0].second, c.at);
    }
}

TEST_F(Binding, DeletedControlIsForgotten) {
    gui::Knob* knob = knobAt(10, 10);
    window->attachControl(gain(0), knob);
    window->linkParameter(gain(1), knob, GenericPluginInterface::LinkFollow);
    window->registerControl(knob);
    gui::Knob* other = knobAt(100, 10);
    window->attachControl(gain(2), other);
    // The knob is deleted while still attached, linked and registered, so the window must drop its
    // pointer from all three places; the other knob's binding has to stay.
    delete knob;
    EXPECT_EQ(window->getControl(gain(0)->getIndex()), nullptr);
    EXPECT_EQ(window->getControl(gain(2)->getIndex()), other);
    // Notices for its parameter, one by one and all at once, find no control to refresh.
    gain(0)->setValue(3.0f, 0);
    model.notifyListener(GenericPlugin::kParametersChanged, -1);
    ui->drain();
    EXPECT_EQ(window->getParameterIndexAt(Point(13, 40)), -1);
    // A new control for the parameter starts without the old chain.
    gui::Knob* again = knobAt(10, 10);
    window->attachControl(gain(0), again);
    drag(10, 10, 1);
    // Band 1 was linked to the deleted knob; its empty gesture string proves that the link went
    // with it.
    EXPECT_EQ(host.gestures(gain(0)->getIndex()), "bpe");
    EXPECT_EQ(host.gestures(gain(1)->getIndex()), "");
    EXPECT_EQ(again->value.get(), again->mapNormalizedToValue(gain(0)->toNormalized(gain(0)->getValue())));
}

// Both gains start equal, so the link alone does not make the knob mixed; moving band 1 away from
// the head does, once the notice is drained. The lookup by point returns the head's index, and -1
// where there is no control.
TEST_F(Binding, MixedStateAndParameterUnderThePoint) {
    gui::Knob* knob = knobAt(100, 100);
    window->attachControl(gain(0), knob);
    window->linkParameter(gain(1), knob, GenericPluginInterface::LinkScaled);
    EXPECT_FALSE(knob->mixed.get());
    gain(1)->setValue(gain(1)->getMaximum(), 0);
    ui->drain();
    EXPECT_TRUE(knob->mixed.get());
    EXPECT_EQ(window->getParameterIndexAt(Point(100 + knob->getWidth() / 2, 100 + knob->getHeight() / 2)),
              gain(0)->getIndex());
    EXPECT_EQ(window->getParameterIndexAt(Point(5, 5)), -1);
}

// No control is attached here: the codes 0, 1 and 2 become begin, perform and end, and 3 reaches
// the host as none of them. This route adds no undo step.
TEST_F(Binding, DisplayGesturesGoStraightToTheHost) {
    window->notifyParameterEdit(0, 7, 0.0f);
    window->notifyParameterEdit(1, 7, 0.5f);
    window->notifyParameterEdit(3, 7, 0.5f);
    window->notifyParameterEdit(2, 7, 0.0f);
    EXPECT_EQ(host.gestures(7), "bpe");
    EXPECT_EQ(undoPosition(), 0);
}

// Each cycle closes the window with a running animator, a parameter notice and a message to the
// knob still pending, so that work must not touch the destroyed objects later. The value changes
// from one cycle to the next (0 to 4, then 0 again).
TEST_F(Binding, WindowLifetimeWithPendingWork) {
    for (int cycle = 0; cycle < 100; ++cycle) {
        gui::Knob* knob = knobAt(10, 10);
        window->attachControl(gain(0), knob);
        window->setAnimator(new gui::Animator(*ui));
        window->getAnimator()->running = true;
        gain(0)->setValue(float(cycle % 5), 0); // a notice left in the queue
        ui->postMessage(knob, 1, 2);
        close();
        open();
        // The old style was built on the interface that has just been replaced, so the next knob
        // needs a new one.
        makeStyle();
    }
    // Closing an old window must not leave the model without a listener: the newest window is the
    // one registered.
    EXPECT_EQ(model.getListener(), window.get());
}

} // namespace

namespace {

TEST_F(Binding, LinkModesFollowTheHead) {
    gui::Knob* knob = knobAt(10, 10);
    window->attachControl(gain(0), knob);
    // Each link goes directly behind the head: the chain runs 0, 1, 2, 3.
    window->linkParameter(gain(3), knob, GenericPluginInterface::LinkScaled);
    window->linkParameter(gain(2), knob, GenericPluginInterface::LinkControlSteps);
    window->linkParameter(gain(1), knob, GenericPluginInterface::LinkFollow);
    EXPECT_EQ(window->getLink(gain(0)->getIndex()).next, gain(1)->getIndex());
    // Control steps: band 2 starts near the top, so it reaches the end of the range first.
    gain(2)->setValue(gain(2)->getMaximum() - 1.0f, 0);
    ui->drain();
    // The first argument is the gesture phase: 0 begins, 1 performs with a delta in control steps,
    // 2 ends. Four performs of 3000 therefore give "bppppe".
    knob->changeValue(0, 0);
    // The requested change of 100000 is cut to the room band 2 has left, counted in control steps
    // up to the knob's maximum of 36000.
    EXPECT_EQ(window->getLinkedValueChange(*knob, 100000), 36000 - knob->mapNormalizedToValue(
                                                                        gain(2)->toNormalized(gain(2)->getValue())));
    for (int k = 0; k < 4; ++k) {
        knob->changeValue(1, 3000);
        ui->drain();
    }
    knob->changeValue(2, 0);
    ui->drain();
    for (int band : {0, 1, 2, 3})
        EXPECT_EQ(host.gestures(gain(band)->getIndex()), "bppppe") << band;
    EXPECT_FLOAT_EQ(gain(1)->getValue(), gain(0)->getValue());
    EXPECT_FLOAT_EQ(gain(2)->getValue(), gain(2)->getMaximum());
    EXPECT_LT(gain(0)->getValue(), gain(0)->getMaximum());
    // Band 2 stands at its maximum while the head is still below its own, so the knob shows a
    // mixed state.
    EXPECT_TRUE(knob->mixed.get());
    // A jump (delta 0) gives every linked parameter the head's value.
    window->valueControlEdited(*knob, 0, 0);
    // The value is set directly and the perform carries delta 0, so there is no step to pass on
    // and all three link modes have to take over the head's position, a quarter of the way to
    // 36000.
    knob->value = 9000;
    window->valueControlEdited(*knob, 1, 0);
    window->valueControlEdited(*knob, 2, 0);
    ui->drain();
    for (int band : {1, 2, 3})
        EXPECT_FLOAT_EQ(gain(band)->getValue(), gain(0)->getValue()) << band;
}

} // namespace

namespace {

// Counts the display-data exchanges the window asks for.
struct CountingAdapter : windowtest::NullAdapter {
    int exchanges = 0;
    void exchangeDisplayData() override { ++exchanges; }
};

TEST_F(Binding, AnimatorTickPullsDisplayDataWhileCurrent) {
    CountingAdapter counting;
    model.setAdapter(&counting);
    window->setAnimator(new gui::Animator(*ui));
    window->getAnimator()->running = true;
    ui->advance(1000);
    const int ticks = counting.exchanges;
    // Only some ticks are required, as the test does not set the animator's rate.
    EXPECT_GT(ticks, 0);
    // Another window took the model: this one no longer pulls.
    model.setListener(nullptr);
    ui->advance(1000);
    EXPECT_EQ(counting.exchanges, ticks);
    // The counting adapter is local and dies before the model, so the fixture's adapter has to be
    // back before the test returns. The checks above are EXPECTs, which do not leave the test
    // early, so this line is reached even when one fails.
    model.setAdapter(&adapter);
}

// Only the parameter queue is drained, unlike in drain(), so the knob can reach its maximum only
// if the notice was put in that queue.
TEST_F(Binding, ParameterNoticesTravelInTheRenderQueue) {
    gui::Knob* knob = knobAt(10, 10);
    window->attachControl(gain(0), knob);
    gain(0)->setValue(gain(0)->getMaximum(), 0);
    ui->drainQueue(ui->getParameterQueue());
    EXPECT_EQ(knob->value.get(), knob->maximum.get());
}

TEST_F(Binding, WindowImagesFromTheResources) {
    // Images are numbered by their place in this list. An unknown name still takes its slot, as an
    // image of width 0, while an index past the end gives null.
    window->loadImages({"CurvePeak", "ControlsGlow", "NoSuchImage"});
    ASSERT_NE(window->getImage(0), nullptr);
    EXPECT_GT(window->getImage(0)->getWidth(), 0);
    EXPECT_GT(window->getImage(1)->getWidth(), 0);
    EXPECT_EQ(window->getImage(2)->getWidth(), 0);
    EXPECT_EQ(window->getImage(3), nullptr);
}

} // namespace
