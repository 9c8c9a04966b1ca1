// A button that shows another control (its popup): while on, on hover, or while a press on one
// of its targets is handed to a control inside the popup.
#pragma once
#include "gui/Button.h"

#include <memory>
#include <vector>

namespace gui {

class Overlay;
class Timer;

class PopupButton : public Button {
public:
    // A region of the button whose press goes to a control of the popup.
    struct Target {
        Control* control = nullptr;
        Rect rect;
    };

    PopupButton(UserInterface& ui, Style* style = nullptr, int targetCount = 0);
    ~PopupButton() override;

    // 0 on shows the popup (a toggling button); 1 hover popup; other values only while on or
    // while a press on a target is held.
    Property<int> popupMode{this, 0};
    std::vector<Target> targets;

    void propertyChanged(const void* property) override;
    void componentDeleted(Component* component) override;
    // 2 toggles on, 3 saves on, 4 restores it.
    void performCommand(int code) override;
    void onMouseEnter() override;
    void onMouseExit() override;
    void onMouseDown(int button, Point point, std::uint32_t mods) override;
    void onMouseDrag(Point point, std::uint32_t mods) override;
    void onMouseUp(int button, Point point, std::uint32_t mods) override;

    void setPopupControl(Control* control);
    Control* getPopupControl() const { return popup; }
    // Fade the popup in or out (at once without an animator).
    void showPopup();
    void hidePopup();
    // The button, its popup and the popup's labels are drawn above the overlay's dimming; the
    // labels take no clicks there.
    void registerWithOverlay(Overlay& overlay);
    // Holds freeze the hover behaviour (learning, value editing).
    void lockPopup();
    void unlockPopup();
    bool isPinned() const { return pinned; }
    int getPressMode() const { return pressMode; }
    // The target under the last press, -1 when it missed every target.
    int getPressedTarget() const { return pressedTarget; }

private:
    bool hoverActive() const { return popupMode == 1 && !on && holdCount == 0; }
    void hoverEntered(NotifyEvent::Argument = 0);
    void hoverExited(NotifyEvent::Argument = 0);
    void onHideTimer(NotifyEvent::Argument);
    void startForwarding(std::uint32_t mods);
    Point mappedPoint(Point point) const;

    bool savedOn = false;
    int pressMode = 0; // 0 none, 1 pressed on a target, 2 forwarding the press
    int pressedTarget = -1;
    int holdCount = 0;
    bool pinned = false;
    Control* popup = nullptr;
    std::unique_ptr<Timer> hideTimer;
    Point pressPoint;
    bool pinnedAtFirstHold = false;
};

} // namespace gui
