/*
 * Turns the messages of a Win32 window into calls on the control tree and shows the painted result
 * with GDI. Messages enter through subclassProc, which finds the control in the window's user data
 * and hands them to the virtual windowProc. Full screen swaps a popup in as the current window and
 * keeps the child in savedChildWindow, and most of the code here tells the two modes apart by that
 * handle. A handler may destroy the control, so code that runs on after a callback looks at the
 * alive token or local copies first.
 */
#include "gui/windows/WindowsControl.h"

#include "foundation/windows/PluginModule.h"
#include "gui/UserInterface.h"
#include "gui/windows/WindowsTimer.h"

#include <mmsystem.h>
#include <windowsx.h>

#include <algorithm>

namespace gui {

const wchar_t kUiWindowClass[] = L"VT_UIWindow";

namespace {

int windowCount = 0;

void registerClassOnce() {
    // The count rises before the window exists; createUiWindow takes it back when creation fails,
    // so the class is still unregistered with the last window.
    if (windowCount++ > 0) return;
    WNDCLASSW wc{};
    wc.style = CS_OWNDC | CS_DBLCLKS;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = getPluginModule();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    wc.lpszClassName = kUiWindowClass;
    RegisterClassW(&wc);
}

void unregisterClassAtLast() {
    if (windowCount > 0 && --windowCount == 0) UnregisterClassW(kUiWindowClass, getPluginModule());
}

} // namespace

HWND createUiWindow(HWND parent, const Rect* rect) {
    registerClassOnce();
    HWND hwnd;
    if (rect) {
        hwnd = CreateWindowExW(0, kUiWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                               rect->left, rect->top, rect->width(), rect->height(), parent, nullptr,
                               getPluginModule(), nullptr);
    } else {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        GetMonitorInfoW(MonitorFromWindow(parent, MONITOR_DEFAULTTONEAREST), &info);
        const RECT& m = info.rcMonitor;
        // The popup is one row taller than the monitor: on a 1920 by 1080 screen it is 1081 high,
        // and attachWindow and WM_WINDOWPOSCHANGED take the row off again to give the tree 1080.
        hwnd = CreateWindowExW(0, kUiWindowClass, L"", WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                               m.left, m.top, m.right - m.left, m.bottom - m.top + 1, GetAncestor(parent, GA_ROOT),
                               nullptr, getPluginModule(), nullptr);
    }
    if (!hwnd) unregisterClassAtLast();
    return hwnd;
}

void destroyUiWindow(HWND window) {
    if (!window) return;
    DestroyWindow(window);
    unregisterClassAtLast();
}

int getUiWindowCount() { return windowCount; }

std::uint32_t getModifierMask(UINT message, WPARAM wParam) {
    std::uint32_t mask = 0;
    // Button, Ctrl and Shift states travel in wParam. Alt and the Windows keys do not, so they are
    // read from the keyboard state that belongs to the message being handled.
    if (message == WM_LBUTTONDBLCLK) mask |= ModDoubleClick;
    if (wParam & MK_LBUTTON) mask |= ModLeftButton;
    if (wParam & MK_MBUTTON) mask |= ModMiddleButton;
    if (wParam & MK_RBUTTON) mask |= ModRightButton;
    if (wParam & MK_CONTROL) mask |= ModCtrl;
    if (wParam & MK_SHIFT) mask |= ModShift;
    if (GetKeyState(VK_MENU) < 0) mask |= ModAlt;
    if (GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0) mask |= ModWindowsKey;
    return mask;
}

WindowsControl::WindowsControl(UserInterface& ui, HWND parentWindow, const Rect& rect)
    : RootControl(ui), backBuffer(new WindowsBitmap) {
    window = createUiWindow(parentWindow, &rect);
    attachWindow();
    SetTimer(window, kHoverTimerId, kHoverTimerMs, nullptr);
}

WindowsControl::~WindowsControl() {
    // Timer objects can outlive the control, so each is marked as not added and loses its window
    // handle.
    for (const RunningTimer& t : timers) {
        KillTimer(t.window, t.timer->id);
        t.timer->added = false;
        t.timer->window = nullptr;
    }
    timers.clear();
    delete backBuffer;
    backBuffer = nullptr;
    for (HWND w : {window, savedChildWindow}) {
        if (!w) continue;
        // With the user data cleared, the messages DestroyWindow sends go to DefWindowProcW
        // instead of a control that is half destroyed.
        SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        KillTimer(w, kHoverTimerId);
    }
    // In full screen, window is the popup and goes first, then the child; otherwise there is just
    // the child.
    if (savedChildWindow) destroyUiWindow(window);
    destroyUiWindow(savedChildWindow ? savedChildWindow : window);
    window = savedChildWindow = nullptr;
}

LRESULT CALLBACK WindowsControl::subclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* control = reinterpret_cast<WindowsControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!control) return DefWindowProcW(hwnd, message, wParam, lParam);
    // The handling may destroy the control; the token outlives it.
    AliveToken* token = control->aliveToken;
    // Messages nest, since a handler can send others to the same window; each level counts as a
    // user, and whoever brings the count to zero frees the token.
    ++token->users;
    const LRESULT result = control->windowProc(hwnd, message, wParam, lParam);
    if (--token->users == 0) delete token;
    return result;
}

void WindowsControl::attachWindow() {
    // The user data is set before the procedure, so the first message that reaches subclassProc
    // already finds its control.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowsControl::subclassProc));
    // Focus is taken when this message is handled, after the current call has returned to the
    // message loop.
    PostMessageW(window, WM_APP, 0, 0);
    RECT r{};
    GetWindowRect(window, &r);
    if (savedChildWindow) {
        // The full-screen popup: the monitor, without the extra bottom row.
        setBounds(0, 0, r.right - r.left, r.bottom - r.top - 1);
    } else {
        // Converts both corners from screen to parent coordinates: a window at screen (300, 200)
        // in a parent whose client area starts at (250, 150) gets bounds starting at (50, 50).
        MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
        setBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
}

void WindowsControl::onResized() {
    RootControl::onResized();
    backBuffer->setSize(getWidth(), getHeight());
    invalidate();
    // In full screen the popup keeps the monitor's size, so the tree's size is not written back to
    // it.
    if (fullScreen || !window) return;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (!GetWindowPlacement(window, &placement)) return;
    RECT& n = placement.rcNormalPosition;
    // A size that came from the window itself ends here; without this test, window and tree would
    // keep resizing each other.
    if (n.right - n.left == getWidth() && n.bottom - n.top == getHeight()) return;
    n.right = n.left + getWidth();
    n.bottom = n.top + getHeight();
    SetWindowPlacement(window, &placement);
}

void WindowsControl::requestFocus(Control* control) {
    RootControl::requestFocus(control);
    SetFocus(window);
}

void WindowsControl::setMouseCapture(Control* control) {
    const bool had = getCaptureControl() != nullptr;
    // SetCapture and ReleaseCapture send WM_CAPTURECHANGED before they return. The flag keeps
    // windowProc from taking that for a lost capture and ending the press in progress.
    changingCapture = true;
    if (control && !had)
        SetCapture(window);
    else if (!control && had)
        ReleaseCapture();
    changingCapture = false;
    RootControl::setMouseCapture(control);
}

void WindowsControl::enterFullScreen() {
    if (savedChildWindow) return;
    HWND popup = createUiWindow(window, nullptr);
    if (!popup) {
        // Without a popup the child stays the current window, and the property goes back to match.
        fullScreen.set(false);
        return;
    }
    // Both handles change before attachWindow, which tells by savedChildWindow whether to use the
    // popup's bounds or the child's.
    savedChildWindow = window;
    window = popup;
    attachWindow();
}

void WindowsControl::leaveFullScreen() {
    if (!savedChildWindow) return;
    HWND popup = window;
    window = savedChildWindow;
    savedChildWindow = nullptr;
    attachWindow();
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    // Timers set on the popup move to the child window.
    for (RunningTimer& t : timers) {
        // Timers set before full screen was entered still run on the child window and need no
        // move.
        if (t.window != popup) continue;
        KillTimer(popup, t.timer->id);
        t.window = window;
        SetTimer(window, t.timer->id, static_cast<UINT>(std::max(1, t.timer->interval.get())), nullptr);
    }
    SetWindowLongPtrW(popup, GWLP_USERDATA, 0);
    destroyUiWindow(popup);
}

void WindowsControl::addTimer(WindowsTimer* timer) {
    // The counter starts at 1 and is raised first, so the first timer gets id 2 and id 1 stays
    // with the hover timer.
    if (timer->id == 0) timer->id = ++timerCounter;
    // Adding a running timer again restarts it with its present interval instead of listing it
    // twice.
    removeTimer(timer);
    timers.push_back({timer, window});
    SetTimer(window, timer->id, static_cast<UINT>(std::max(1, timer->interval.get())), nullptr);
}

void WindowsControl::removeTimer(WindowsTimer* timer) {
    for (auto it = timers.begin(); it != timers.end(); ++it) {
        if (it->timer != timer) continue;
        KillTimer(it->window, timer->id);
        timers.erase(it);
        return;
    }
}

void WindowsControl::fireTimer(UINT_PTR id) {
    for (const RunningTimer& t : timers) {
        if (t.timer->id == id) {
            t.timer->fire();
            // Leaves at once, because the callback may have changed the list being walked or
            // destroyed the control.
            return;
        }
    }
}

void WindowsControl::onHoverTimer() {
    // Mouse moves stop arriving once the pointer is outside the window, so leaving it is noticed
    // by polling every 50 ms. During a capture the hover is left alone.
    if (getHoverChild() && !getCaptureControl()) {
        POINT cursor{};
        RECT r{};
        if (GetCursorPos(&cursor) && GetWindowRect(window, &r) && !PtInRect(&r, cursor)) clearHover();
    }
    // Draining the parameters can destroy the control, so the token and the interface are fetched
    // beforehand. The token itself stays readable because subclassProc counts as a user of it for
    // the length of the message.
    AliveToken* token = aliveToken;
    UserInterface& userInterface = getUserInterface();
    userInterface.drainQueue(userInterface.getParameterQueue());
    if (token->alive) userInterface.drainQueue(userInterface.getEventQueue());
}

void WindowsControl::onWheelMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const bool horizontal = message == WM_MOUSEHWHEEL;
    const std::uint32_t gap = wheelClock.gap(horizontal, timeGetTime());
    const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    const WheelInput in = makeWheelInput(delta, gap, horizontal, getModifierMask(message, GET_KEYSTATE_WPARAM(wParam)));
    Point point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT r{};
    // Wheel messages carry screen coordinates, unlike the other mouse messages: (520, 340) over a
    // window at (500, 300) becomes (20, 40).
    if (GetWindowRect(window, &r)) point = Point{point.x - r.left, point.y - r.top};
    onWheel(point, in.mods, in.speed, in.distance);
}

void WindowsControl::onKeyMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The popup is its own root, so in full screen the host's top-level window is looked up from
    // the saved child.
    HWND from = savedChildWindow ? savedChildWindow : window;
    PostMessageW(GetAncestor(from, GA_ROOT), message, wParam, lParam);
}

LRESULT WindowsControl::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const Point point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_APP:
        SetFocus(window);
        return 0;
    case WM_MOUSEMOVE:
        onPointerMove(point, getModifierMask(message, wParam));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        onButtonDown(LeftButton, point, getModifierMask(message, wParam));
        return 0;
    case WM_LBUTTONUP:
        onButtonUp(LeftButton, point, getModifierMask(message, wParam));
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        onButtonDown(RightButton, point, getModifierMask(message, wParam));
        return 0;
    case WM_RBUTTONUP:
        onButtonUp(RightButton, point, getModifierMask(message, wParam));
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        onWheelMessage(message, wParam, lParam);
        return 0;
    case WM_TIMER:
        if (wParam == kHoverTimerId)
            onHoverTimer();
        else
            fireTimer(wParam);
        return 0;
    case WM_CLOSE:
        // Closing the popup, with Alt+F4 for instance, clears the property; the default handling
        // would destroy the window while the control still uses it.
        if (fullScreen) {
            fullScreen = false;
            return 1;
        }
        break;
    case WM_ERASEBKGND:
        // Reports the background as erased, so nothing is drawn over the old picture before the
        // next paint.
        return 1;
    case WM_CANCELMODE:
        onCaptureLost();
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse: the press ends as with WM_CANCELMODE.
        if (!changingCapture && reinterpret_cast<HWND>(lParam) != window) onCaptureLost();
        return 0;
    case WM_SETCURSOR:
        SetCursor(reinterpret_cast<HCURSOR>(GetClassLongPtrW(reinterpret_cast<HWND>(wParam), GCLP_HCURSOR)));
        return 1;
    case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // Sizes of the hidden child are ignored while the popup is current, and so are pure moves.
        // Because this message does not reach DefWindowProcW, no WM_SIZE or WM_MOVE follows it.
        if (!(pos->flags & SWP_NOSIZE) && hwnd == window) {
            if (savedChildWindow)
                setBounds(0, 0, pos->cx, pos->cy - 1);
            else
                setBounds(pos->x, pos->y, pos->cx, pos->cy);
        }
        return 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
        // In full screen Escape goes to the control tree, and its release is swallowed so that the
        // host does not see half a key press. Other keys are posted to the host's top-level
        // window.
        if (savedChildWindow && wParam == VK_ESCAPE) {
            if (message == WM_KEYDOWN) onKey(static_cast<int>(wParam), true);
            return 0;
        }
        onKeyMessage(message, wParam, lParam);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---- GDI presentation

NativeWindowsControl::~NativeWindowsControl() = default;

void NativeWindowsControl::invalidateRect(const Rect& rect) {
    WindowsControl::invalidateRect(rect);
    if (!window) return;
    RECT r{rect.left, rect.top, rect.right, rect.bottom};
    InvalidateRect(window, &r, FALSE);
}

LRESULT NativeWindowsControl::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        // The tree is painted before BeginPaint takes the update region. The blit offers the whole
        // bitmap, and the device context clips it to the invalid part.
        paintInto(*backBuffer);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        backBuffer->blitTo(dc, Point());
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        // Copies the back buffer as last painted, without painting the dirty region first.
        backBuffer->blitTo(reinterpret_cast<HDC>(wParam), Point());
        return 1;
    default:
        return WindowsControl::windowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui
