// What every modal wait of the window does around itself: the GUI lock is released, and every
// other visible, enabled top-level window of the thread is disabled until the scope ends.
#pragma once
#include "gui/RootControl.h"

#include <windows.h>

#include <vector>

namespace gui {

class ModalScope {
public:
    // keep: the plug-in's own top-level window, left enabled.
    ModalScope(RootControl& root, HWND keep);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    static BOOL CALLBACK disableWindow(HWND hwnd, LPARAM lParam);

    RootControl::GuiLockReleaser releaser;
    HWND keep;
    std::vector<HWND> disabled;
};

} // namespace gui
