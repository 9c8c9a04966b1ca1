/*
 * Plays mouse input into a window by sending it messages, and picks popup menu items by keyboard.
 * A tracked menu keeps the click that opened it from returning, so MenuChooser works on a second
 * thread: it finds the menu window, reads the items through the menu handle and posts keys. The
 * worker writes the results without a lock, so they are to be read after join().
 */
#include "testhost/windows/UserScript.h"

#include <vector>

namespace userscript {

namespace {

constexpr UINT kGetMenuHandle = 0x01E1; // MN_GETHMENU

struct MenuSearch {
    HWND found = nullptr;
};

// Takes the first visible window of the system's menu class in this process; FALSE then ends the
// enumeration.
BOOL CALLBACK findMenuWindow(HWND window, LPARAM param) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && std::wstring(name) == L"#32768" && IsWindowVisible(window)) {
        reinterpret_cast<MenuSearch*>(param)->found = window;
        return FALSE;
    }
    return TRUE;
}

// Posted rather than sent, so the keys queue up in order for the menu's loop. The key-up lParam
// sets bits 30 and 31 (was down, now released) over a repeat count of 1.
void postKey(HWND window, WPARAM key) {
    PostMessageW(window, WM_KEYDOWN, key, 1);
    PostMessageW(window, WM_KEYUP, key, LPARAM(0xC0000001u));
}

} // namespace

void mouseMove(HWND window, int x, int y, WPARAM buttons) {
    SendMessageW(window, WM_MOUSEMOVE, buttons, MAKELPARAM(x, y));
}

void click(HWND window, int x, int y) {
    mouseMove(window, x, y);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void doubleClick(HWND window, int x, int y) {
    mouseMove(window, x, y);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    SendMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void drag(HWND window, int x0, int y0, int x1, int y1, int steps) {
    mouseMove(window, x0, y0);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x0, y0));
    // Multiplying before dividing puts the last step exactly on the end point: 10 to 30 in 8 steps
    // gives 12, 15, 17 and so on up to 30.
    for (int i = 1; i <= steps; ++i)
        mouseMove(window, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, MK_LBUTTON);
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x1, y1));
}

MenuChooser::MenuChooser(std::wstring itemText, int timeoutMs) : text(std::move(itemText)) {
    worker = std::thread([this, timeoutMs] { run(timeoutMs); });
}

MenuChooser::~MenuChooser() { join(); }

bool MenuChooser::join() {
    // The destructor joins again after an explicit join(), so a thread already joined is skipped.
    if (worker.joinable()) worker.join();
    return chosen;
}

void MenuChooser::run(int timeoutMs) {
    const DWORD start = GetTickCount();
    MenuSearch search;
    while (!search.found && GetTickCount() - start < DWORD(timeoutMs)) {
        EnumWindows(&findMenuWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.found) Sleep(10);
    }
    if (!search.found) return;
    // The menu's loop answers sent messages while it tracks.
    DWORD_PTR result = 0;
    // Without a menu handle the menu is still dismissed, or the click that opened it would not
    // return.
    if (!SendMessageTimeoutW(search.found, kGetMenuHandle, 0, 0, SMTO_NORMAL, 1000, &result) || !result) {
        postKey(search.found, VK_ESCAPE);
        return;
    }
    HMENU menu = reinterpret_cast<HMENU>(result);
    const int count = GetMenuItemCount(menu);
    // downs counts the items up to the target without separators, which the Down key skips: in
    // Cut, separator, Copy, the third entry takes two presses.
    int downs = 0, target = -1;
    for (int i = 0; i < count && target < 0; ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE;
        GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
        if (info.fType & MFT_SEPARATOR) continue;
        ++downs;
        wchar_t name[256] = {};
        GetMenuStringW(menu, UINT(i), name, 256, MF_BYPOSITION);
        std::wstring item(name);
        // The shortcut text after a tab is not compared: "Undo\tCtrl+Z" matches "Undo".
        if (const size_t tab = item.find(L'\t'); tab != std::wstring::npos) item.resize(tab);
        seen += item + L"\n";
        if (item == text) target = i;
    }
    if (target < 0) {
        postKey(search.found, VK_ESCAPE);
        return;
    }
    for (int i = 0; i < downs; ++i) postKey(search.found, VK_DOWN);
    postKey(search.found, VK_RETURN);
    chosen = true;
    // A menu that stays open would hold the click that opened it for ever: closed, and a failure.
    for (int wait = 0; wait < 200 && IsWindow(search.found) && IsWindowVisible(search.found); ++wait) Sleep(10);
    if (IsWindow(search.found) && IsWindowVisible(search.found)) {
        chosen = false;
        postKey(search.found, VK_ESCAPE);
        postKey(search.found, VK_ESCAPE);
    }
}

bool clickAndChoose(HWND window, int x, int y, const std::wstring& itemText) {
    // The chooser has to be running before the click, which blocks while the menu is open. If no
    // menu opens, join() waits out the timeout and gives false.
    MenuChooser chooser(itemText);
    click(window, x, y);
    return chooser.join();
}

} // namespace userscript
