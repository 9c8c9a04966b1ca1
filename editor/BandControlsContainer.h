// The floating band panel's container: a tinted glow behind the panel's background. It answers
// the pointer only where the background is drawn, so that presses beside it reach the EQ display.
#pragma once
#include <memory>

#include "editor/OrvellaInterface.h"
#include "gui/Button.h"
#include "gui/Control.h"

namespace gui {
class Image;
class MoveAnimation;
}

namespace editor {

class OrvellaInterface::BandControlsContainer : public gui::Control {
public:
    explicit BandControlsContainer(gui::UserInterface& ui);
    ~BandControlsContainer() override;

    int getAlphaAt(gui::Point point) override;

    gui::Image& getTint() { return *tint; }
    gui::Image& getBackground() { return *background; }

    // The running glide of the panel, or null; it lets go itself when the animation goes, and the
    // animation forgets this container when the container goes first.
    gui::MoveAnimation* glide = nullptr;
    void onGlideReleased(NotifyEvent::Argument) { glide = nullptr; }

    // The own looks of the enable, delete, previous/next band and Gain-Q buttons.
    std::unique_ptr<gui::Button::Style> enableStyle, deleteStyle, previousStyle, nextStyle, gainQStyle;

private:
    gui::Image* tint;
    gui::Image* background;
};

} // namespace editor
