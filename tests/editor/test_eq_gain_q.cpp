// The Gain-Q interaction: its two rules as numbers, the band knobs that apply them and the drag.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "editor/GainQKnob.h"
#include "tests/editor/EQDisplayFixture.h"

using namespace framework;
using namespace equaliser;

namespace {

using editor::gainQInteractionCurve;
using editor::interactionGainForQ;
using editor::interactionQForGain;
using eqtest::EQDisplayFixture;
using editor::EQController;

TEST(GainQRules, Table) {
    // Gain to Q.
    EXPECT_NEAR(interactionQForGain(0.5f, 0.0f, 15.0f), 0.5f + 0.125f * std::pow(0.5f, 1.3f), 1e-6f);
    EXPECT_NEAR(interactionQForGain(0.5f, 0.0f, 15.0f), 0.5508f, 1e-4f);
    EXPECT_FLOAT_EQ(interactionQForGain(0.5f, 0.0f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(interactionQForGain(0.5f, 15.0f, -15.0f), 0.5f);
    // Q to gain.
    EXPECT_NEAR(gainQInteractionCurve(0.5f, 6.0f), 0.4544f, 1e-4f);
    EXPECT_EQ(gainQInteractionCurve(0.3f, 6.0f), 0.0f);
    EXPECT_NEAR(gainQInteractionCurve(0.5f, 10.0f), 0.7573f, 1e-4f);
    EXPECT_NEAR(gainQInteractionCurve(0.9f, 10.0f), 3.1067f, 1e-4f);
    EXPECT_NEAR(interactionGainForQ(6.0f, 0.5f, 0.3f), 5.5456f, 1e-4f);
    EXPECT_NEAR(interactionGainForQ(10.0f, 0.5f, 0.9f), 12.349f, 1e-3f);
    EXPECT_EQ(interactionGainForQ(0.0f, 0.5f, 0.9f), 0.0f);
    // The two branches meet at 0.486; NaN takes the floor of d.
    EXPECT_NEAR(gainQInteractionCurve(0.48599f, 1.0f), gainQInteractionCurve(0.48601f, 1.0f), 1e-4f);
    EXPECT_EQ(gainQInteractionCurve(std::nanf(""), 1.0f), 0.0f);
}

TEST(GainQRules, GainRowsMatchTheAxisFormula) {
    const auto axis = editor::GainAxis::make(400, 3, 5, 2, 20, 12.0f);
    EXPECT_EQ(axis.half, (400 - 6 - 5 - 2 - 20 - 1) / 2);
    const float gains[4] = {12.0f, 0.0f, -12.0f, 30.0f};
    float rows[4];
    axis.rows(gains, rows, 4);
    EXPECT_FLOAT_EQ(rows[0], 8.0f);
    EXPECT_FLOAT_EQ(rows[1], 8.0f + float(axis.half));
    EXPECT_FLOAT_EQ(rows[2], 8.0f + 2.0f * float(axis.half));
    EXPECT_LT(rows[3], 0.0f); // not clipped
}

struct GainQ : EQDisplayFixture {
    std::unique_ptr<gui::Knob::Style> style;
    editor::GainQKnob* gainKnob = nullptr;
    editor::GainQKnob* qKnob = nullptr;
    OrvellaSettings& settings() { return *dynamic_cast<OrvellaSettings*>(model.getSettings()); }

    void SetUp() override {
        EQDisplayFixture::SetUp();
        style = std::make_unique<gui::Knob::Style>(*ui);
        gainKnob = new editor::GainQKnob(*eq, *window, 376, *style, editor::GainQKnob::GainKnob);
        qKnob = new editor::GainQKnob(*eq, *window, 460, *style, editor::GainQKnob::QKnob);
        gainKnob->parent = ui->root;
        qKnob->parent = ui->root;
        // The setting is remembered across instances; each test starts with it off.
        settings().gainQInteraction = false;
    }
    void TearDown() override { settings().gainQInteraction = false; }
    // Binds the knobs to the focused band, as the window does.
    void focus(int b) {
        click(handle(b));
        window->attachControl(&band(b).gain, gainKnob);
        window->attachControl(&band(b).q, qKnob);
    }
    // One knob gesture moving the knob's own parameter from its value to target.
    void turn(editor::GainQKnob& knob, AbstractPluginParameter& p, float target) {
        const int range = knob.maximum - knob.minimum;
        const int now = knob.value;
        const int to = knob.minimum + int(std::lround(p.toNormalized(target) * float(range)));
        knob.changeValue(0, 0);
        knob.changeValue(1, to - now);
        knob.changeValue(2, 0);
        notice();
    }
};

TEST_F(GainQ, GainKnobNarrowsSelectedBellsAndReturns) {
    settings().gainQInteraction = true;
    setBand(0, 0, 1000.0f, 0.0f, knobToQ(0.5f));
    setBand(1, 1, 100.0f, 0.0f); // a Low Shelf: never touched
    focus(0);
    click(handle(1), gui::ModCtrl);
    ASSERT_EQ(eq->countSelectedBands(), 2);
    host.calls.clear();
    turn(*gainKnob, band(0).gain, 15.0f);
    EXPECT_NEAR(band(0).gain.getValue(), 15.0f, 0.01f);
    EXPECT_NEAR(band(0).q.getValue(), 0.5508f, 2e-4f);
    EXPECT_EQ(host.gestures(band(0).q.getIndex()), "bpe");
    EXPECT_EQ(host.gestures(band(1).q.getIndex()), "");
    turn(*gainKnob, band(0).gain, 0.0f);
    EXPECT_NEAR(band(0).q.getValue(), 0.5f, 2e-4f);
}

TEST_F(GainQ, EverySelectedBellGetsBalancedGesturesAndAJumpInteractsWithNone) {
    settings().gainQInteraction = true;
    setBand(0, 0, 1000.0f, 0.0f, knobToQ(0.5f));
    setBand(1, 0, 3000.0f, 0.0f, knobToQ(0.3f));
    focus(0);
    click(handle(1), gui::ModCtrl);
    ASSERT_EQ(eq->countSelectedBands(), 2);
    host.calls.clear();
    turn(*gainKnob, band(0).gain, 15.0f);
    // Each Bell moves its own Q by the focused band's gain change, from its own start value.
    const float step = 0.125f * std::pow(0.5f, 1.3f);
    EXPECT_NEAR(band(0).q.getValue(), 0.5f + step, 2e-4f);
    EXPECT_NEAR(band(1).q.getValue(), 0.3f + step, 2e-4f);
    EXPECT_EQ(host.gestures(band(0).q.getIndex()), "bpe");
    EXPECT_EQ(host.gestures(band(1).q.getIndex()), "bpe");
    // A jump of the knob (Ctrl-click resets it to the default) leaves the other parameter alone.
    host.calls.clear();
    const float q0 = band(0).q.getValue(), q1 = band(1).q.getValue();
    gainKnob->onMouseDown(gui::LeftButton, {1, 1}, gui::ModCtrl);
    gainKnob->onMouseUp(gui::LeftButton, {1, 1}, gui::ModCtrl);
    notice();
    EXPECT_NEAR(band(0).gain.getValue(), 0.0f, 0.01f);
    // The knob's gesture still brackets them, but no value is performed.
    EXPECT_EQ(host.gestures(band(0).q.getIndex()), "be");
    EXPECT_EQ(host.gestures(band(1).q.getIndex()), "be");
    EXPECT_FLOAT_EQ(band(0).q.getValue(), q0);
    EXPECT_FLOAT_EQ(band(1).q.getValue(), q1);
}

TEST_F(GainQ, QKnobMovesTheGainOfABell) {
    settings().gainQInteraction = true;
    setBand(0, 0, 1000.0f, 6.0f, knobToQ(0.5f));
    focus(0);
    turn(*qKnob, band(0).q, 0.3f);
    EXPECT_NEAR(band(0).gain.getValue(), 5.5456f, 2e-3f);
}

TEST_F(GainQ, NothingInteractsWithTheSettingOffOrAZeroGain) {
    setBand(0, 0, 1000.0f, 0.0f, knobToQ(0.5f));
    focus(0);
    host.calls.clear();
    turn(*gainKnob, band(0).gain, 15.0f);
    EXPECT_EQ(host.gestures(band(0).q.getIndex()), "");
    EXPECT_FLOAT_EQ(band(0).q.getValue(), 0.5f);
    settings().gainQInteraction = true;
    band(0).gain.setValue(0.0f, 0);
    notice();
    turn(*qKnob, band(0).q, 0.9f);
    EXPECT_FLOAT_EQ(band(0).gain.getValue(), 0.0f);
}

TEST_F(GainQ, DraggingABellUpNarrowsIt) {
    eq->gainQInteraction = true;
    setBand(0, 0, 1000.0f, 0.0f, knobToQ(0.5f));
    const gui::Point h = handle(0);
    const int dy = int(std::lround(12.0f * float(eq->gainHalfHeight()) / 30.0f));
    drag(h, {h.x, h.y - dy});
    const float g = band(0).gain.getValue();
    EXPECT_NEAR(g, 12.0f, 0.1f);
    EXPECT_NEAR(band(0).q.getValue(), 0.5f + 0.125f * std::pow(g / 30.0f, 1.3f), 1e-4f);
}

} // namespace
