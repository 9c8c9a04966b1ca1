/*
 * Chooses between the OpenGL and the GDI root control and makes the platform objects that hang on
 * it. The constructor settles rootControl once, and the dialogs, menus, editors and timers created
 * later are handed that pointer. The accelerated pointer is set just when the OpenGL control is in
 * use, and lets the destructor stop its render thread.
 */
#include "gui/windows/WindowsInterface.h"

#include "foundation/TextEncoding.h"
#include "gui/windows/AcceleratedWindowsControl.h"
#include "gui/windows/ModalScope.h"
#include "gui/windows/WindowsBitmap.h"
#include "gui/windows/WindowsMenus.h"
#include "gui/windows/WindowsControl.h"
#include "gui/windows/WindowsText.h"
#include "gui/windows/WindowsTextEditor.h"
#include "gui/windows/WindowsTimer.h"

#include <bit>

namespace gui {

MessageBoxLayout getMessageBoxLayout(int buttons) {
    static constexpr UINT kStyles[] = {MB_OK, MB_OKCANCEL};
    UINT style = 0;
    // Buttons 1 gives MB_OK titled Information, 2 gives MB_OKCANCEL with the same title, and 3
    // gives MB_OKCANCEL titled Confirmation, since the title depends on how many bits are set and
    // not on which.
    for (int bit = 0; bit < 2; ++bit)
        if (buttons & (1 << bit)) style |= kStyles[bit];
    const bool confirm = std::popcount(static_cast<unsigned>(buttons)) >= 2;
    return {style, confirm ? L"Confirmation" : L"Information"};
}

void reportImageFailureToDebugger(std::string_view name, const char* reason) {
    const std::string line = "Orvella: image " + std::string(name) + ": " + reason + "\n";
    OutputDebugStringA(line.c_str());
}

WindowsInterface::WindowsInterface(HWND parentWindow, const Rect& rect, int graphicsAcceleration,
                                   const gl::Functions* openGL) {
    if (graphicsAcceleration != 0) {
        auto* control = new AcceleratedWindowsControl(*this, parentWindow, rect, graphicsAcceleration,
                                                      openGL ? *openGL : windowsGLFunctions());
        if (control->isReady()) {
            rootControl = accelerated = control;
            return;
        }
        // The failed control takes its window with it before the GDI control creates another in
        // the same place; accelerated is still null here.
        delete control;
    }
    rootControl = new NativeWindowsControl(*this, parentWindow, rect);
}

WindowsInterface::~WindowsInterface() {
    // The render thread paints the tree: it stops before the controls go.
    if (accelerated) accelerated->shutDown();
}

Bitmap* WindowsInterface::createBitmap() { return new WindowsCompatibleBitmap; }
OpenSaveDialog* WindowsInterface::createOpenDialog() { return new WindowsOpenSaveDialog(rootControl, false); }
PopupMenu* WindowsInterface::createPopupMenu() { return new WindowsPopupMenu(rootControl); }
OpenSaveDialog* WindowsInterface::createSaveDialog() { return new WindowsOpenSaveDialog(rootControl, true); }
SelectFolderDialog* WindowsInterface::createSelectFolderDialog() { return new WindowsSelectFolderDialog(rootControl); }
Text* WindowsInterface::createText() { return new WindowsText; }
TextEditor* WindowsInterface::createTextEditor() { return new WindowsTextEditor(*this, rootControl); }
Timer* WindowsInterface::createTimer() { return new WindowsTimer(*this, rootControl); }
int WindowsInterface::getDoubleClickHeight() { return GetSystemMetrics(SM_CYDOUBLECLK); }
int WindowsInterface::getDoubleClickTime() { return static_cast<int>(GetDoubleClickTime()); }
RootControl* WindowsInterface::getRootControl() { return rootControl; }

bool WindowsInterface::showMessageBox(const std::string& text, int buttons) {
    HWND window = rootControl->getWindow();
    // The host's top-level window stays out of the scope's disabling, and the GUI lock is free
    // while the box runs its own message loop.
    ModalScope modal(*rootControl, GetAncestor(window, GA_ROOT));
    const MessageBoxLayout layout = getMessageBoxLayout(buttons);
    // True means the user cancelled; OK gives false, as does a box that could not be shown.
    return MessageBoxW(window, utf8ToUtf16(text).c_str(), layout.title, layout.style) == IDCANCEL;
}

} // namespace gui
