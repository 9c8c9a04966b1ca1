// Selecting bands: ranges, toggles, rubber bands, proportional drags, clicks on empty space, and the
// band readout with its solo button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/editor/EQDisplayFixture.h"

using namespace dsp;
using namespace framework;
using namespace equaliser;

namespace {

using eqtest::EQDisplayFixture;
using editor::EQController;

// These tests click and drag at handle positions and then compare two things the display keeps:
// the selected flag of each curve, and eq->selectedBand, the one focused band, or -1 for none.
// Dragging moves handles, so positions are asked for again with handle() when they are needed.
// Edits are checked on the band's parameters, on the undo count and, for drags of several bands,
// on the gestures the host received.
struct EQSelection : EQDisplayFixture {
    // Five Bells at rising frequencies.
    void fiveBands() {
        const float hz[5] = {100.0f, 300.0f, 1000.0f, 3000.0f, 8000.0f};
        // Band 2 has the largest gain, which the focus check after a range selection relies on.
        const float db[5] = {3.0f, -4.0f, 8.0f, 2.0f, -6.0f};
        for (int b = 0; b < 5; ++b) setBand(b, 0, hz[b], db[b]);
    }
    std::vector<int> selected() {
        std::vector<int> s;
        // Goes through the bands in number order, so the result is sorted whatever order they were
        // selected in.
        for (int b = 0; b < 24; ++b)
            if (curve(b).selected) s.push_back(b);
        return s;
    }
};

TEST_F(EQSelection, ShiftClickSelectsARangeCtrlClickToggles) {
    fiveBands();
    click(handle(1));
    EXPECT_EQ(selected(), (std::vector<int>{1}));
    click(handle(3), gui::ModShift);
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(eq->selectedBand.get(), 2); // the largest gain is focused
    click(handle(4), gui::ModCtrl);
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3, 4}));
    // Band 2 was the focused one. Toggling it off must also pass the focus on, since a band that
    // is not selected cannot keep it.
    click(handle(2), gui::ModCtrl);
    EXPECT_EQ(selected(), (std::vector<int>{1, 3, 4}));
    EXPECT_NE(eq->selectedBand.get(), 2);
    // A plain click keeps only that band.
    click(handle(0));
    EXPECT_EQ(selected(), (std::vector<int>{0}));
}

TEST_F(EQSelection, RubberBandSelectsAndTogglesRelativeToThePress) {
    fiveBands();
    const int top = 4, bottom = eq->getHeight() - 30;
    // The side edges lie halfway between neighbouring handles and the rectangle spans nearly the
    // full height, so frequency alone decides which bands are inside: 1, 2 and 3.
    const int x1 = (handle(0).x + handle(1).x) / 2, x2 = (handle(3).x + handle(4).x) / 2;
    drag({x1, top}, {x2, bottom});
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
    // With Shift the bands inside flip against the selection at the press.
    const int x3 = (handle(2).x + handle(3).x) / 2, x4 = eq->getWidth() - 4;
    // The rectangle holds bands 3 and 4. From {1, 2, 3} at the press, 3 goes off and 4 comes on.
    // Flipping against the current selection instead would toggle them again with every mouse
    // move.
    drag({x3, top}, {x4, bottom}, gui::ModShift);
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 4}));
    // Ctrl flips in the same way: from {1, 2, 4}, band 3 comes back and 4 goes.
    drag({x3, top}, {x4, bottom}, gui::ModCtrl);
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
}

TEST_F(EQSelection, SeveralBandsDragInProportionToTheirGain) {
    setBand(0, 0, 200.0f, 6.0f);
    setBand(1, 0, 1000.0f, 3.0f);
    setBand(2, 0, 5000.0f, -3.0f);
    click(handle(0));
    click(handle(1), gui::ModCtrl);
    click(handle(2), gui::ModCtrl);
    ASSERT_EQ(eq->countSelectedBands(), 3);
    EXPECT_EQ(eq->selectedBand.get(), 0);
    const int undo = undoCount();
    // Cleared so that the gesture strings below hold the drag and not the setup.
    host.calls.clear();
    const gui::Point h = handle(0);
    drag(h, {h.x, h.y - 40});
    const float d0 = band(0).gain.getValue() - 6.0f;
    EXPECT_GT(d0, 5.0f);
    // Each gain changes by its share of the dragged band's 6 dB. If that band rises by 6 dB, the 3
    // dB band rises by 3 and the -3 dB band falls by 3, so cuts deepen as boosts grow.
    EXPECT_NEAR(band(1).gain.getValue() - 3.0f, d0 / 2.0f, 1e-3f);
    EXPECT_NEAR(band(2).gain.getValue() + 3.0f, -d0 / 2.0f, 1e-3f);
    EXPECT_EQ(undoCount(), undo + 1);
    // Every selected band had its own begin/perform/end for frequency, gain and Q.
    for (int b = 0; b < 3; ++b)
        for (AbstractPluginParameter* p : {static_cast<AbstractPluginParameter*>(&band(b).frequency),
                                           static_cast<AbstractPluginParameter*>(&band(b).gain),
                                           static_cast<AbstractPluginParameter*>(&band(b).q)}) {
            const std::string g = host.gestures(p->getIndex());
            // A gesture string has to open with a begin and close with an end, with one begin in
            // all; a second would mean the drag was split into several host edits.
            EXPECT_EQ(g.front(), 'b');
            EXPECT_EQ(g.back(), 'e');
            EXPECT_EQ(std::count(g.begin(), g.end(), 'b'), 1);
        }
}

TEST_F(EQSelection, ClickOnEmptySpaceDeselectsAndTellsTheWindowAfterTheDoubleClickTime) {
    fiveBands();
    click(handle(2));
    // Lets everything the handle click set off arrive before the list is cleared, and keeps the
    // next click from pairing with it as a double-click.
    ui->advance(1000);
    selectionNotices.clear();
    click({eq->getWidth() / 2, 6});
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(eq->selectedBand.get(), -1);
    // The bands are deselected at once, but the window's notice waits until a second click can no
    // longer make this a double-click.
    EXPECT_TRUE(selectionNotices.empty());
    ui->advance(ui->getDoubleClickTime() + 10);
    EXPECT_EQ(selectionNotices.size(), 1u);
}

TEST_F(EQSelection, PressInsideABandsAreaGrabsItWithoutCtrl) {
    setBand(0, 0, 1000.0f, 12.0f, 1.0f);
    const gui::Point h = handle(0);
    // Just above the 0 dB row at the band's frequency: between the curve and the 0 dB line.
    const gui::Point inside{h.x + 3, iy(2.0f)};
    move(h);
    drag(inside, {inside.x, inside.y - 20});
    // The drag starts well below the 12 dB handle, yet it moves the gain from where it was rather
    // than jumping to the pointer's 2 dB.
    EXPECT_GT(band(0).gain.getValue(), 12.5f);
    // With Ctrl the same drag is a rubber band.
    const float g = band(0).gain.getValue();
    notice();
    move(handle(0));
    drag(inside, {inside.x + 40, inside.y - 20}, gui::ModCtrl);
    EXPECT_FLOAT_EQ(band(0).gain.getValue(), g);
}

TEST_F(EQSelection, HitTestPrefersTheLaterBandAndFindsChannelLabels) {
    setBand(0, 0, 1000.0f, 6.0f);
    setBand(1, 0, 1000.0f, 6.0f);
    // Both handles lie on the same spot, and the higher band number wins.
    EXPECT_EQ(eq->hitTestHandles(handle(0), 0), 1);
    setBand(2, 0, 100.0f, -6.0f, 1.0f, 1, 0); // Left
    const gui::Point h = handle(2);
    // The channel label extends the target to the left of the handle: 10 px left still hits band
    // 2, while 20 px to the right hits nothing and gives -1.
    EXPECT_EQ(eq->hitTestHandles({h.x - 10, h.y}, 0), 2);
    EXPECT_EQ(eq->hitTestHandles({h.x + 20, h.y}, 0), -1);
}

TEST_F(EQSelection, APressWithTheWindowsKeyOnlyFocuses) {
    fiveBands();
    click(handle(1));
    const int undo = undoCount();
    // Neither this double-click nor the drag below may edit anything: the band count, the gain and
    // the undo count stay, and only the focus moves to band 3.
    doubleClick({eq->getWidth() / 2, 8}, gui::ModWindowsKey);
    EXPECT_EQ(bandsInUse(), 5);
    const float g = band(3).gain.getValue();
    drag(handle(3), {handle(3).x, handle(3).y - 30}, gui::ModWindowsKey);
    EXPECT_FLOAT_EQ(band(3).gain.getValue(), g);
    EXPECT_EQ(eq->selectedBand.get(), 3);
    EXPECT_EQ(undoCount(), undo);
}

TEST_F(EQSelection, ReadoutShowsTheHoveredBand) {
    setBand(0, 0, 1000.0f, -6.0f, 2.0f);
    setBand(1, 2, 50.0f, 0.0f, 1.0f, 0); // Low Cut at 6 dB/oct
    move(handle(0));
    EQController::EQParameterValueDisplay& d = eq->getValueDisplay();
    ASSERT_TRUE(eq->valueDisplayShown);
    EXPECT_EQ(eq->shownBand, 0);
    EXPECT_EQ(int(d.itemCount), 3);
    EXPECT_EQ(d.getText(0).text.get(), band(0).frequency.formatValue(band(0).frequency.getValue()));
    EXPECT_EQ(d.getText(1).text.get(), band(0).gain.formatValue(-6.0f));
    EXPECT_EQ(d.getText(2).text.get(), "Q: " + band(0).q.formatValue(band(0).q.getValue()));
    EXPECT_TRUE(d.ctrlLabel->visible);
    // A negative gain puts the readout below the handle.
    EXPECT_GE(d.getPosition().top, handle(0).y);
    // The note line with the piano roll; a cut at 6 dB/oct reads Q 1.0 and has no "Ctrl" hint.
    eq->showNoteNames = true;
    move(handle(1));
    EXPECT_EQ(eq->shownBand, 1);
    // Still three lines: the note takes the second place, and a cut has no gain to show.
    EXPECT_EQ(int(d.itemCount), 3);
    EXPECT_EQ(d.getText(1).text.get(), formatNoteFromLog2Frequency(band(1).frequency.getValue()));
    EXPECT_EQ(d.getText(2).text.get(), "Q: 1.0");
    EXPECT_FALSE(d.ctrlLabel->visible);
}

TEST_F(EQSelection, TypingALineOfTheReadoutSetsTheValue) {
    setBand(0, 0, 1000.0f, -6.0f, 2.0f);
    move(handle(0));
    EQController::EQParameterValueDisplay& d = eq->getValueDisplay();
    d.editItem(1);
    ASSERT_TRUE(d.isTyping());
    EXPECT_TRUE(d.commitText("4.5"));
    notice();
    EXPECT_NEAR(band(0).gain.getValue(), 4.5f, 1e-4f);
    // The curve keeps its own copy of the values, which has to follow the parameter once the
    // notices are handled.
    EXPECT_NEAR(curve(0).values[EQController::Gain], 4.5f, 1e-4f);
}

TEST_F(EQSelection, DoubleClickOnAReadoutLineOpensItForTyping) {
    setBand(0, 0, 1000.0f, -6.0f, 2.0f);
    move(handle(0));
    ui->advance(200);
    EQController::EQParameterValueDisplay& d = eq->getValueDisplay();
    const gui::Point origin = d.getRootOffset();
    const gui::Point line = d.getTextOrigin(2);
    // Mouse events use window coordinates while getTextOrigin is relative to the readout, so its
    // root offset is added; getItemAt below takes the relative point.
    const gui::Point at{origin.x + line.x + 2, origin.y + line.y + 2};
    ASSERT_EQ(d.getItemAt({line.x + 2, line.y + 2}), 2);
    click(at);
    // A short gap keeps the second press within the double-click time.
    ui->advance(50);
    press(at, gui::ModDoubleClick);
    release(at);
    ASSERT_TRUE(d.isTyping());
    EXPECT_TRUE(d.commitText("4"));
    notice();
    // The parameter stores a knob position, so it is converted before it is compared with the
    // typed Q of 4.
    EXPECT_NEAR(knobToQ(band(0).q.getValue()), 4.0f, 1e-3f);
}

TEST_F(EQSelection, DraggingOutOfTheSumCurveCreatesABand) {
    setBand(0, 0, 1000.0f, 6.0f, 1.0f);
    const int undo = undoCount();
    const int x = ix(100.0f);
    const gui::Point on{x, iy(0.0f)};
    move(on);
    EXPECT_TRUE(eq->sumCurve(2).hovered);
    // At 100 Hz the 1 kHz Bell adds little, so the sum curve runs close enough to the 0 dB row for
    // a press there to catch it.
    drag(on, {x, on.y - 30});
    ASSERT_EQ(bandsInUse(), 2);
    EXPECT_EQ(band(1).shape.getEnumValue(), AnalogFilterPrototype::Bell);
    // The Q fits the distance to the neighbour: 1.5 / 3.3 octaves, at least 1.
    EXPECT_NEAR(knobToQ(band(1).q.getValue()), 1.0f, 1e-3f);
    EXPECT_GT(band(1).gain.getValue(), 3.0f);
    EXPECT_EQ(undoCount(), undo + 1);
    // Near the left edge a band out of the sum curve is a shelf, never a cut.
    drag({4, iy(0.0f)}, {4, iy(0.0f) - 30});
    ASSERT_EQ(bandsInUse(), 3);
    EXPECT_EQ(band(2).shape.getEnumValue(), AnalogFilterPrototype::LowShelf);
}

TEST_F(EQSelection, SoloButtonSolosTheBandWhileHeld) {
    gui::Button::Style style(*ui);
    style.loadImages("ButtonSoloNormal", "ButtonSoloActive", "ButtonSoloDown", "", "");
    eq->getValueDisplay().addSoloButton(&style);
    setBand(0, 0, 1000.0f, 6.0f);
    move(handle(0));
    ui->advance(200); // the readout fades in
    EQController::EQParameterValueDisplay& d = eq->getValueDisplay();
    ASSERT_TRUE(eq->valueDisplayShown);
    ASSERT_NE(d.soloButton, nullptr);
    // Cleared so that the solo change found below can only come from the press.
    adapter.changed.clear();
    const int32_t solo = model.globals.soloBand.getIndex();
    const gui::Point at = d.soloButton->getRootOffset();
    ui->root->routeMouseDown(gui::LeftButton, {at.x + 1, at.y + 1}, gui::ModLeftButton);
    EXPECT_TRUE(eq->soloDragActive);
    // Solo starts with the press itself, before any movement, and the change is reported through
    // the adapter.
    EXPECT_EQ(model.globals.getSoloedBand(), 0);
    EXPECT_NE(std::find(adapter.changed.begin(), adapter.changed.end(), solo), adapter.changed.end());
    // Dragging moves the frequency only; the gain stays.
    const gui::Point from{at.x + 1, at.y + 1};
    // Five steps add up to 40 px right and 30 px up. The upward part would raise the gain if it
    // counted, so the unchanged 6 dB below is a real check.
    for (int i = 1; i <= 5; ++i) move({from.x + 8 * i, from.y - 6 * i}, gui::ModLeftButton);
    ui->root->routeMouseUp(gui::LeftButton, {from.x + 40, from.y - 30}, 0);
    EXPECT_FALSE(eq->soloDragActive);
    // -1 means no band is soloed: the release ends the solo even after a drag.
    EXPECT_EQ(model.globals.getSoloedBand(), -1);
    EXPECT_NEAR(band(0).gain.getValue(), 6.0f, 1e-5f);
    EXPECT_GT(std::exp2(band(0).frequency.getValue()), 1050.0f);
}

} // namespace
