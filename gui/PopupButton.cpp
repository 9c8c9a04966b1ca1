/*
 * Fades an attached control in and out, and lets a press on the button drive a control inside that
 * popup. The on state, hovering and target presses all work through showPopup and hidePopup. In
 * hover mode, leaving the button or the popup only starts a short timer, which entering either one
 * stops. A press on a target raises pressMode from 1 to 2 once it is dragged far enough; from then
 * on moves and the release go to the target's control, translated by mappedPoint.
 */
#include "gui/PopupButton.h"

#include "gui/Dialog.h"
#include "gui/FloatValueButton.h"
#include "gui/MultiLabel.h"
#include "gui/Timer.h"
#include "gui/UserInterface.h"
#include "gui/ValueDragMapper.h"

#include <cstdlib>

namespace gui {

// A negative targetCount counts as zero. The targets start without a control, and onMouseDown
// passes over them until one is set.
PopupButton::PopupButton(UserInterface& ui, Style* style, int targetCount)
    : Button(ui, style), targets(static_cast<std::size_t>(std::max(targetCount, 0))), hideTimer(ui.createTimer()) {
    toggles = true;
    hideTimer->interval = 150;
    hideTimer->tick.addListener(this, &PopupButton::onHideTimer);
}

PopupButton::~PopupButton() {
    hideTimer->tick.removeListener(this, &PopupButton::onHideTimer);
    // Takes the hover listeners off the popup, which may outlive this button and would otherwise
    // call into it.
    setPopupControl(nullptr);
}

void PopupButton::propertyChanged(const void* property) {
    Button::propertyChanged(property);
    if (property == &popupMode) {
        toggles = popupMode == 0;
    } else if (property == &on) {
        if (popup) on ? showPopup() : hidePopup();
    } else if (property == &enabled && !enabled) {
        hidePopup();
        on = false;
    }
}

// Targets are emptied but keep their place, so pressedTarget stays a valid index during a press;
// the drag and release code therefore tests the control again each time.
void PopupButton::componentDeleted(Component* component) {
    Button::componentDeleted(component);
    if (component == popup) {
        // A fade must not outlive the control it drives.
        if (Animator* a = animator.get()) a->setAnimation(nullptr, popup, nullptr);
        popup = nullptr;
    }
    for (Target& t : targets)
        if (t.control == component) t.control = nullptr;
}

void PopupButton::performCommand(int code) {
    if (code == 2)
        on = !on;
    else if (code == 3)
        savedOn = on;
    else if (code == 4)
        on = savedOn;
}

void PopupButton::setPopupControl(Control* control) {
    if (popup) {
        popup->mouseEntered.removeListener(this, &PopupButton::hoverEntered);
        popup->mouseExited.removeListener(this, &PopupButton::hoverExited);
    }
    popup = control;
    if (!popup) return;
    // Starts transparent, so the popup stays unseen until showPopup fades it in.
    popup->opacity = 0;
    if (!isLinked(*popup)) Component::link(*this, *popup);
    popup->mouseEntered.addListener(this, &PopupButton::hoverEntered);
    popup->mouseExited.addListener(this, &PopupButton::hoverExited);
}

void PopupButton::showPopup() {
    // Stops a pending hide, or an exit just before this call would still fade the popup out.
    hideTimer->running = false;
    if (popup) fade(animator.get(), *popup, 255);
}

void PopupButton::hidePopup() {
    if (popup) fade(animator.get(), *popup, 0);
}

void PopupButton::registerWithOverlay(Overlay& overlay) {
    overlay.addControl(this);
    if (!popup) return;
    overlay.addControl(popup);
    // Labels of the popup are drawn above the dimming but take no clicks.
    const auto addLabels = [&overlay](Control& parent, const auto& self) -> void {
        for (Control* child : parent.getChildren()) {
            if (dynamic_cast<MultiLabel*>(child)) overlay.excludeFromHits(overlay.addControl(child));
            self(*child, self);
        }
    };
    addLabels(*popup, addLabels);
}

void PopupButton::hoverEntered(NotifyEvent::Argument) {
    if (hoverActive()) showPopup();
}

void PopupButton::hoverExited(NotifyEvent::Argument) {
    if (!hoverActive()) return;
    // Switching off and on again restarts the wait from this exit. The delay lets the pointer
    // cross from the button to the popup, whose hoverEntered then stops the timer.
    hideTimer->running = false;
    hideTimer->running = true;
}

void PopupButton::onHideTimer(NotifyEvent::Argument) {
    hideTimer->running = false;
    hidePopup();
}

void PopupButton::onMouseEnter() {
    Button::onMouseEnter();
    hoverEntered();
}

void PopupButton::onMouseExit() {
    Button::onMouseExit();
    hoverExited();
}

void PopupButton::lockPopup() {
    if (holdCount == 0) pinnedAtFirstHold = pinned;
    ++holdCount;
}

// An unlock without a matching lock is ignored, so holdCount never drops below zero.
void PopupButton::unlockPopup() {
    if (holdCount == 0) return;
    if (--holdCount == 0 && popupMode == 1 && pinned && !pinnedAtFirstHold) {
        pinned = false;
        on = false;
    }
}

void PopupButton::onMouseDown(int button, Point point, std::uint32_t mods) {
    Button::onMouseDown(button, point, mods);
    pressPoint = point;
    pressedTarget = -1;
    // Where target rectangles overlap, the first one in the list wins.
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (targets[i].control && targets[i].rect.contains(point)) {
            pressedTarget = static_cast<int>(i);
            break;
        }
    if ((mods & ModDoubleClick) && doubleClickEnabled) {
        on = true;
        return;
    }
    if (button == LeftButton && pressedTarget >= 0) {
        pressMode = 1;
        showPopup();
        // A reset press needs no movement, so it is forwarded at once instead of waiting for the
        // drag threshold.
        if (lookupDragMode(mods) == DragReset) startForwarding(mods);
    }
}

// Turns movement since the press into a point around the target's centre. Needs a valid
// pressedTarget with a live control. For a 40 by 20 horizontal value button, a press at (10, 10)
// moved up to (10, 4) gives dy -6, which becomes dx 6, so the result is (26, 10).
Point PopupButton::mappedPoint(Point point) const {
    Control* target = targets[static_cast<std::size_t>(pressedTarget)].control;
    int dx = point.x - pressPoint.x, dy = point.y - pressPoint.y;
    // Vertical movement drives a horizontal control.
    if (auto* fv = dynamic_cast<FloatValueButton*>(target); fv && !fv->verticalDrag) {
        const int t = dx;
        dx = -dy;
        dy = t;
    }
    return Point(target->getWidth() / 2 + dx, target->getHeight() / 2 + dy);
}

void PopupButton::startForwarding(std::uint32_t mods) {
    Control* target = targets[static_cast<std::size_t>(pressedTarget)].control;
    if (!target) return;
    target->onMouseEnter();
    // The press lands on the centre, the point mappedPoint returns for no movement, so the first
    // drag does not make the control jump.
    target->onMouseDown(LeftButton, Point(target->getWidth() / 2, target->getHeight() / 2), mods);
    pressMode = 2;
}

void PopupButton::onMouseDrag(Point point, std::uint32_t mods) {
    Button::onMouseDrag(point, mods);
    // Five pixels along either axis start the forwarding; a move of (4, 4) still counts as a
    // click. The drag that crosses the threshold is itself passed on below.
    if (pressMode == 1 && (std::abs(point.x - pressPoint.x) >= 5 || std::abs(point.y - pressPoint.y) >= 5))
        startForwarding(mods);
    if (pressMode == 2) {
        if (Control* target = targets[static_cast<std::size_t>(pressedTarget)].control)
            target->onMouseDrag(mappedPoint(point), mods);
    }
}

void PopupButton::onMouseUp(int button, Point point, std::uint32_t mods) {
    if (pressMode == 2 && button == LeftButton) {
        pressMode = 0;
        // The popup opened for the press goes away unless the button is on or the pointer is still
        // over it.
        if (!on && !hitTest(point)) hidePopup();
        if (Control* target = targets[static_cast<std::size_t>(pressedTarget)].control) {
            target->onMouseUp(LeftButton, mappedPoint(point), mods);
            target->onMouseExit();
        }
        // Released off every control: neither a click nor a toggle.
        Button::onMouseUp(button, Point(-1, -1), mods);
        return;
    }
    if (button == LeftButton) {
        pressMode = 0;
        // A click in hover mode pins the popup or frees it, with on following pinned. Button does
        // not toggle here, since toggles is false in this mode. A target press that never reached
        // the threshold also ends up here.
        if (popupMode == 1 && holdCount == 0 && hitTest(point)) {
            pinned = !pinned;
            on = pinned;
        }
    }
    Button::onMouseUp(button, point, mods);
}

} // namespace gui
