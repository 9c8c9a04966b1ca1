// The floating band panel of the equaliser window: it follows the bands selected on the EQ
// display, glides to them, binds its controls to the focused band and links the other selected
// ones, and enables only what the selection can use.
#include <gtest/gtest.h>

#include "gui/MemoryBitmap.h"

#include <cmath>

#include "editor/BandPanelRules.h"
#include "equaliser/EQBandDesign.h"
#include "gui/Bitmap.h"
#include "gui/Gradient.h"
#include "gui/MultiLabel.h"
#include "gui/SelectButton.h"
#include "gui/Text.h"
#include "gui/ToggleButton.h"
#include "tests/editor/PanelFixture.h"

using namespace dsp;
using namespace framework;
using namespace equaliser;
using namespace window;
using namespace editor;

namespace {

enum ShapeItem { Bell = 0, LowShelf = 1, LowCut = 2, HighShelf = 3, HighCut = 4, Notch = 5, BandPass = 6 };

struct BandPanel : editortest::PanelFixture {
    OrvellaInterface::BandControlsContainer& panel() { return *win().bandPanel; }
    int panelX() { return panel().getPosition().left; }
    // Where the panel stands for the current selection.
    int targetX() {
        int area = ui->root->getWidth();
        if (win().getOrvellaSettings().showOutputLevelMeter) area -= win().levelMeter->getWidth();
        return bandpanel::panelX(eq().selectionCentre, panel().getWidth(), area);
    }
    std::string number() { return win().bandNumberLabel->getText(0).text; }
    // The hue of the panel's tint where it is most saturated.
    float tintHue() {
        gui::Bitmap& tint = panel().getTint().getBitmap();
        gui::Hsl best;
        for (int y = 0; y < tint.getHeight(); ++y)
            for (int x = 0; x < tint.getWidth(); ++x) {
                const gui::Hsl h = gui::rgbToHsl(tint.getPixel({x, y}));
                if (h.alpha > 0 && h.saturation > best.saturation) best = h;
            }
        return best.saturation > 0 ? best.hue : -1.0f;
    }
    int index(AbstractPluginParameter& p) const { return p.getIndex(); }
    EQParameterSet& set(int b) { return *model.getBand(b); }
};

TEST_F(BandPanel, FollowsTheSelectionAndGlidesInThreeHundredMilliseconds) {
    setBand(0, Bell, 100.0f, 3.0f);
    setBand(1, Bell, 8000.0f, 3.0f);
    EXPECT_EQ(win().getLastShownBand(), -1);
    select(0);
    EXPECT_EQ(win().getLastShownBand(), 0);
    EXPECT_EQ(number(), "1");
    EXPECT_EQ(win().frequencyKnob->parameterIndex.get(), index(set(0).frequency));
    EXPECT_EQ(win().enableButton->parameterIndex.get(), index(set(0).state));
    // Hues of faint pixels round coarsely; green (112) and amber (43) stand far apart.
    EXPECT_NEAR(tintHue(), gui::rgbToHsl(OrvellaInterface::bandColor(0)).hue, 20.0f);
    // Shown from transparent: placed at once, kept 4 px from the left edge.
    EXPECT_EQ(panelX(), 4);
    EXPECT_EQ(panel().opacity.get(), 255);

    clickAt(handle(1));
    const int start = panelX(), end = targetX();
    ASSERT_GT(end, start + 100);
    EXPECT_EQ(win().frequencyKnob->parameterIndex.get(), index(set(1).frequency));
    EXPECT_EQ(number(), "2");
    ASSERT_NE(win().getPanelMoveAnimation(), nullptr);
    settle(150);
    EXPECT_GT(panelX(), start);
    EXPECT_LT(panelX(), end);
    settle(200);
    EXPECT_EQ(panelX(), end);
    EXPECT_EQ(win().getPanelMoveAnimation(), nullptr);
    // The right edge keeps 4 px, less the level meter.
    EXPECT_EQ(end, ui->root->getWidth() - win().levelMeter->getWidth() - panel().getWidth() - 4);
}

TEST_F(BandPanel, ThePointerOnThePanelKeepsTheSelectionLitAndThePanelStill) {
    setBand(0, Bell, 100.0f, 3.0f);
    setBand(1, Bell, 8000.0f, 3.0f);
    select(0);
    settle();
    move(handle(0));
    settle(100);
    const int centre = eq().selectionCentre, x = panelX();
    gui::Knob& knob = *win().frequencyKnob;
    const gui::Point onKnob = knob.getRootOffset() + gui::Point{knob.getWidth() / 2, knob.getHeight() / 2};
    // From the display onto the panel: the selected band is highlighted, the other is not.
    move(onKnob);
    settle(100);
    EXPECT_TRUE(eq().curve(0).hovered.get());
    EXPECT_FALSE(eq().curve(1).hovered.get());
    // A frequency typed for the knob moves the band far, but neither the panel nor the knob
    // under the pointer; the handles stay lit long after the pointer left the display.
    ui->textEditors = true;
    const float before = hz(0);
    clickAt(onKnob);
    ui->advance(100);
    press(onKnob, gui::ModDoubleClick);
    release(onKnob, gui::ModDoubleClick);
    auto* editor = static_cast<guitest::FakeTextEditor*>(win().getValueDisplay()->getEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isOpen());
    editor->type("5000");
    editor->pressEnter();
    ui->drain();
    settle(3000);
    EXPECT_GT(hz(0), before * 1.5f);
    EXPECT_EQ(eq().selectionCentre, centre);
    EXPECT_EQ(panelX(), x);
    EXPECT_EQ(eq().curve(0).handleAlpha, 255);
    EXPECT_TRUE(eq().curve(0).hovered.get());
    // Off the panel to the empty header: the highlight goes and the panel follows the band.
    move(gui::Point{5, 5});
    settle(1000);
    EXPECT_FALSE(eq().curve(0).hovered.get());
    EXPECT_NE(eq().selectionCentre, centre);
    EXPECT_NE(panelX(), x);
}

TEST_F(BandPanel, ItsKnobsFadeTheirHighlightOnTheWindowsAnimator) {
    setBand(0, Bell, 1000.0f, 3.0f);
    select(0);
    settle();
    for (gui::Knob* knob : {win().frequencyKnob, win().gainKnob, win().qKnob}) {
        EXPECT_EQ(knob->animator.get(), window->getAnimator());
        const gui::Point on = knob->getRootOffset() + gui::Point{knob->getWidth() / 2, knob->getHeight() / 2};
        move(on);
        const int start = knob->getRollover().getHighlightAlpha();
        settle(40);
        const int partway = knob->getRollover().getHighlightAlpha();
        settle(200);
        EXPECT_LT(start, 255);
        EXPECT_GT(partway, start);
        EXPECT_LT(partway, 255);
        EXPECT_EQ(knob->getRollover().getHighlightAlpha(), 255);
        move(gui::Point{5, 5});
        settle(400);
        EXPECT_EQ(knob->getRollover().getHighlightAlpha(), 0);
    }
}

TEST_F(BandPanel, AJumpEndsTheGlideAndAShownPanelRetargetsWithoutAJump) {
    setBand(0, Bell, 100.0f, 3.0f);
    setBand(1, Bell, 8000.0f, 3.0f);
    setBand(2, Bell, 1000.0f, 3.0f);
    select(0);
    clickAt(handle(1));
    settle(100);
    // Dragging the band moves the centre: the glide takes the new target from where it stands.
    const int before = panelX();
    model.getBand(1)->frequency.setValue(std::log2(4000.0f), 0);
    ui->drain();
    eq().onParameterChanged(-1);
    win().onSelectionCentreChanged();
    EXPECT_NEAR(panelX(), before, 1);
    settle(400);
    EXPECT_EQ(panelX(), targetX());

    // Deselected during a glide, the panel fades; a band selected then is placed at once.
    clickAt(handle(0));
    settle(100);
    clickAt(gui::Point{400, 300});
    // The display holds a click on empty space back for the double-click time.
    settle(1000);
    EXPECT_EQ(win().getLastShownBand(), -1);
    EXPECT_EQ(panel().opacity.get(), 0);
    const int stopped = panelX();
    settle(400);
    EXPECT_EQ(panelX(), stopped);
    clickAt(handle(2));
    EXPECT_EQ(win().getPanelMoveAnimation(), nullptr);
    EXPECT_EQ(panelX(), targetX());
}

TEST_F(BandPanel, TheWindowClosesDuringAGlide) {
    setBand(0, Bell, 100.0f, 3.0f);
    setBand(1, Bell, 8000.0f, 3.0f);
    select(0);
    clickAt(handle(1));
    settle(100);
    ASSERT_NE(win().getPanelMoveAnimation(), nullptr);
    close();
    SUCCEED();
}

TEST_F(BandPanel, SeveralBandsShowHashAndLinkBehindTheFocusedOne) {
    setBand(0, Bell, 200.0f, 3.0f);
    setBand(1, Bell, 2000.0f, 6.0f);
    select(0);
    select(1, true);
    ASSERT_EQ(eq().countSelectedBands(), 2);
    EXPECT_EQ(number(), "#");
    EXPECT_NEAR(tintHue(), gui::rgbToHsl(gui::Color(255, 196, 53, 255)).hue, 20.0f);
    const int focused = eq().selectedBand;
    const int other = 1 - focused;
    EXPECT_EQ(win().gainKnob->parameterIndex.get(), index(set(focused).gain));
    const GenericPluginInterface::ParameterLink& gain = win().getLink(index(set(other).gain));
    EXPECT_EQ(gain.previous, index(set(focused).gain));
    EXPECT_EQ(gain.mode, GenericPluginInterface::LinkScaled);
    for (AbstractPluginParameter* p : {static_cast<AbstractPluginParameter*>(&set(other).frequency),
                                       static_cast<AbstractPluginParameter*>(&set(other).shape),
                                       static_cast<AbstractPluginParameter*>(&set(other).state)})
        EXPECT_EQ(win().getLink(index(*p)).mode, GenericPluginInterface::LinkControlSteps) << p->getName();

    // The gain knob moves both gains in proportion.
    const float g0 = set(focused).gain.getValue(), g1 = set(other).gain.getValue();
    gui::Knob& knob = *win().gainKnob;
    knob.changeValue(gui::EditBegin, 0);
    knob.changeValue(gui::EditChange, 2000);
    knob.changeValue(gui::EditEnd, 0);
    ui->drain();
    EXPECT_GT(set(focused).gain.getValue(), g0);
    EXPECT_NEAR(set(other).gain.getValue() / set(focused).gain.getValue(), g1 / g0, 0.02f);

    // One band again: its own number, the links gone.
    select(other);
    EXPECT_EQ(number(), std::to_string(other + 1));
    EXPECT_EQ(win().getLink(index(set(focused).gain)).previous, -1);
}

TEST_F(BandPanel, ControlsTheSelectionCannotUseAreDisabledAndDimmed) {
    setBand(0, LowCut, 60.0f, 0.0f, 1.0f, 0);
    setBand(1, HighCut, 12000.0f, 0.0f, 1.0f, 0);
    select(0);
    select(1, true);
    EXPECT_FALSE(win().gainKnob->enabled.get());
    EXPECT_EQ(win().gainKnob->opacity.get(), 90);
    EXPECT_FALSE(win().qKnob->enabled.get());
    EXPECT_EQ(win().qKnob->opacity.get(), 90);
    EXPECT_FALSE(win().gainQButton->enabled.get());

    setBand(2, Bell, 1000.0f, 4.0f);
    select(2, true);
    EXPECT_TRUE(win().gainKnob->enabled.get());
    EXPECT_EQ(win().gainKnob->opacity.get(), 255);
    EXPECT_TRUE(win().qKnob->enabled.get());
    EXPECT_TRUE(win().gainQButton->enabled.get());
}

TEST_F(BandPanel, ABellLikeSelectionOffersOnlyEvenSlopes) {
    setBand(0, Bell, 300.0f, 3.0f);
    setBand(1, Notch, 1000.0f, 0.0f);
    setBand(2, BandPass, 3000.0f, 0.0f);
    select(0);
    select(1, true);
    select(2, true);
    gui::PopupMenu& slopes = win().slopeButton->getMenu();
    ASSERT_EQ(slopes.getItemCount(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(slopes.getItem(i)->enabled.get(), isSlopeAllowedForShape(AnalogFilterPrototype::Bell, i)) << i;
    EXPECT_FALSE(slopes.getItem(0)->enabled.get());
    setBand(3, LowShelf, 80.0f, 3.0f);
    select(3, true);
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(slopes.getItem(i)->enabled.get()) << i;
}

TEST_F(BandPanel, EnableDeletePlacementAndAdjacentBands) {
    setBand(0, Bell, 200.0f, 3.0f);
    setBand(1, Bell, 2000.0f, 3.0f, 1.0f, 1, 2, 0);
    select(1);
    // On while the band is disabled.
    EXPECT_TRUE(win().enableButton->on.get());
    select(0);
    EXPECT_FALSE(win().enableButton->on.get());

    // Placement through the group: R 1, the stereo icon 2, L 0, each through the host.
    gui::ToggleButton& left = *win().leftPlacementButton;
    left.selectMember(1);
    ui->drain();
    EXPECT_EQ(int(set(0).stereoPlacement.getValue()), 1);
    left.selectMember(2);
    ui->drain();
    EXPECT_EQ(int(set(0).stereoPlacement.getValue()), 2);
    left.selectMember(0);
    ui->drain();
    EXPECT_EQ(int(set(0).stereoPlacement.getValue()), 0);
    EXPECT_EQ(win().leftPlacementButton->getCaption().text.get(), "L");
    EXPECT_EQ(win().rightPlacementButton->getCaption().text.get(), "R");
    model.globals.channelMode.setValue(1.0f, 0);
    ui->drain();
    EXPECT_EQ(win().leftPlacementButton->getCaption().text.get(), "M");
    EXPECT_EQ(win().rightPlacementButton->getCaption().text.get(), "S");
    // The split button stands under the chosen placement.
    const gui::Rect& l = win().leftPlacementButton->getPosition();
    EXPECT_EQ(win().splitButton->getPosition().left, (l.left + l.right) / 2 - win().splitButton->getWidth() / 2);

    click(*win().nextBandButton);
    ui->drain();
    EXPECT_EQ(win().getLastShownBand(), 1);
    click(*win().previousBandButton);
    ui->drain();
    EXPECT_EQ(win().getLastShownBand(), 0);

    click(*win().deleteButton);
    ui->drain();
    EXPECT_EQ(state(0), 2);
    EXPECT_EQ(state(1), 0);
}

TEST_F(BandPanel, SplitMakesALeftAndARightBand) {
    setBand(0, Bell, 500.0f, 3.0f);
    select(0);
    click(*win().splitButton);
    ui->drain();
    EXPECT_EQ(usedBands(), 2);
    EXPECT_EQ(int(set(0).stereoPlacement.getValue()) + int(set(1).stereoPlacement.getValue()), 1);
}

TEST_F(BandPanel, GainQButtonKeepsTheSetting) {
    const bool before = win().getOrvellaSettings().gainQInteraction.get();
    gui::ToggleButton& b = *win().gainQButton;
    b.on = !before;
    click(b);
    EXPECT_EQ(win().getOrvellaSettings().gainQInteraction.get(), !before);
    EXPECT_EQ(eq().gainQInteraction, !before);
}

TEST_F(BandPanel, ThePanelAnswersOnlyWhereItsBackgroundIsDrawn) {
    setBand(0, Bell, 1000.0f, 3.0f);
    select(0);
    OrvellaInterface::BandControlsContainer& p = panel();
    EXPECT_EQ(p.getAlphaAt(gui::Point{p.getWidth() / 2, p.getHeight() / 2}), 255);
    // Outside the background's picture: transparent, so a press there reaches the display, and
    // below the body the piano strip.
    EXPECT_EQ(p.getAlphaAt(gui::Point{1, 1}), 0);
    EXPECT_EQ(p.getAlphaAt(gui::Point{p.getWidth() / 2, p.getHeight() - 20}), 0);
}

TEST(MonoBandPanel, ShowsTheMonoLabelInPlaceOfThePlacement) {
    guitest::ArtworkOpener artwork;
    OrvellaPlugin mono(1);
    windowtest::NullAdapter adapter;
    mono.setAdapter(&adapter);
    windowtest::EchoHost host(mono);
    {
        OrvellaInterface w(new windowtest::HeadlessUserInterface(850, 524), &mono, &host);
        EXPECT_TRUE(w.monoLabel->visible.get());
        for (gui::Control* c : {static_cast<gui::Control*>(w.leftPlacementButton),
                                static_cast<gui::Control*>(w.rightPlacementButton),
                                static_cast<gui::Control*>(w.bothPlacementButton),
                                static_cast<gui::Control*>(w.splitButton)})
            EXPECT_FALSE(c->visible.get());
    }
    mono.setAdapter(nullptr);
}

} // namespace

namespace {

struct ReadoutTyping : editortest::PanelFixture {};

// Tab applies the typed frequency, the readout follows its band to the new place, and the edit
// box of the next line goes with it.
TEST_F(ReadoutTyping, TheEditBoxFollowsTheReadoutAfterTab) {
    ui->textEditors = true;
    setBand(0, 0, 1000.0f, 3.0f);
    editor::EQController::EQParameterValueDisplay& d = eq().getValueDisplay();
    const gui::Point h = handle(0);
    clickAt(h);
    ui->advance(50);
    press(h, gui::ModDoubleClick);
    release(h);
    ASSERT_TRUE(d.isTyping());
    ASSERT_FALSE(ui->editors.empty());
    guitest::FakeTextEditor& box = *ui->editors.back();
    const gui::Point before = d.getRootOffset();
    box.type("5000");
    box.pressTab();
    // The window repaints before it takes the posted notices, as after a real key.
    gui::MemoryBitmap picture(850, 524);
    for (int i = 0; i < 3; ++i) {
        ui->root->paintTree(picture.getCanvas());
        settle(100);
    }
    EXPECT_NEAR(hz(0), 5000.0f, 1.0f);
    ASSERT_TRUE(box.isOpen());
    EXPECT_NE(d.getRootOffset().x, before.x);
    const gui::Rect expected = d.getEditRect().offset(d.getRootOffset());
    EXPECT_EQ(box.rect.get(), expected);
    // Enter applies the gain typed in the box where it now stands.
    box.type("-4");
    box.pressEnter();
    ui->drain();
    EXPECT_NEAR(model.getBand(0)->gain.getValue(), -4.0f, 1e-3f);
}

} // namespace
