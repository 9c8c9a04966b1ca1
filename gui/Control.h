// The visible node of a window's tree: a rectangle inside its parent with visibility, opacity, a
// help hint, children, mouse routing, repaint bookkeeping and recursive painting into a canvas.
// Controls are not thread-safe: [ui], or the render thread during a frame, both under the GUI lock.
#pragma once
#include "foundation/NotifyEvent.h"
#include "foundation/Property.h"
#include "foundation/UpdatedObject.h"
#include "gui/Component.h"
#include "gui/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gui {

class Canvas;
class RootControl;

// Modifier mask of all mouse input.
enum Modifier : std::uint32_t {
    ModShift = 1,
    ModAlt = 2,
    ModCtrl = 4,
    ModLeftButton = 8,
    ModRightButton = 16,
    ModMiddleButton = 32,
    ModDoubleClick = 64, // second press of a left double-click
    ModReserved = 0x80,
    ModWindowsKey = 0x100,
};

enum MouseButton : int { LeftButton = 0, RightButton = 1 };

enum WheelPhase : int { WheelBegin = 0, WheelStep = 1, WheelEnd = 2 };

// Second argument of onChildEvent.
enum ChildEvent : int {
    ChildAdded = 0,
    ChildRemoved = 1, // the child may be null after deleteAllChildren
    ChildVisibility = 3,
    ChildBounds = 4,
    ChildOpacity = 5,
    ChildOpaque = 6,
};

// Anchor bits: how a child follows its parent's size.
enum Anchor : std::uint32_t { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };

// A pair of floats for wheel speeds and distances: x, then y.
struct WheelVector {
    float x = 0, y = 0;
};

// A generic pointer record (press, move, release, cancel); the Windows back end makes none.
struct PointerRecord {
    int kind = 0;
    int button = 0;
    std::uint32_t mods = 0;
};

class Control : public Component, public UpdatedObject {
public:
    explicit Control(UserInterface& ui);
    ~Control() override;

    // Configuration. Plain properties notify nobody; the others make the control react.
    Property<std::uint32_t> anchors{nullptr, AnchorLeft | AnchorTop};
    Property<bool> draggable{nullptr, false};
    Property<Rect> bounds{this, Rect{}};
    Property<bool> enabled{this, true};
    Property<bool> doubleClickEnabled{nullptr, true};
    Property<std::string> hint{this, std::string()};
    Property<bool> opaque{this, false};
    Property<int> opacity{this, 255};
    Property<int> hitThreshold{nullptr, 240};
    Property<Control*> parent{this, nullptr};
    Property<std::uint32_t> pointerFlags{nullptr, 0};
    Property<bool> visible{this, true};

    // Fired with the control as argument.
    NotifyEvent clicked, doubleClicked, mouseDown, mouseEntered, mouseExited, mouseUp, resized, rightClicked;

    void propertyChanged(const void* property) override;
    void handleMessage(std::int32_t code, std::int32_t data) override;
    void componentDeleted(Component* component) override;

    // Ends a press without a click.
    virtual void cancelMouse();
    virtual void onClick();
    virtual void performCommand(int code);
    virtual void getContentRect(Rect& out) const;
    // Draws the control; the overlay calls it to redraw controls above itself.
    virtual void paintHighlighted(Canvas& canvas, bool highlighted);
    virtual void onRightClick();
    virtual void onDoubleClick();
    // Alpha of the control's picture at a local point, 0..255.
    virtual int getAlphaAt(Point point);
    virtual void onMouseDown(int button, Point point, std::uint32_t mods);
    virtual void onMouseEnter();
    virtual void onMouseExit();
    // Every pointer move routed to the control, pressed or not.
    virtual void onMouseDrag(Point point, std::uint32_t mods);
    virtual void onMouseUp(int button, Point point, std::uint32_t mods);
    // Offers each non-zero axis of a step to onWheelSpeed, then onWheelDistance; true when taken.
    virtual bool onMouseWheel(int phase, Point point, std::uint32_t mods, WheelVector speed, WheelVector distance);
    virtual bool onWheelSpeed(Point point, std::uint32_t mods, float value, int axis);
    virtual bool onWheelDistance(Point point, std::uint32_t mods, float value, int axis);
    virtual void onChildEvent(Control* child, int code);
    virtual void paint(Canvas& canvas);
    virtual void onResized();
    // Points the focus path from the root down at control.
    virtual void requestFocus(Control* control);
    virtual void handlePointerEvent(const PointerRecord& record, Point point);
    // Hands a local rectangle to the parent (the root records it).
    virtual void invalidateRect(const Rect& rect);

    // Geometry setters; each stores only bounds that differ.
    void setBounds(int x, int y, int width, int height);
    void setPosition(int x, int y);
    void moveTo(Point point) { setPosition(point.x, point.y); }
    void setX(int x);
    void setY(int y);
    void setSize(int width, int height);
    int getWidth() const { return contentRect.right; }
    int getHeight() const { return contentRect.bottom; }
    // The bounds as last applied.
    const Rect& getPosition() const { return position; }
    const Rect& getLocalRect() const { return contentRect; }
    // Where the last button went down on this control, in its own coordinates.
    Point getLastPressPoint() const { return lastPressPoint; }
    // The modifier mask of the last press.
    std::uint32_t getLastPressModifiers() const { return lastPressModifiers; }

    // Moves a child to the end of the drawing order (drawn last, hit first).
    void bringToFront(Control* child);
    // Destroys every child and its subtree.
    void deleteAllChildren();
    const std::vector<Control*>& getChildren() const { return children; }
    const std::vector<Control*>& getOpaqueChildren() const { return opaqueChildren; }
    Control* getParent() const { return attachedParent; }

    // Marks a local area for repainting at the next update.
    void invalidate(const Rect& rect);
    void invalidate() { invalidate(contentRect); }
    bool hitTest(Point point);
    bool isShowing() const;
    Control* findChildAt(Point point);
    // Takes the mouse capture for a press (when not already held).
    void captureMouse();
    void setHover(Control* target);
    void clearHover();
    Control* getHoverChild() const { return hoverChild; }
    Control* getFocusChild() const { return focusChild; }
    int getCaptureState() const { return captureState; }
    const Rect& getPendingDirty() const { return pendingDirty; }

    // Passes a press from one control to another without lifting the button.
    static void transferDrag(Control& from, Control& to, Point releasePoint, Point movePoint, std::uint32_t mods);
    // The control's origin in root coordinates.
    Point getRootOffset() const;
    // The content rectangle in root coordinates: where a menu opens under the control.
    Rect getRootContentRect() const;
    RootControl* getRoot() const;

    // Routing entry points; points are in this control's coordinates.
    void routeMouseDown(int button, Point point, std::uint32_t mods);
    void routeMouseMove(Point point, std::uint32_t mods);
    void routeMouseUp(int button, Point point, std::uint32_t mods);
    bool routeWheel(int phase, Point point, std::uint32_t mods, WheelVector speed, WheelVector distance);

    // Paints the control and its children into the canvas (clip, origin and opacity as it stands).
    void paintTree(Canvas& canvas);

    void update() override;

protected:
    void notifyChildEvent(int code);
    void layoutChildren(int oldWidth, int oldHeight);
    // Releases the capture this control holds (through the root).
    void releaseCapture();

    Rect position;
    bool clickPending = false;
    Rect contentRect;
    std::vector<Control*> children;
    bool deleting = false;
    bool dragging = false;
    Control* focusChild = nullptr;
    int captureState = 0; // 0 none, 1 a press, 2 a wheel gesture
    Control* hoverChild = nullptr;
    Point lastPoint;
    Point lastPressPoint;
    std::uint32_t lastPressModifiers = 0;
    Point pressPoint;
    std::vector<Control*> opaqueChildren;
    Control* attachedParent = nullptr;
    bool rightClickPending = false;
    Rect pendingDirty;
    // Buttons pressed on this control and not yet released (bit 1 << button); the capture is
    // kept until every one of them is released, so each press reaches the control's own release.
    std::uint32_t pressedButtons = 0;
    // Set when the destructor starts: nothing calls into the control from then on.
    bool destroying = false;
    bool refusingParent = false;

private:
    friend class RootControl;
    void addChild(Control* child);
    void removeChild(Control* child);
    void applyBounds();
    // Ends every press the control still holds with a release at point (no click: the point is
    // outside), or one left release when it holds none.
    void endPresses(Point point);
};

} // namespace gui
