#include "gui/RootControl.h"

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Timer.h"
#include "gui/UserInterface.h"

#include <algorithm>
#include <cmath>

namespace gui {

namespace {

constexpr float kWheelEpsilon = 1.1920929e-7f;
// Stands for "no point" when the system ends a press.
constexpr Point kLostPoint{-1, -1};
constexpr Color kDefaultBackground{192, 192, 192, 255};

std::uint32_t buttonBit(int button) { return button >= 0 && button < 8 ? 1u << button : 0u; }

} // namespace

RootControl::RootControl(UserInterface& ui)
    : Control(ui), LockedObject(CriticalSection::create()), aliveToken(new AliveToken), mouseTarget(this) {}

RootControl::~RootControl() {
    aliveToken->alive = 0;
    if (--aliveToken->users == 0) delete aliveToken;
    delete wheelTimer; // its unlinking clears wheelTimer
    wheelTimer = nullptr;
}

void RootControl::propertyChanged(const void* property) {
    if (property == &fullScreen) {
        if (fullScreen)
            enterFullScreen();
        else
            leaveFullScreen();
        return;
    }
    Control::propertyChanged(property);
}

void RootControl::componentDeleted(Component* component) {
    if (component == wheelTimer) wheelTimer = nullptr;
    Control::componentDeleted(component);
}

void RootControl::enterFullScreen() {}
void RootControl::leaveFullScreen() {}

// ---- GUI lock

RootControl::MessageScope::MessageScope(RootControl& root) : root(&root), token(root.aliveToken) {
    ++token->users;
    if (++root.lockCount == 1) root.lock->enter();
}

RootControl::MessageScope::~MessageScope() {
    if (token->alive && root->lockCount > 0 && --root->lockCount == 0) root->lock->leave();
    if (--token->users == 0) delete token;
}

void RootControl::releaseGuiLock() {
    if (lockCount <= 0) return;
    lockCount = 0;
    lock->leave();
}

RootControl::GuiLockReleaser::GuiLockReleaser(RootControl& root)
    : root(&root), token(root.aliveToken), savedCount(root.lockCount) {
    ++token->users;
    if (savedCount > 0) {
        root.lockCount = 0;
        root.lock->leave();
    }
}

RootControl::GuiLockReleaser::~GuiLockReleaser() {
    if (token->alive && savedCount > 0) {
        root->lock->enter();
        root->lockCount = savedCount;
    }
    if (--token->users == 0) delete token;
}

// ---- capture

void RootControl::setMouseCapture(Control* control) {
    if (control == captureControl) return;
    if (captureControl) {
        if (wheelTimer && wheelTimer->running) endWheelGesture();
        captureControl->captureState = 0;
        captureControl->pressedButtons = 0;
    }
    captureControl = control;
    mouseTarget = control ? control : this;
}

void RootControl::dropControl(Control* control) {
    // Stopped first, so that taking the capture away sends the gesture's end to nobody.
    if (wheelTaker == control) {
        wheelTaker = nullptr;
        if (wheelTimer) wheelTimer->running = false;
    }
    if (captureControl == control) setMouseCapture(nullptr);
}

// ---- input

Point RootControl::toTarget(Point windowPoint) const { return windowPoint - mouseTarget->getRootOffset(); }

void RootControl::routeMove(Point point, std::uint32_t mods) {
    Control* target = mouseTarget;
    target->routeMouseMove(toTarget(point), mods);
    if (target != this && mouseTarget == this) routeMouseMove(point, mods);
}

void RootControl::onButtonDown(int button, Point point, std::uint32_t mods) {
    if (button == LeftButton) leftPressed = true;
    windowButtons |= buttonBit(button);
    routeMove(point, mods);
    mouseTarget->routeMouseDown(button, toTarget(point), mods);
}

void RootControl::onButtonUp(int button, Point point, std::uint32_t mods) {
    if (button == LeftButton) leftPressed = false;
    windowButtons &= ~buttonBit(button);
    routeMove(point, mods);
    mouseTarget->routeMouseUp(button, toTarget(point), mods);
}

void RootControl::onPointerMove(Point point, std::uint32_t mods) { routeMove(point, mods); }

void RootControl::onCaptureLost() {
    if (!leftPressed && windowButtons == 0) return;
    leftPressed = false;
    windowButtons = 0;
    Control* target = mouseTarget;
    if (target->captureState == 0) {
        if (Control* child = target->findChildAt(kLostPoint)) {
            child->routeMouseUp(LeftButton, kLostPoint - child->position.topLeft(), 0);
            return;
        }
    }
    if (target->captureState == 2 && target->pressedButtons == 0) {
        // A wheel gesture holds the capture, not the press (its control was deleted): the
        // gesture ends, and no release goes to a control that was never pressed.
        target->releaseCapture();
        return;
    }
    target->endPresses(kLostPoint);
}

void RootControl::onWheel(Point point, std::uint32_t mods, WheelVector speed, WheelVector distance) {
    if (std::fabs(distance.x) <= kWheelEpsilon && std::fabs(distance.y) <= kWheelEpsilon) return;
    if (!wheelTimer) {
        wheelTimer = ui->createTimer();
        if (wheelTimer) {
            link(*this, *wheelTimer);
            wheelTimer->tick.setHandler(NotifyEvent::createHandler(this, &RootControl::onWheelTimer));
        }
    }
    // A step must find the hover chain current, or the control that takes it could not keep the
    // gesture and its end would go elsewhere.
    if (!hoverChild) routeMove(point, mods);
    const bool running = wheelTimer && wheelTimer->running;
    if (!running) {
        if (wheelTimer) wheelTimer->interval = kWheelGestureMs;
        mouseTarget->routeWheel(WheelBegin, toTarget(point), mods, WheelVector(), WheelVector());
    } else {
        wheelTimer->running = false;
    }
    const WheelVector clamped{std::clamp(speed.x, -1.0f, 1.0f), std::clamp(speed.y, -1.0f, 1.0f)};
    const bool taken = mouseTarget->routeWheel(WheelStep, toTarget(point), mods, clamped, distance);
    // A gesture in progress goes on through a step nobody takes, so that it still ends.
    if (wheelTimer && (taken || running)) wheelTimer->running = true;
}

void RootControl::onWheelTimer(NotifyEvent::Argument) { endWheelGesture(); }

void RootControl::endWheelGesture() {
    if (wheelTimer) wheelTimer->running = false;
    // The end goes to the control that took the gesture, wherever the pointer is now: routed by
    // position it could reach a control that never began one while the taker stays in its edit.
    Control* taker = wheelTaker;
    wheelTaker = nullptr;
    if (taker) taker->onMouseWheel(WheelEnd, Point(), 0, WheelVector(), WheelVector());
}

void RootControl::wheelTaken(Control* control) {
    if (wheelTaker == control) return;
    Control* previous = wheelTaker;
    wheelTaker = control;
    if (previous) previous->onMouseWheel(WheelEnd, Point(), 0, WheelVector(), WheelVector());
}

bool RootControl::onKey(int keyCode, bool) {
    if (fullScreen && keyCode == kEscapeKey) {
        fullScreen = false;
        return true;
    }
    return false;
}

// ---- dirty region and painting

void RootControl::invalidateRect(const Rect& rect) { dirty = dirty.unite(rect); }

void RootControl::paint(Canvas& canvas) {
    Bitmap* background = ui->getBackgroundBitmap();
    if (background && background->getWidth() > 0 && background->getHeight() > 0)
        canvas.blit(*background, Rect(0, 0, background->getWidth(), background->getHeight()), Point(), 255);
    else
        canvas.fillRect(contentRect, kDefaultBackground);
}

void RootControl::paintDirty(Canvas& canvas) {
    if (dirty.isEmpty()) return;
    canvas.clip = dirty;
    // Cleared first: whatever is marked while painting waits for the next pass.
    dirty = Rect();
    paintTree(canvas);
}

void RootControl::paintInto(Bitmap& bitmap) {
    if (dirty.isEmpty()) return;
    Canvas& canvas = bitmap.getCanvas();
    canvas.origin = Point();
    paintDirty(canvas);
}

} // namespace gui
