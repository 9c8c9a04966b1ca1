// The fallback resize of the host's windows: borderless child windows the host wrapped around the
// editor grow with it, the framed window by the same amount plus its frame, inside the work area.
#include <windows.h>

#include <gtest/gtest.h>

#include "window/hostviews/EditorWindow.h"

using namespace window;

namespace {

// Checks hostviews::resizeHostWindows on real Win32 windows nested the way a host might nest them.
// plainClass registers one window class, make creates windows of it, and Nest stacks a framed
// window, two wrappers and the editor window. Each test resizes from the innermost window and then
// measures the outer rectangles with sizeOf or GetWindowRect.
LRESULT CALLBACK plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

const wchar_t* plainClass() {
    static const wchar_t name[] = L"OrvellaHostWindowsTest";
    static bool done = false;
    // Registering the same class name twice in a process fails, so the flag lets later calls just
    // return the name.
    if (!done) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &plainProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = name;
        RegisterClassW(&wc);
        done = true;
    }
    return name;
}

HWND make(HWND parent, DWORD style, int x, int y, int w, int h) {
    return CreateWindowExW(0, plainClass(), L"", style, x, y, w, h, parent, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
}

SIZE sizeOf(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return {r.right - r.left, r.bottom - r.top};
}

RECT workArea(HWND h) {
    MONITORINFO info{};
    // GetMonitorInfoW fails unless cbSize is filled in first.
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

// 440 by 360 is the size with the frame, so the children are measured from the client area. With a
// client of 420 by 320, inner is 400 by 300 and plugin 390 by 290.
struct Nest {
    HWND framed, outer, inner, plugin;
    Nest(int x, int y) {
        framed = make(nullptr, WS_OVERLAPPEDWINDOW, x, y, 440, 360);
        RECT client{};
        GetClientRect(framed, &client);
        // Two borderless wrappers with margins of 20 and 10 pixels around the editor.
        outer = make(framed, WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom);
        inner = make(outer, WS_CHILD | WS_VISIBLE, 10, 10, client.right - 20, client.bottom - 20);
        plugin = make(inner, WS_CHILD | WS_VISIBLE, 5, 5, client.right - 30, client.bottom - 30);
    }
    // Destroying the top window destroys its children too.
    ~Nest() { DestroyWindow(framed); }
};

TEST(HostWindows, EveryWrapperGrowsByTheSameAmount) {
    Nest n(30, 40);
    const SIZE framed0 = sizeOf(n.framed), outer0 = sizeOf(n.outer), inner0 = sizeOf(n.inner), plugin0 = sizeOf(n.plugin);
    RECT before{};
    GetWindowRect(n.framed, &before);
    // From x 30 and y 40 the frame ends at 570 by 460 after growing, so an ordinary work area
    // gives no reason to move it.
    hostviews::resizeHostWindows(n.plugin, plugin0.cx + 100, plugin0.cy + 60);
    EXPECT_EQ(sizeOf(n.plugin).cx, plugin0.cx + 100);
    EXPECT_EQ(sizeOf(n.plugin).cy, plugin0.cy + 60);
    EXPECT_EQ(sizeOf(n.inner).cx, inner0.cx + 100);
    EXPECT_EQ(sizeOf(n.inner).cy, inner0.cy + 60);
    EXPECT_EQ(sizeOf(n.outer).cx, outer0.cx + 100);
    EXPECT_EQ(sizeOf(n.outer).cy, outer0.cy + 60);
    EXPECT_EQ(sizeOf(n.framed).cx, framed0.cx + 100);
    EXPECT_EQ(sizeOf(n.framed).cy, framed0.cy + 60);
    RECT after{};
    GetWindowRect(n.framed, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
}

TEST(HostWindows, TheFramedWindowStaysInsideTheWorkArea) {
    HWND probe = make(nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 10, 10);
    const RECT work = workArea(probe);
    DestroyWindow(probe);
    // The frame starts 10 pixels short of the right and bottom edges. Growing by 200 and 150 in
    // place would overhang by 190 and 140, so the window has to move, while the editor still gets
    // its full width.
    Nest n(work.right - 450, work.bottom - 370);
    const SIZE plugin0 = sizeOf(n.plugin);
    hostviews::resizeHostWindows(n.plugin, plugin0.cx + 200, plugin0.cy + 150);
    RECT after{};
    GetWindowRect(n.framed, &after);
    EXPECT_LE(after.right, work.right);
    EXPECT_LE(after.bottom, work.bottom);
    EXPECT_EQ(sizeOf(n.plugin).cx, plugin0.cx + 200);

    // Wider than the work area: the left and top edges stay on it.
    hostviews::resizeHostWindows(n.plugin, (work.right - work.left) + 300, (work.bottom - work.top) + 300);
    GetWindowRect(n.framed, &after);
    EXPECT_GE(after.left, work.left);
    EXPECT_GE(after.top, work.top);
}

} // namespace
