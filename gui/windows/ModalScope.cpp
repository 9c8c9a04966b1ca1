/*
 * Walks the calling thread's top-level windows once and records the ones it disables, so the
 * destructor re-enables exactly those and a window that was already disabled stays so.
 */
#include "gui/windows/ModalScope.h"

namespace gui {

ModalScope::ModalScope(RootControl& root, HWND keep) : releaser(root), keep(keep) {
    EnumThreadWindows(GetCurrentThreadId(), &ModalScope::disableWindow, reinterpret_cast<LPARAM>(this));
}

ModalScope::~ModalScope() {
    for (HWND w : disabled) EnableWindow(w, TRUE);
}

BOOL CALLBACK ModalScope::disableWindow(HWND hwnd, LPARAM lParam) {
    auto* scope = reinterpret_cast<ModalScope*>(lParam);
    if (hwnd != scope->keep && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
        EnableWindow(hwnd, FALSE);
        scope->disabled.push_back(hwnd);
    }
    return TRUE;
}

} // namespace gui
