#include "editor/BandControlsContainer.h"

#include "gui/Animation.h"
#include "gui/Image.h"
#include "gui/ImageSource.h"

namespace editor {

OrvellaInterface::BandControlsContainer::BandControlsContainer(gui::UserInterface& ui) : gui::Control(ui)
{
    tint = new gui::Image(ui);
    tint->parent = this;
    tint->setPosition(91, 10);
    background = new gui::Image(ui);
    gui::loadImage(background->getBitmap(), "ControlsBackground.png");
    background->hitThreshold = 128;
    background->parent = this;
}

OrvellaInterface::BandControlsContainer::~BandControlsContainer()
{
    // A glide still bound to the animator must not report to this container once it is gone.
    if (glide)
        glide->released.setHandler(nullptr);
    // The buttons go before the styles they draw with.
    deleteAllChildren();
}

int OrvellaInterface::BandControlsContainer::getAlphaAt(gui::Point point)
{
    return background->hitTest(point - background->getPosition().topLeft()) ? 255 : 0;
}

} // namespace editor
