/*
 * Creates controls on the window's interface, hangs them under the current parent and turns window
 * coordinates into parent ones by adding origin. The factory methods that take a position pass it
 * to place, which uses it or, when a wrapper is pending, fills that wrapper instead. beginGroup
 * changes parent and origin for what is created after it, so the order of calls decides where a
 * control lands. createSpacer and createFlexibleSpace bypass place: they take no position and
 * leave a pending wrapper for the next placed control.
 */
#include "window/LayoutBuilder.h"

#include "gui/Animation.h"
#include "gui/ControlBar.h"
#include "gui/FloatValueButton.h"
#include "gui/Image.h"
#include "gui/ImageLabel.h"
#include "gui/ImageSource.h"
#include "gui/MultiLabel.h"
#include "gui/PopupButton.h"
#include "gui/SelectButton.h"
#include "gui/ToggleButton.h"
#include "window/GenericPluginInterface.h"

namespace window {

gui::UserInterface& LayoutBuilder::ui() const { return window->getUserInterface(); }

void LayoutBuilder::place(gui::Control* control, int x, int y)
{
    // A wrapper overrides parent, origin, x and y: the control starts at its top left, takes its
    // width and lends it its own height.
    if (pendingWrapper) {
        gui::Control* wrapper = pendingWrapper;
        // Cleared at once, so that one wrapper serves one control and the next goes back under
        // parent.
        pendingWrapper = nullptr;
        control->parent = wrapper;
        control->setBounds(0, 0, wrapper->getWidth(), control->getHeight());
        control->anchors = gui::AnchorLeft | gui::AnchorTop | gui::AnchorRight;
        wrapper->setSize(wrapper->getWidth(), control->getHeight());
        return;
    }
    control->parent = parent;
    // With origin (-100, -40), window position (120, 50) becomes (20, 10) inside the parent.
    control->setPosition(origin.x + x, origin.y + y);
}

// Controls that are not AnimatedControl get no animator. Without threshold the control keeps the
// hit threshold it was constructed with, as knobs and switches do.
void LayoutBuilder::animate(gui::Control* control, bool threshold)
{
    if (auto* animated = dynamic_cast<gui::AnimatedControl*>(control))
        animated->animator = window->getAnimator();
    if (threshold)
        control->hitThreshold = kAnimatedHitThreshold;
}

void LayoutBuilder::placeAnimated(gui::Control* control, int x, int y)
{
    place(control, x, y);
    animate(control, true);
}

void LayoutBuilder::placeAnimatedWithWidth(gui::Control* control, int x, int y, int width)
{
    placeAnimated(control, x, y);
    // Set after placing, so that this width replaces one taken from a pending wrapper: in a
    // wrapper 200 wide, a width of 80 still gives 80.
    control->setSize(width, control->getHeight());
}

// The container must not be null and should already be in its place, since origin is worked out
// once here and does not follow later moves. The previous parent and origin are not restored when
// the lock goes.
std::unique_ptr<UpdatedObject::Lock> LayoutBuilder::beginGroup(gui::Control* container)
{
    parent = container;
    // Starting from baseOrigin each time keeps the offsets of an earlier group out of this one.
    origin = baseOrigin;
    // Takes off the position of each ancestor below root. A container at (5, 7) in a panel at (10,
    // 20) turns a base origin of (0, 0) into (-15, -27), so window position (40, 50) becomes (25,
    // 23).
    for (gui::Control* c = container; c && c != root; c = c->getParent())
        origin = origin - gui::Point(c->getPosition().left, c->getPosition().top);
    return container->createLock();
}

gui::Button* LayoutBuilder::createButton(int x, int y, gui::Button::Style* style)
{
    auto* b = new gui::Button(ui(), style);
    placeAnimated(b, x, y);
    return b;
}

gui::Button* LayoutBuilder::createButtonWithWidth(int x, int y, int width, gui::Button::Style* style)
{
    auto* b = new gui::Button(ui(), style);
    placeAnimatedWithWidth(b, x, y, width);
    return b;
}

gui::ToggleButton* LayoutBuilder::createToggleButton(int x, int y, gui::Button::Style* style)
{
    auto* b = new gui::ToggleButton(ui(), style);
    placeAnimated(b, x, y);
    return b;
}

namespace {

// A button made without a style owns a default one: the images go into it, the size follows.
template <typename B>
B* makeImageButton(gui::UserInterface& ui, const std::string& normal, const std::string& active,
                   const std::string& down, const std::string& off, const std::string& on)
{
    auto* b = new B(ui);
    gui::Button::Style& style = b->getStyle();
    style.loadImages(normal, active, down, off, on);
    // The size must be known before place runs, because a pending wrapper copies the control's
    // height.
    b->setBounds(0, 0, style.width, style.height);
    return b;
}

} // namespace

gui::Button* LayoutBuilder::createImageButton(int x, int y, const std::string& normal, const std::string& active,
                                              const std::string& down, const std::string& off,
                                              const std::string& on)
{
    gui::Button* b = makeImageButton<gui::Button>(ui(), normal, active, down, off, on);
    placeAnimated(b, x, y);
    return b;
}

gui::ToggleButton* LayoutBuilder::createImageToggleButton(int x, int y, const std::string& normal,
                                                          const std::string& active, const std::string& down,
                                                          const std::string& off, const std::string& on)
{
    gui::ToggleButton* b = makeImageButton<gui::ToggleButton>(ui(), normal, active, down, off, on);
    placeAnimated(b, x, y);
    return b;
}

gui::SelectButton* LayoutBuilder::createSelectButton(int x, int y, gui::Button::Style* style)
{
    auto* b = new gui::SelectButton(ui(), style);
    placeAnimated(b, x, y);
    return b;
}

gui::PopupButton* LayoutBuilder::createPopupButton(int x, int y, int width, gui::Button::Style* style,
                                                   int targetCount)
{
    auto* b = new gui::PopupButton(ui(), style, targetCount);
    placeAnimated(b, x, y);
    b->setSize(width, b->getHeight());
    return b;
}

gui::Knob* LayoutBuilder::createKnob(int x, int y, gui::Knob::Style& style)
{
    auto* k = new gui::Knob(ui(), style);
    place(k, x, y);
    animate(k, false);
    // Knobs and level buttons are the controls this builder registers with the window; for other
    // kinds that is left to the caller.
    window->registerControl(k);
    return k;
}

gui::LevelButton* LayoutBuilder::createLevelButton(int x, int y, gui::Button::Style* style)
{
    auto* b = new gui::LevelButton(ui(), style);
    placeAnimated(b, x, y);
    window->registerControl(b);
    return b;
}

gui::Switch* LayoutBuilder::createSwitch(int x, int y, gui::Switch::Style& style)
{
    auto* s = new gui::Switch(ui(), style);
    place(s, x, y);
    animate(s, false);
    return s;
}

gui::Label* LayoutBuilder::createLabel(int x, int y, int width, int height)
{
    auto* l = new gui::Label(ui());
    place(l, x, y);
    // Turned off before sizing, so that the label keeps the given size instead of following its
    // text.
    l->autoSize = false;
    l->setSize(width, height);
    return l;
}

gui::Label* LayoutBuilder::createLabelFor(int x, gui::Control* target)
{
    auto* l = new gui::Label(ui());
    // The target's top is already relative to its parent, and place adds origin.y again, so it is
    // subtracted first: top 30 with origin.y -40 passes 70 and ends at 30. This needs the target
    // to be under the current parent.
    place(l, x, target->getPosition().top - origin.y);
    const int w = target->getPosition().left - l->getPosition().left;
    // The label fills the gap up to the target: left edges at 10 and 90 give 80. With no gap, it
    // keeps its automatic width.
    if (w >= 1) {
        l->autoSize = false;
        l->setSize(w, l->getHeight());
    }
    l->setSize(l->getWidth(), target->getHeight());
    l->verticalAlignment = 1;
    if (gui::Control* p = target->getParent())
        p->bringToFront(target);
    target->invalidate();
    return l;
}

gui::Image* LayoutBuilder::createImage(int x, int y, const std::string& resourceName)
{
    auto* image = new gui::Image(ui());
    // An empty name skips loading, so the image starts with the bitmap it was constructed with.
    if (!resourceName.empty())
        gui::loadImage(image->getBitmap(), resourceName);
    place(image, x, y);
    return image;
}

gui::Image* LayoutBuilder::createImageFromBitmap(int x, int y, gui::Bitmap* bitmap)
{
    auto* image = new gui::Image(ui(), bitmap);
    place(image, x, y);
    return image;
}

gui::ImageLabel* LayoutBuilder::createImageLabel(int x, int y, const std::string& resourceName)
{
    auto* label = new gui::ImageLabel(ui());
    gui::loadImage(label->getBitmap(), resourceName);
    place(label, x, y);
    return label;
}

gui::ControlBar* LayoutBuilder::createControlBar(int x, int y, int width, int height)
{
    auto* bar = new gui::ControlBar(ui());
    place(bar, x, y);
    bar->setSize(width, height);
    return bar;
}

gui::Control* LayoutBuilder::createSpacer(int width)
{
    auto* c = new gui::Control(ui());
    c->parent = parent;
    // The height is read from the parent once, at creation, and is 0 when there is no parent.
    c->setSize(width, parent ? parent->getHeight() : 0);
    return c;
}

gui::FlexibleControl* LayoutBuilder::createFlexibleSpace(int width, int minimumWidth, int maximumWidth, int weight)
{
    auto* c = new gui::FlexibleControl(ui());
    c->parent = parent;
    // The starting width is set as given and not checked against the minimum and maximum stored
    // below.
    c->setSize(width, parent ? parent->getHeight() : 0);
    c->minWidth = minimumWidth;
    c->maxWidth = maximumWidth;
    c->weight = weight;
    return c;
}

} // namespace window
