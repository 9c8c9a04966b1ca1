/*
 * Builds the equaliser's window, ties its controls to the plug-in's parameters and takes it all
 * apart again. The constructor makes the styles, then the EQ display, meter, piano, bars and
 * panels, in an order that matters because later steps read pointers and positions left by earlier
 * ones. Spectrum data runs from the model's audio proxies into the analyser's measurements, and
 * the plotters read it there for the display. Clicks on a few buttons without a parameter reach
 * one shared handler, which updates settings and layout. The destructor and a failed construction
 * share teardown, which cuts callbacks before it deletes what it owns.
 */
#include "editor/OrvellaInterface.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/KnobMapping.h"
#include "editor/OrvellaHelpTexts.h"
#include "editor/OrvellaLooks.h"
#include "editor/OrvellaPanels.h"
#include "framework/DisplayDataProxies.h"
#include "gui/Animation.h"
#include "gui/Bitmap.h"
#include "gui/ControlBar.h"
#include "gui/FloatValueButton.h"
#include "gui/Image.h"
#include "gui/ImageSource.h"
#include "gui/Light.h"
#include "gui/MultiLabel.h"
#include "gui/RootControl.h"
#include "gui/SelectButton.h"
#include "gui/Shape.h"
#include "gui/Text.h"
#include "gui/ToggleButton.h"
#include "window/ABButton.h"
#include "window/displays/FrequencyGainDisplay.h"
#include "window/displays/PianoDisplay.h"

using namespace dsp;
using namespace framework;
using namespace equaliser;
using namespace window;

namespace editor {

namespace {
// Window gains of the display range items, in dB of half the visible range.
const float kDisplayRanges[4] = {3.0f, 6.0f, 12.0f, 30.0f};

// bandColor indexes this table modulo 8 and lowers the saturation for each later group of eight.
// Adding or removing an entry means changing that divisor and the group limits too.
constexpr gui::Color kBandColors[8] = {{53, 200, 29, 255},   {33, 137, 225, 255}, {198, 51, 229, 255},
                                       {248, 103, 103, 255}, {141, 103, 248, 255}, {225, 255, 144, 255},
                                       {144, 222, 255, 255}, {0, 255, 168, 255}};

// Needs an existing root control. The size is read afresh on each call, so the create steps fit
// their controls to the window as it is at that moment.
int rootWidth(gui::UserInterface& ui) { return ui.getRootControl()->getWidth(); }
int rootHeight(gui::UserInterface& ui) { return ui.getRootControl()->getHeight(); }
} // namespace

// Reports rows above y 8 as fully transparent and everything from there down as opaque, whatever
// the images contain: y 7 gives 0 and y 8 gives 255. The x coordinate plays no part.
int AnalyzerButton::getAlphaAt(gui::Point point) { return point.y >= 8 ? 255 : 0; }

// Picks one of eight base colours by band number and mutes it by group: bands 0 to 7 as they
// stand, 8 to 15 at half saturation, 16 and up at a quarter. Band 10 takes entry 2 at half
// saturation and band 18 the same entry at a quarter. Hue and lightness are left alone, so bands
// that share an entry still look related.
gui::Color OrvellaInterface::bandColor(int band)
{
    // Has to come before the modulo: in C++ -1 % 8 is -1, which would read in front of the table.
    // Negative numbers therefore get the colour of band 0.
    if (band < 0)
        band = 0;
    const gui::Color base = kBandColors[band % 8];
    if (band < 8)
        return base;
    gui::Hsl hsl = gui::rgbToHsl(base);
    // There is no fourth step, so colours repeat from band 24 on: band 24 looks the same as band
    // 16.
    hsl.saturation /= band < 16 ? 2.0f : 4.0f;
    return gui::hslToRgb(hsl);
}

// The order of the create calls is a dependency chain. Buttons take pointers to the styles, the
// meter and the piano read sizes from the EQ display, and both panels hang on buttons of the
// bottom bar and sit against its top edge. The output panel also reads the meter's position for
// the peak label.
OrvellaInterface::OrvellaInterface(gui::UserInterface* userInterface, OrvellaPlugin* model,
                                   InterfaceListener* listener)
    : VeltranePluginInterface(userInterface, model, listener), orvella(model),
      analyser(3, 2, 8192, 120.0f)
{
    // C++ does not run the destructor of an object whose constructor throws, so the catch block
    // has to do that clean-up itself.
    try {
        createStyles();
        createEqDisplay();
        createLevelMeter();
        createPianoDisplay();
        createBandControls();
        createBottomBar();
        createTopBar();
        createAnalyzerPanel();
        createOutputPanel();
        // Captions and visibility change the bottom row: the panels follow their buttons.
        bottomControlBar->layoutDone.setHandler(
            NotifyEvent::createHandler(this, &OrvellaInterface::centrePopupPanels));
        onDisplayLayoutChanged();

        // The value display may be absent, so it is tested here and again in teardown. Typing a
        // value counts as using the band panel, which is why the start and end of an edit go to
        // the panel's enter and exit handlers.
        if (ParameterValueDisplay* display = getValueDisplay()) {
            display->margin = 10;
            display->contentInset = 7;
            gui::loadImage(display->getBackgroundImage(), "ParameterValueDisplayBackground.png");
            display->editStarted.setHandler(NotifyEvent::createHandler(this, &OrvellaInterface::onPanelEntered));
            display->editEnded.setHandler(NotifyEvent::createHandler(this, &OrvellaInterface::onPanelExited));
        }

        // From here on the finished controls are brought into their first state. These calls work
        // on what the steps above have made, so a new create call belongs before this point.
        showPianoDisplay(false);
        layoutHorizontal();
        layoutVertical();
        onSelectionChanged(0);
        // Index i ties a measurement to the model's audio proxy of the same number, and
        // createEqDisplay uses that index for the plotter and its colours. Changing the order in
        // one place alone would draw a signal in another signal's colour.
        for (int i = 0; i < 3; ++i)
            if (RealTimeFrequencyAnalyzer::SpectrumMeasurement* m = analyser.getMeasurement(i))
                m->setSource(model->getAudioProxy(i));
        // This is a plain assignment, so it replaces flags set earlier; a flag added further up in
        // the constructor would be lost here.
        features = FeatureMidiEnable | FeatureRefreshAll | FeatureComponentDisplays;
        onParameterChanged(-1);
        createHelpHint();
    } catch (...) {
        // The members go before the base, which only then leaves the model: leave it first.
        teardown();
        // After the rethrow the members are destroyed in reverse order of declaration, followed by
        // the base class, so teardown must leave all of them ready for that.
        throw;
    }
}

OrvellaInterface::~OrvellaInterface() { teardown(); }

// Order is the point of this method: model notices stop first, then animations, then handlers,
// then the plotters go, and last the peak label and the meter. It also runs after a constructor
// that stopped halfway, so each control is tested before use, and pointer members have to start
// out as null for those tests to work.
void OrvellaInterface::teardown()
{
    // No notice may reach the panels while they go; then the plotters leave the display before
    // the analyser they read is destroyed.
    detachFromModel();
    if (gui::Animator* a = getAnimator()) {
        a->running = false;
        // Every animation of the tree lets go while its control is still there: the animator
        // outlives the tree, and an animation released later would report to a deleted control.
        std::vector<gui::Control*> pending;
        if (gui::RootControl* root = getUserInterface().getRootControl())
            pending.push_back(root);
        // Walks the control tree with a vector as the stack, so a deep tree needs heap memory and
        // not call depth. Without a root the vector starts empty and the loop does not run.
        while (!pending.empty()) {
            gui::Control* c = pending.back();
            pending.pop_back();
            a->setAnimation(nullptr, c, nullptr);
            for (gui::Control* child : c->getChildren())
                if (child)
                    pending.push_back(child);
        }
    }
    // The tree goes after this object: nothing in it may call back into the window's handlers.
    if (bottomControlBar)
        bottomControlBar->layoutDone.setHandler(nullptr);
    // Mirrors the four setHandler calls in createEqDisplay. A further handler set on the display
    // there needs its counterpart here, or the tree could call into a window that is gone.
    if (eqDisplay) {
        eqDisplay->grabModeChanged.setHandler(nullptr);
        eqDisplay->selectionChanged.setHandler(nullptr);
        eqDisplay->selectionCentreChanged.setHandler(nullptr);
        eqDisplay->rangeChanged.setHandler(nullptr);
    }
    if (bandPanel) {
        bandPanel->mouseEntered.setHandler(nullptr);
        bandPanel->mouseExited.setHandler(nullptr);
    }
    if (ParameterValueDisplay* display = getValueDisplay()) {
        display->editStarted.setHandler(nullptr);
        display->editEnded.setHandler(nullptr);
    }
    // The display holds raw pointers to the plotters, so its list is emptied before ownedPlotters
    // deletes them. updateAnimation follows the change of the list, as it does in createEqDisplay.
    if (eqDisplay) {
        eqDisplay->plotters.clear();
        eqDisplay->updateAnimation();
    }
    // This is where the plotters are destroyed. The array of raw pointers below would dangle after
    // it and is reset at once.
    ownedPlotters.clear();
    plotters = {};
    // The meter and its label keep the animator, which the base releases before the tree.
    delete peakLabel;
    // Nulled like levelMeter below, so that a repeated call would delete nothing twice. Deleting a
    // null pointer does nothing, which covers a construction that never got as far as making them.
    peakLabel = nullptr;
    delete levelMeter;
    levelMeter = nullptr;
    // Both lists hold borrowed pointers to controls, so clearing them deletes nothing.
    stereoOnly.clear();
    monoOnly.clear();
}

// The downcast is not checked at run time: the model's settings object must exist and be an
// OrvellaSettings. The result is a reference to the model's own object, so assignments through it,
// as in onButtonClicked, change the settings directly.
OrvellaSettings& OrvellaInterface::getOrvellaSettings() const
{
    return *static_cast<OrvellaSettings*>(orvella->getSettings());
}

// Asks the model each time and keeps no copy, so the answer follows a change of channel count. Any
// count other than 1 is treated as not mono.
bool OrvellaInterface::isMono() const { return orvella->getChannelCount() == 1; }

// Fills the new button from a stepped parameter: one item for each whole value from minimum to
// maximum, both included, with the parameter's own text. A range of 0 to 3 gives four items. Item
// index and parameter value agree only when the minimum is 0. With null choices the list stays
// empty and the caller adds the items, as for the resolution and interface size buttons.
gui::SelectButton* OrvellaInterface::createSelectButton(int x, int y, int width, gui::Button::Style* style,
                                                        AbstractPluginParameter* choices)
{
    auto* b = new gui::SelectButton(getUserInterface(), style);
    layoutBuilder.placeAnimatedWithWidth(b, x, y, width);
    if (choices)
        for (int v = int(choices->getMinimum()); v <= int(choices->getMaximum()); ++v)
            b->addItem(choices->formatValue(float(v)));
    return b;
}

// Puts the shared builder back to the root, with zero origin and no wrapper waiting, and returns
// it. The steps for the display, meter, piano, bars and panels begin with this call; without it a
// parent or offset left over from the step before would misplace their controls.
LayoutBuilder& OrvellaInterface::startBuilder()
{
    layoutBuilder.parent = layoutBuilder.root;
    layoutBuilder.origin = {0, 0};
    layoutBuilder.pendingWrapper = nullptr;
    return layoutBuilder;
}

// ---- looks

void OrvellaInterface::createStyles()
{
    gui::UserInterface& ui = getUserInterface();
    // An animator that is already set is kept, and its rate is set either way. The level meter and
    // the peak label are handed this animator later, so it has to exist before they are made.
    if (!getAnimator())
        setAnimator(new gui::Animator(ui));
    getAnimator()->rate = 25;
    loadImages(looks::windowImageNames());
    // Each style is stored at the index of its looks constant, which is how
    // buttonStyles[looks::StyleBar] finds it. Controls receive the raw pointer, so an entry should
    // stay in place once a control uses it.
    for (int i = 0; i < looks::ButtonStyleCount; ++i) {
        auto style = std::make_unique<gui::Button::Style>(ui);
        const std::array<std::string, 5> names = looks::buttonStyleImages(i);
        style->loadImages(names[0], names[1], names[2], names[3], names[4]);
        // Three styles get opaque grey captions; the others get white ones at alpha 128, about
        // half strength.
        const bool grey = i == looks::StyleBar || i == looks::StyleHover || i == looks::StyleOutput;
        style->captionColour = grey ? looks::kCaptionGrey : looks::kCaptionWhite;
        style->captionAlpha = grey ? 255 : 128;
        if (i == looks::StyleDarkYellow) {
            style->stateImageFills = true;
            style->captionOffsetX = 2;
        }
        buttonStyles[size_t(i)] = std::move(style);
    }
    for (int k = 0; k < looks::KnobStyleCount; ++k) {
        auto style = std::make_unique<gui::Knob::Style>(ui);
        const std::array<std::string, 6> names = looks::knobStyleImages(k);
        style->loadImages(names[0], names[1], names[2], names[3], names[4], names[5]);
        style->grabAngle = 50.0f;
        style->innerRadius = 7;
        // The outer radius is the one measure that depends on the style index; grab angle and
        // inner radius are the same for all knobs.
        style->outerRadius = looks::knobOuterRadius(k);
        knobStyles[size_t(k)] = std::move(style);
    }
    sliderStyle = std::make_unique<gui::Switch::Style>(ui);
    sliderStyle->loadImages("SliderNormalBack.png", "SliderActiveBack.png", "SliderNormalButton.png",
                            "SliderActiveButton.png");
}

// ---- EQ display

void OrvellaInterface::createEqDisplay()
{
    gui::UserInterface& ui = getUserInterface();
    startBuilder();
    eqDisplay = new EQDisplay(*this);
    // Takes the full height but leaves kMeterStripWidth free on the right, where createLevelMeter
    // puts the meter.
    eqDisplay->setSize(rootWidth(ui) - kMeterStripWidth, rootHeight(ui));
    eqDisplay->anchors = 15;
    eqDisplay->margin = 16;
    eqDisplay->plotTopInset = 34;
    eqDisplay->scaleHeight = 25;
    eqDisplay->bottomLevel = -90.0f;
    eqDisplay->levelGridStep = 10;
    eqDisplay->levelScaleSide = 2;
    eqDisplay->levelScaleOnlyWithSpectra = false;
    eqDisplay->gainLabelColor = looks::kAccentAmber;
    eqDisplay->gridColor = gui::Color(255, 255, 255, 76);
    eqDisplay->gridAlpha = 90;
    eqDisplay->edgeFade = 60;
    eqDisplay->labelColor = gui::Color(255, 255, 255, 180);
    eqDisplay->labelAlpha = 142;
    eqDisplay->labelBottom = 28;
    eqDisplay->labelFadeHeight = 100;
    eqDisplay->gainQInteraction = getOrvellaSettings().gainQInteraction.get();
    eqDisplay->valueDisplayMargins.top = -28;
    eqDisplay->valueDisplayMargins.right = -50;

    // Sum curves 0 Left/Mid, 1 Right/Side, 2 Stereo; fills are the line alpha scaled.
    const gui::Color sums[3] = {looks::kWhite, looks::kAccentRed, looks::kAccentAmber};
    const int fillScale[3] = {30, 30, 50};
    for (int k = 0; k < 3; ++k) {
        eqDisplay->sumCurve(k).color = sums[k];
        eqDisplay->sumCurve(k).fillColor = looks::withAlpha(sums[k], looks::scaleAlpha(sums[k].a, fillScale[k]));
    }
    eqDisplay->matchCurve.lineColor = looks::kWhite;
    eqDisplay->matchCurve.fillColor = looks::kWhite80;

    // The 24 curves on the model's bands, the solo parameter, then the images.
    eqDisplay->linkModel(*orvella);
    // With 24 curves the numbers run through the three saturation groups of bandColor once, so no
    // two curves share both base entry and saturation.
    for (int b = 0; b < eqDisplay->curveCount(); ++b)
        eqDisplay->curve(b).color = bandColor(b);
    eqDisplay->setImages();
    // The count must equal the length of kDisplayRanges. The display is given the table's address,
    // which stays valid because the table is a constant at namespace level.
    eqDisplay->setRangeParameter(&orvella->globals.displayRange, kDisplayRanges, 4);
    // Takes over the parameter's present range. The rangeChanged handler is attached further down,
    // so the window is not called about this first change.
    eqDisplay->applyRangeParameter();
    layoutBuilder.place(eqDisplay, 0, 0);
    // The offset is read after the display has been placed, since before that its position in the
    // window is not settled. Without a background bitmap both members keep their defaults.
    if (gui::Bitmap* background = ui.getBackgroundBitmap()) {
        eqDisplay->backgroundImage = background;
        eqDisplay->backgroundOffset = eqDisplay->getRootOffset();
    }
    eqDisplay->grabModeChanged.setHandler(NotifyEvent::createHandler(this, &OrvellaInterface::onGrabModeChanged));
    eqDisplay->selectionChanged.setHandler(NotifyEvent::createHandler(this, &OrvellaInterface::onSelectionChanged));
    eqDisplay->selectionCentreChanged.setHandler(
        NotifyEvent::createHandler(this, &OrvellaInterface::onSelectionCentreChanged));
    eqDisplay->rangeChanged.setHandler(NotifyEvent::createHandler(this, &OrvellaInterface::onDisplayRangeChanged));
    auto* shared = static_cast<OrvellaSharedSettings*>(GenericPlugin::getSharedSettings());
    // Automatic range is on when there is no shared settings object. toggleAutoAdjustDisplayRange
    // keeps this copy in step with the setting later.
    eqDisplay->autoRangeEnabled = shared ? shared->autoAdjustDisplayRange.get() : true;

    // The band readout.
    editor::EQController::EQParameterValueDisplay& readout = eqDisplay->getValueDisplay();
    for (int i = 0; i < 3; ++i)
        readout.getText(i).colour = gui::Color(255, 255, 255, 160);
    gui::loadImage(readout.getBackgroundImage(), "EQParameterDisplay.png");
    readout.horizontalAlignment = 2;
    readout.margin = 10;
    readout.leftInset = 3;
    readout.rightInset = 24;
    readout.addSoloButton(buttonStyles[looks::StyleSolo].get());
    if (readout.ctrlLabel)
        readout.ctrlLabel->getText(0).colour = looks::kWhite80;

    static const gui::Color lines[3] = {looks::kWhite30, looks::kWhite90, looks::kSpectrumLine2};
    static const gui::Color fills[3] = {looks::kSpectrumFill0, looks::kSpectrumFill1, looks::kSpectrumFill2};
    // One plotter for each analyser measurement, with i also choosing the line and fill colour.
    // Ownership lies with ownedPlotters alone; the display and the plotters array only borrow the
    // pointers.
    for (int i = 0; i < 3; ++i) {
        auto plotter = std::make_unique<window::SpectrumPlotter>(*this, *eqDisplay, analyser.getMeasurement(i));
        plotter->lineColor = lines[i];
        plotter->fillColor = fills[i];
        plotters[size_t(i)] = plotter.get();
        eqDisplay->plotters.push_back(plotter.get());
        // Has to follow the two lines that use plotter.get(), because the local pointer is null
        // after the move.
        ownedPlotters.push_back(std::move(plotter));
        eqDisplay->updateAnimation();
    }
}

// ---- level meter and piano

void OrvellaInterface::createLevelMeter()
{
    gui::UserInterface& ui = getUserInterface();
    startBuilder();
    levelMeterStyle = std::make_unique<window::LevelMeterDisplay::Style>(ui);
    levelMeterStyle->backgroundGradient = looks::meterBackgroundGradient();
    levelMeterStyle->unlitGradient = looks::meterUnlitGradient();
    levelMeterStyle->litGradient = looks::meterLitGradient();
    gui::loadImage(*levelMeterStyle->segmentImage, "OutputLevelMeterPart.png");
    gui::loadImage(*levelMeterStyle->capImage, "PeakLabelBackground.png");
    levelMeter = new window::LevelMeterDisplay(levelMeterStyle.get(), getAnimator());
    const int top = eqDisplay->plotTopInset;
    // Aligned to the right edge: in a root 1000 wide, a meter 40 wide lands at x 960. Its top is
    // the display's plotTopInset, so meter and plot start at the same height.
    layoutBuilder.place(levelMeter, rootWidth(ui) - levelMeter->getWidth(), top);
    levelMeter->origin = 16;
    levelMeter->setSize(levelMeter->getWidth(), rootHeight(ui) - top);
    // Left is missing from the anchors, so the meter keeps its width and follows the right edge,
    // while top and bottom together let it grow with the window's height.
    levelMeter->anchors = gui::AnchorTop | gui::AnchorRight | gui::AnchorBottom;
    levelMeter->clipAtOrigin = true;
}

// Makes the piano as a child of the EQ display, and its toggle button as a control of the root
// near the lower left corner. The button starts from the saved setting; the constructor calls
// showPianoDisplay only after the remaining controls exist.
void OrvellaInterface::createPianoDisplay()
{
    gui::UserInterface& ui = getUserInterface();
    startBuilder();
    pianoDisplay = new OrvellaPianoDisplay(ui, *eqDisplay);
    pianoDisplay->parent = eqDisplay;
    pianoDisplay->whiteKeyColor = gui::Color(124, 122, 124, 255);
    pianoDisplay->blackKeyColor = gui::Color(35, 32, 36, 255);
    pianoDisplay->separatorColor = gui::Color(0, 0, 0, 255);
    pianoDisplay->setSize(eqDisplay->getWidth(), 50);
    pianoDisplay->anchors = gui::AnchorLeft | gui::AnchorRight | gui::AnchorBottom;

    pianoRollStyle = std::make_unique<gui::Button::Style>(ui);
    pianoRollStyle->loadImages("", "", "", "IconPiano.png", "IconPianoOn.png");
    pianoRollButton = new gui::ToggleButton(ui, pianoRollStyle.get());
    pianoRollButton->setBounds(0, 0, pianoRollStyle->width, pianoRollStyle->height);
    layoutBuilder.placeAnimated(pianoRollButton, 0, rootHeight(ui) - 43);
    // Comes after placement and replaces the size taken from the style's images by setBounds
    // above.
    pianoRollButton->setSize(18, 18);
    pianoRollButton->anchors = gui::AnchorLeft | gui::AnchorBottom;
    pianoRollButton->stateImageAlignment = 1;
    pianoRollButton->clicked.setHandler(NotifyEvent::createHandler(this, &OrvellaInterface::onButtonClicked));
    pianoRollButton->on = getOrvellaSettings().pianoRoll.get();
    pianoRollButton->hint = help::kPianoRoll;
}

// ---- bars

void OrvellaInterface::createBottomBar()
{
    gui::UserInterface& ui = getUserInterface();
    const int W = rootWidth(ui), H = rootHeight(ui);
    LayoutBuilder& b = startBuilder();
    gui::Button::Style* bar = buttonStyles[looks::StyleBar].get();

    bottomBarImage = b.createImage(0, H - 27, "BottomBar.png");
    bottomBarImage->scalingMode = 2;
    bottomBarImage->edgeSize = 50;
    bottomBarImage->minimumOffset = gui::Point(-105, 0);
    bottomBarImage->setSize(W, bottomBarImage->getHeight());
    bottomBarImage->anchors = gui::AnchorLeft | gui::AnchorRight | gui::AnchorBottom;

    // Draws the right end of the bar a second time from the same bitmap, starting at source x 60.
    // In a root 1000 wide it covers x 938 to 999. With no left anchor it keeps its 62 pixels and
    // moves with the edge while the bar beneath it stretches.
    bottomBarRightEnd = b.createImageFromBitmap(0, bottomBarImage->getPosition().top, &bottomBarImage->getBitmap());
    bottomBarRightEnd->setSize(62, bottomBarImage->getHeight());
    bottomBarRightEnd->sourceOffset = gui::Point(60, 0);
    bottomBarRightEnd->setX(W - 62);
    bottomBarRightEnd->anchors = gui::AnchorRight | gui::AnchorBottom;

    bottomControlBar = b.createControlBar(0, 0, kDesignWidth, 26);
    {
        // The group ends when this object is destroyed at the closing brace. Controls meant for
        // the bar must therefore be created inside the block, and the layout call stands after it.
        auto group = b.beginGroup(bottomControlBar);
        b.createSpacer(5);
        midiLight = new gui::Light(ui, getLightStyle());
        b.place(midiLight, 0, 0);
        setMidiLight(midiLight);

        midiLearnButton = b.createButtonWithWidth(0, 0, 72, bar);
        midiLearnButton->getCaption().text = std::string("MIDI Learn");
        midiLearnButton->hint = help::kMidiLearn;
        midiLearnButton->toggles = true;
        midiLearnButton->stateImageFills = true;
        registerHeaderButton(MidiLearn, midiLearnButton);

        midiMenuButton = b.createButtonWithWidth(0, 0, 20, bar);
        midiMenuButton->setStateImage(0, "IconMenu.png");
        midiMenuButton->stateImageAlignment = 1;
        midiMenuButton->hint = help::kMidiMenu;
        registerHeaderButton(Midi, midiMenuButton);

        // The flexible spaces in this bar all have weight 1, so none is favoured when there is
        // width to spare.
        b.createFlexibleSpace(0, 0, 0, 1);
        processingModeButton = createSelectButton(0, 0, 100, bar, &orvella->globals.processingMode);
        attachControl(&orvella->globals.processingMode, processingModeButton, -1);
        b.createSpacer(2);

        // Null choices, because each item here takes two texts: a name from looks and the
        // parameter's own wording for the same value. The five steps of the loop must match the
        // parameter's range and the length of resolutionNames.
        resolutionButton = createSelectButton(0, 0, 55, bar, nullptr);
        AbstractPluginParameter& resolution = orvella->globals.processingResolution;
        for (int v = 0; v < 5; ++v)
            resolutionButton->addItem(looks::resolutionNames()[size_t(v)], resolution.formatValue(float(v)));
        resolutionButton->captionAlignment = 0;
        resolutionButton->captionMargin = 2;
        resolutionButton->captionOffsetX = 8;
        attachControl(&resolution, resolutionButton, -1);
        // The button was created at x 0, so -5 puts the label just to its left. The channel mode
        // and analyser labels use larger negative offsets for their longer texts.
        resolutionSeparator = b.createLabelFor(-5, resolutionButton);
        resolutionSeparator->getText(0).text = std::string("-");
        resolutionSeparator->getText(0).colour = looks::kLabelGrey;

        b.createFlexibleSpace(0, 0, 0, 1);
        channelModeButton = createSelectButton(0, 0, 70, bar, &orvella->globals.channelMode);
        attachControl(&orvella->globals.channelMode, channelModeButton, -1);
        channelModeLabel = b.createLabelFor(-74, channelModeButton);
        channelModeLabel->getText(0).text = std::string("Channel Mode:");
        channelModeLabel->getText(0).colour = looks::kLabelGrey;
        // Button and label are listed as a pair so that they are treated alike; a label left off
        // the list would part from its button.
        stereoOnly.push_back(channelModeButton);
        stereoOnly.push_back(channelModeLabel);

        b.createFlexibleSpace(0, 0, 0, 1);
        analyzerButton = new AnalyzerButton(ui, buttonStyles[looks::StyleHover].get(), 1);
        b.placeAnimatedWithWidth(analyzerButton, 0, 0, 86);
        analyzerButton->popupMode = 1;
        analyzerButton->hint = help::kAnalyzer;
        analyzerLabel = b.createLabelFor(-48, analyzerButton);
        analyzerLabel->getText(0).text = std::string("Analyzer:");
        analyzerLabel->getText(0).colour = looks::kLabelGrey;
        analyzerStrip = new gui::Shape(ui, looks::kTransparent);
        analyzerStrip->parent = analyzerButton;
        // Inset by 2 on both sides: the button is 86 wide, so the strip gets 82.
        analyzerStrip->setBounds(2, 1, analyzerButton->getWidth() - 4, 2);

        b.createFlexibleSpace(0, 0, 0, 1);
        outputButton = b.createPopupButton(0, 0, 87, buttonStyles[looks::StyleOutput].get(), 2);
        outputButton->popupMode = 1;
        outputButton->stateImageFills = true;
        outputButton->hint = help::kOutput;
        outputButton->anchors = gui::AnchorRight;
        outputButton->captionMargin = 3;
        registerControl(outputButton);
        // Four strips of 20 with a gap of 1 start at x 2, 23, 44 and 65. The last one ends at 85,
        // which leaves 2 pixels free in a button 87 wide. A change of that width means reworking
        // these numbers.
        for (int k = 0; k < 4; ++k) {
            auto* strip = new gui::Shape(ui, looks::kTransparent);
            strip->parent = outputButton;
            strip->setBounds(2 + 21 * k, 1, 20, 2);
            outputStrips[size_t(k)] = strip;
        }
        b.createSpacer(4);

        interfaceSizeButton = createSelectButton(0, 0, 20, bar, nullptr);
        interfaceSizeButton->setStateImage(0, "IconResize.png");
        interfaceSizeButton->anchors = gui::AnchorRight;
        interfaceSizeButton->stateImageAlpha = 128;
        interfaceSizeButton->stateImageAlignment = 1;
        for (const char* item : {"Custom Size", "Small", "Medium", "Large", "Extra Large"})
            interfaceSizeButton->addItem(item);
        interfaceSizeButton->hint = help::kInterfaceSize;
        registerHeaderButton(InterfaceSize, interfaceSizeButton);

        // The bar was created at y 0. Its own height decides the final place, so no second
        // coordinate has to be kept in step.
        bottomControlBar->setY(H - bottomControlBar->getHeight());
        bottomControlBar->anchors = gui::AnchorLeft | gui::AnchorRight | gui::AnchorBottom;
    }
    // At this first layout layoutDone has no handler yet, so centrePopupPanels is not called while
    // the panels it moves are still to be made.
    bottomControlBar->layout();
}

void OrvellaInterface::createTopBar()
{
    gui::UserInterface& ui = getUserInterface();
    LayoutBuilder& b = startBuilder();
    gui::Button::Style* bar = buttonStyles[looks::StyleBar].get();

    logoBar = b.createImage(0, 0, "LogoBar.png");
    logoBar->anchors = gui::AnchorLeft | gui::AnchorTop | gui::AnchorRight;
    logoBar->setSize(rootWidth(ui), logoBar->getHeight());
    logoBar->scalingMode = 2;
    logoBar->edgeSize = 100;
    logoBar->minimumOffset = gui::Point(-175, 0);

    topControlBar = b.createControlBar(300, 9, 546, 20);
    {
        auto group = b.beginGroup(topControlBar);
        // Leaves a flexible space in the builder as the wrapper for the next control, so each call
        // has to stand directly before the control it is meant for.
        auto wrap = [&](int width, int minimum, int maximum, int weight) {
            b.pendingWrapper = b.createFlexibleSpace(width, minimum, maximum, weight);
        };
        // A null icon gives a button without a picture, as for the presets and help buttons, and
        // the image alignment is then left alone.
        auto iconButton = [&](const char* icon, const char* hint) {
            gui::Button* button = b.createButton(0, 0, bar);
            if (icon) {
                button->setStateImage(0, icon);
                button->stateImageAlignment = 1;
            }
            button->hint = hint;
            return button;
        };
        b.createFlexibleSpace(0, 0, 8, 1);
        wrap(24, 24, 28, 1);
        undoButton = iconButton("IconUndo.png", help::kUndo);
        registerHeaderButton(Undo, undoButton);
        wrap(24, 24, 28, 1);
        redoButton = iconButton("IconRedo.png", help::kRedo);
        registerHeaderButton(Redo, redoButton);
        b.createFlexibleSpace(16, 0, 32, 1);
        wrap(24, 24, 28, 1);
        compareButton = new ABButton(ui, bar);
        b.placeAnimatedWithWidth(compareButton, 0, 0, 24);
        compareButton->captionMargin = 0;
        compareButton->getCaption().text = std::string("A/B");
        compareButton->hint = help::kCompare;
        registerHeaderButton(Compare, compareButton);
        copyButton = b.createButtonWithWidth(0, 0, 34, bar);
        copyButton->captionMargin = 0;
        copyButton->getCaption().text = std::string("Copy");
        copyButton->hint = help::kCopy;
        registerHeaderButton(Copy, copyButton);
        b.createFlexibleSpace(20, 0, 0, 1);
        wrap(20, 20, 28, 1);
        previousPresetButton = iconButton("IconPrevious.png", help::kPreviousPreset);
        registerHeaderButton(PreviousPreset, previousPresetButton);
        // The preset name has weight 6 against 1 for the other spaces, so it takes six times their
        // share when the width changes. It starts at 166 and may shrink to 0 or grow to 400.
        wrap(166, 0, 400, 6);
        presetsButton = iconButton(nullptr, help::kPresets);
        registerHeaderButton(PresetName, presetsButton);
        wrap(20, 20, 28, 1);
        nextPresetButton = iconButton("IconNext.png", help::kNextPreset);
        registerHeaderButton(NextPreset, nextPresetButton);
        b.createFlexibleSpace(20, 0, 0, 1);
        wrap(50, 50, 80, 1);
        helpButton = iconButton(nullptr, help::kHelp);
        registerHeaderButton(Help, helpButton);
        b.createFlexibleSpace(2, 0, 0, 1);
        // The other buttons of this bar are registered as header buttons. This one reports to
        // onButtonClicked, which copies its state to the root control.
        fullScreenButton = b.createToggleButton(0, 0, bar);
        fullScreenButton->setSize(22, fullScreenButton->getHeight());
        fullScreenButton->setStateImage(1, "ButtonBarFullScreen.png");
        fullScreenButton->setIcon("IconFullScreen.png");
        fullScreenButton->stateImageFills = true;
        fullScreenButton->hint = help::kFullScreen;
        fullScreenButton->clicked.setHandler(NotifyEvent::createHandler(this, &OrvellaInterface::onButtonClicked));
    }
    topControlBar->layout();
}

// ---- analyser and output panels

void OrvellaInterface::createAnalyzerPanel()
{
    gui::UserInterface& ui = getUserInterface();
    LayoutBuilder& b = startBuilder();
    AnalyzerParameterSet& a = orvella->globals.analyzer;

    analyzerPanel = b.createImage(497, 338, "AnalyzerBackground.png");
    analyzerPanel->hitThreshold = 128;
    analyzerPanel->anchors = gui::AnchorLeft | gui::AnchorBottom;
    // The button comes from createBottomBar, so that step must have run first.
    analyzerButton->setPopupControl(analyzerPanel);
    auto group = b.beginGroup(analyzerPanel);

    // This array, the widths, the caption names and spectrumButtons are all read with the same
    // index, so their orders must agree.
    AbstractPluginParameter* shows[3] = {&a.showPreProcessing, &a.showPostProcessing, &a.showSideChain};
    const int widths[3] = {48, 49, 48};
    int x = 514;
    for (int i = 0; i < 3; ++i) {
        gui::ToggleButton* t = b.createToggleButton(x, 361, buttonStyles[looks::StyleDarkYellow].get());
        t->setSize(widths[i], t->getHeight());
        t->getCaption().text = std::string(looks::analyserSourceNames()[size_t(i)]);
        attachControl(shows[i], t, -1);
        spectrumButtons[size_t(i)] = t;
        // Moves on by the button's own width plus a gap of 6, which gives x 514, 568 and 623.
        x += widths[i] + 6;
    }
    AbstractPluginParameter* settings[4] = {&a.range, &a.resolution, &a.speed, &a.tilt};
    static const char* const labels[4] = {"Range:", "Resolution:", "Speed:", "Tilt:"};
    // Rows are 23 apart, at y 391, 414, 437 and 460. Parameters and label texts are paired by k,
    // so a new setting needs an entry in both arrays.
    for (int k = 0; k < 4; ++k) {
        gui::SelectButton* s = createSelectButton(580, 391 + 23 * k, 90, buttonStyles[looks::StyleBar].get(),
                                                  settings[k]);
        attachControl(settings[k], s, -1);
        gui::Label* l = b.createLabelFor(514, s);
        l->getText(0).text = std::string(labels[k]);
        l->horizontalAlignment = 2;
        l->rightInset = 6;
        l->getText(0).colour = looks::kLabelGrey;
        analyzerSettingButtons[size_t(k)] = s;
        analyzerSettingLabels[size_t(k)] = l;
    }
    // Builds the two toggles that differ only in position, lit image, icon and parameter. The
    // images are set on the button itself, which leaves the shared dark style unchanged for the EQ
    // Match button in the same row.
    auto darkToggle = [&](int tx, const char* onImage, const char* icon, AbstractPluginParameter* p) {
        gui::ToggleButton* t = b.createToggleButton(tx, 493, buttonStyles[looks::StyleDark].get());
        t->setSize(34, t->getHeight());
        t->setStateImage(0, "ButtonDarkOff.png");
        t->setStateImage(1, onImage);
        t->setIcon(icon);
        t->stateImageFills = true;
        t->captionOffsetX = 2;
        t->captionAlpha = 192;
        t->momentaryOnHold = true;
        attachControl(p, t, -1);
        return t;
    };
    freezeButton = darkToggle(514, "ButtonDarkBlue.png", "IconFreeze.png", &a.freeze);
    spectrumGrabButton = darkToggle(554, "ButtonDarkPurple.png", "IconSpectrumGrab.png", &a.spectrumGrab);

    eqMatchButton = b.createButtonWithWidth(594, 493, 76, buttonStyles[looks::StyleDark].get());
    eqMatchButton->setStateImage(0, "IconEQMatch.png");
    eqMatchButton->stateImageMargin = 4;
    eqMatchButton->captionOffsetX = 7;
    eqMatchButton->getCaption().text = std::string("EQ Match");
    eqMatchButton->clicked.setHandler(NotifyEvent::createHandler(this, &OrvellaInterface::onButtonClicked));
    eqMatchButton->hint = help::kEQMatch;
    // The variable would otherwise live to the end of the method, so the group is ended by hand.
    // startBuilder then returns the builder to the root.
    group.reset();
    startBuilder();

    // The controls above were given coordinates that fit the panel at y 338, so it moves only once
    // they are in place. It overlaps the bar by 4 pixels: with the bar at y 600 and a panel 200
    // high, y becomes 404 and the lower edge 604.
    analyzerPanel->setY(bottomControlBar->getPosition().top - analyzerPanel->getHeight() + 4);
    (void)ui;
}

void OrvellaInterface::createOutputPanel()
{
    gui::UserInterface& ui = getUserInterface();
    LayoutBuilder& b = startBuilder();
    GlobalParameters& g = orvella->globals;

    // Placed on the root, over the top right of the display, and not in the output panel; that is
    // why it is made before the group begins. It covers the stretch from 92 to 45 pixels left of
    // the window's right edge.
    displayRangeButton =
        createSelectButton(rootWidth(ui) - 92, 39, 47, buttonStyles[looks::StyleDark].get(), &g.displayRange);
    displayRangeButton->anchors = gui::AnchorTop | gui::AnchorRight;
    displayRangeButton->captionAlpha = 255;
    displayRangeButton->getCaption().colour = looks::kAccentAmber;
    displayRangeButton->captionAlignment = 2;
    displayRangeButton->captionMargin = 9;
    displayRangeButton->restingAlpha = 128;
    attachControl(&g.displayRange, displayRangeButton, -1);

    peakLabel = new window::LevelPeakLabel(ui, getAnimator());
    // Takes its place and width from the level meter, so the meter must exist already and must not
    // be moved later without the label.
    b.place(peakLabel, levelMeter->getPosition().left, levelMeter->getPosition().top - 1);
    peakLabel->anchors = gui::AnchorTop | gui::AnchorRight;
    peakLabel->autoSize = false;
    peakLabel->setSize(levelMeter->getWidth(), 18);
    peakLabel->getText(0).size = 7;
    peakLabel->horizontalAlignment = 1;
    peakLabel->verticalAlignment = 1;
    peakLabel->normalColor = looks::kPeakGrey;
    peakLabel->overColor = looks::kPeakOver;
    peakLabel->source = orvella->getCombinedLevelSource(0);
    // Called after the source is set, so the label has a source to read for its first text.
    peakLabel->updateText();

    eqMatchPanel = new EQMatchPanel(*this);
    eqMatchPanel->parent = b.root;

    outputPanel = b.createImageFromBitmap(729, 367, getImage(looks::ImageBottomBackgroundLarge));
    auto group = b.beginGroup(outputPanel);
    outputLevelKnob = b.createKnob(747, 395, *knobStyles[looks::KnobOuter]);
    stereoOnly.push_back(outputLevelKnob);
    // Ten pixels right of and below the level knob's corner, which puts the pan knob inside the
    // outer one.
    outputPanKnob = b.createKnob(757, 405, *knobStyles[looks::KnobInner]);
    // The two functions must undo each other, or the knob would show a different position from the
    // one it was set to. They are in place before attachControl binds the parameter.
    outputPanKnob->toNormalized = centreWeightedToKnob;
    outputPanKnob->fromNormalized = centreWeightedFromKnob;
    attachControl(&g.outputPan, outputPanKnob, -1);
    stereoOnly.push_back(outputPanKnob);
    // Has the same position as outputLevelKnob. One is listed for mono and the other for stereo,
    // so only one of them should be visible at a time.
    monoLevelKnob = b.createKnob(747, 395, *knobStyles[looks::KnobLarge]);
    monoLevelKnob->toNormalized = centreWeightedToKnob;
    monoLevelKnob->fromNormalized = centreWeightedFromKnob;
    monoOnly.push_back(monoLevelKnob);
    attachControl(&g.outputLevel, outputLevelKnob, -1);

    gainScaleButton = b.createLevelButton(742, 461, buttonStyles[looks::StyleGainScale].get());
    gainScaleButton->barStart = 14;
    attachControl(&g.gainScale, gainScaleButton, -1);
    outputButton->targets[0].control = gainScaleButton;
    // Limits the target to the left part of the button, from x 0 to kGainScaleZone over the full
    // height.
    outputButton->targets[0].rect = gui::Rect{0, 0, kGainScaleZone, outputButton->getHeight()};

    // These are parts of file names, not captions: "Bypass" gives ButtonBarBypass.png and
    // IconBypass.png. Renaming an entry means renaming its images.
    static const char* const names[4] = {"Bypass", "Phase", "AutoGain", "Metering"};
    AbstractPluginParameter* bindings[3] = {&g.bypass, &g.outputInvertPhase, &g.autoGain};
    // Toggles are 22 wide but only 21 apart, so neighbours overlap by one pixel.
    for (int k = 0; k < 4; ++k) {
        gui::ToggleButton* t = b.createToggleButton(738 + 21 * k, 479, buttonStyles[looks::StyleBar].get());
        t->setSize(22, t->getHeight());
        t->setStateImage(1, std::string("ButtonBar") + names[k] + ".png");
        t->setIcon(std::string("Icon") + names[k] + ".png");
        t->stateImageMargin = 1;
        // Index 2 is the AutoGain toggle. The value on the next line is the parameter value that
        // stands for on, and has nothing to do with the index.
        if (k == 2)
            t->onValue = 2;
        // bindings has three entries, so this test also keeps the index in range. The fourth
        // toggle stands for a saved setting and takes its state from there.
        if (k < 3) {
            attachControl(bindings[k], t, -1);
        } else {
            t->on = getOrvellaSettings().showOutputLevelMeter.get();
            t->clicked.setHandler(NotifyEvent::createHandler(this, &OrvellaInterface::onButtonClicked));
            t->hint = help::kOutputLevelMeter;
            outputLevelMeterButton = t;
        }
        outputToggles[size_t(k)] = t;
    }
    group.reset();
    startBuilder();
    outputPanel->setY(bottomControlBar->getPosition().top - outputPanel->getHeight() + 4);
    outputPanel->anchors = gui::AnchorLeft | gui::AnchorBottom;
    outputPanel->hitThreshold = 128;
    outputButton->setPopupControl(outputPanel);
}

// ---- button handlers

void OrvellaInterface::onButtonClicked(NotifyEvent::Argument sender)
{
    // Senders are told apart by address alone, so a control that matches none of the branches is
    // ignored. A new button needs both the handler and a branch of its own.
    auto* control = reinterpret_cast<gui::Control*>(sender);
    OrvellaSettings& settings = getOrvellaSettings();
    if (control == fullScreenButton) {
        if (gui::RootControl* root = getUserInterface().getRootControl())
            root->fullScreen = fullScreenButton->on.get();
    } else if (control == pianoRollButton) {
        // The choice is stored first and then shown. The vertical layout comes last, so it works
        // with the piano already switched.
        settings.pianoRoll = pianoRollButton->on.get();
        showPianoDisplay(true);
        layoutVertical();
    } else if (control == eqMatchButton) {
        // Only 0 turns into 1; any other mode goes back to 0. A click during a later stage of the
        // match therefore leaves it and does not move on to the next stage.
        eqDisplay->matchMode = eqDisplay->matchMode == 0 ? 1 : 0;
    } else if (control == outputLevelMeterButton) {
        settings.showOutputLevelMeter = outputLevelMeterButton->on.get();
        updateOutputButtons();
        layoutLevelMeter();
    }
}

// The band panel in use (pointer on it, or a value typed): the display keeps the selected bands
// highlighted and its selection centre still.
void OrvellaInterface::onPanelEntered(NotifyEvent::Argument)
{
    // Pointer and typed edits both lead here, so calls can come nested: pointer enters, edit
    // starts, edit ends, pointer leaves. Each of them must have its matching end call.
    if (eqDisplay)
        eqDisplay->beginControlsHover();
}

void OrvellaInterface::onPanelExited(NotifyEvent::Argument)
{
    if (eqDisplay)
        eqDisplay->endControlsHover();
}

// Flips the choice in the shared settings and passes it to this window's display at once. Without
// a shared settings object nothing changes, and the display keeps the state it was built with.
void OrvellaInterface::toggleAutoAdjustDisplayRange()
{
    auto* shared = static_cast<OrvellaSharedSettings*>(GenericPlugin::getSharedSettings());
    if (!shared)
        return;
    shared->autoAdjustDisplayRange = !shared->autoAdjustDisplayRange.get();
    // Reads the setting back and does not flip the display's own flag, so the two agree afterwards
    // even if they differed before.
    eqDisplay->autoRangeEnabled = shared->autoAdjustDisplayRange.get();
}

} // namespace editor
