// The top of a window's control tree: owns the GUI lock, the mouse capture, the accumulated dirty
// region and the full-screen switch, and turns the window's raw mouse, wheel and key input into
// the routing of the tree. Abstract in use: a platform window derives from it.
#pragma once
#include "foundation/CriticalSection.h"
#include "gui/Control.h"

#include <cstdint>

namespace gui {

class Bitmap;
class Timer;

class RootControl : public Control, public LockedObject {
public:
    // Lets a window procedure still running learn that the root was destroyed meanwhile.
    struct AliveToken {
        std::int32_t alive = 1;
        std::int32_t users = 1;
    };

    // The GUI lock held for the handling of one window message: entered when the nesting
    // becomes 1, left when it drops back to 0; safe when the root goes away inside. [ui]
    class MessageScope {
    public:
        explicit MessageScope(RootControl& root);
        ~MessageScope();
        MessageScope(const MessageScope&) = delete;
        MessageScope& operator=(const MessageScope&) = delete;

    private:
        RootControl* root;
        AliveToken* token;
    };

    // Releases the GUI lock held by the UI thread for a modal wait, and takes it back with its
    // nesting at the end of the scope (exceptions included). [ui]
    class GuiLockReleaser {
    public:
        explicit GuiLockReleaser(RootControl& root);
        ~GuiLockReleaser();
        GuiLockReleaser(const GuiLockReleaser&) = delete;
        GuiLockReleaser& operator=(const GuiLockReleaser&) = delete;

    private:
        RootControl* root;
        AliveToken* token;
        std::int32_t savedCount;
    };

    explicit RootControl(UserInterface& ui);
    ~RootControl() override;

    // True shows the window as a full-monitor popup.
    Property<bool> fullScreen{this, false};

    void propertyChanged(const void* property) override;
    void componentDeleted(Component* component) override;
    // Draws the window background.
    void paint(Canvas& canvas) override;
    // Adds the rectangle (root coordinates) to the dirty region.
    void invalidateRect(const Rect& rect) override;

    virtual void setMouseCapture(Control* control);
    // Leaves the GUI lock as far as the UI thread holds it.
    virtual void releaseGuiLock();
    virtual void enterFullScreen();
    virtual void leaveFullScreen();

    // Window entry points; points in window (root) coordinates. [ui]
    void onButtonDown(int button, Point point, std::uint32_t mods);
    void onButtonUp(int button, Point point, std::uint32_t mods);
    void onPointerMove(Point point, std::uint32_t mods);
    // The system took the mouse away: every press in progress ends without a click.
    void onCaptureLost();
    // speed and distance of one wheel message; see the window's wheel handling.
    void onWheel(Point point, std::uint32_t mods, WheelVector speed, WheelVector distance);
    // A key of the window. True when the root used it (Escape leaves full screen); a false
    // answer tells the window to pass the key on to the host.
    bool onKey(int keyCode, bool down);

    // Paints the dirty region into the bitmap and clears the region.
    void paintInto(Bitmap& bitmap);
    // Paints the dirty region into any canvas (clip and origin as the caller set them).
    void paintDirty(Canvas& canvas);

    Control* getCaptureControl() const { return captureControl; }
    Control* getMouseTarget() const { return mouseTarget; }
    const Rect& getDirty() const { return dirty; }
    void clearDirty() { dirty = Rect(); }
    std::int32_t getLockCount() const { return lockCount; }
    bool isLeftPressed() const { return leftPressed; }
    Timer* getWheelTimer() const { return wheelTimer; }

    // A control in its destructor leaves the root: the capture it holds is released and a wheel
    // gesture it was taking ends without a last phase sent to it.
    void dropControl(Control* control);
    // The control that took the running wheel gesture's last step (null when none).
    Control* getWheelTaker() const { return wheelTaker; }

    static constexpr int kWheelGestureMs = 500;
    static constexpr int kEscapeKey = 27;

protected:
    // Ends the running wheel gesture: the wheel timer stops and the control that took it gets
    // phase 2.
    void endWheelGesture();
    // A control took a step of the running gesture; another one that took it before gets its end.
    void wheelTaken(Control* control);

    AliveToken* aliveToken;
    bool leftPressed = false;
    std::int32_t lockCount = 0;
    Control* captureControl = nullptr;
    Control* mouseTarget;
    Timer* wheelTimer = nullptr;
    Rect dirty;
    // Buttons pressed through the window and not yet released (bit 1 << button).
    std::uint32_t windowButtons = 0;
    Control* wheelTaker = nullptr;

private:
    friend class Control;
    void onWheelTimer(NotifyEvent::Argument);
    Point toTarget(Point windowPoint) const;
    // Routes a move to the mouse target, and once more from the root when the move ended the
    // target's capture.
    void routeMove(Point point, std::uint32_t mods);
};

} // namespace gui
