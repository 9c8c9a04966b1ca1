/*
 * Creates a product window inside a host's window, tears it down and resizes the windows around
 * it. Opening turns exceptions into a null result, and closing stores state before anything is
 * destroyed. The resize fallback starts from the root control's Win32 handle and walks up through
 * its parents. A geometry scope holds the root's presentation lock meanwhile, if the root is an
 * accelerated one.
 */
#include "window/hostviews/EditorWindow.h"

#include <algorithm>

#include "gui/RootControl.h"
#include "gui/windows/AcceleratedWindowsControl.h"
#include "gui/windows/WindowsControl.h"
#include "gui/windows/WindowsInterface.h"

using namespace framework;

namespace window {

namespace hostviews {

std::unique_ptr<GenericPluginInterface> openWindow(HWND parent, GenericPlugin* model,
                                                   GenericPluginInterface::InterfaceListener* listener,
                                                   ProductWindowFactory factory, int graphicsAcceleration)
{
    if (!parent || !model || !factory)
        return nullptr;
    if (graphicsAcceleration < 0)
        graphicsAcceleration = GenericPlugin::getGraphicsAccelerationMode();
    // Resources, images and allocations may throw while the window is built; none of it may
    // reach the host. The window owns the interface from its construction on.
    gui::WindowsInterface* ui = nullptr;
    try {
        const gui::Rect rect(0, 0, model->getInterfaceWidth(), model->getInterfaceHeight());
        ui = new gui::WindowsInterface(parent, rect, graphicsAcceleration);
    } catch (...) {
        delete ui;
        return nullptr;
    }
    // This handler does not delete ui: the window owns it by then, and a second delete would free
    // it twice.
    try {
        return std::unique_ptr<GenericPluginInterface>(factory(ui, model, listener));
    } catch (...) {
        return nullptr;
    }
}

void closeWindow(std::unique_ptr<GenericPluginInterface>& window)
{
    if (!window)
        return;
    // The state has to be read while the window still exists, so this comes before the reset.
    window->storeExtraState();
    if (gui::RootControl* root = window->getUserInterface().getRootControl())
        root->releaseGuiLock();
    window.reset();
}

GeometryChange::GeometryChange(const GenericPluginInterface* window)
{
    if (!window)
        return;
    // With no window, or a root of another kind, lock stays null and the destructor has nothing to
    // unlock. The mutex belongs to the root control, so the window must outlive this scope.
    if (auto* root = dynamic_cast<gui::AcceleratedWindowsControl*>(window->getUserInterface().getRootControl())) {
        lock = &root->getPresentationLock();
        lock->lock();
    }
}

GeometryChange::~GeometryChange()
{
    if (lock)
        lock->unlock();
}

HWND getWindowHandle(const GenericPluginInterface* window)
{
    if (!window)
        return nullptr;
    auto* root = dynamic_cast<gui::WindowsControl*>(window->getUserInterface().getRootControl());
    return root ? root->getWindow() : nullptr;
}

void resizeHostWindows(HWND h, int width, int height)
{
    if (!h)
        return;
    int dw = 0, dh = 0;
    for (HWND p = GetParent(h); p; p = GetParent(h)) {
        const LONG style = GetWindowLongW(h, GWL_STYLE);
        // WS_CAPTION consists of two style bits, so the whole mask is compared; a window with only
        // a thin border does not count as framed.
        if ((style & WS_CAPTION) == WS_CAPTION || !(style & WS_CHILD))
            break;
        RECT own{}, outer{};
        // Both rectangles are measured before h changes, or the margin would include the resize. A
        // 400 x 300 window in a 410 x 320 wrapper gives margins of 10 and 20, so a new size of 500
        // x 400 makes the wrapper 510 x 420.
        GetWindowRect(h, &own);
        GetWindowRect(p, &outer);
        SetWindowPos(h, nullptr, 0, 0, width + dw, height + dh,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        // The margins add up: each wrapper keeps its own around the one inside it.
        dw += (outer.right - outer.left) - (own.right - own.left);
        dh += (outer.bottom - outer.top) - (own.bottom - own.top);
        h = p;
    }
    RECT r{};
    GetWindowRect(h, &r);
    r.right = r.left + width + dw;
    r.bottom = r.top + height + dh;
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &info)) {
        const RECT& work = info.rcWork;
        // On a work area from 0 to 1920, a window at 1500 with width 600 overlaps by 180 and moves
        // to 1320. One at 100 with width 2000 would move to -80, but stops at 0.
        const LONG dx = std::max<LONG>(0, r.right - work.right);
        const LONG dy = std::max<LONG>(0, r.bottom - work.bottom);
        // Pushed back inside on the right and at the bottom, but never past the left or top edge.
        const LONG left = std::max(r.left - dx, std::min(r.left, work.left));
        const LONG top = std::max(r.top - dy, std::min(r.top, work.top));
        OffsetRect(&r, left - r.left, top - r.top);
    }
    SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

} // namespace hostviews

} // namespace window
