// How the equaliser window follows the model, its size and its settings.
#include <algorithm>
#include <cmath>
#include <string>

#include "editor/OrvellaInterface.h"
#include "editor/OrvellaLooks.h"
#include "editor/OrvellaPanels.h"
#include "foundation/ValueText.h"
#include "framework/DisplayDataProxies.h"
#include "gui/Animation.h"
#include "gui/Bitmap.h"
#include "gui/ControlBar.h"
#include "gui/FloatValueButton.h"
#include "gui/Image.h"
#include "gui/MultiLabel.h"
#include "gui/RootControl.h"
#include "gui/SelectButton.h"
#include "gui/Shape.h"
#include "gui/Text.h"
#include "gui/ToggleButton.h"
#include "window/displays/FrequencyGainDisplay.h"
#include "window/displays/PianoDisplay.h"
#include "framework/PresetFiles.h"
#include "gui/Menu.h"
#include "window/MidiLearnController.h"
#include <functional>

using namespace dsp;
using namespace framework;
using namespace equaliser;
using namespace window;

namespace editor {

namespace {
// A parameter notice for index (-1: all) concerns parameter p.
bool matches(int32_t index, const AbstractPluginParameter& p) { return index == -1 || index == p.getIndex(); }
// Parameter values are floats, so they are rounded before the test: 0.4 is off, and 2 counts as on
// just as 1 does.
bool isOn(const AbstractPluginParameter& p) { return std::lround(p.getValue()) != 0; }
int valueOf(const AbstractPluginParameter& p) { return int(std::lround(p.getValue())); }

// The sum of the left positions of a control and its ancestors below the root.
int rootX(const gui::Control& c) { return c.getRootOffset().x; }

// A menu entry that runs an action.
class ActionItem : public gui::MenuItem {
public:
    ActionItem(std::string text, std::function<void()> action) : gui::MenuItem(std::move(text)), action(std::move(action)) {}
    void onSelected() override {
        gui::MenuItem::onSelected();
        // Calling an empty std::function throws, so an entry without an action does only what the
        // base class does.
        if (action)
            action();
    }

private:
    std::function<void()> action;
};

// A missing strip is accepted, and an unchanged colour is not written again.
void setStripColor(gui::Shape* strip, gui::Color color)
{
    if (strip && !(strip->fillColor.get() == color))
        strip->fillColor = color;
}
} // namespace

// ---- model notices

void OrvellaInterface::onParameterChanged(int32_t index)
{
    // The base class and the display handle the notice first; the rest copies values to the
    // controls that depend on them. Index -1 matches each test below, so a single call with it
    // refreshes the whole window.
    GenericPluginInterface::onParameterChanged(index);
    if (eqDisplay)
        eqDisplay->onParameterChanged(index);
    GlobalParameters& g = orvella->globals;
    AnalyzerParameterSet& a = g.analyzer;

    if (eqDisplay) {
        if (matches(index, a.spectrumGrab))
            eqDisplay->spectrumGrabEnabled = isOn(a.spectrumGrab);
        if (matches(index, g.channelMode))
            eqDisplay->channelMode = valueOf(g.channelMode);
        if (matches(index, g.bypass))
            eqDisplay->bypassed = isOn(g.bypass);
        if (matches(index, g.gainScale))
            eqDisplay->gainScale = g.gainScale.getValue();
        if (matches(index, a.freeze))
            eqDisplay->analyzerFrozen = isOn(a.freeze);
    }
    // Any mode other than 0 switches the output pan to its second naming, in step with the M and S
    // captions on the band panel.
    if (matches(index, g.channelMode))
        g.outputPan.channelNaming = valueOf(g.channelMode) != 0 ? 1 : 0;
    if (matches(index, g.gainScale) || matches(index, g.outputLevel))
        refreshOutputCaption();
    if (matches(index, g.bypass) || matches(index, g.outputInvertPhase) || matches(index, g.autoGain))
        updateOutputButtons();
    if (matches(index, g.processingMode))
        refreshProcessingMode();
    if (matches(index, g.processingResolution) && resolutionButton)
        resolutionButton->captionOffsetX = valueOf(g.processingResolution) == 3 ? 3 : 8;
    // The level meter layout belongs here too: with the meter hidden, the place of the range
    // button depends on whether any spectrum is shown.
    if (matches(index, a.showPreProcessing) || matches(index, a.showPostProcessing) ||
        matches(index, a.showSideChain)) {
        refreshAnalyzerCaption();
        layoutLevelMeter();
    }
    // The range decides the grid step and the bottom level, which computeVerticalLayout() derives.
    if (matches(index, a.range))
        layoutVertical();
    // Values 0 to 3 give 1024, 2048, 4096 and 8192; the clamp keeps the shift within those sizes.
    if (matches(index, a.resolution))
        analyser.fftSize = 1024 << std::clamp(valueOf(a.resolution), 0, 3);
    if (matches(index, a.speed)) {
        static const float fallTimes[5] = {8.0f, 4.0f, 2.0f, 1.0f, 0.5f};
        // A higher speed value means a shorter fall time: 0 gives 8 and 4 gives 0.5. The clamp
        // keeps the index inside the table.
        const float t = fallTimes[std::clamp(valueOf(a.speed), 0, 4)];
        for (window::SpectrumPlotter* p : plotters)
            if (p)
                p->getPresenter().fallTime = t;
    }
    if (matches(index, a.tilt)) {
        // Each step adds 1.5, so value 3 gives a tilt of 4.5.
        const float tilt = 1.5f * float(std::clamp(valueOf(a.tilt), 0, 4));
        for (window::SpectrumPlotter* p : plotters)
            if (p)
                p->getPresenter().tilt = tilt;
    }
    if (matches(index, a.freeze))
        updateAnalyzerIndicator();
    // Called for any index, because the shape, slope, state and placement of each selected band,
    // and the channel mode, all affect the panel.
    updateBandControls();
}

void OrvellaInterface::refreshOutputCaption()
{
    if (!outputButton)
        return;
    GlobalParameters& g = orvella->globals;
    // Rounded: a factor such as 0.29 is 28.999998 x 100 in float.
    const long percent = std::lround(double(g.gainScale.getValue()) * 100.0);
    // The stored level is converted to its display value first, since the caption shows decibels.
    const float db = g.outputLevel.toDisplayValue(g.outputLevel.getValue());
    outputButton->getCaption().text = std::to_string(percent) + "%   " + formatDecibels(db) + " dB";
}

void OrvellaInterface::refreshAnalyzerCaption()
{
    AnalyzerParameterSet& a = orvella->globals.analyzer;
    // The order has to match both plotters and analyserSourceNames(), which are indexed with the
    // same k.
    const AbstractPluginParameter* shows[3] = {&a.showPreProcessing, &a.showPostProcessing, &a.showSideChain};
    std::string caption;
    for (int k = 0; k < 3; ++k) {
        const bool shown = isOn(*shows[k]);
        if (plotters[size_t(k)])
            plotters[size_t(k)]->enabled = shown;
        // Names are joined with a plus sign only between entries. With no source shown the caption
        // stays empty and the button reads "Off".
        if (shown)
            caption += (caption.empty() ? "" : "+") + looks::analyserSourceNames()[size_t(k)];
    }
    if (analyzerButton)
        analyzerButton->getCaption().text = caption.empty() ? std::string("Off") : caption;
    if (window::SpectrumPlotter* pre = plotters[0]) {
        gui::Color line = looks::kWhite30, fill = looks::kSpectrumFill0;
        // Without the post spectrum the pre spectrum is drawn stronger: an alpha of 100 becomes
        // 175. The base alphas must not exceed 146, or the product no longer fits the byte.
        if (!isOn(a.showPostProcessing)) {
            line.a = std::uint8_t(float(line.a) * 1.75f);
            fill.a = std::uint8_t(float(fill.a) * 1.75f);
        }
        pre->lineColor = line;
        pre->fillColor = fill;
    }
    // Runs after the plotters have been enabled or disabled, so the display decides on the new
    // state.
    if (eqDisplay)
        eqDisplay->updateAnimation();
}

void OrvellaInterface::refreshProcessingMode()
{
    if (!processingModeButton)
        return;
    // Only mode 2 has a resolution to choose. The mode button shrinks from 140 to 80 to make room
    // for the resolution button, and the bar is laid out last because it needs the final sizes.
    const bool linear = valueOf(orvella->globals.processingMode) == 2;
    resolutionButton->visible = linear;
    resolutionSeparator->visible = linear;
    processingModeButton->setSize(linear ? 80 : 140, processingModeButton->getHeight());
    bottomControlBar->layout();
}

void OrvellaInterface::updateOutputButtons()
{
    GlobalParameters& g = orvella->globals;
    // The flags, the colours and outputStrips share one order. The fourth flag comes from a
    // setting and not from a parameter, so a change of it needs its own call to this method.
    const bool on[4] = {isOn(g.bypass), isOn(g.outputInvertPhase), valueOf(g.autoGain) != 0,
                        getOrvellaSettings().showOutputLevelMeter.get()};
    const gui::Color colours[4] = {looks::kBypassStrip, looks::kPhaseStrip, looks::kAutoGainStrip,
                                   looks::kMeterStrip};
    for (int k = 0; k < 4; ++k)
        setStripColor(outputStrips[size_t(k)], on[k] ? colours[k] : looks::kStripOff);
}

void OrvellaInterface::updateAnalyzerIndicator()
{
    const bool frozen = isOn(orvella->globals.analyzer.freeze);
    // Grab mode 2 takes precedence: its purple hides the frozen colour until the mode ends.
    if (eqDisplay && eqDisplay->grabMode == 2)
        setStripColor(analyzerStrip, looks::kAccentPurple);
    else
        setStripColor(analyzerStrip, frozen ? looks::kFrozenBlue : looks::kTransparent);
}

void OrvellaInterface::onGrabModeChanged(NotifyEvent::Argument)
{
    if (eqMatchPanel)
        eqMatchPanel->updateState();
    updateBandPanelVisibility();
    // The analyzer button is unavailable for as long as matching is active.
    if (analyzerButton && eqDisplay)
        analyzerButton->enabled = eqDisplay->matchMode == 0;
    updateAnalyzerIndicator();
}

void OrvellaInterface::onDisplayRangeChanged(NotifyEvent::Argument)
{
    if (!pianoDisplay || !eqDisplay)
        return;
    // The keys must cover the same frequencies as the display, or they would no longer line up
    // with the curves above them.
    pianoDisplay->lowFrequency = eqDisplay->lowFrequency.get();
    pianoDisplay->highFrequency = eqDisplay->highFrequency.get();
}

// ---- channels, states, layout

void OrvellaInterface::onDisplayLayoutChanged()
{
    const bool mono = isMono();
    for (gui::Control* c : stereoOnly)
        c->visible = !mono;
    for (gui::Control* c : monoOnly)
        c->visible = mono;
    // There are two level knobs, one for each layout. The output level parameter and the second
    // target zone of the output button both have to move to the one in use.
    gui::Knob* level = mono ? monoLevelKnob : outputLevelKnob;
    if (level) {
        attachControl(&orvella->globals.outputLevel, level, -1);
        if (outputButton && outputButton->targets.size() > 1) {
            outputButton->targets[1].control = level;
            outputButton->targets[1].rect =
                gui::Rect{kGainScaleZone, 0, outputButton->getWidth(), outputButton->getHeight()};
        }
    }
    // The old selection is dropped, so the band panel is bound afresh for the new channel layout.
    if (eqDisplay)
        eqDisplay->selectedBand = -1;
    if (levelMeter) {
        const int32_t count = orvella->getLevelProxyCount();
        // A missing proxy becomes a null source: with one proxy only the first is set, with none
        // both are null.
        LevelSource* first = count >= 1 ? orvella->getLevelProxy(0) : nullptr;
        LevelSource* second = count >= 2 ? orvella->getLevelProxy(1) : nullptr;
        levelMeter->setSources(first, second);
    }
    if (bottomControlBar)
        bottomControlBar->layout();
}

void OrvellaInterface::storeExtraState()
{
    std::vector<uint8_t>& extra = orvella->getExtraState();
    // One byte per band, zeroed first. Without a display the state is still written with its full
    // size, as onStatesChanged() accepts no other.
    extra.assign(size_t(OrvellaParameters::kBandCount), 0);
    if (!eqDisplay)
        return;
    for (int b = 0; b < OrvellaParameters::kBandCount && b < eqDisplay->curveCount(); ++b)
        extra[size_t(b)] = eqDisplay->curve(b).selected.get() ? 1 : 0;
}

void OrvellaInterface::onStatesChanged()
{
    const std::vector<uint8_t>& extra = orvella->getExtraState();
    // State of another size is ignored and the current selection stays as it is.
    if (!eqDisplay || extra.size() != size_t(OrvellaParameters::kBandCount))
        return;
    // One selection notice for the whole restore.
    std::unique_ptr<UpdatedObject::Lock> lock = eqDisplay->createLock();
    for (int b = 0; b < OrvellaParameters::kBandCount && b < eqDisplay->curveCount(); ++b) {
        editor::EQController::Curve& c = eqDisplay->curve(b);
        // A band can be stored as selected and yet be unused in the restored state; such a band is
        // not selected.
        const bool unused = std::lround(c.values[editor::EQController::State]) == long(ItemEnableState::Unused);
        c.selected = extra[size_t(b)] != 0 && !unused;
    }
}

void OrvellaInterface::onLayoutChanged()
{
    if (gui::RootControl* root = getUserInterface().getRootControl())
        if (fullScreenButton)
            fullScreenButton->on = root->fullScreen.get();
    // Horizontal comes before vertical, and the background is drawn for the new window size after
    // both.
    layoutHorizontal();
    layoutVertical();
    renderBackground();
    positionHelpHint();
}

void OrvellaInterface::renderBackground()
{
    gui::UserInterface& ui = getUserInterface();
    gui::Bitmap* background = ui.getBackgroundBitmap();
    gui::RootControl* root = ui.getRootControl();
    if (!background || !root)
        return;
    const int w = root->getWidth(), h = root->getHeight();
    background->setSize(w, h);
    gui::Gradient gradient = looks::windowGradient();
    background->fillGradient(gui::Rect{0, 0, w, h}, gradient, 3);
}

int32_t OrvellaInterface::getParameterIndexAt(gui::Point point)
{
    if (eqDisplay) {
        // The hit test expects coordinates inside the display, so its offset from the root is
        // taken off first. A hit on a band's handle reports that band's frequency; elsewhere the
        // base class looks for a control.
        const gui::Point o = eqDisplay->getRootOffset();
        const int band = eqDisplay->hitTestHandles(gui::Point(point.x - o.x, point.y - o.y), 0);
        if (band >= 0)
            if (EQParameterSet* set = orvella->getBand(band))
                return set->frequency.getIndex();
    }
    return GenericPluginInterface::getParameterIndexAt(point);
}

bool OrvellaInterface::parseValueText(ParameterValueDisplay& display, int item, const std::string& text,
                                      float& value)
{
    return GenericPluginInterface::parseValueText(display, item, text, value);
}

void OrvellaInterface::setValue(ParameterValueDisplay& display, int item, float value)
{
    GenericPluginInterface::setValue(display, item, value);
}

void OrvellaInterface::placeValueDisplay(ParameterValueDisplay& display)
{
    // With the piano roll a band frequency also shows its note, on a third line; the line is
    // added before the display is placed, so the placement sees its final size.
    const AbstractPluginParameter* first = display.getEntries().empty() ? nullptr : display.getEntries()[0].parameter;
    // Only the first entry is examined, and its parameter is compared by address with each band's
    // frequency.
    bool frequency = false;
    if (first && getOrvellaSettings().pianoRoll.get())
        for (int b = 0; b < OrvellaParameters::kBandCount; ++b)
            if (EQParameterSet* set = orvella->getBand(b))
                frequency = frequency || &set->frequency == first;
    if (frequency) {
        // The count is read back before the third text is touched, so the note is written only if
        // that line exists.
        display.itemCount = 3;
        if (display.itemCount.get() >= 3)
            display.getText(2).text = formatNoteFromLog2Frequency(first->getValue());
    }
    GenericPluginInterface::placeValueDisplay(display);
}

void OrvellaInterface::saveAnalyzerAsDefault()
{
    std::unique_ptr<Preset> preset = orvella->createDefaultPreset();
    if (!preset)
        return;
    AnalyzerParameterSet& a = orvella->globals.analyzer;
    // Saves the run of parameters from showPreProcessing to spectrumGrab, both included: indices
    // 10 to 18 would give a count of 9. This holds only while the analyzer's parameters stay
    // contiguous with these two at the ends.
    savePresetToFile(*preset, a.showPreProcessing.getIndex(), a.spectrumGrab.getIndex() - a.showPreProcessing.getIndex() + 1);
}

void OrvellaInterface::extendComponentPresetMenu(int32_t, int32_t, gui::Menu& menu)
{
    menu.addSeparator();
    // The entry captures this window, so the menu must not be used after the window is gone.
    menu.addItem(new ActionItem("Save As Default", [this] { saveAnalyzerAsDefault(); }));
}

void OrvellaInterface::buildHelpMenu(NotifyEvent::Argument argument)
{
    VeltranePluginInterface::buildHelpMenu(argument);
    gui::PopupMenu* menu = getHelpMenu();
    if (!menu)
        return;
    // The positions depend on the order of the menu the base class built. A separator at 2 moves
    // the entry that was there to 3, where it is renamed, and the new entry follows at 4.
    menu->insertSeparator(2);
    if (gui::MenuItem* displays = menu->getItem(3))
        displays->text = std::string("Show EQ Parameter Display");
    auto* shared = static_cast<OrvellaSharedSettings*>(GenericPlugin::getSharedSettings());
    gui::MenuItem* autoRange = new ActionItem("Auto-Adjust Display Range", [this] { toggleAutoAdjustDisplayRange(); });
    // The check mark is taken when the menu is built; without shared settings it stays off.
    autoRange->checked = shared && shared->autoAdjustDisplayRange.get();
    menu->insertItem(4, autoRange);
}

AbstractMidiLearnController* OrvellaInterface::createMidiLearnController()
{
    // With no band focused, the first one whose state is not 2 is focused before the base class
    // creates the overlay. If there is none, the selection stays at -1.
    if (eqDisplay && eqDisplay->selectedBand == -1)
        for (int b = 0; b < eqDisplay->curveCount(); ++b)
            if (EQParameterSet* set = orvella->getBand(b))
                if (std::lround(set->state.getValue()) != 2) {
                    eqDisplay->selectedBand = b;
                    break;
                }
    AbstractMidiLearnController* overlay = VeltranePluginInterface::createMidiLearnController();
    if (!overlay)
        return nullptr;
    // The display is drawn first, beneath the other highlighted controls.
    if (eqDisplay)
        overlay->drawFirst(overlay->addControl(eqDisplay));
    for (gui::PopupButton* button : {static_cast<gui::PopupButton*>(analyzerButton), outputButton})
        if (button)
            button->registerWithOverlay(*overlay);
    return overlay;
}

// ---- layout passes

void OrvellaInterface::layoutHorizontal()
{
    gui::RootControl* root = getUserInterface().getRootControl();
    const int W = root->getWidth();
    // The bar starts 300 inside the centred design area. In a window narrower than the design the
    // area starts at 0 and the bar shrinks with the window.
    topControlBar->setBounds(std::max((W - kDesignWidth) / 2, 0) + 300, topControlBar->getPosition().top,
                             std::min(W, kDesignWidth) - 304, topControlBar->getHeight());
    // The same centring with a width of 866: a window of 1000 gives x = 67 and width 864, one of
    // 800 gives x = 0 and width 798.
    bottomControlBar->setBounds(std::max((W - 866) / 2, 0), bottomControlBar->getPosition().top,
                                std::min(W, 866) - 2, bottomControlBar->getHeight());
    // From 1060 upwards the full-screen and size buttons leave the bars and stand at the window's
    // right edge. Below that they return to the bars, whose layout() calls then have to place
    // them, so those calls come last.
    const bool wide = W >= 1060;
    bottomBarRightEnd->visible = wide;
    if (wide) {
        if (fullScreenButton->getParent() != root) {
            fullScreenButton->parent = root;
        }
        fullScreenButton->setPosition(W - 24, 9);
        // A child of the root now: an open MIDI-learn overlay must stay above it.
        if (gui::Control* overlay = getMidiLearnOverlay())
            if (overlay->getParent() == root)
                root->bringToFront(overlay);
        if (interfaceSizeButton->getParent() != bottomBarRightEnd)
            interfaceSizeButton->parent = bottomBarRightEnd;
        interfaceSizeButton->setPosition(bottomBarRightEnd->getWidth() - 22, 5);
    } else {
        if (fullScreenButton->getParent() != topControlBar)
            fullScreenButton->parent = topControlBar;
        if (interfaceSizeButton->getParent() != bottomControlBar)
            interfaceSizeButton->parent = bottomControlBar;
    }
    topControlBar->layout();
    bottomControlBar->layout();
    // The panels are centred on buttons in the bars, so the bars must be laid out before this.
    centrePopupPanels();
}

void OrvellaInterface::centrePopupPanels(NotifyEvent::Argument)
{
    auto centreOver = [](gui::Control* panel, gui::Control* button) {
        // Works in root coordinates, so the panels have to be children of the root. A button at
        // 600 with width 100 and a panel 300 wide give x = 500. A missing panel or button is
        // skipped.
        if (panel && button)
            panel->setX(rootX(*button) + button->getWidth() / 2 - panel->getWidth() / 2);
    };
    centreOver(analyzerPanel, analyzerButton);
    centreOver(outputPanel, outputButton);
    centreOver(eqMatchPanel, analyzerButton);
}

void OrvellaInterface::layoutLevelMeter()
{
    const bool shown = getOrvellaSettings().showOutputLevelMeter.get();
    const int W = getUserInterface().getRootControl()->getWidth();
    levelMeter->visible = shown;
    peakLabel->visible = shown;
    eqDisplay->levelScaleOnlyWithSpectra = !shown;
    if (shown) {
        // The display gives up the meter's strip, and the range button moves left by the same
        // width.
        eqDisplay->setSize(W - kMeterStripWidth, eqDisplay->getHeight());
        displayRangeButton->setX(W - 64 - kMeterStripWidth);
    } else {
        AnalyzerParameterSet& a = orvella->globals.analyzer;
        const bool spectra = isOn(a.showPreProcessing) || isOn(a.showPostProcessing) || isOn(a.showSideChain);
        eqDisplay->setSize(W, eqDisplay->getHeight());
        // With a spectrum shown the button stays 64 from the edge, as it does beside the meter;
        // otherwise its right side ends 3 before the window's edge.
        displayRangeButton->setX(W - (spectra ? 64 : displayRangeButton->getWidth() + 3));
    }
}

void OrvellaInterface::showPianoDisplay(bool animate)
{
    const bool on = getOrvellaSettings().pianoRoll.get();
    // The frequency range is brought up to date before the keys appear, so they do not fade in at
    // an old position.
    if (on)
        onDisplayRangeChanged();
    pianoRollButton->stateImageAlpha = on ? 192 : 128;
    const int target = on ? 255 : 0;
    if (animate && getAnimator())
        gui::animate(getAnimator(), pianoDisplay->opacity, target, pianoDisplay);
    else
        pianoDisplay->opacity = target;
}

// Derives the vertical measures from its arguments and kDesignHeight alone, without touching a
// control. layoutVertical() applies the result.
OrvellaInterface::VerticalLayout OrvellaInterface::computeVerticalLayout(int H, int h, int range, bool piano,
                                                                         int m, int t, int s)
{
    VerticalLayout v;
    // One extra row for every 8 above the design height, with the limit of 30 reached at 240 above
    // it.
    v.extra = std::clamp((H - kDesignHeight) / 8, 0, 30);
    v.gainBottomInset = 143 + v.extra;
    // The row of the lowest gain line.
    const int half = (h - 2 * m - t - v.gainBottomInset - s - 1) / 2;
    // Doubling the truncated half gives an even number of rows, so the parts above and below the
    // middle line are equal: 401 available rows become 400.
    const int g0 = half * 2 + t + m;
    // L is the level at the bottom of the plot and A the level that should fall on the lowest gain
    // line. Both are negative, and taller windows get a lower A.
    int L, A;
    if (range == 1) {
        v.levelGridStep = 10;
        L = -90;
        if (H < 534) {
            A = -60;
        } else if (H < 880) {
            A = -70;
            if (H < 620) L = -100;
        } else {
            A = -80;
            if (H < 960) L = -100;
        }
    } else {
        L = -60;
        if (H < 534) {
            A = -40;
        } else if (H < 805) {
            A = -45;
            if (H < 603) L = -65;
        } else if (H < 1152) {
            A = -50;
            if (H < 863) L = -65;
        } else {
            A = -55;
        }
        // Range 2 doubles the levels of the default range: at H = 700, -45 and -60 become -90 and
        // -120.
        if (range == 2) {
            L *= 2;
            A *= 2;
        }
        // Computed after the doubling. Integer division turns -60 and -65 into 5, and -120 and
        // -130 into 10.
        v.levelGridStep = L / -12;
    }
    // The keys take room at the bottom, so the lowest level rises by one grid step, for example
    // from -60 to -55.
    if (piano)
        L += v.levelGridStep;
    v.referenceLevel = A;
    v.bottomLevel = L;
    // Rows from the top of the plot to the bottom level, so that A lands on row g0: the exact
    // ceiling of rows x L / A. Rounding with A + 1 in place of A - 1 would give one row more
    // where rows x L is a multiple of A or one short of it, and put A a row off g0.
    const int rows = g0 - (t + m);
    // With 400 rows, A = -45 and L = -60 this is (24000 + 44) / 45 = 534, the ceiling of 533.3.
    const int levelRows = (rows * -L + -A - 1) / -A;
    v.plotBottomInset = h - levelRows - s - m - (t + m) - 1;
    v.panelY = H - v.extra / 2 - 183;
    v.eqMatchY = H - 137;
    // The height stays at 50 up to H = 650, is 70 at H = 900 and reaches its limit of 80 at H =
    // 1025.
    v.pianoHeight = int(50.0f + std::min(float(std::max(H - 650, 0)) * 0.08f, 30.0f));
    return v;
}

void OrvellaInterface::layoutVertical()
{
    const int H = getUserInterface().getRootControl()->getHeight();
    const int h = eqDisplay->getHeight();
    const int m = eqDisplay->margin, t = eqDisplay->plotTopInset, s = eqDisplay->scaleHeight;
    const bool piano = getOrvellaSettings().pianoRoll.get();
    // The insets and the bottom level come from one result and have to be applied together, or the
    // reference level would leave the lowest gain line.
    const VerticalLayout v =
        computeVerticalLayout(H, h, valueOf(orvella->globals.analyzer.range), piano, m, t, s);
    eqDisplay->gainBottomInset = v.gainBottomInset;
    eqDisplay->levelGridStep = v.levelGridStep;
    eqDisplay->plotBottomInset = v.plotBottomInset;
    eqDisplay->bottomLevel = float(v.bottomLevel);
    if (bandPanel)
        bandPanel->setY(v.panelY);
    const float span = eqDisplay->topLevel.get() - eqDisplay->bottomLevel.get();
    // The numerator equals the row count the plot was sized for, so the meter uses as many rows
    // per level unit as the display. The test on span prevents a division by zero.
    if (levelMeter && span > 0.0f)
        levelMeter->scale = float(h - v.plotBottomInset - s - 2 * m - t - 1) / span;
    if (eqMatchPanel)
        eqMatchPanel->setY(v.eqMatchY);
    if (pianoDisplay) {
        pianoDisplay->setBounds(pianoDisplay->getPosition().left, H - v.pianoHeight, pianoDisplay->getWidth(),
                                v.pianoHeight);
        // Stored as a share of the full height: for 70 it is 40 x 0.75 / 70, about 0.43.
        pianoDisplay->blackKeyLength = float(v.pianoHeight - 30) * 0.75f / float(v.pianoHeight);
    }
    lastVerticalLayout = v;
}

} // namespace editor
