/*
 * Drives EQ Match as a small state machine around the display's matchMode. Button clicks change
 * the mode and write or give back bands, while onModeChanged shows the controls that fit the mode
 * and runs the timer that polls both spectra. runMatch hands the difference between the spectra to
 * the fit, and the slider then sets how many of the results applyMatch keeps in the model.
 * applyMatch reads the mode, so its order relative to setMode matters.
 */
#include "editor/EQMatchPanel.h"

#include <string>

#include "editor/EQController.h"
#include "equaliser/OrvellaPlugin.h"
#include "gui/Animation.h"
#include "gui/Bitmap.h"
#include "gui/ImageSource.h"
#include "gui/MultiLabel.h"
#include "gui/Text.h"
#include "gui/Timer.h"
#include "gui/UserInterface.h"
#include "window/GenericPluginInterface.h"
#include "window/displays/AnalyserPresenter.h"

using namespace window;

namespace editor {

namespace {

// The captions of the five buttons, made once.
const std::string* captions() {
    static const std::string table[5] = {"Input", "Side Chain", "Match >", "< Analyze", "Finish"};
    return table;
}

const char* const kRecordHint =
    "Use the two Record buttons to control whether the plug-in listens to the input- and side-chain signals or "
    "ignores them at the moment.\n\nNormally, when matching input and side-chain signals at the same time, you can "
    "just leave these enabled. By disabling one or another, you can choose to record the input first, and record "
    "the side-chain signal afterwards (for example at a different song position in your DAW session).";
const char* const kMatchHint =
    "After you've analyzed input and side-chain signals, and you notice that the difference spectrum isn't "
    "changing much anymore, you can click the Match button, after which Orvella will automatically add a number "
    "of EQ bands to match the measured spectrum difference.";
const char* const kAnalyzeHint =
    "Click the Analyze button to return to the previous analyze phase, and re-analyze the input and side-chain "
    "signals.";
const char* const kFinishHint =
    "Click the Finish button to approve the curves added by the EQ Match engine and close the EQ Match panel.";
const char* const kSliderHint =
    "Drag the Match slider to adjust the number of bands that will be used to match the measured spectrum "
    "difference.\n\nChoosing more bands (if possible) will match even the smaller details, while choosing less "
    "bands just focuses on the main spectrum gain differences.";
const char* const kCancelHint = "Click the Cancel button to exit EQ Match mode right away without making changes.";

const char* const kMatchText =
    "Drag the slider to adjust the number of bands used to approximate the measured difference curve. Click "
    "Finish when ready.";
const char* const kMissingText =
    "Run audio through the plug-in to start EQ Match, and make sure that plug-in and side chain inputs are "
    "connected and receiving audio.";
const char* const kAnalyzingText =
    "EQ Match is analyzing the input and side chain signal. You can freely stop and restart the analysis for each "
    "signal. Click Match when ready.";

constexpr int kPhaseIcon = 11;
constexpr int kWarningIcon = 12;

} // namespace

using EQMatchPanel = OrvellaInterface::EQMatchPanel;

// The window's eqDisplay must exist already, as it is dereferenced here. The initialisers read w
// rather than the member window, because bands is declared first and so is initialised before
// window.
EQMatchPanel::EQMatchPanel(OrvellaInterface& w)
    : gui::Image(w.getUserInterface()), bands(w.getOrvella()), window(w), display(*w.eqDisplay),
      model(w.getOrvella()) {
    captions();
    LayoutBuilder& builder = window.layoutBuilder;
    builder.place(this, 496, 387);
    gui::loadImage(getBitmap(), "EQMatchBackground.png");
    hitThreshold = 128;
    // Starts transparent; onModeChanged also takes an opacity of 0 as the sign that the panel is
    // being opened afresh.
    opacity = 0;

    // The group below redirects the builder to this panel. Both values are put back afterwards so
    // that later controls land under the former parent.
    gui::Control* const savedParent = builder.parent;
    const gui::Point savedOrigin = builder.origin;
    {
        auto lock = builder.beginGroup(this);
        // Analyze shares its position with Input, and Finish with Match. This works because
        // onModeChanged never shows the two sets together.
        const int xs[5] = {517, 609, 729, 517, 729};
        for (int i = 0; i < 5; ++i) {
            gui::Button* b = builder.createButtonWithWidth(xs[i], 466, 68, &window.getButtonStyle(0));
            b->clicked.addListener(this, &EQMatchPanel::onButtonClicked);
            buttons[i] = b;
        }
        for (int i : {InputButton, SideChainButton}) {
            gui::Button* b = buttons[i];
            b->setSize(30, b->getHeight());
            b->toggles = true;
            b->on = true;
            b->setStateImage(0, "IconPause.png");
            b->setStateImage(1, "IconRecord.png");
            b->stateImageAlignment = 1;
            b->hint = kRecordHint;
            gui::MultiLabel* label = builder.createLabelFor(xs[i] + 36, b);
            label->getText(0).text = captions()[i];
            label->setTextColor(gui::Color(255, 255, 255, 128));
            (i == InputButton ? inputLabel : sideChainLabel) = label;
        }
        for (int i : {MatchButton, AnalyzeButton, FinishButton}) buttons[i]->getCaption().text = captions()[i];
        buttons[MatchButton]->hint = kMatchHint;
        buttons[AnalyzeButton]->hint = kAnalyzeHint;
        buttons[FinishButton]->hint = kFinishHint;

        // A copy of the window's icon: the warning replaces it in place.
        phaseImage = builder.createImage(516, 417, std::string());
        if (window.getImage(kPhaseIcon)) phaseImage->getBitmap().assign(*window.getImage(kPhaseIcon));
        phaseIconIndex = kPhaseIcon;

        phaseLabel = builder.createLabel(556, 413, 238, 48);
        gui::Text& text = phaseLabel->getText(0);
        text.colour = gui::Color(255, 255, 255, 128);
        text.layoutMode = 2;
        text.maxWidth = phaseLabel->getWidth();

        slider = builder.createSwitch(598, 469, window.getSliderStyle());
        slider->autoSize = false;
        slider->minimum = 0;
        slider->maximum = 24;
        // The slider's changes go straight to applyMatch, so bands are added or given back while
        // it moves.
        slider->valueChanged.addListener(this, &EQMatchPanel::applyMatch);
        slider->hint = kSliderHint;

        countLabel = builder.createLabel(704, 469, 20, 16);
        countLabel->horizontalAlignment = 1;
        countLabel->verticalAlignment = 1;
        countLabel->getText(0).bold = true;

        cancelButton = new gui::Button(getUserInterface());
        cancelButton->setStateImage(0, "IconDelete.png");
        builder.placeAnimated(cancelButton, 791, 405);
        cancelButton->setSize(16, 16);
        cancelButton->toggles = false;
        cancelButton->hitThreshold = 128;
        cancelButton->clicked.addListener(this, &EQMatchPanel::onButtonClicked);
        cancelButton->hint = kCancelHint;
    }
    builder.parent = savedParent;
    builder.origin = savedOrigin;

    timer = getUserInterface().createTimer();
    timer->tick.addListener(this, &EQMatchPanel::onTimer);
    // Starts with the controls of the measuring phase; these belong to mode 2.
    for (int i : {AnalyzeButton, FinishButton}) buttons[i]->visible = false;
    countLabel->visible = false;
    slider->visible = false;
}

EQMatchPanel::~EQMatchPanel() { delete timer; }

// Index 1 is the post-EQ spectrum, controlled by the Input button, and 2 is the side chain.
window::SpectrumPresenter& EQMatchPanel::presenter(int k) { return display.plotters[std::size_t(k)]->getPresenter(); }

int EQMatchPanel::mode() const { return display.matchMode; }

void EQMatchPanel::setMode(int m) {
    if (display.matchMode != m) display.matchMode = m;
}

// The argument carries the address of the clicked button, which is compared with the stored
// pointers to find the action.
void EQMatchPanel::onButtonClicked(NotifyEvent::Argument sender) {
    auto* b = reinterpret_cast<gui::Button*>(sender);
    if (b == buttons[InputButton] || b == buttons[SideChainButton]) {
        window::SpectrumPresenter& p = presenter(b == buttons[InputButton] ? 1 : 2);
        p.live = b->on.get();
        // Switching recording on starts a fresh measurement. Switching it off leaves the hold
        // alone, so one signal can be recorded first and the other later.
        if (b->on) p.resetHold();
    } else if (b == buttons[MatchButton]) {
        // The fit has to come first, as it supplies the suggested count. The mode must then be 2
        // before applyMatch runs, or it would ignore the slider and write no bands.
        runMatch();
        setMode(2);
        // A written value is no edit: the slider reports only the user's.
        slider->value = bands.getSuggestedCount();
        applyMatch();
    } else if (b == buttons[AnalyzeButton]) {
        // Leaving mode 2 first makes applyMatch use a count of 0, which returns the assigned bands
        // to Unused, so the new measurement runs without them.
        setMode(1);
        applyMatch();
        // A paused spectrum keeps its hold, so just the signals still being recorded are measured
        // again.
        if (buttons[InputButton]->on) presenter(1).resetHold();
        if (buttons[SideChainButton]->on) presenter(2).resetHold();
    } else if (b == buttons[FinishButton]) {
        // The written bands stay in the model; the mode 0 branch of onModeChanged records the undo
        // step and releases them.
        setMode(0);
    } else if (b == cancelButton) {
        // The bands are given back before the mode changes. By the time onModeChanged handles mode
        // 0 none are assigned, so it adds no undo step.
        slider->value = 0;
        applyMatch();
        setMode(0);
    }
}

// Works on a copy, leaving the display's own difference curve as it is.
void EQMatchPanel::runMatch() {
    window::SpectrumPresenter& post = presenter(1);
    window::SpectrumPresenter& side = presenter(2);
    // Side chain minus post-EQ, one value per display column.
    std::vector<float> difference = display.matchCurve.difference;
    const int columns = post.pointCount;
    // The display's curve is used when its length and the side chain's both match the post-EQ
    // columns. Otherwise it is rebuilt from the two spectra, or stays flat at 0 when their lengths
    // differ and cannot be subtracted point by point.
    if (int(difference.size()) != columns || side.pointCount != columns) {
        difference.assign(std::size_t(std::max(columns, 0)), 0.0f);
        if (side.pointCount == columns)
            for (int i = 0; i < columns; ++i)
                difference[std::size_t(i)] = side.getCurve()[i] - post.getCurve()[i];
    }
    bands.run(difference.data(), int(difference.size()), post.lowFrequency, post.highFrequency, post.sampleRate);
}

// In any mode but 2 the count stays 0, which makes this the way to give back the assigned bands.
void EQMatchPanel::applyMatch(NotifyEvent::Argument) {
    int n = 0;
    if (mode() == 2) {
        n = slider->value;
        countLabel->getText(0).text = std::to_string(n);
    }
    const EQMatchBands::Outcome outcome = bands.apply(n);
    if (mode() != 2) return;
    // The label shows the count asked for, and its colour tells whether it was met: with the
    // slider at 10 and six results, it reads 10 in kCutCountColor.
    countLabel->setTextColor(outcome == EQMatchBands::NoFreeBand   ? kNoFreeBandColor
                             : outcome == EQMatchBands::ResultsCut ? kCutCountColor
                                                                   : kCountColor);
}

// Without an animator the opacity jumps to its target at once.
void EQMatchPanel::fadeTo(int alpha) {
    gui::Animator* animator = window.getAnimator();
    if (!animator) {
        opacity = alpha;
    } else if (opacity != alpha) {
        new gui::FadeAnimation(*animator, *this, alpha);
    } else {
        // Only the opacity's animation: with the control named, every animation of it would stop.
        animator->setAnimation(nullptr, nullptr, &opacity);
    }
}

void EQMatchPanel::onModeChanged() {
    const int m = mode();
    if (m == 1 || m == 2) {
        if (m == 1) {
            // Opening from hidden switches both recordings on, whereas coming back from mode 2
            // keeps the user's choice. This has to precede fadeTo, which may change the opacity
            // immediately.
            if (opacity == 0)
                for (int i : {InputButton, SideChainButton}) buttons[i]->on = true;
            presenter(1).live = buttons[InputButton]->on.get();
            presenter(2).live = buttons[SideChainButton]->on.get();
        }
        fadeTo(255);
        for (int i : {InputButton, SideChainButton, MatchButton}) buttons[i]->visible = m != 2;
        inputLabel->visible = m != 2;
        sideChainLabel->visible = m != 2;
        for (int i : {AnalyzeButton, FinishButton}) buttons[i]->visible = m == 2;
        countLabel->visible = m == 2;
        slider->visible = m == 2;
        if (m == 1) {
            // The long first interval also marks the grace period in updatePhaseText, so it must
            // be set before that call further down.
            timer->interval = kFirstCheckMs;
            // Both spectra are needed for the difference, so both are switched on in the analyser.
            model.globals.analyzer.showPostProcessing.setValue(1.0f, 0);
            model.globals.analyzer.showSideChain.setValue(1.0f, 0);
        }
        timer->running = m == 1;
        updatePhaseText();
        return;
    }
    timer->running = false;
    // Tested before release empties the list. After Cancel, or when nothing was matched, it is
    // empty and no undo step is added.
    if (!bands.getAssignedBands().empty()) window.addUndoStep();
    // The bands now belong to the user: a later match must not give them back.
    bands.release();
    fadeTo(0);
}

void EQMatchPanel::onTimer(NotifyEvent::Argument) {
    // While either spectrum lacks frames, the first tick ends the grace period and speeds up
    // polling. Doing so before updatePhaseText lets the warning appear on this same tick.
    if (!(presenter(1).getFrameCount() > kReadyFrames && presenter(2).getFrameCount() > kReadyFrames))
        timer->interval = kCheckMs;
    updatePhaseText();
}

// Picks the text and icon and decides whether Match can be clicked. Ready means strictly more than
// kReadyFrames, so the ninth frame is the first that counts.
void EQMatchPanel::updatePhaseText() {
    const int m = mode();
    const bool ready1 = presenter(1).getFrameCount() > kReadyFrames;
    const bool ready2 = presenter(2).getFrameCount() > kReadyFrames;
    const char* text;
    int icon = kPhaseIcon;
    if (m == 2) {
        text = kMatchText;
    } else {
        // A spectrum that is not ready counts as missing if its recording is on, or if neither is
        // ready. With the input ready and the side chain paused before it had enough frames, no
        // warning shows, yet Match stays disabled because it needs both.
        const bool missing = (!ready1 && !ready2) || (!ready1 && buttons[InputButton]->on) ||
                             (!ready2 && buttons[SideChainButton]->on);
        if (missing && !(m == 1 && timer->interval == kFirstCheckMs)) {
            text = kMissingText;
            icon = kWarningIcon;
        } else {
            text = kAnalyzingText;
        }
    }
    gui::Button& match = *buttons[MatchButton];
    match.enabled = ready1 && ready2;
    match.opacity = match.enabled ? 255 : 128;
    // The bitmap is copied when the icon changes, not on each timer tick.
    if (icon != phaseIconIndex) {
        phaseIconIndex = icon;
        gui::Bitmap* bitmap = window.getImage(std::size_t(icon));
        if (bitmap) phaseImage->getBitmap().assign(*bitmap);
    }
    phaseLabel->getText(0).text = text;
}

} // namespace editor
