// A scripted user at a plug-in window: mouse messages at window positions, as the system sends
// them for real input, and choosing an item of a popup menu the window tracks (the menu's own
// modal loop runs while the click that opened it is handled).
#pragma once

#include <windows.h>

#include <string>
#include <thread>

namespace userscript {

void mouseMove(HWND window, int x, int y, WPARAM buttons = 0);
void click(HWND window, int x, int y);
// Down, up, double-click message, up: what a double click sends to a CS_DBLCLKS window.
void doubleClick(HWND window, int x, int y);
// Left button down at (x0, y0), moves in steps to (x1, y1), up.
void drag(HWND window, int x0, int y0, int x1, int y1, int steps = 8);

// Waits on its own thread for a popup menu of this process to open and picks the item with the
// given text from it with the keyboard (down arrows, return). The menu may open any time before
// the chooser is joined; a menu that does not open within timeoutMs is a failure.
class MenuChooser {
public:
    explicit MenuChooser(std::wstring itemText, int timeoutMs = 3000);
    ~MenuChooser();
    MenuChooser(const MenuChooser&) = delete;
    MenuChooser& operator=(const MenuChooser&) = delete;
    // Waits for the thread; true when the item was found in an open menu and chosen.
    bool join();
    // The items the menu held, one a line (for failure messages).
    const std::wstring& getSeenItems() const { return seen; }

private:
    void run(int timeoutMs);

    std::wstring text;
    std::wstring seen;
    bool chosen = false;
    std::thread worker;
};

// Clicks at (x, y) and chooses itemText from the menu the click opens; false when no menu with
// that item opened.
bool clickAndChoose(HWND window, int x, int y, const std::wstring& itemText);

} // namespace userscript
