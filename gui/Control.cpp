/*
 * Arranges controls in a tree, each with its own coordinates, and sends pointer input down it and
 * repaint areas up it. Property assignments arrive in propertyChanged, which brings contentRect,
 * position, attachedParent and the child lists into line with the new values. Input passes from
 * parent to the frontmost child under the pointer until no child is hit or a control holds the
 * capture, and that control's handler runs. captureState is 0 without a capture, 1 for a press and
 * 2 for a wheel gesture. Painting walks the children from first to last, hit testing from last to
 * first, so the last child is in front.
 */
#include "gui/Control.h"

#include "foundation/EraseValue.h"
#include "gui/Canvas.h"
#include "gui/RootControl.h"
#include "gui/UserInterface.h"

#include <cmath>
#include <cstdlib>

namespace gui {

namespace {

// Wheel amounts no larger than this count as no movement along their axis.
constexpr float kWheelEpsilon = 1.1920929e-7f;
// Drift, in root pixels, that ends a wheel gesture's capture.
constexpr int kWheelCaptureDrift = 5;
// Stands for a point outside the control when a press is cancelled.
constexpr Point kCancelPoint{-32, 0};

// A button outside 0 to 7 gives an empty mask, which keeps the shift in range and leaves
// pressedButtons unchanged; button 2 gives 4.
std::uint32_t buttonBit(int button) { return button >= 0 && button < 8 ? 1u << button : 0u; }

} // namespace

Control::Control(UserInterface& ui) : Component(ui) {}

Control::~Control() {
    // Set before anything else because leaving the parent, the last step here, reaches
    // removeChild, which must not call handlers on a control that is half destroyed.
    destroying = true;
    unlinkAll();
    const bool uiAlive = !ui->isDestroying();
    if (uiAlive) {
        RootControl* root = getRoot();
        if (root && root != this) root->dropControl(this);
    }
    captureState = 0;
    // Leave the hover chain without calling this control's own handlers again.
    if (uiAlive && hoverChild) {
        if (hoverChild != this) hoverChild->clearHover();
        if (!hint.get().empty()) ui->clearHintText();
    }
    hoverChild = nullptr;
    // Children are detached here, not deleted. While the flag is set, removeChild returns at once,
    // so a child that clears its parent leaves these lists alone and they are emptied in one go.
    deleting = true;
    const std::vector<Control*> detached = children;
    for (Control* child : detached) child->parent = nullptr;
    children.clear();
    opaqueChildren.clear();
    focusChild = nullptr;
    deleting = false;
    // This assignment runs propertyChanged, which takes the control off its parent's lists and
    // marks the area it covered for repainting.
    parent = nullptr;
}

// ---- properties and geometry

void Control::propertyChanged(const void* property) {
    if (property == &bounds) {
        applyBounds();
    } else if (property == &opacity) {
        // The area is marked directly because invalidate ignores an opacity below 1: a control
        // that has just faded to 0 must still have its old picture painted over.
        if (visible) {
            pendingDirty = contentRect;
            requestUpdate();
        }
        notifyChildEvent(ChildOpacity);
    } else if (property == &parent) {
        if (refusingParent) return;
        // A control cannot go into itself or its own subtree: the tree would become a loop.
        for (const Control* c = parent.get(); c; c = c->attachedParent) {
            if (c != this) continue;
            // Putting the old parent back enters propertyChanged again; the flag makes that inner
            // call return without touching the child lists.
            refusingParent = true;
            parent = attachedParent;
            refusingParent = false;
            return;
        }
        // attachedParent still names the old parent while the property already holds the new one,
        // so the old list is left before the new one is joined.
        if (attachedParent) attachedParent->removeChild(this);
        attachedParent = parent.get();
        if (attachedParent) attachedParent->addChild(this);
    } else if (property == &visible) {
        // Marked directly, as for opacity, since invalidate would drop the request of a control
        // that has just been hidden.
        if (opacity >= 1) {
            pendingDirty = contentRect;
            requestUpdate();
        }
        notifyChildEvent(ChildVisibility);
    } else if (property == &opaque) {
        notifyChildEvent(ChildOpaque);
    }
}

void Control::applyBounds() {
    const auto lock = createLock();
    // The old area is marked before the geometry changes and the new area after it, so a move
    // repaints both the place left and the place taken.
    invalidate(contentRect);
    const Rect b = bounds.get();
    const int oldWidth = contentRect.right, oldHeight = contentRect.bottom;
    contentRect = Rect(0, 0, b.width(), b.height());
    // pendingDirty keeps marking the same place of the parent.
    if (!pendingDirty.isEmpty()) pendingDirty = pendingDirty.offset(position.left - b.left, position.top - b.top);
    // Stored after the shift above, which needs the old position. Moving from left 10 to left 30
    // turns a pending 0 to 50 into -20 to 30, still 10 to 60 in the parent.
    position = b;
    invalidate(contentRect);
    if (contentRect.right != oldWidth || contentRect.bottom != oldHeight) {
        layoutChildren(oldWidth, oldHeight);
        onResized();
    }
    notifyChildEvent(ChildBounds);
}

void Control::setBounds(int x, int y, int width, int height) { bounds = Rect(x, y, x + width, y + height); }

void Control::setPosition(int x, int y) {
    const Rect b = bounds.get();
    bounds = Rect(x, y, x + b.width(), y + b.height());
}

void Control::setX(int x) { setPosition(x, bounds.get().top); }
void Control::setY(int y) { setPosition(bounds.get().left, y); }

void Control::setSize(int width, int height) {
    const Rect b = bounds.get();
    bounds = Rect(b.left, b.top, b.left + width, b.top + height);
}

// Fits the children to a new size by their anchors: the far anchor alone moves a child by the
// whole change, both anchors stretch it, and neither moves it by half. Growing from width 100 to
// 121 gives dW 21, so a child anchored right moves 21 and one anchored to neither side moves 10,
// the division dropping the remainder.
void Control::layoutChildren(int oldWidth, int oldHeight) {
    const int dW = contentRect.right - oldWidth, dH = contentRect.bottom - oldHeight;
    // Works on a copy because setting a child's bounds runs its resize handler and this control's
    // onChildEvent, either of which may change the list.
    const std::vector<Control*> list = children;
    for (Control* child : list) {
        const std::uint32_t a = child->anchors;
        if (a == (AnchorLeft | AnchorTop)) continue;
        Rect b = child->bounds.get();
        const bool left = a & AnchorLeft, right = a & AnchorRight, top = a & AnchorTop, bottom = a & AnchorBottom;
        if (right && !left) {
            b.left += dW, b.right += dW;
        } else if (right && left) {
            b.right += dW;
        } else if (!left) {
            b.left += dW / 2, b.right += dW / 2;
        }
        if (bottom && !top) {
            b.top += dH, b.bottom += dH;
        } else if (bottom && top) {
            b.bottom += dH;
        } else if (!top) {
            b.top += dH / 2, b.bottom += dH / 2;
        }
        child->bounds = b;
    }
}

// ---- children

void Control::notifyChildEvent(int code) {
    if (attachedParent) attachedParent->onChildEvent(this, code);
}

void Control::onChildEvent(Control* child, int code) {
    if (code != ChildOpaque || !child) return;
    // Erasing before adding keeps a child from being listed twice when the same state is reported
    // again.
    eraseValue(opaqueChildren, child);
    if (child->opaque) opaqueChildren.push_back(child);
}

void Control::addChild(Control* child) {
    // The end of the list is the front: a new child is painted over its siblings and hit before
    // them.
    children.push_back(child);
    if (child->opaque) opaqueChildren.push_back(child);
    invalidate(child->position);
    onChildEvent(child, ChildAdded);
}

void Control::removeChild(Control* child) {
    // While the flag is set, the destructor or deleteAllChildren looks after the lists itself.
    if (deleting) return;
    eraseValue(children, child);
    eraseValue(opaqueChildren, child);
    if (hoverChild == child) {
        // A child in its destructor has already left the chain and is not called again.
        if (!child->destroying) child->clearHover();
        // The pointer was inside the removed child and so inside this control too; pointing at
        // itself keeps it hovered without a second enter notice.
        hoverChild = this;
    }
    if (focusChild == child) focusChild = nullptr;
    invalidate(child->position);
    onChildEvent(child, ChildRemoved);
}

void Control::bringToFront(Control* child) {
    auto it = std::find(children.begin(), children.end(), child);
    if (it == children.end()) return;
    children.erase(it);
    // Moving the child to the end puts it in front for both painting and hit testing.
    children.push_back(child);
    child->invalidate(child->contentRect);
}

void Control::deleteAllChildren() {
    deleting = true;
    while (!children.empty()) {
        Control* child = children.back();
        // Grandchildren are deleted first, so the tree is taken down from its leaves.
        child->deleteAllChildren();
        delete child;
        // The child's removal was not tracked (deleting), so take it off the list here.
        eraseValue(children, child);
    }
    opaqueChildren.clear();
    // The chain below this control is gone; the control itself stays hovered if it was.
    if (hoverChild) hoverChild = this;
    focusChild = nullptr;
    deleting = false;
    invalidate(contentRect);
    onChildEvent(nullptr, ChildRemoved);
}

// ---- invalidation

void Control::invalidate(const Rect& rect) {
    // A hidden or fully transparent control has nothing to repaint, so the request ends here.
    // Otherwise the part inside contentRect joins pendingDirty and waits for update to pass it on.
    if (!visible || opacity < 1) return;
    const Rect r = rect.clip(contentRect);
    if (r.isEmpty()) return;
    pendingDirty = pendingDirty.unite(r);
    requestUpdate();
}

void Control::update() {
    UpdatedObject::update();
    // An area marked while the parent is told is sent on in a further round.
    for (int round = 0; round < 4 && !pendingDirty.isEmpty(); ++round) {
        const Rect r = pendingDirty;
        // Cleared before the parent is told, so that an area marked during that call is kept for
        // the next round. After four rounds the remainder stays pending. The parent adds what it
        // receives to its own pendingDirty, so an area climbs the tree one level at a time.
        pendingDirty = Rect();
        invalidateRect(r);
    }
}

void Control::invalidateRect(const Rect& rect) {
    if (attachedParent) attachedParent->invalidate(rect.offset(position.topLeft()));
}

// ---- hit testing, hover, focus

int Control::getAlphaAt(Point) { return 255; }

bool Control::hitTest(Point point) {
    if (!visible || !enabled || !contentRect.contains(point)) return false;
    // Products are compared to avoid a rounding division. With opacity 128 and threshold 100,
    // alpha 255 gives 32640 against 25500 and hits, while alpha 50 gives 6400 and lets the pointer
    // through. The comparison is strict, so opacity 0 misses even at threshold 0.
    return static_cast<long long>(getAlphaAt(point)) * opacity.get() > static_cast<long long>(hitThreshold.get()) * 255;
}

Control* Control::findChildAt(Point point) {
    // Searches from the front and looks at direct children only; the routing methods repeat the
    // search inside the child they find.
    for (std::size_t i = children.size(); i-- > 0;) {
        Control* child = children[i];
        if (child->hitTest(point - child->position.topLeft())) return child;
    }
    return nullptr;
}

// hoverChild is null when the pointer is elsewhere, this when it is on the control itself, and a
// child when it is further down. Enter therefore fires on leaving null and exit on returning to
// it; passing from one child to another fires neither here.
void Control::setHover(Control* target) {
    if (target == hoverChild) return;
    Control* previous = hoverChild;
    hoverChild = target;
    if (previous && previous != this) previous->clearHover();
    if (!target) {
        if (!hint.get().empty()) ui->clearHintText();
        onMouseExit();
    } else if (!previous) {
        onMouseEnter();
        if (!hint.get().empty() && ui->getHintsEnabled()) ui->setHintText(hint.get());
    }
}

void Control::clearHover() {
    if (!hoverChild) return;
    Control* previous = hoverChild;
    hoverChild = nullptr;
    // The chain is unwound from its deepest control, so children report their exit before their
    // parent does.
    if (previous != this) previous->clearHover();
    if (!hint.get().empty()) ui->clearHintText();
    onMouseExit();
}

void Control::requestFocus(Control* control) {
    // Each ancestor records the child that leads to the focused control; a null focusChild marks
    // the end of that path.
    focusChild = control;
    if (attachedParent) attachedParent->requestFocus(this);
}

bool Control::isShowing() const {
    const RootControl* root = getRoot();
    Rect r = contentRect;
    for (const Control* c = this; c; c = c->attachedParent) {
        if (!c->visible || c->opacity <= 0) return false;
        // The rectangle is in the coordinates of c at this point, and clipping at each level finds
        // what survives. Content 50 wide at left 80 in a parent 100 wide leaves 80 to 100; at left
        // 120 nothing is left and the control is not showing.
        r = r.clip(c->contentRect);
        if (r.isEmpty()) return false;
        if (c == root) return true;
        r = r.offset(c->position.topLeft());
    }
    // The walk ran out of parents without meeting the root, so the control is not in the window's
    // tree.
    return false;
}

RootControl* Control::getRoot() const { return ui->getRootControl(); }

Point Control::getRootOffset() const {
    Point p;
    // Stops before a control without a parent, whose own position is not counted: a child at 10, 5
    // in a panel at 100, 50 below the root gives 110, 55.
    for (const Control* c = this; c && c->attachedParent; c = c->attachedParent) p = p + c->position.topLeft();
    return p;
}

Rect Control::getRootContentRect() const {
    Rect r;
    getContentRect(r);
    return r.offset(getRootOffset());
}

// ---- capture and routing

void Control::captureMouse() {
    if (captureState != 0) return;
    if (RootControl* root = getRoot()) root->setMouseCapture(this);
    captureState = 1;
}

void Control::releaseCapture() {
    if (ui->isDestroying()) return;
    RootControl* root = getRoot();
    if (root && root->getCaptureControl() == this)
        root->setMouseCapture(nullptr);
    else
        captureState = 0;
}

void Control::routeMouseMove(Point point, std::uint32_t mods) {
    if (captureState == 2) {
        const Point p = point + getRootOffset();
        // Drift is measured in root coordinates from the point where the wheel capture began. From
        // x 100, a move to 104 keeps the capture and one to 105 ends it.
        if (std::abs(p.x - pressPoint.x) >= kWheelCaptureDrift || std::abs(p.y - pressPoint.y) >= kWheelCaptureDrift) {
            // The root routes this move again from the top: delivering it here as well would
            // give the control under the pointer two notices for one move.
            releaseCapture();
            return;
        }
    }
    if (captureState == 0) {
        if (Control* child = findChildAt(point)) {
            setHover(child);
            child->routeMouseMove(point - child->position.topLeft(), mods);
            return;
        }
    }
    // Reached when no child is hit or the capture holds, so during a drag the hover stays on this
    // control wherever the pointer goes.
    setHover(this);
    onMouseDrag(point, mods);
}

void Control::routeMouseDown(int button, Point point, std::uint32_t mods) {
    // A wheel capture must go first: captureMouse returns at once while captureState is not 0,
    // which would leave the press in state 2, where a small drift ends the capture.
    if (captureState == 2) releaseCapture();
    if (captureState == 0) {
        if (Control* child = findChildAt(point)) {
            child->routeMouseDown(button, point - child->position.topLeft(), mods);
            return;
        }
    }
    if (button == LeftButton) requestFocus(nullptr);
    // Every press takes the capture, the right one too, so that its release comes back here.
    captureMouse();
    pressedButtons |= buttonBit(button);
    if (ui->getHintsEnabled()) ui->clearHintText();
    onMouseDown(button, point, mods);
}

void Control::routeMouseUp(int button, Point point, std::uint32_t mods) {
    if (captureState == 0) {
        if (Control* child = findChildAt(point)) {
            child->routeMouseUp(button, point - child->position.topLeft(), mods);
            return;
        }
    }
    const std::uint32_t bit = buttonBit(button);
    const bool wasPressed = (pressedButtons & bit) != 0;
    // A release belongs to the control that got its press: one whose press was ended already
    // (cancelled, capture lost, its control deleted) or went elsewhere gets nothing. A control
    // that took the capture for a press without one (a drag handed to it) still gets the
    // release that ends it.
    if (!wasPressed && !(captureState == 1 && pressedButtons == 0)) return;
    pressedButtons &= ~bit;
    // The capture lasts until the last recorded button is up, so releasing one of two held buttons
    // keeps it. It is given up before onMouseUp, whose handler may then start a capture of its
    // own.
    if (captureState != 0 && pressedButtons == 0 && (button == LeftButton || wasPressed)) releaseCapture();
    onMouseUp(button, point, mods);
}

bool Control::routeWheel(int phase, Point point, std::uint32_t mods, WheelVector speed, WheelVector distance) {
    if (captureState == 0) {
        if (Control* child = findChildAt(point)) {
            // A child that declines the wheel lets it fall through to this control, so it climbs
            // the ancestors until one takes it.
            if (child->routeWheel(phase, point - child->position.topLeft(), mods, speed, distance)) return true;
        }
    }
    const bool taken = onMouseWheel(phase, point, mods, speed, distance);
    if (taken && phase == WheelStep) {
        if (RootControl* root = getRoot()) root->wheelTaken(this);
    }
    if (taken && phase != WheelEnd) {
        if (captureState == 0 && hoverChild) {
            if (RootControl* root = getRoot()) root->setMouseCapture(this);
            captureState = 2;
            // Kept in root coordinates for the drift test in routeMouseMove, whereas onMouseDown
            // stores a local point in the same field.
            pressPoint = point + getRootOffset();
        }
        if (ui->getHintsEnabled()) ui->clearHintText();
    }
    return taken;
}

void Control::endPresses(Point point) {
    // Both flags and the button mask are cleared before the handlers run, so the releases sent
    // below complete no click and a later real release finds no press to match.
    clickPending = false;
    rightClickPending = false;
    const std::uint32_t pressed = pressedButtons;
    pressedButtons = 0;
    if (captureState != 0) releaseCapture();
    if (pressed & buttonBit(RightButton)) {
        if (pressed & buttonBit(LeftButton)) onMouseUp(LeftButton, point, 0);
        onMouseUp(RightButton, point, 0);
    } else {
        // Sent even when no button was recorded, so a control holding some drag state of its own
        // still gets an ending.
        onMouseUp(LeftButton, point, 0);
    }
}

void Control::cancelMouse() {
    if (captureState == 0) {
        // The point lies left of this control's content, but a child placed at a negative position
        // can still contain it and is then given the release.
        if (Control* child = findChildAt(kCancelPoint)) {
            child->routeMouseUp(LeftButton, kCancelPoint - child->position.topLeft(), 0);
            return;
        }
    }
    endPresses(kCancelPoint);
}

void Control::transferDrag(Control& from, Control& to, Point releasePoint, Point movePoint, std::uint32_t mods) {
    // Cleared by hand because onMouseUp is called directly here, bypassing routeMouseUp, which
    // would normally do it.
    from.pressedButtons &= ~buttonBit(LeftButton);
    from.onMouseUp(LeftButton, releasePoint, mods);
    to.captureMouse();
    to.pressedButtons |= buttonBit(LeftButton);
    // Both points arrive in the coordinates of from. If from lies at root x 100 and to at 80, the
    // shift is 20 and a release at x 5 becomes a press at x 25.
    const Point shift = from.getRootOffset() - to.getRootOffset();
    to.onMouseDown(LeftButton, releasePoint + shift, mods);
    // With the capture taken above, this move goes straight to the target's drag handler instead
    // of to one of its children.
    to.routeMouseMove(movePoint + shift, mods);
}

// ---- default handlers

void Control::handleMessage(std::int32_t, std::int32_t) {}
void Control::componentDeleted(Component*) {}
void Control::onClick() { clicked.notify(reinterpret_cast<NotifyEvent::Argument>(this)); }
void Control::performCommand(int) {}
void Control::getContentRect(Rect& out) const { out = contentRect; }
void Control::paintHighlighted(Canvas& canvas, bool) { paint(canvas); }
void Control::onRightClick() { rightClicked.notify(reinterpret_cast<NotifyEvent::Argument>(this)); }
void Control::onDoubleClick() { doubleClicked.notify(reinterpret_cast<NotifyEvent::Argument>(this)); }
void Control::onMouseEnter() { mouseEntered.notify(reinterpret_cast<NotifyEvent::Argument>(this)); }
void Control::onMouseExit() { mouseExited.notify(reinterpret_cast<NotifyEvent::Argument>(this)); }
void Control::onResized() { resized.notify(reinterpret_cast<NotifyEvent::Argument>(this)); }
void Control::paint(Canvas&) {}
void Control::handlePointerEvent(const PointerRecord&, Point) {}
// Returning false leaves the wheel unclaimed, so onMouseWheel tries the next amount and, failing
// all of them, routeWheel leaves it to the parent.
bool Control::onWheelSpeed(Point, std::uint32_t, float, int) { return false; }
bool Control::onWheelDistance(Point, std::uint32_t, float, int) { return false; }

void Control::onMouseDown(int button, Point point, std::uint32_t mods) {
    lastPoint = point;
    lastPressPoint = point;
    lastPressModifiers = mods;
    if (button == LeftButton) {
        if (draggable) {
            dragging = true;
            pressPoint = point;
        }
        if ((mods & ModDoubleClick) && doubleClickEnabled) {
            // The second press gives a double click at once, and its release must not add another
            // click: the sequence is click, double click, then nothing.
            clickPending = false;
            onDoubleClick();
        } else {
            clickPending = true;
        }
    } else if (button == RightButton) {
        rightClickPending = true;
    }
    mouseDown.notify(reinterpret_cast<NotifyEvent::Argument>(this));
}

void Control::onMouseDrag(Point point, std::uint32_t) {
    if (!dragging || !attachedParent) return;
    // The spot that was grabbed, in the parent's coordinates. It is this spot that must stay
    // inside the parent, so the control's edges may stick out.
    const Point grabbed = position.topLeft() + pressPoint;
    const Rect area = attachedParent->contentRect;
    const int dx = std::clamp(point.x - pressPoint.x, area.left - grabbed.x, area.right - grabbed.x);
    const int dy = std::clamp(point.y - pressPoint.y, area.top - grabbed.y, area.bottom - grabbed.y);
    // Local points move with the control, so the offset is relative to its present place. At left
    // 90, grabbed at x 10 in a parent 200 wide, a pointer at local x 150 asks for 140 but is held
    // to 100, giving left 190.
    bounds = bounds.get().offset(dx, dy);
}

void Control::onMouseUp(int button, Point point, std::uint32_t) {
    dragging = false;
    lastPoint = point;
    mouseUp.notify(reinterpret_cast<NotifyEvent::Argument>(this));
    // A release completes the click of its own button only; both flags end with it.
    const bool click = button == LeftButton && clickPending;
    const bool rightClick = button == RightButton && rightClickPending;
    if (button == LeftButton) clickPending = false;
    if (button == RightButton) rightClickPending = false;
    // A release outside the control, after dragging off it, gives no click. The flags are already
    // cleared by then, so the missed click cannot surface on a later release.
    if (hitTest(point)) {
        if (click)
            onClick();
        else if (rightClick)
            onRightClick();
    }
}

bool Control::onMouseWheel(int phase, Point point, std::uint32_t mods, WheelVector speed, WheelVector distance) {
    if (phase != WheelStep) return false;
    // Speeds are offered before distances and x before y, the last argument naming the axis as 0
    // or 1. The first handler to accept ends the search, so one step is taken at most once.
    if (std::fabs(speed.x) > kWheelEpsilon && onWheelSpeed(point, mods, speed.x, 0)) return true;
    if (std::fabs(speed.y) > kWheelEpsilon && onWheelSpeed(point, mods, speed.y, 1)) return true;
    if (std::fabs(distance.x) > kWheelEpsilon && onWheelDistance(point, mods, distance.x, 0)) return true;
    if (std::fabs(distance.y) > kWheelEpsilon && onWheelDistance(point, mods, distance.y, 1)) return true;
    return false;
}

// ---- painting

void Control::paintTree(Canvas& canvas) {
    const Rect clip = canvas.clip.get().clip(contentRect);
    if (clip.isEmpty()) return;
    // Opacities multiply down the tree: 128 inside 128 gives 64 after the division. The caller's
    // saved state undoes this for the next sibling.
    canvas.opacity = opacity.get() * canvas.opacity.get() / 255;

    // Opaque children that cover a whole side strip of the area take it away from this control.
    Rect area = clip;
    for (const Control* child : opaqueChildren) {
        if (!child->visible || child->opacity != 255) continue;
        const Rect i = child->position.clip(area);
        if (i.isEmpty()) continue;
        // The area must stay a rectangle, so it shrinks only for a child spanning one full side.
        // In an area 0 to 100 wide, a full-height child over 0 to 30 leaves 30 to 100; one in the
        // middle changes nothing. If the area becomes empty, this control's own paint is skipped.
        if (i.top == area.top && i.bottom == area.bottom) {
            if (i.left == area.left)
                area.left = i.right;
            else if (i.right == area.right)
                area.right = i.left;
        } else if (i.left == area.left && i.right == area.right) {
            if (i.top == area.top)
                area.top = i.bottom;
            else if (i.bottom == area.bottom)
                area.bottom = i.top;
        }
    }
    if (!area.isEmpty()) {
        canvas.clip = area;
        paint(canvas);
        // The reduced area was for this control's own painting; children need the full clip again,
        // above all those that took the area away.
        canvas.clip = clip;
    }

    for (std::size_t i = 0; i < children.size(); ++i) {
        Control* child = children[i];
        if (!child->visible || child->opacity < 1) continue;
        // The child changes origin, clip and opacity; without the restore, those changes would
        // pile up from sibling to sibling.
        const Canvas::State saved(canvas);
        const Point at = child->position.topLeft();
        canvas.origin = canvas.origin.get() + at;
        // Expresses the clip in the child's coordinates: 0 to 100 with a child at 20 becomes -20
        // to 80, which the child's paintTree then cuts to its own content.
        canvas.clip = canvas.clip.get().offset(Point() - at);
        child->paintTree(canvas);
        saved.restore();
    }
}

} // namespace gui
