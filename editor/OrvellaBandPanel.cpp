// The floating band panel: its controls, its binding to the focused band and its placement.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "editor/BandPanelRules.h"
#include "editor/GainQKnob.h"
#include "editor/KnobMapping.h"
#include "editor/OrvellaHelpTexts.h"
#include "editor/OrvellaInterface.h"
#include "editor/OrvellaLooks.h"
#include "editor/OrvellaPanels.h"
#include "equaliser/EQBandDesign.h"
#include "gui/Animation.h"
#include "gui/Bitmap.h"
#include "gui/Image.h"
#include "gui/MultiLabel.h"
#include "gui/RootControl.h"
#include "gui/SelectButton.h"
#include "gui/Text.h"
#include "gui/ToggleButton.h"

using namespace dsp;
using namespace framework;
using namespace equaliser;
using namespace window;

namespace editor {

namespace {

constexpr gui::Color kMultiSelectionTint{255, 196, 53, 255};
constexpr gui::Color kRightSumColor{255, 65, 65, 255};
constexpr gui::Color kSideSumColor{90, 211, 255, 255};
// The opacity of a control the selection cannot use.
constexpr int kUnusableOpacity = 90;
constexpr int kGlideMs = 300;
constexpr int kGlideCurve = 3;

// The panel's glide to the selected bands. Unlike a plain move it can take a new target while it
// runs without a jump in the drawn position.
class BandPanelGlide : public gui::MoveAnimation {
public:
    // The start is where the panel stands now, so a glide created while another is still running
    // continues from the drawn position.
    BandPanelGlide(gui::Animator& animator, gui::Control& panel, gui::Point target)
        : gui::MoveAnimation(animator, panel, target), from(panel.getPosition().topLeft()), to(target) {}

    // Moves the start by the target's change x p / (p - 1), which keeps start + (to - start) x p.
    void retarget(gui::Point target) {
        // At progress 1 the factor would divide by zero, so the start is kept and only the target
        // changes.
        if (progress < 1.0f) {
            // Going from 100 to 200, the panel is drawn at 150 at progress 0.5. A new target of
            // 240 gives k = -1 and a start of 60, and 60 + 180 x 0.5 is 150 again. The int casts
            // can shift this by a pixel.
            const float k = progress / (progress - 1.0f);
            from.x += int(float(target.x - to.x) * k);
            from.y += int(float(target.y - to.y) * k);
        }
        to = target;
    }

protected:
    void apply(float p) override {
        // Remembered for retarget(), which needs the progress of the position last drawn.
        progress = p;
        control->setBounds(from.x + int(float(to.x - from.x) * p), from.y + int(float(to.y - from.y) * p),
                           control->getWidth(), control->getHeight());
    }

private:
    gui::Point from, to;
    float progress = 0.0f;
};

// An image button with its own style: Normal, Active, Down, Off and On by name.
gui::Button::Style* ownStyle(std::unique_ptr<gui::Button::Style>& slot, gui::UserInterface& ui, const char* normal,
                             const char* active, const char* down, const char* off, const char* on)
{
    // The slot owns the style and the caller gets a bare pointer, so the slot has to live as long
    // as a button uses the style. Filling the slot again destroys the earlier style.
    slot = std::make_unique<gui::Button::Style>(ui);
    slot->loadImages(normal, active, down, off, on);
    return slot.get();
}

int rounded(float v) { return int(std::lround(v)); }

} // namespace

// Builds the panel and its children hidden and not yet bound to a focused band.
// onSelectionChanged() later attaches that band's parameters, updateBandControls() decides what is
// usable and updateBandPanelVisibility() fades the panel in.
void OrvellaInterface::createBandControls()
{
    static const std::string previousIcon = "IconPreviousSmall.png";
    static const std::string nextIcon = "IconNextSmall.png";
    gui::UserInterface& ui = getUserInterface();
    LayoutBuilder& b = layoutBuilder;
    b.parent = b.root;
    b.origin = {0, 0};

    bandPanel = new BandControlsContainer(ui);
    b.place(bandPanel, 169, 341);
    bandPanel->setSize(481, 153);
    bandPanel->opacity = 0;
    {
        auto group = b.beginGroup(bandPanel);
        BandControlsContainer& panel = *bandPanel;
        // Band 0 only supplies the shape and slope parameters with which the two select buttons
        // are created; onSelectionChanged() attaches those of the focused band.
        EQParameterSet& first = *orvella->getBand(0);

        bandLabelsImage = b.createImage(291, 368, "ControlsLabels.png");

        enableButton = b.createToggleButton(188, 368,
                                            ownStyle(panel.enableStyle, ui, "ButtonEnableNormal.png",
                                                     "ButtonEnableActive.png", "ButtonEnableDown.png", "",
                                                     "ButtonEnableOff.png"));
        enableButton->stateImageFills = true;
        enableButton->momentaryOnHold = true;
        enableButton->onValue = 0;
        enableButton->setIcon("IconEnabled.png");
        enableButton->captionOffsetX = 1;
        enableButton->captionAlpha = 180;

        deleteButton = b.createButton(607, 368,
                                      ownStyle(panel.deleteStyle, ui, "ButtonDeleteNormal.png",
                                               "ButtonDeleteActive.png", "ButtonDeleteDown.png", "", ""));
        deleteButton->setIcon("IconDelete.png");
        deleteButton->captionOffsetX = -1;
        deleteButton->captionAlpha = 128;
        deleteButton->captionOffsetY = 1;
        deleteButton->clicked.setHandler(NotifyEvent::createHandler(this, &OrvellaInterface::onBandButtonClicked));
        deleteButton->anchors = gui::AnchorTop | gui::AnchorRight;
        deleteButton->hint = help::kDelete;

        shapeButton = createSelectButton(188, 402, 87, buttonStyles[looks::StyleShape].get(), &first.shape);
        slopeButton = createSelectButton(197, 430, 70, buttonStyles[looks::StyleBar].get(), &first.slope);
        slopeButton->captionAlpha = 128;

        frequencyKnob = b.createKnob(292, 381, *knobStyles[looks::KnobLarge]);
        // GainQKnob places itself through layoutBuilder in its constructor, so it has to be
        // created while the panel's group is open, like its neighbours. Only x is passed; the row
        // is fixed at 381, the same as the frequency knob's.
        auto* gain = new editor::GainQKnob(*eqDisplay, *this, 376, *knobStyles[looks::KnobLarge],
                                           editor::GainQKnob::GainKnob);
        gain->preventJumps = true;
        gain->showDefaultWhenDisabled = true;
        gain->toNormalized = centreWeightedToKnob;
        gain->fromNormalized = centreWeightedFromKnob;
        gainKnob = gain;
        auto* q = new editor::GainQKnob(*eqDisplay, *this, 460, *knobStyles[looks::KnobLarge],
                                        editor::GainQKnob::QKnob);
        q->showDefaultWhenDisabled = true;
        qKnob = q;

        gui::Button::Style* stereo = buttonStyles[looks::StyleStereo].get();
        leftPlacementButton = b.createToggleButton(544, 402, stereo);
        // The three placement buttons share one style and each shows its own slice of the image: 0
        // to 30, 30 to 58 and 58 to 87. Their x positions 544, 574 and 602 follow the same widths,
        // so the slices join without a gap.
        leftPlacementButton->setImageRect(gui::Rect{0, 0, 30, 26});
        leftPlacementButton->captionOffsetX = 3;
        leftPlacementButton->getCaption().text = "L";
        rightPlacementButton = b.createToggleButton(602, 402, stereo);
        rightPlacementButton->setImageRect(gui::Rect{58, 0, 87, 26});
        rightPlacementButton->captionOffsetX = -2;
        rightPlacementButton->getCaption().text = "R";
        // Right joins the group before both, in line with the placement values 0 left, 1 right and
        // 2 both that updateBandControls() reads from the left button.
        leftPlacementButton->addGroupButton(*rightPlacementButton);
        bothPlacementButton = b.createToggleButton(574, 402, stereo);
        bothPlacementButton->setImageRect(gui::Rect{30, 0, 58, 26});
        bothPlacementButton->setIcon("IconStereo.png");
        leftPlacementButton->addGroupButton(*bothPlacementButton);

        splitButton = b.createButtonWithWidth(576, 430, 24, buttonStyles[looks::StyleBar].get());
        splitButton->setIcon("IconScissors.png");
        splitButton->captionAlpha = 128;
        splitButton->hint = help::kSplit;
        splitButton->clicked.setHandler(NotifyEvent::createHandler(this, &OrvellaInterface::onBandButtonClicked));
        // onDisplayLayoutChanged() hides this list in mono and shows monoOnly instead. The mono
        // label sits at the left button's position, so the two lists must not be visible together.
        for (gui::Control* c : std::initializer_list<gui::Control*>{leftPlacementButton, rightPlacementButton,
                                                                   bothPlacementButton, splitButton})
            stereoOnly.push_back(c);

        monoLabel = b.createImage(544, 402, "MonoLabel.png");
        monoOnly.push_back(monoLabel);

        std::unique_ptr<gui::Button::Style>* adjacentStyles[2] = {&panel.previousStyle, &panel.nextStyle};
        gui::Button** adjacent[2] = {&previousBandButton, &nextBandButton};
        for (int k = 0; k < 2; ++k) {
            gui::Button* button =
                b.createButton(k == 0 ? 554 : 582, 373, ownStyle(*adjacentStyles[k], ui, "", "", "", "", ""));
            button->setSize(16, 16);
            button->opacity = 192;
            button->captionAlpha = 64;
            button->setIcon(k == 0 ? previousIcon : nextIcon);
            button->clicked.setHandler(NotifyEvent::createHandler(this, &OrvellaInterface::onBandButtonClicked));
            button->hint = help::kAdjacentBand;
            *adjacent[k] = button;
        }

        // Takes its height from the previous button, so the loop above has to run first. The label
        // is 14 wide from 568 and ends at 582, where the next button begins.
        bandNumberLabel = b.createLabel(568, 373, 14, previousBandButton->getHeight());
        bandNumberLabel->horizontalAlignment = 1;
        bandNumberLabel->verticalAlignment = 1;
        bandNumberLabel->getText(0).bold = true;
        bandNumberLabel->setTextColor(gui::Color(100, 100, 100, 255));

        gainQButton = b.createToggleButton(431, 380,
                                           ownStyle(panel.gainQStyle, ui, "", "ButtonGainQActive.png",
                                                    "ButtonGainQDown.png", "ButtonGainQOff.png", "ButtonGainQOn.png"));
        gainQButton->stateImageMargin = 12;
        gainQButton->stateImageAlpha = 128;
        gainQButton->stateImageAlphaOn = 255;
        gainQButton->stateImageFills = false;
        // The stored setting goes to the button and from there to the display, so all three agree
        // from the start. onBandButtonClicked() keeps them equal after that.
        gainQButton->on = getOrvellaSettings().gainQInteraction.get();
        eqDisplay->gainQInteraction = gainQButton->on.get();
        gainQButton->clicked.setHandler(NotifyEvent::createHandler(this, &OrvellaInterface::onBandButtonClicked));
        gainQButton->hint = help::kGainQ;
    }
    bandPanel->mouseEntered.setHandler(NotifyEvent::createHandler(this, &OrvellaInterface::onPanelEntered));
    bandPanel->mouseExited.setHandler(NotifyEvent::createHandler(this, &OrvellaInterface::onPanelExited));
    for (gui::Control* c : std::initializer_list<gui::Control*>{
             frequencyKnob, gainKnob, qKnob, shapeButton, slopeButton, leftPlacementButton, enableButton, deleteButton,
             previousBandButton, nextBandButton, rightPlacementButton, bothPlacementButton, splitButton, gainQButton})
        c->hitThreshold = 64;
    // Leaves the builder at the root again, so controls created after this are not placed relative
    // to the panel.
    b.parent = b.root;
    b.origin = {0, 0};
}

void OrvellaInterface::onBandButtonClicked(NotifyEvent::Argument sender)
{
    // The argument carries the sender's address. It is only compared with the known buttons, so an
    // unknown sender does nothing.
    auto* control = reinterpret_cast<gui::Control*>(sender);
    if (control == deleteButton) {
        eqDisplay->deleteSelectedBands();
    } else if (control == splitButton) {
        eqDisplay->splitSelectedBands();
    } else if (control == previousBandButton || control == nextBandButton) {
        eqDisplay->selectAdjacentBand(control == nextBandButton);
    } else if (control == gainQButton) {
        // Both copies are needed: GainQKnob reads the setting before it moves the other parameter,
        // while the display has a flag of its own.
        getOrvellaSettings().gainQInteraction = gainQButton->on.get();
        eqDisplay->gainQInteraction = gainQButton->on.get();
    }
}

// Rebinds the panel in a fixed order: release the old band, attach the focused one, link the other
// selected bands, then tint, place, refresh and show. A nonzero argument asks for an animated
// move.
void OrvellaInterface::onSelectionChanged(NotifyEvent::Argument argument)
{
    if (!bandPanel)
        return;
    // The order must match the parameters listed below, because both are walked with the same
    // index and index 1 is taken to be gain.
    gui::ValueControl* const panelControls[7] = {frequencyKnob, gainKnob, qKnob, shapeButton, slopeButton,
                                                 leftPlacementButton, enableButton};
    auto parameters = [](EQParameterSet& s) {
        return std::array<AbstractPluginParameter*, 7>{&s.frequency, &s.gain,  &s.q,           &s.shape,
                                                       &s.slope,     &s.stereoPlacement, &s.state};
    };
    // The previous band's parameters are detached before lastShownBand is overwritten; afterwards
    // there would be no record of which band they belonged to.
    if (lastShownBand != -1)
        for (AbstractPluginParameter* p : parameters(*orvella->getBand(lastShownBand)))
            attachControl(p, nullptr, -1);

    lastShownBand = eqDisplay->selectedBand;
    // No focused band, or one out of range, is stored as -1. The controls are already detached
    // here, so only the fade-out is left to do.
    if (lastShownBand < 0 || lastShownBand >= orvella->kBandCount) {
        lastShownBand = -1;
        updateBandPanelVisibility();
        return;
    }
    const auto focused = parameters(*orvella->getBand(lastShownBand));
    for (int k = 0; k < 7; ++k)
        attachControl(focused[size_t(k)], panelControls[k], -1);

    bool linked = false;
    for (int band = 0; band < eqDisplay->curveCount(); ++band) {
        const editor::EQController::Curve& c = eqDisplay->curve(band);
        // The focused band is already attached and must not be linked to itself. Selected bands
        // that are not in use are passed over, and they do not turn the tint to the
        // multi-selection colour either.
        if (band == lastShownBand || !c.selected || !c.isInUse())
            continue;
        const auto others = parameters(*orvella->getBand(band));
        // Gain follows the control in scaled form, while the other six parameters follow its
        // steps.
        for (int k = 0; k < 7; ++k)
            linkParameter(others[size_t(k)], panelControls[k], k == 1 ? LinkScaled : LinkControlSteps);
        linked = true;
    }
    const gui::Color tint = linked ? kMultiSelectionTint : bandColor(lastShownBand);
    if (gui::Bitmap* glow = getImage(looks::ImageControlsGlow))
        bandPanel->getTint().getBitmap().colorize(*glow, tint, 0);

    // Placed before the visibility update: a hidden panel still has opacity 0 here, so it jumps to
    // its new position and then fades in there instead of gliding into view.
    placeBandPanel(argument != 0);
    updateBandControls();
    updateBandPanelVisibility();
}

// Without animation the panel follows the centre directly, or hands the new target to a glide that
// is already running.
void OrvellaInterface::onSelectionCentreChanged(NotifyEvent::Argument) { placeBandPanel(false); }

// Collects the selected bands, lets bandpanel::evaluate() judge them together and applies the
// result to the controls. It runs after each parameter notice as well as after a selection change,
// so it has to be cheap to repeat and give the same result each time.
void OrvellaInterface::updateBandControls()
{
    if (!bandPanel || !eqDisplay)
        return;
    std::vector<int> sorted;
    eqDisplay->getSortedBands(sorted);
    std::vector<bandpanel::SelectedBand> selected;
    for (int band : sorted) {
        const editor::EQController::Curve& c = eqDisplay->curve(band);
        if (c.selected)
            selected.push_back({band, c.shapeKind(), c.slopeItem(), int(c.placement()),
                                rounded(c.values[editor::EQController::State])});
    }
    const int focused = eqDisplay->selectedBand;
    // With no valid focused band the reference placement is 2, the value for both channels.
    const int reference = focused >= 0 && focused < orvella->kBandCount
                              ? rounded(orvella->getBand(focused)->stereoPlacement.getValue())
                              : 2;
    const bandpanel::ControlUse use = bandpanel::evaluate(selected, reference);

    // A single selected band shows its number counted from 1, so band index 0 reads "1". Several
    // bands, or none, show "#".
    bandNumberLabel->getText(0).text =
        eqDisplay->countSelectedBands() == 1 && use.first >= 0 ? std::to_string(use.first + 1) : std::string("#");

    const int alpha = use.anyEnabled ? 255 : 128;
    // The labels image doubles as the record of the opacity last applied, so the loop runs only on
    // a change. The gain and Q knobs are not in the list because usable() sets them on each call.
    if (bandLabelsImage->opacity != alpha) {
        bandLabelsImage->opacity = alpha;
        for (gui::Control* c : std::initializer_list<gui::Control*>{frequencyKnob, shapeButton, slopeButton,
                                                                   leftPlacementButton, previousBandButton,
                                                                   nextBandButton, rightPlacementButton,
                                                                   bothPlacementButton, splitButton, gainQButton})
            c->opacity = alpha;
    }
    // Has to run after the labels image is updated, since a usable control copies its opacity of
    // 255 or 128. An unusable one gets 90 in both cases.
    auto usable = [&](gui::Control* c, bool on) {
        c->enabled = on;
        c->opacity = on ? bandLabelsImage->opacity.get() : kUnusableOpacity;
    };
    usable(gainKnob, use.gainUsable);
    usable(qKnob, use.qUsable);
    usable(gainQButton, use.anyBell);

    gui::PopupMenu& slopes = slopeButton->getMenu();
    // Slopes that a Bell does not allow are disabled only while allBellLike is set; otherwise each
    // entry is enabled again. The two bounds keep the index inside both the slope list and the
    // menu.
    for (int i = 0; i < kEQSlopeCount && i < slopes.getItemCount(); ++i)
        if (gui::MenuItem* item = slopes.getItem(i))
            item->enabled = !use.allBellLike || isSlopeAllowedForShape(AnalogFilterPrototype::Bell, i);
    slopeButton->updateSelection();

    // What follows concerns channel placement and the second sum curve, which a mono layout does
    // not use.
    if (isMono())
        return;
    usable(splitButton, use.samePlacement);
    const int placement = std::clamp(leftPlacementButton->value.get(), 0, 2);
    gui::Control* under = placement == 0 ? static_cast<gui::Control*>(leftPlacementButton)
                          : placement == 1 ? static_cast<gui::Control*>(rightPlacementButton)
                                           : static_cast<gui::Control*>(bothPlacementButton);
    const gui::Rect& r = under->getPosition();
    // Centres the split button below the chosen placement button. For one spanning 574 to 602 the
    // middle is 588, and a width of 24 gives x = 576, the position it was created with.
    splitButton->setX((r.left + r.right) / 2 - splitButton->getWidth() / 2);

    const bool midSide = rounded(orvella->globals.channelMode.getValue()) != 0;
    leftPlacementButton->getCaption().text = midSide ? "M" : "L";
    rightPlacementButton->getCaption().text = midSide ? "S" : "R";
    gui::Color line = midSide ? kSideSumColor : kRightSumColor;
    gui::Color fill = line;
    // Scales the line's alpha by 30/255 with rounding, in integers: 255 x 30 = 7650, adding 128
    // gives 7778, adding 7778 >> 8 = 30 gives 7808, and 7808 >> 8 is 30.
    const int a = line.a * 30;
    fill.a = std::uint8_t((a + 128 + ((a + 128) >> 8)) >> 8);
    editor::EQController::ResultCurve& right = eqDisplay->sumCurve(1);
    // Compared first, so an unchanged colour is not assigned again on each parameter notice.
    if (!(right.color.get() == line))
        right.color = line;
    if (!(right.fillColor.get() == fill))
        right.fillColor = fill;
}

void OrvellaInterface::updateBandPanelVisibility()
{
    if (!bandPanel)
        return;
    // The panel shows only with a bound band, outside grab mode 2 and with matching off. These
    // inputs change separately, so each of their handlers has to call this method.
    const int target =
        lastShownBand != -1 && eqDisplay->grabMode != 2 && eqDisplay->matchMode == 0 ? 255 : 0;
    gui::Animator* animator = getAnimator();
    // Without an animator the opacity is set at once. Otherwise a fade starts only when the
    // opacity differs from the target; when they are equal, an animation still heading for the
    // other value is cancelled.
    if (!animator)
        bandPanel->opacity = target;
    else if (bandPanel->opacity != target)
        new gui::FadeAnimation(*animator, *bandPanel, target);
    else
        // Only the opacity's animation: with the control named, every animation of it would stop.
        animator->setAnimation(nullptr, nullptr, &bandPanel->opacity);
}

// Chooses between three moves: a jump, a new glide, or a new target for the running glide.
// Vertical position is left to layoutVertical().
void OrvellaInterface::placeBandPanel(bool animate)
{
    // With nothing selected the panel keeps its place, so it does not slide away while it fades
    // out.
    if (!bandPanel || eqDisplay->countSelectedBands() == 0)
        return;
    const int w = bandPanel->getWidth();
    int area = getUserInterface().getRootControl()->getWidth();
    // The meter covers the right edge, so the panel is kept within what remains beside it.
    if (getOrvellaSettings().showOutputLevelMeter && levelMeter)
        area -= levelMeter->getWidth();
    const int x = bandpanel::panelX(eqDisplay->selectionCentre, w, area);
    gui::Animator* animator = getAnimator();
    // The panel's own record of its glide is the one that cannot outlive the animation.
    panelMoveAnimation = bandPanel->glide;
    // There is nothing to glide when the panel is already at x, is invisible or has no animator. A
    // running glide is stopped first, as its next step would overwrite the position set here.
    if (x == bandPanel->getPosition().left || bandPanel->opacity == 0 || !animator) {
        if (bandPanel->glide && animator)
            animator->setAnimation(nullptr, nullptr, &bandPanel->bounds);
        bandPanel->glide = panelMoveAnimation = nullptr;
        bandPanel->setX(x);
        return;
    }
    const gui::Point target(x, bandPanel->getPosition().top);
    if (animate) {
        auto* glide = new BandPanelGlide(*animator, *bandPanel, target);
        glide->duration = kGlideMs;
        glide->curve = kGlideCurve;
        glide->finished.setHandler(NotifyEvent::createHandler(this, &OrvellaInterface::onPanelMoveFinished));
        glide->released.setHandler(
            NotifyEvent::createHandler(bandPanel, &BandControlsContainer::onGlideReleased));
        // Both pointers name the same glide: panelMoveAnimation is cleared when the move finishes,
        // while the panel's own pointer is the one read at the next placement.
        bandPanel->glide = panelMoveAnimation = glide;
    } else if (bandPanel->glide) {
        // The cast relies on glide holding nothing but a BandPanelGlide, the type stored above.
        static_cast<BandPanelGlide*>(bandPanel->glide)->retarget(target);
    } else {
        bandPanel->setX(x);
    }
}

void OrvellaInterface::onPanelMoveFinished(NotifyEvent::Argument) { panelMoveAnimation = nullptr; }

} // namespace editor
