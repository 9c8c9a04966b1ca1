/*
 * Builds the shared look on top of the generic window. The constructor installs the animator and
 * loads the button, light and dialog styles, which the About dialog and the MIDI-learn overlay
 * take from here later. The help hint is made afterwards in createHelpHint(), because it is placed
 * through the layout builder under the root control. Each layout change then draws the background
 * again and moves the hint back to its place.
 */
#include "window/VeltranePluginInterface.h"

#include <memory>

#include "gui/Animation.h"
#include "gui/Bitmap.h"
#include "gui/ImageLabel.h"
#include "gui/ImageSource.h"
#include "gui/MultiLabel.h"
#include "gui/RootControl.h"
#include "gui/Text.h"
#include "window/MidiLearnController.h"

using namespace framework;

namespace window {

namespace {

constexpr const char* kBackgroundImage = "Background.png";

// The background's name when the artwork has one.
std::string findBackgroundImage(gui::UserInterface& ui)
{
    // The probe only tests that the image can be loaded and is freed on return; what goes on to
    // the base class is the name, not the bitmap.
    std::unique_ptr<gui::Bitmap> probe(ui.createBitmap());
    // Optional artwork: only a background that is there but unreadable is reported.
    return probe && gui::imageExists(kBackgroundImage) && gui::loadImage(*probe, kBackgroundImage) ? kBackgroundImage
                                                                                                : "";
}

gui::Button::Style* makeButtonStyle(gui::UserInterface& ui, const std::string& prefix)
{
    auto* style = new gui::Button::Style(ui);
    const std::string base = "Button" + prefix;
    style->loadImages(base + "Normal.png", base + "Active.png", base + "Down.png", "", "");
    style->captionColour = gui::Color(0, 0, 0, 255);
    return style;
}

} // namespace

// The background lookup runs before the base class is built, so it uses the raw pointer, which
// must not be null.
VeltranePluginInterface::VeltranePluginInterface(gui::UserInterface* userInterface, GenericPlugin* model,
                                                 InterfaceListener* interfaceListener)
    : GenericPluginInterface(userInterface, model, interfaceListener, findBackgroundImage(*userInterface))
{
    gui::UserInterface& ui = getUserInterface();
    auto* animator = new gui::Animator(ui);
    setAnimator(animator);
    animator->rate = kAnimatorRate;
    animator->running = true;
    dialogButtonStyle = makeButtonStyle(ui, "Dialog");
    removeButtonStyle = makeButtonStyle(ui, "Remove");
    lightStyle = new gui::Light::Style(ui);
    gui::loadImage(lightStyle->getOffImage(), "LightOff.png");
    gui::loadImage(lightStyle->getOnImage(), "LightOn.png");
    dialogStyle = new GenericDialog::Style(ui);
    dialogStyle->frameImageName = std::string("DialogGeneric.png");
    // Copies the pointer, so the dialog button style has to be made before this line; otherwise
    // the dialogs would get null.
    dialogStyle->buttonStyle = dialogButtonStyle;
    dialogStyle->contentOrigin = gui::Point(124, 29);
}

VeltranePluginInterface::~VeltranePluginInterface()
{
    // No notice may reach this layer once its members start to go.
    detachFromModel();
}

void VeltranePluginInterface::styleLabel(gui::MultiLabel& label)
{
    label.horizontalAlignment = 1;
    label.backgroundColor = gui::Color(255, 255, 255, 210);
    label.frameColor = gui::Color(0, 0, 0, 116);
    label.setTextColor(gui::Color(0, 0, 0, 210));
    label.minimumWidth = 48;
    label.leftInset = 4;
    label.rightInset = 4;
    label.hitThreshold = 255;
    label.visible = false;
}

void VeltranePluginInterface::createHelpHint()
{
    // The builder keeps its parent and origin from earlier use, so both go back to the root before
    // the hint is placed.
    layoutBuilder.parent = getUserInterface().getRootControl();
    layoutBuilder.origin = layoutBuilder.baseOrigin;
    if (ParameterValueDisplay* display = getValueDisplay())
        styleLabel(*display);
    // On a second call the existing label stays; it is only positioned again.
    if (!helpHintLabel) {
        helpHintLabel = new gui::ImageLabel(getUserInterface());
        gui::loadImage(helpHintLabel->getBitmap(), "HelpHintBackground.png");
        helpHintLabel->fitToContent();
        layoutBuilder.place(helpHintLabel, 0, 3);
        helpHintLabel->margins = gui::Rect(15, 10, 35, 15);
    }
    // Has to follow fitToContent(), since the position is worked out from the label's width.
    positionHelpHint();
    renderBackground();
    onWindowReady();
}

void VeltranePluginInterface::positionHelpHint()
{
    gui::RootControl* root = getUserInterface().getRootControl();
    if (!helpHintLabel || !root)
        return;
    int x = root->getWidth();
    if (gui::Button* help = getHeaderButton(Help)) {
        // With the button at root x 600 and 40 wide, x is 600 + 20 - 10 = 610, so a hint 200 wide
        // starts at 410.
        x = help->getRootOffset().x + help->getWidth() / 2 - 10;
    }
    helpHintLabel->setX(x - helpHintLabel->getWidth());
}

void VeltranePluginInterface::onLayoutChanged()
{
    renderBackground();
    positionHelpHint();
}

void VeltranePluginInterface::showAboutDialog()
{
    // One at a time: a second would cover the first, and the window has one pending slot.
    gui::RootControl* root = getUserInterface().getRootControl();
    if (!root)
        return;
    // An About dialog that is still the pending one does not block a new one; any other found
    // among the root's children does.
    for (gui::Control* child : root->getChildren())
        if (dynamic_cast<AboutDialog*>(child) && child != getPendingDialog())
            return;
    new AboutDialog(*this, *dialogStyle);
}

AbstractMidiLearnController* VeltranePluginInterface::createMidiLearnController()
{
    auto* overlay = new MidiLearnController(*this, dialogButtonStyle, removeButtonStyle,
                                            "MidiLearnLabelBackground.png", "MidiLearnLabel.png");
    overlay->getLabel().setPosition(0, 0);
    overlay->getLabel().margins = gui::Rect(8, 11, 35, 10);
    gui::RootControl* root = getUserInterface().getRootControl();
    // A width of 699 gets the short prompt, 700 keeps the overlay's own texts, and so does a
    // window without a root.
    if (root && root->getWidth() < kNarrowWindowWidth) {
        overlay->idleText = std::string(MidiLearnController::kDefaultIdleText);
        overlay->promptText = std::string(kShortMidiLearnPrompt);
    }
    overlay->markerTextOffset = gui::Point(2, -2);
    overlay->closeButtonInset = gui::Point(7, 7);
    overlay->removeButtonOffset = gui::Point(-20, 3);
    overlay->dimColour = gui::Color(0, 0, 0, 80);
    return overlay;
}

} // namespace window
