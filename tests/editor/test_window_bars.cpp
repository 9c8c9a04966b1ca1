// The bars' buttons: undo and redo with the band selection, A/B, the size menu, the help menu,
// MIDI learn, and the handles' parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/OrvellaPanels.h"
#include "framework/PluginState.h"
#include "gui/ControlBar.h"
#include "gui/Dialog.h"
#include "gui/Menu.h"
#include "gui/MultiLabel.h"
#include "gui/RootControl.h"
#include "gui/SelectButton.h"
#include "gui/ToggleButton.h"
#include "tests/editor/EditorFixture.h"
#include "window/MidiLearnController.h"

using namespace framework;
using namespace equaliser;
using namespace window;
using namespace editor;

namespace {

using editortest::EditorFixture;

// A host that gives the window the size it asks for.
struct ResizingHost : windowtest::EchoHost {
    using windowtest::EchoHost::EchoHost;
    // Accepts the request and records it, so a test can read back the sizes the window asked for,
    // the latest one last.
    bool requestResize(int32_t width, int32_t height) override {
        requests.push_back({width, height});
        return true;
    }
    std::vector<std::pair<int32_t, int32_t>> requests;
};

// The window is built on resizer instead of the fixture's usual host, so its size requests end up
// in a list the tests can read. The helpers drive bands and buttons as a user or host would and
// drain the pending notices before returning; select() and selection() work on the display's
// curves directly.
struct Bars : EditorFixture {
    ResizingHost resizer{model};
    GenericPluginInterface* createWindow(windowtest::HeadlessUserInterface* headless) override {
        return new OrvellaInterface(headless, &model, &resizer);
    }
    void SetUp() override {
        // Installed before the base SetUp, so whatever that opens already sees a fixed 1920 by
        // 1200 screen and results don't depend on the machine running the tests.
        GenericPlugin::setScreenSizeProbe([](int32_t& w, int32_t& h) {
            w = 1920;
            h = 1200;
            return true;
        });
        EditorFixture::SetUp();
    }
    // The probe is static and outlives the fixture, so it has to be removed or it would stay in
    // force for later tests in the same process.
    void TearDown() override { GenericPlugin::setScreenSizeProbe(nullptr); }
    // Goes through the root with a real pointer path: move, press and release at the control's
    // centre. Hit testing therefore takes part, and a control that is covered by another doesn't
    // get the click. A control at x 100 that is 50 wide is hit at x 125.
    void click(gui::Control* c) {
        const gui::Point o = c->getRootOffset();
        const gui::Point p{o.x + c->getWidth() / 2, o.y + c->getHeight() / 2};
        ui->root->onPointerMove(p, 0);
        ui->root->onButtonDown(gui::LeftButton, p, gui::ModLeftButton);
        ui->root->onButtonUp(gui::LeftButton, p, 0);
        ui->drain();
    }
    // A band counts as in use once its state is 1. The frequency is passed as a base 2 logarithm,
    // so 8 means 256 Hz and 11 means 2048 Hz.
    void useBand(int band, float log2Hz) {
        model.getBand(band)->state.setValue(1.0f, 0);
        model.getBand(band)->frequency.setValue(log2Hz, 0);
        ui->drain();
    }
    // Bands come out in ascending order, whatever order they were selected in, so results can be
    // compared with a sorted list.
    std::vector<int> selection() {
        std::vector<int> out;
        for (int b = 0; b < win().eqDisplay->curveCount(); ++b)
            if (win().eqDisplay->curve(b).selected.get())
                out.push_back(b);
        return out;
    }
    // The first band of the list becomes the focused one, and an empty list gives -1. The
    // per-curve flags are written after selectedBand, so they have the last word on the selection.
    void select(std::vector<int> bands) {
        editor::EQController& eq = *win().eqDisplay;
        eq.selectedBand = bands.empty() ? -1 : bands.front();
        for (int b = 0; b < eq.curveCount(); ++b)
            eq.curve(b).selected = std::find(bands.begin(), bands.end(), b) != bands.end();
    }
};

TEST_F(Bars, HeaderButtonsHaveTheirRoles)
{
    OrvellaInterface& w = win();
    const std::pair<int, gui::Button*> roles[] = {
        {GenericPluginInterface::Undo, w.undoButton},
        {GenericPluginInterface::Redo, w.redoButton},
        {GenericPluginInterface::Compare, w.compareButton},
        {GenericPluginInterface::Copy, w.copyButton},
        {GenericPluginInterface::PreviousPreset, w.previousPresetButton},
        {GenericPluginInterface::PresetName, w.presetsButton},
        {GenericPluginInterface::NextPreset, w.nextPresetButton},
        {GenericPluginInterface::Help, w.helpButton},
        {GenericPluginInterface::MidiLearn, w.midiLearnButton},
        {GenericPluginInterface::Midi, w.midiMenuButton},
        {GenericPluginInterface::InterfaceSize, w.interfaceSizeButton}};
    for (const auto& [role, button] : roles)
        EXPECT_EQ(w.getHeaderButton(role), button) << role;
    EXPECT_EQ(w.getMidiLight(), w.midiLight);
    EXPECT_EQ(w.helpButton->getCaption().text.get(), "Help");
    // The buttons must hold the same menu objects that the window's getters return; a rebuilt menu
    // then shows up under its button without being handed over again.
    EXPECT_EQ(w.helpButton->popupMenu.get(), w.getHelpMenu());
    EXPECT_EQ(w.presetsButton->popupMenu.get(), w.getPresetMenu());
    EXPECT_EQ(w.midiMenuButton->popupMenu.get(), w.getMidiMenu());
}

TEST_F(Bars, UndoAndRedoCarryTheBandSelection)
{
    OrvellaInterface& w = win();
    useBand(2, 8.0f);
    useBand(5, 11.0f);
    select({2, 5});
    // The first step holds the original Q with bands 2 and 5 selected. The second, below, holds
    // half the Q with band 5 alone, so undo has both a parameter and a selection to bring back.
    w.addUndoStep();
    const float q = model.getBand(5)->q.getValue();
    model.getBand(5)->q.setValue(q * 0.5f, 0);
    select({5});
    w.addUndoStep();
    EXPECT_TRUE(w.undoButton->enabled.get());

    click(w.undoButton);
    EXPECT_EQ(model.getBand(5)->q.getValue(), q);
    EXPECT_EQ(selection(), (std::vector<int>{2, 5}));
    EXPECT_TRUE(w.redoButton->enabled.get());
    click(w.redoButton);
    EXPECT_EQ(selection(), std::vector<int>{5});

    // A band that is not in use in the restored state stays unselected.
    std::vector<uint8_t>& extra = model.getExtraState();
    // All 24 bytes are set, yet only 2 and 5 come back selected, because they are the only bands
    // put in use above.
    extra.assign(24, 1);
    w.onStatesChanged();
    EXPECT_EQ(selection(), (std::vector<int>{2, 5}));
    // Any other length leaves the selection alone.
    select({2});
    // Starting from band 2 alone makes a mistake visible: had the 23 bytes been applied, band 5
    // would be selected as well.
    extra.assign(23, 1);
    w.onStatesChanged();
    EXPECT_EQ(selection(), std::vector<int>{2});
}

TEST_F(Bars, CompareSwitchesBetweenTwoStatesAndCopyJoinsThem)
{
    OrvellaInterface& w = win();
    AbstractPluginParameter& mode = model.globals.processingMode;
    click(w.compareButton); // to B, same as A
    // Changed while B is active, so A must still read 0 after the next switch.
    mode.setValue(2.0f, 0);
    ui->drain();
    w.addUndoStep();
    click(w.compareButton); // back to A
    EXPECT_EQ(mode.getValue(), 0.0f);
    EXPECT_FALSE(w.resolutionButton->visible.get());
    click(w.compareButton); // B again
    EXPECT_EQ(mode.getValue(), 2.0f);
    EXPECT_TRUE(w.resolutionButton->visible.get());
    // Copy runs while B is active. The switch that follows goes to A, which read 0 earlier and now
    // has to read 2.
    click(w.copyButton);
    click(w.compareButton);
    EXPECT_EQ(mode.getValue(), 2.0f);
}

TEST_F(Bars, InterfaceSizeMenuResizesTheWindow)
{
    OrvellaInterface& w = win();
    gui::SelectButton& size = *w.interfaceSizeButton;
    EXPECT_EQ(size.getItemNames(),
              (std::vector<std::string>{"Custom Size", "Small", "Medium", "Large", "Extra Large"}));
    const std::pair<int, int> layouts[] = {{720, 465}, {850, 524}, {1000, 616}, {1200, 740}};
    // Going from the largest layout down makes each pick a change of size and leaves 720 by 465 as
    // the last request, which is checked after the loop. Item 0 is "Custom Size", so layout k
    // belongs to the item with index k + 1.
    for (int k = 3; k >= 0; --k) {
        // The user picks the item from the button's menu.
        auto& menu = dynamic_cast<guitest::FakePopupMenu&>(size.getMenu());
        // The fake menu is answered by position, not by the item's own index, so the position is
        // searched for. Entries of another type fail the cast and are skipped. The choice has to
        // be in place before the click opens the menu.
        for (int i = 0; i < menu.getItemCount(); ++i)
            if (auto* item = dynamic_cast<gui::SelectButton::SelectMenuItem*>(menu.getItem(i)))
                if (item->getIndex() == k + 1)
                    menu.choice = i;
        click(&size);
        EXPECT_EQ(ui->root->getWidth(), layouts[k].first);
        EXPECT_EQ(ui->root->getHeight(), layouts[k].second);
        // The window followed: the display, the bars and the band panel.
        EXPECT_EQ(w.eqDisplay->getWidth(), layouts[k].first - 28);
        EXPECT_EQ(w.bottomControlBar->getPosition().bottom, layouts[k].second);
        // A taller window lifts the panel by half of its extra rows. At 740 the extra is 216 / 8 =
        // 27, half of it is 13, and the top is 740 - 13 - 183 = 544. At 465 the difference is
        // negative and is clamped to 0, which gives 282.
        EXPECT_EQ(w.bandPanel->getPosition().top,
                  layouts[k].second - std::clamp((layouts[k].second - 524) / 8, 0, 30) / 2 - 183);
    }
    ASSERT_FALSE(resizer.requests.empty());
    EXPECT_EQ(resizer.requests.back(), (std::pair<int32_t, int32_t>{720, 465}));
}

TEST_F(Bars, FullScreenButtonFollowsTheRoot)
{
    OrvellaInterface& w = win();
    click(w.fullScreenButton);
    EXPECT_TRUE(ui->root->fullScreen.get());
    // Full screen is left behind the button's back here, so the button only learns of it through
    // onLayoutChanged.
    ui->root->fullScreen = false;
    w.onLayoutChanged();
    EXPECT_FALSE(w.fullScreenButton->on.get());
}

TEST_F(Bars, HelpMenuOfThisWindow)
{
    OrvellaInterface& w = win();
    w.buildHelpMenu();
    gui::PopupMenu& menu = *w.getHelpMenu();
    std::vector<std::string> texts;
    for (int i = 0; i < menu.getItemCount() && i < 6; ++i)
        texts.push_back(menu.getItem(i)->text.get());
    EXPECT_EQ(texts, (std::vector<std::string>{"Help Topics", "Show Interactive Help Hints", "-",
                                               "Show EQ Parameter Display", "Auto-Adjust Display Range", "-"}));
    // The auto range item switches the shared setting and the display with it.
    auto* shared = static_cast<OrvellaSharedSettings*>(GenericPlugin::getSharedSettings());
    ASSERT_NE(shared, nullptr);
    // The setting is shared, so its starting value isn't assumed; the checks compare against it,
    // and the final toggle puts it back for whichever test runs next.
    const bool before = shared->autoAdjustDisplayRange.get();
    EXPECT_EQ(menu.getItem(4)->checked.get(), before);
    menu.getItem(4)->onSelected();
    EXPECT_EQ(shared->autoAdjustDisplayRange.get(), !before);
    EXPECT_EQ(w.eqDisplay->autoRangeEnabled.get(), !before);
    w.toggleAutoAdjustDisplayRange();
    EXPECT_EQ(shared->autoAdjustDisplayRange.get(), before);
}

TEST_F(Bars, MidiLearnFocusesTheFirstBandInUse)
{
    OrvellaInterface& w = win();
    w.midiLearnActive = true;
    EXPECT_EQ(w.eqDisplay->selectedBand.get(), -1); // no band in use
    w.midiLearnActive = false;
    ui->drain();
    useBand(3, 9.0f);
    useBand(7, 10.0f);
    // Cleared so that the 3 expected below can only come from switching MIDI learn on. Band 7 is
    // in use too, but the lowest index wins.
    w.eqDisplay->selectedBand = -1;
    w.midiLearnActive = true;
    EXPECT_EQ(w.eqDisplay->selectedBand.get(), 3);
    ASSERT_NE(w.getMidiLearnOverlay(), nullptr);
    const auto& controls = w.getMidiLearnOverlay()->getControls();
    EXPECT_NE(std::find(controls.begin(), controls.end(), w.eqDisplay), controls.end());
    EXPECT_NE(std::find(controls.begin(), controls.end(), w.analyzerPanel), controls.end());
    w.midiLearnActive = false;
    ui->drain();
}

TEST_F(Bars, MidiLearnOverlayStaysAboveTheFullScreenButtonWhenTheWindowWidens)
{
    // Widened with the overlay open, the full-screen button moves onto the root: the overlay
    // must stay in front of it and keep dimming it.
    OrvellaInterface& w = win();
    w.midiLearnActive = true;
    gui::Overlay* overlay = w.getMidiLearnOverlay();
    ASSERT_NE(overlay, nullptr);
    ui->root->setSize(1200, 740);
    // Both must be children of the root before their positions are compared: a control missing
    // from the list would get the index past its end, and a missing overlay would then pass as
    // frontmost.
    ASSERT_EQ(w.fullScreenButton->getParent(), ui->root);
    ASSERT_EQ(overlay->getParent(), ui->root);
    const auto& children = ui->root->getChildren();
    const auto at = [&](gui::Control* c) { return std::find(children.begin(), children.end(), c) - children.begin(); };
    EXPECT_GT(at(overlay), at(w.fullScreenButton));
    w.midiLearnActive = false;
    ui->drain();
}

TEST_F(Bars, MidiLearnOverlayDrawsTheDisplayBeneathAndThePanelLabelsAbove)
{
    OrvellaInterface& w = win();
    w.midiLearnActive = true;
    gui::Overlay* overlay = w.getMidiLearnOverlay();
    ASSERT_NE(overlay, nullptr);
    const auto& controls = overlay->getControls();
    const auto indexOf = [&](gui::Control* c) {
        const auto at = std::find(controls.begin(), controls.end(), c);
        return at == controls.end() ? -1 : int(at - controls.begin());
    };
    const auto centre = [](gui::Control* c) {
        const gui::Point o = c->getRootOffset();
        return gui::Point{o.x + c->getWidth() / 2, o.y + c->getHeight() / 2};
    };
    const int display = indexOf(w.eqDisplay);
    ASSERT_GE(display, 0);
    // Every other highlighted control over the display wins the hit test.
    int above = 0;
    for (gui::Control* c : controls) {
        if (c == w.eqDisplay || !c->visible.get()) continue;
        const gui::Point p = centre(c);
        const gui::Point d = w.eqDisplay->getRootOffset();
        // Controls whose centre lies outside the display can't compete with it for the pointer.
        // The right and bottom edges already count as outside.
        if (p.x < d.x || p.y < d.y || p.x >= d.x + w.eqDisplay->getWidth() || p.y >= d.y + w.eqDisplay->getHeight())
            continue;
        const int hit = overlay->findControlAt(p);
        if (hit < 0 || dynamic_cast<gui::MultiLabel*>(controls[size_t(hit)]))
            continue;
        ++above;
        // The hit needn't be c itself, since highlighted controls may overlap one another; it just
        // must not be the display lying beneath them.
        EXPECT_NE(hit, display);
    }
    // Without this the loop could skip every control and the test would pass having checked
    // nothing.
    EXPECT_GT(above, 0);
    // Both popup buttons bring their panels' labels, which take no clicks.
    ASSERT_GE(indexOf(w.outputButton), 0);
    ASSERT_GE(indexOf(w.analyzerButton), 0);
    for (gui::Control* label : w.analyzerSettingLabels) {
        const int i = indexOf(label);
        EXPECT_GE(i, 0);
        EXPECT_NE(overlay->findControlAt(centre(label)), i);
    }
    w.midiLearnActive = false;
    ui->drain();
}

TEST_F(Bars, HandlesAnswerTheirBandsFrequencyParameter)
{
    OrvellaInterface& w = win();
    useBand(4, 10.0f);
    ui->drain();
    editor::EQController& eq = *w.eqDisplay;
    // Brings handleX and handleY up to date with the new frequency before they are read.
    eq.curve(4).updateLayout();
    const gui::Point handle(eq.curve(4).handleX, eq.curve(4).handleY);
    EXPECT_EQ(w.getParameterIndexAt(handle), model.getBand(4)->frequency.getIndex());
    EXPECT_NE(w.getParameterIndexAt({handle.x + 200, 60}), model.getBand(4)->frequency.getIndex());
}

} // namespace
