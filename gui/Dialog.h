// Window-level layers: a dialog that covers the window and follows its size, and an overlay that
// dims everything and redraws chosen controls above the dimming.
#pragma once
#include "gui/Animation.h"
#include "gui/Color.h"
#include "gui/Control.h"

#include <vector>

namespace gui {

// A child of the root over its whole content; deletes its children with itself.
class Dialog : public Control {
public:
    explicit Dialog(UserInterface& ui);
    ~Dialog() override;
};

class Overlay : public AnimatedControl {
public:
    static constexpr int kOpenFadeMs = 150;

    explicit Overlay(UserInterface& ui) : AnimatedControl(ui) {}
    ~Overlay() override;

    Property<Color> dimColour{this, Color(0, 0, 0, 128)};

    // Registers a control (not owned) to be redrawn above the dimming; returns its index.
    int addControl(Control* control);
    // The registered control stays drawn above the dimming but is passed over by hit tests.
    void excludeFromHits(int index);
    // Moves the registered control to the front of the drawing order (drawn beneath the others,
    // hit-tested last); the others keep their sequence.
    void drawFirst(int index);
    // Covers the window (fading in with an animator).
    void open();
    // Fades out (or hides at once) and deletes itself through a posted message.
    void close();
    // The registered control under a root point, the last drawn first; -1 when none.
    int findControlAt(Point point) const;
    // Where a marker of the control goes, root coordinates.
    Point getMarkerPosition(int index) const;
    const std::vector<Control*>& getControls() const { return controls; }
    // A registered control being deleted leaves the overlay.
    void componentDeleted(Component* component) override;

    // Code 0 deletes the overlay.
    void handleMessage(std::int32_t code, std::int32_t data) override;
    void paint(Canvas& canvas) override;
    virtual bool isControlHighlighted(int index) const;

protected:
    // Told after the registered control at index (already gone from controls) was deleted.
    virtual void controlRemoved(int /*index*/, Control* /*control*/) {}

    std::vector<Control*> controls;
    std::vector<int> order;
    // Per registered control: passed over by findControlAt.
    std::vector<bool> hitExcluded;

private:
    void onClosed(NotifyEvent::Argument);
};

} // namespace gui
