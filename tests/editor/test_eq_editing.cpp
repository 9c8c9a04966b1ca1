// A user's script on the EQ display: creating, dragging, shaping and deleting bands with the mouse,
// the wheel and the right-click menu, and what reaches the host and the undo history.
#include <gtest/gtest.h>

#include <cmath>

#include "gui/Menu.h"
#include "tests/editor/EQDisplayFixture.h"

using namespace dsp;
using namespace equaliser;

namespace {

using eqtest::EQDisplayFixture;
using editor::EQController;

enum Item { Bell = 0, LowShelf = 1, LowCut = 2, HighShelf = 3, HighCut = 4, Notch = 5, BandPass = 6, Tilt = 7 };

struct EQEditing : EQDisplayFixture {
    int32_t index(int b, int value) const { return curve_(b).parameters[value]->getIndex(); }
    const EQController::Curve& curve_(int b) const { return eq->curve(b); }
    guitest::FakePopupMenu& menu() { return static_cast<guitest::FakePopupMenu&>(*eq->contextMenu); }
};

TEST_F(EQEditing, DoubleClickCreatesABellAtThePointer) {
    const int undo = undoCount();
    doubleClick({ix(1000.0f), iy(0.0f)});
    ASSERT_EQ(bandsInUse(), 1);
    EQParameterSet& s = band(0);
    EXPECT_NEAR(std::exp2(s.frequency.getValue()), 1000.0f, 10.0f);
    EXPECT_EQ(s.shape.getEnumValue(), AnalogFilterPrototype::Bell);
    EXPECT_EQ(int(s.slope.getValue()), 1); // 12 dB/oct
    EXPECT_EQ(s.state.getEnumValue(), ItemEnableState::Enabled);
    EXPECT_NEAR(s.gain.getValue(), 0.0f, 0.2f);
    EXPECT_FLOAT_EQ(s.q.getValue(), s.q.getDefaultValue());
    EXPECT_EQ(eq->selectedBand.get(), 0);
    EXPECT_EQ(undoCount(), undo + 1);
    // One batch of the model, no gesture to the host.
    EXPECT_EQ(std::count(adapter.changed.begin(), adapter.changed.end(), -1), 1);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(EQEditing, DoubleClickShapesDependOnThePlace) {
    const int W = EQDisplayFixture::kWidth, H = EQDisplayFixture::kHeight;
    struct Case {
        gui::Point at;
        AnalogFilterPrototype::Shape shape;
    };
    const Case cases[] = {
        {{10, iy(0.0f)}, AnalogFilterPrototype::LowCut},      {{W * 4 / 39 + 2, iy(6.0f)}, AnalogFilterPrototype::LowShelf},
        {{W - 10, iy(0.0f)}, AnalogFilterPrototype::HighCut}, {{W - W * 4 / 39 - 5, iy(-6.0f)}, AnalogFilterPrototype::HighShelf},
        {{W / 2, H - H / 10}, AnalogFilterPrototype::Notch},  {{W / 3, iy(9.0f)}, AnalogFilterPrototype::Bell},
    };
    int b = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        doubleClick(c.at);
        ASSERT_EQ(bandsInUse(), b + 1);
        EXPECT_EQ(band(b).shape.getEnumValue(), c.shape);
        ++b;
        ui->advance(1000);
    }
    // The notch has Q 5, the shelves 0.3, a cut at the 0 dB row its neutral Q.
    EXPECT_NEAR(knobToQ(band(4).q.getValue()), 5.0f, 1e-3f);
    EXPECT_NEAR(knobToQ(band(1).q.getValue()), 0.3f, 1e-3f);
    EXPECT_NEAR(band(0).q.getValue(), band(0).q.fromNormalized(band(0).gain.toNormalized(0.0f)), 1e-6f);
    EXPECT_NEAR(band(5).gain.getValue(), 9.0f, 0.2f);
}

TEST_F(EQEditing, NoTwentyFifthBand) {
    for (int b = 0; b < 24; ++b) setBand(b, Bell, 40.0f * float(b + 1), 0.0f);
    const int undo = undoCount();
    doubleClick({EQDisplayFixture::kWidth / 2, iy(12.0f)});
    EXPECT_EQ(bandsInUse(), 24);
    EXPECT_EQ(undoCount(), undo);
    // The lowest free band is taken once one is free again.
    band(5).state.setValue(2.0f, 0);
    band(9).state.setValue(2.0f, 0);
    notice();
    doubleClick({EQDisplayFixture::kWidth / 2, iy(12.0f)});
    EXPECT_EQ(band(5).state.getEnumValue(), ItemEnableState::Enabled);
    EXPECT_EQ(band(9).state.getEnumValue(), ItemEnableState::Unused);
}

TEST_F(EQEditing, DraggingUpRaisesTheGainInOneGestureAndOneUndoStep) {
    setBand(0, Bell, 1000.0f, 0.0f);
    const gui::Point h = handle(0);
    const int undo = undoCount();
    host.calls.clear();
    drag(h, {h.x, h.y - 50});
    const float expected = eq->yToGain(float(iy(0.0f) - 50));
    EXPECT_NEAR(band(0).gain.getValue(), expected, 1e-3f);
    EXPECT_NEAR(std::exp2(band(0).frequency.getValue()), 1000.0f, 10.0f);
    EXPECT_EQ(undoCount(), undo + 1);
    for (int v : {int(EQController::Frequency), int(EQController::Gain), int(EQController::Q)}) {
        const std::string g = host.gestures(index(0, v));
        ASSERT_GE(g.size(), 3u) << v;
        EXPECT_EQ(g.front(), 'b');
        EXPECT_EQ(g.back(), 'e');
        EXPECT_EQ(g.find_first_not_of('p', 1), g.size() - 1) << g;
    }
}

TEST_F(EQEditing, CtrlDragChangesQShiftIsFineAltLocksTheAxis) {
    setBand(0, Bell, 1000.0f, 6.0f, 1.0f);
    gui::Point h = handle(0);
    const float q0 = band(0).q.getValue();
    drag(h, {h.x, h.y - 40}, gui::ModCtrl);
    EXPECT_NEAR(band(0).gain.getValue(), 6.0f, 1e-4f);
    EXPECT_NEAR(band(0).q.getValue(), q0 - 40 * 0.005f, 1e-4f);

    // Shift pressed mid-drag continues from where the band is, at a tenth of the speed.
    notice();
    h = handle(0);
    press(h);
    move({h.x, h.y - 10}, gui::ModLeftButton);
    move({h.x, h.y - 20}, gui::ModLeftButton);
    const float g1 = curve(0).values[EQController::Gain];
    move({h.x, h.y - 20}, gui::ModLeftButton | gui::ModShift);
    EXPECT_FLOAT_EQ(curve(0).values[EQController::Gain], g1);
    move({h.x, h.y - 40}, gui::ModLeftButton | gui::ModShift);
    const float perPixel = 30.0f / float(eq->gainHalfHeight());
    EXPECT_NEAR(curve(0).values[EQController::Gain], g1 + 2.0f * perPixel, 1e-3f);
    release({h.x, h.y - 40}, gui::ModShift);

    // Alt: the larger movement wins, the other axis stays.
    notice();
    h = handle(0);
    const float gain = band(0).gain.getValue();
    host.calls.clear();
    drag(h, {h.x + 30, h.y - 10}, gui::ModAlt);
    EXPECT_FLOAT_EQ(band(0).gain.getValue(), gain);
    EXPECT_GT(std::exp2(band(0).frequency.getValue()), 1100.0f);
    // The Alt press opened a State gesture; the drag closed it without a change.
    EXPECT_EQ(host.gestures(index(0, EQController::State)), "be");
    EXPECT_EQ(band(0).state.getEnumValue(), ItemEnableState::Enabled);
}

TEST_F(EQEditing, AltClicksStepStateSlopeAndShape) {
    setBand(0, Bell, 1000.0f, 6.0f, 1.0f, 1);
    const gui::Point h = handle(0);
    const int undo = undoCount();
    host.calls.clear();
    click(h, gui::ModAlt);
    EXPECT_EQ(band(0).state.getEnumValue(), ItemEnableState::Disabled);
    EXPECT_EQ(host.gestures(index(0, EQController::State)), "bpe");
    notice();
    click(h, gui::ModAlt);
    EXPECT_EQ(band(0).state.getEnumValue(), ItemEnableState::Enabled); // never Unused
    notice();
    // Bell: 18 dB/oct is not allowed, 24 is next.
    click(h, gui::ModAlt | gui::ModShift);
    EXPECT_EQ(int(band(0).slope.getValue()), 3);
    notice();
    click(h, gui::ModAlt | gui::ModCtrl);
    EXPECT_EQ(int(band(0).shape.getValue()), int(LowShelf));
    EXPECT_EQ(undoCount(), undo + 4);
}

TEST_F(EQEditing, WheelChangesQOrSlopeAndActsOnTheSelection) {
    setBand(0, Bell, 300.0f, -6.0f, 1.0f);
    setBand(1, Bell, 3000.0f, -6.0f, 1.0f);
    setBand(2, LowCut, 40.0f, 0.0f, 1.0f, 1);
    const float q0 = band(0).q.getValue();
    const int undo = undoCount();
    host.calls.clear();
    wheel(handle(0), 0.05f);
    EXPECT_NEAR(band(0).q.getValue(), q0 + 0.1f, 1e-5f);
    EXPECT_NEAR(band(1).q.getValue(), q0, 1e-6f);
    EXPECT_EQ(count('b', index(0, EQController::Q)), 0); // perform only
    EXPECT_EQ(undoCount(), undo + 1);
    // A positive Bell turns the other way, so that up always narrows the peak.
    band(0).gain.setValue(6.0f, 0);
    notice();
    wheel(handle(0), 0.05f);
    EXPECT_NEAR(band(0).q.getValue(), q0, 1e-5f);
    // Over a selected band every selected band takes the step.
    click(handle(0));
    click(handle(1), gui::ModCtrl);
    ASSERT_EQ(eq->countSelectedBands(), 2);
    notice();
    const float q1 = band(1).q.getValue();
    wheel(handle(1), 0.05f);
    EXPECT_NEAR(band(1).q.getValue(), q1 + 0.1f, 1e-5f);
    EXPECT_NEAR(band(0).q.getValue(), q0 + 0.1f, 1e-5f);
    // A cut band steps its slope, but not while a band of another kind is selected.
    notice();
    wheel(handle(2), 0.05f);
    EXPECT_EQ(int(band(2).slope.getValue()), 1);
    click(handle(2));
    notice();
    wheel(handle(2), 0.05f);
    EXPECT_EQ(int(band(2).slope.getValue()), 2);
}

TEST_F(EQEditing, ContextMenuItemsActWithOneUndoStepEach) {
    setBand(0, Bell, 500.0f, 6.0f);
    setBand(1, Bell, 4000.0f, -3.0f);
    menu().choice = -1;
    press(handle(1), 0, gui::RightButton);
    release(handle(1), 0, gui::RightButton);
    EXPECT_EQ(eq->selectedBand.get(), 1);
    EXPECT_EQ(eq->countSelectedBands(), 1);
    ASSERT_EQ(menu().shownAt.size(), 1u);
    EXPECT_EQ(menu().shownAt[0].left, handle(1).x);
    gui::MenuItem* slope = menu().getItem(2);
    ASSERT_EQ(slope->getItemCount(), 9);
    for (int v = 0; v < 9; ++v)
        EXPECT_EQ(slope->getItem(v)->enabled.get(), isSlopeAllowedForShape(AnalogFilterPrototype::Bell, v)) << v;
    EXPECT_FALSE(slope->getItem(0)->enabled); // 6 dB/oct greyed for a Bell
    EXPECT_FALSE(slope->getItem(2)->enabled);
    EXPECT_TRUE(slope->getItem(1)->checked);
    EXPECT_EQ(menu().getItem(3)->getItem(0)->text.get(), "Left");
    EXPECT_EQ(menu().getItem(0)->text.get(), "Disable");

    int undo = undoCount();
    const size_t mark = host.calls.size();
    menu().getItem(1)->getItem(int(HighShelf))->onSelected();
    EXPECT_EQ(int(band(1).shape.getValue()), int(HighShelf));
    EXPECT_EQ(undoCount(), ++undo);
    menu().getItem(2)->getItem(3)->onSelected();
    EXPECT_EQ(int(band(1).slope.getValue()), 3);
    EXPECT_EQ(undoCount(), ++undo);
    menu().getItem(3)->getItem(0)->onSelected();
    EXPECT_EQ(int(band(1).stereoPlacement.getValue()), 0);
    EXPECT_EQ(undoCount(), ++undo);
    menu().getItem(0)->onSelected();
    EXPECT_EQ(band(1).state.getEnumValue(), ItemEnableState::Disabled);
    EXPECT_EQ(undoCount(), ++undo);
    for (size_t i = mark; i < host.calls.size(); ++i) EXPECT_EQ(host.calls[i].kind, 'p');
    notice();
    // Split: a Left band gets a Right copy, one undo step.
    menu().getItem(5)->onSelected();
    EXPECT_EQ(undoCount(), ++undo);
    ASSERT_EQ(bandsInUse(), 3);
    EXPECT_EQ(int(band(2).stereoPlacement.getValue()), 1);
    EXPECT_EQ(band(2).frequency.getValue(), band(1).frequency.getValue());
    EXPECT_EQ(band(2).shape.getValue(), band(1).shape.getValue());
    notice();
    // Delete: the selected band goes.
    press(handle(0), 0, gui::RightButton);
    release(handle(0), 0, gui::RightButton);
    menu().getItem(6)->onSelected();
    EXPECT_EQ(band(0).state.getEnumValue(), ItemEnableState::Unused);
    EXPECT_EQ(undoCount(), ++undo);
    EXPECT_EQ(bandsInUse(), 2);
}

TEST_F(EQEditing, ContextMenuOnASelectedBandActsOnTheWholeSelection) {
    setBand(0, Bell, 300.0f, 6.0f);
    setBand(1, Bell, 1000.0f, 3.0f);
    setBand(2, Bell, 4000.0f, -3.0f);
    click(handle(0));
    click(handle(2), gui::ModCtrl);
    menu().choice = -1;
    press(handle(2), 0, gui::RightButton);
    release(handle(2), 0, gui::RightButton);
    EXPECT_EQ(eq->countSelectedBands(), 2);
    const int undo = undoCount();
    menu().getItem(1)->getItem(int(LowShelf))->onSelected();
    EXPECT_EQ(int(band(0).shape.getValue()), int(LowShelf));
    EXPECT_EQ(int(band(2).shape.getValue()), int(LowShelf));
    EXPECT_EQ(int(band(1).shape.getValue()), int(Bell));
    EXPECT_EQ(undoCount(), undo + 1);
    // On a band outside the selection the menu selects only that band.
    press(handle(1), 0, gui::RightButton);
    release(handle(1), 0, gui::RightButton);
    EXPECT_EQ(eq->countSelectedBands(), 1);
    EXPECT_TRUE(curve(1).selected);
}

TEST_F(EQEditing, SplitOfAStereoBandAndRefusalWithoutFreeBands) {
    setBand(0, Bell, 800.0f, 4.0f, 2.0f, 3, 2);
    click(handle(0));
    const int undo = undoCount();
    adapter.changed.clear();
    host.calls.clear();
    EXPECT_TRUE(eq->splitSelectedBands());
    EXPECT_EQ(undoCount(), undo + 1);
    // One batch of the model reaches the host adapter; nothing goes through the host editor.
    EXPECT_EQ(adapter.changed, std::vector<int32_t>{-1});
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(int(band(0).stereoPlacement.getValue()), 0);
    EXPECT_EQ(int(band(1).stereoPlacement.getValue()), 1);
    EXPECT_FLOAT_EQ(band(1).q.getValue(), band(0).q.getValue());
    EXPECT_FLOAT_EQ(band(1).gain.getValue(), band(0).gain.getValue());
    // With every band in use the split refuses and adds no step.
    for (int b = 2; b < 24; ++b) setBand(b, Bell, 30.0f * float(b), 1.0f);
    click(handle(0));
    EXPECT_FALSE(eq->splitSelectedBands());
    EXPECT_EQ(undoCount(), undo + 1);
}

TEST_F(EQEditing, DeletingTheLastBandLeavesNoFocus) {
    setBand(0, Bell, 800.0f, 4.0f);
    click(handle(0));
    EXPECT_EQ(eq->selectedBand.get(), 0);
    adapter.changed.clear();
    EXPECT_TRUE(eq->deleteSelectedBands());
    EXPECT_EQ(adapter.changed, std::vector<int32_t>{-1});
    EXPECT_EQ(eq->selectedBand.get(), -1);
    EXPECT_EQ(bandsInUse(), 0);
    EXPECT_FALSE(eq->deleteSelectedBands());
}

TEST_F(EQEditing, AltShiftClickOnAShapeWithoutAnAllowedSlopeEnds) {
    // Every slope of a Bell that is odd is skipped; the loop is bounded for shapes that allow none.
    setBand(0, Bell, 800.0f, 4.0f, 1.0f, 8);
    click(handle(0), gui::ModAlt | gui::ModShift);
    EXPECT_EQ(int(band(0).slope.getValue()), 1); // 96 wraps to 6 (odd, skipped) then 12
}

} // namespace
