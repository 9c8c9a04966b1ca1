// The factory with which windows create controls and put them in place: each control is made on
// the window's interface and placed under the current parent at a position in window
// coordinates.
#pragma once

#include <memory>
#include <string>

#include "foundation/UpdatedObject.h"
#include "gui/Button.h"
#include "gui/Geometry.h"
#include "gui/Knob.h"
#include "gui/Switch.h"

namespace gui {
class Bitmap;
class Control;
class ControlBar;
class FlexibleControl;
class Image;
class ImageLabel;
class Label;
class LevelButton;
class PopupButton;
class SelectButton;
class ToggleButton;
}

namespace window {

class GenericPluginInterface;

struct LayoutBuilder {
    // Hit threshold of controls placed animated: a point hits where alpha x opacity > 128 x 255.
    static constexpr int kAnimatedHitThreshold = 128;

    gui::Control* parent = nullptr;
    gui::Point origin;
    // When set, the next placed control goes into it.
    gui::Control* pendingWrapper = nullptr;
    // The origin that belongs to the root.
    gui::Point baseOrigin;
    GenericPluginInterface* window = nullptr;
    gui::Control* root = nullptr;

    void place(gui::Control* control, int x, int y);
    void placeAnimated(gui::Control* control, int x, int y);
    void placeAnimatedWithWidth(gui::Control* control, int x, int y, int width);
    // The container becomes the parent, positions staying in window coordinates; the lock
    // defers the container's layout notices until it is deleted.
    std::unique_ptr<UpdatedObject::Lock> beginGroup(gui::Control* container);

    gui::Button* createButton(int x, int y, gui::Button::Style* style);
    gui::Button* createButtonWithWidth(int x, int y, int width, gui::Button::Style* style);
    // A button with a style of its own, its five state images loaded by resource name.
    gui::Button* createImageButton(int x, int y, const std::string& normal, const std::string& active,
                                   const std::string& down, const std::string& off, const std::string& on);
    gui::ToggleButton* createToggleButton(int x, int y, gui::Button::Style* style);
    gui::ToggleButton* createImageToggleButton(int x, int y, const std::string& normal, const std::string& active,
                                               const std::string& down, const std::string& off,
                                               const std::string& on);
    gui::SelectButton* createSelectButton(int x, int y, gui::Button::Style* style);
    gui::PopupButton* createPopupButton(int x, int y, int width, gui::Button::Style* style, int targetCount);
    // The window's A/B compare button; AB is that button's class (a gui::Button made from the
    // interface and a style), placed animated with the given width.
    template <typename AB>
    AB* createABButton(int x, int y, int width, gui::Button::Style* style)
    {
        auto* b = new AB(ui(), style);
        placeAnimatedWithWidth(b, x, y, width);
        return b;
    }
    gui::Knob* createKnob(int x, int y, gui::Knob::Style& style);
    gui::LevelButton* createLevelButton(int x, int y, gui::Button::Style* style);
    gui::Switch* createSwitch(int x, int y, gui::Switch::Style& style);
    gui::Label* createLabel(int x, int y, int width, int height);
    // A label left of target, its top in line with the target's; the target is drawn above it.
    gui::Label* createLabelFor(int x, gui::Control* target);
    gui::Image* createImage(int x, int y, const std::string& resourceName);
    gui::Image* createImageFromBitmap(int x, int y, gui::Bitmap* bitmap);
    gui::ImageLabel* createImageLabel(int x, int y, const std::string& resourceName);
    gui::ControlBar* createControlBar(int x, int y, int width, int height);
    gui::Control* createSpacer(int width);
    gui::FlexibleControl* createFlexibleSpace(int width, int minimumWidth, int maximumWidth, int weight);

private:
    gui::UserInterface& ui() const;
    void animate(gui::Control* control, bool threshold);
};

// The point's member along an axis: x for 0, y otherwise.
inline int selectAxis(const gui::Point& point, int axis) { return axis == 0 ? point.x : point.y; }

} // namespace window
