#include "gui/windows/WindowsInterface.h"

#include "foundation/TextEncoding.h"
#include "gui/windows/WindowsBitmap.h"
#include "gui/windows/WindowsControl.h"
#include "gui/windows/WindowsText.h"
#include "gui/windows/WindowsTextEditor.h"
#include "gui/windows/WindowsTimer.h"

#include <bit>
#include <vector>

namespace gui {

MessageBoxLayout getMessageBoxLayout(int buttons) {
    static constexpr UINT kStyles[] = {MB_OK, MB_OKCANCEL};
    UINT style = 0;
    for (int bit = 0; bit < 2; ++bit)
        if (buttons & (1 << bit)) style |= kStyles[bit];
    const bool confirm = std::popcount(static_cast<unsigned>(buttons)) >= 2;
    return {style, confirm ? L"Confirmation" : L"Information"};
}

WindowsInterface::WindowsInterface(HWND parentWindow, const Rect& rect) {
    rootControl = new NativeWindowsControl(*this, parentWindow, rect);
}

WindowsInterface::~WindowsInterface() = default;

Bitmap* WindowsInterface::createBitmap() { return new WindowsCompatibleBitmap; }
OpenSaveDialog* WindowsInterface::createOpenDialog() { return nullptr; }
PopupMenu* WindowsInterface::createPopupMenu() { return nullptr; }
OpenSaveDialog* WindowsInterface::createSaveDialog() { return nullptr; }
SelectFolderDialog* WindowsInterface::createSelectFolderDialog() { return nullptr; }
Text* WindowsInterface::createText() { return new WindowsText; }
TextEditor* WindowsInterface::createTextEditor() { return new WindowsTextEditor(*this, rootControl); }
Timer* WindowsInterface::createTimer() { return new WindowsTimer(*this, rootControl); }
int WindowsInterface::getDoubleClickHeight() { return GetSystemMetrics(SM_CYDOUBLECLK); }
int WindowsInterface::getDoubleClickTime() { return static_cast<int>(GetDoubleClickTime()); }
RootControl* WindowsInterface::getRootControl() { return rootControl; }

namespace {

struct DisabledWindows {
    HWND keep;
    std::vector<HWND> windows;
};

BOOL CALLBACK disableWindow(HWND hwnd, LPARAM lParam) {
    auto* d = reinterpret_cast<DisabledWindows*>(lParam);
    if (hwnd != d->keep && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
        EnableWindow(hwnd, FALSE);
        d->windows.push_back(hwnd);
    }
    return TRUE;
}

} // namespace

bool WindowsInterface::showMessageBox(const std::string& text, int buttons) {
    RootControl::GuiLockReleaser releaser(*rootControl);
    HWND window = rootControl->getWindow();
    DisabledWindows disabled{GetAncestor(window, GA_ROOT), {}};
    EnumThreadWindows(GetCurrentThreadId(), &disableWindow, reinterpret_cast<LPARAM>(&disabled));
    const MessageBoxLayout layout = getMessageBoxLayout(buttons);
    const int answer = MessageBoxW(window, utf8ToUtf16(text).c_str(), layout.title, layout.style);
    for (HWND w : disabled.windows) EnableWindow(w, TRUE);
    return answer == IDCANCEL;
}

} // namespace gui
