/*
 * Asks Windows for the calling thread's windows and tells the framework whether one is visible.
 */
#include <windows.h>

#include "plugin/VisibleWindows.h"

#include "framework/GenericPlugin.h"

using namespace framework;

namespace {

BOOL CALLBACK findVisible(HWND window, LPARAM found) {
    if (IsWindowVisible(window)) {
        *reinterpret_cast<bool*>(found) = true;
        // FALSE ends the enumeration, as one visible window settles the answer; a thread without
        // windows leaves found false.
        return FALSE;
    }
    return TRUE;
}

} // namespace

bool threadHasVisibleWindow() {
    bool found = false;
    EnumThreadWindows(GetCurrentThreadId(), &findVisible, reinterpret_cast<LPARAM>(&found));
    return found;
}

void installVisibleWindowProbe() { GenericPlugin::setVisibleWindowProbe(&threadHasVisibleWindow); }
