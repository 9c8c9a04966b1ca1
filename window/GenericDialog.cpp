/*
 * Builds dialogs from a centred frame image with labels and buttons as its children. The base
 * constructor loads and places the image from the style, and addLabel and addButton then put
 * children at offsets from the style's content origin. The about dialog fills itself this way in
 * its constructor and asks the window to close it when the frame is clicked.
 */
#include "window/GenericDialog.h"

#include "foundation/VersionInfo.h"
#include "foundation/VersionNumber.h"
#include "gui/Animation.h"
#include "gui/Bitmap.h"
#include "gui/Image.h"
#include "gui/ImageSource.h"
#include "gui/MultiLabel.h"
#include "gui/Text.h"
#include "window/GenericPluginInterface.h"

using namespace framework;

namespace window {

GenericDialog::Style::~Style() = default;

GenericDialog::GenericDialog(GenericPluginInterface& window, Style& style)
    : gui::Dialog(window.getUserInterface()), window(window), style(style)
{
    frameImage = new gui::Image(*ui);
    frameImage->parent = this;
    gui::loadImage(frameImage->getBitmap(), style.frameImageName.get());
    const gui::Bitmap& b = frameImage->getBitmap();
    // Centres the image by its own size, so it has to be loaded first: 300 pixels in a width of
    // 800 start at 400 - 150 = 250.
    frameImage->setBounds(getWidth() / 2 - b.getWidth() / 2, getHeight() / 2 - b.getHeight() / 2, b.getWidth(),
                          b.getHeight());
    frameImage->anchors = 0;
}

GenericDialog::~GenericDialog() = default;

gui::Label* GenericDialog::addLabel(int dx, int dy, const std::string& text)
{
    auto* label = new gui::Label(*ui);
    label->parent = frameImage;
    label->getText(0).text = text;
    const gui::Point o = style.contentOrigin.get();
    label->setPosition(o.x + dx, o.y + dy);
    label->hitThreshold = 255;
    return label;
}

gui::Button* GenericDialog::addButton(int dy, const std::string& caption)
{
    auto* button = new gui::Button(*ui, style.buttonStyle.get());
    // Whether the button is animated is found out at run time; one that is not simply gets no
    // animator.
    if (auto* animated = dynamic_cast<gui::AnimatedControl*>(static_cast<gui::Control*>(button)))
        animated->animator = window.getAnimator();
    button->parent = frameImage;
    button->getCaption().text = caption;
    const gui::Point o = style.contentOrigin.get();
    button->setBounds(o.x, o.y + dy, kButtonWidth, button->getHeight());
    return button;
}

AboutDialog::AboutDialog(GenericPluginInterface& window, Style& style) : GenericDialog(window, style)
{
    frameImage->clicked.setHandler(NotifyEvent::createHandler(this, &AboutDialog::onFrameClicked));
    // Version info may be null: the labels are still made, with empty texts and the default credit
    // line.
    const VersionInfo* info = GenericPlugin::getVersionInfo();
    const std::string name = info ? info->getFullNameWithSuffix() : std::string();
    addLabel(0, 0, name)->getText(0).bold = true;
    gui::Label* version = addLabel(0, 16, "version " + (info ? formatVersion(info->getVersion()) : std::string()));
    // Placed by the width of the version label, which must have its text by now: a width of 90
    // puts this one at 96.
    addLabel(version->getWidth() + 6, 16, "(64-bit)")->opacity = 160;
    addLabel(0, 42, kContactAddress);
    addLabel(0, 58, kWebAddress);
    addLabel(0, 84, info ? info->getDateText() : std::string());
    addLabel(0, 126, "All rights reserved");
    addLabel(0, 142, info ? info->getCopyright() : std::string());
    const std::string credit = info ? info->getCreditText() : std::string();
    addLabel(0, 168, credit.empty() ? std::string(kDefaultCredit) : credit);
}

void AboutDialog::onFrameClicked(NotifyEvent::Argument)
{
    window.closeDialog(this);
}

} // namespace window
