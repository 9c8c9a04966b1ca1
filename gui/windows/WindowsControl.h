// The root control of a window on Windows: one Win32 window (a child of the host's window, or a
// popup over a monitor in full screen) whose messages drive the control tree, the window's
// timers and a DIB section as back buffer. NativeWindowsControl presents it with GDI.
#pragma once
#include "gui/RootControl.h"
#include "gui/WheelInput.h"
#include "gui/windows/WindowsBitmap.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace gui {

class WindowsTimer;

// The window class's name.
extern const wchar_t kUiWindowClass[];

// A child window of parent at rect, or with no rect a popup covering the monitor nearest to
// parent (one pixel taller), owned by parent's root ancestor. Registers the class when needed.
HWND createUiWindow(HWND parent, const Rect* rect);
// Destroys a window made by createUiWindow; the class goes with the last one.
void destroyUiWindow(HWND window);
// Windows of the class alive in the process.
int getUiWindowCount();

// The modifier mask of a mouse message.
std::uint32_t getModifierMask(UINT message, WPARAM wParam);

class WindowsControl : public RootControl {
public:
    static constexpr UINT_PTR kHoverTimerId = 1;
    static constexpr UINT kHoverTimerMs = 50;

    WindowsControl(UserInterface& ui, HWND parentWindow, const Rect& rect);
    ~WindowsControl() override;

    void onResized() override;
    void requestFocus(Control* control) override;
    void setMouseCapture(Control* control) override;
    void enterFullScreen() override;
    void leaveFullScreen() override;

    // Runs the timer as a window timer (an id on first use) on the current window.
    virtual void addTimer(WindowsTimer* timer);
    // Kills the timer on the window it was set on.
    virtual void removeTimer(WindowsTimer* timer);
    virtual LRESULT windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND getWindow() const { return window; }
    HWND getSavedChildWindow() const { return savedChildWindow; }
    WindowsBitmap& getBackBuffer() { return *backBuffer; }

protected:
    void attachWindow();
    void fireTimer(UINT_PTR id);
    void onHoverTimer();
    void onWheelMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void onKeyMessage(UINT message, WPARAM wParam, LPARAM lParam);

    struct RunningTimer {
        WindowsTimer* timer;
        HWND window; // where SetTimer ran
    };

    WindowsBitmap* backBuffer;
    HWND window = nullptr;
    std::uint32_t timerCounter = 1;
    HWND savedChildWindow = nullptr;
    WheelClock wheelClock;
    std::vector<RunningTimer> timers;
    // Set while this control itself takes or releases the capture.
    bool changingCapture = false;

private:
    static LRESULT CALLBACK subclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

// The GDI presentation: WM_PAINT paints the dirty region into the back buffer and copies it out.
class NativeWindowsControl : public WindowsControl {
public:
    using WindowsControl::WindowsControl;
    ~NativeWindowsControl() override;

    void invalidateRect(const Rect& rect) override;
    LRESULT windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
};

} // namespace gui
