// The plug-in library's editors as the test hosts open them: the window kind chosen through the
// maker's settings key, the host's own window, screenshots into the build folder and the
// process's window and GDI counts.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testhost/PngFile.h"
#include "testhost/windows/EditorFrame.h"
#include "testhost/windows/UserScript.h"

namespace hosteditor {

inline std::wstring folderOfProgram() {
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

inline std::string narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s.push_back(char(c));
    return s;
}

// The window kind of the plug-in objects made from now on: 0 GDI, 1 OpenGL.
inline void setGraphicsMode(DWORD mode) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Veltrane", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(key, L"GraphicsAcceleration", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode), sizeof mode);
    RegCloseKey(key);
}

inline void clearGraphicsMode() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Veltrane", 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, L"GraphicsAcceleration");
    RegCloseKey(key);
}

// Whether the window draws with OpenGL (its device context has a pixel format).
inline bool drawsWithOpenGL(HWND window) {
    HDC dc = GetDC(window);
    const int format = GetPixelFormat(dc);
    ReleaseDC(window, dc);
    return format != 0;
}

// Lets the window map and paint, then reads it back and writes it as PNG next to the program.
// Not blank: more than a handful of colours.
inline void screenshot(HWND window, const std::string& name) {
    pumpWindowMessages(300);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    pumpWindowMessages(100);
    RgbImage image;
    ASSERT_TRUE(captureWindow(window, image));
    const std::string path = narrow(folderOfProgram()) + name;
    ASSERT_TRUE(writePngFile(path, image)) << path;
    EXPECT_GT(image.countColours(), 8u) << path << " is blank";
}

// The layouts of the equaliser window's size menu.
struct Layout {
    const wchar_t* item;
    int width, height;
};
inline const std::vector<Layout>& sizeMenuLayouts() {
    static const std::vector<Layout> layouts = {
        {L"Extra Large", 1200, 740}, {L"Large", 1000, 616}, {L"Small", 720, 465}, {L"Medium", 850, 524}};
    return layouts;
}

// The centre of the size button: at the window's bottom right corner from 1060 px wide, else at
// the right end of the bottom bar (centred, at most 866 px wide).
inline POINT sizeButtonCentre(int width, int height) {
    if (width >= 1060) return {width - 12, height - 12};
    const int barLeft = std::max((width - 866) / 2, 0), barWidth = std::min(width, 866) - 2;
    return {barLeft + barWidth - 10, height - 13};
}

// Picks an item of the size menu: a click on the size button, then the item from the menu it
// opens.
inline ::testing::AssertionResult chooseSize(HWND window, const wchar_t* item) {
    RECT r{};
    GetClientRect(window, &r);
    userscript::MenuChooser chooser(item);
    const POINT at = sizeButtonCentre(r.right, r.bottom);
    userscript::click(window, at.x, at.y);
    if (chooser.join()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no item " << narrow(item) << " in a menu at " << r.right << " x "
                                         << r.bottom << "; items seen:\n" << narrow(chooser.getSeenItems());
}

inline SIZE clientSize(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return {r.right, r.bottom};
}

struct Counts {
    int windows = countThreadWindows();
    int gdiObjects = countGdiObjects();
};

// Forgets the window size the user chose last, so that the window opens at its default layout.
inline void clearStoredWindowSize() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Veltrane\\Orvella\\2.0", 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    for (const wchar_t* name : {L"InterfaceLayout", L"InterfaceWidth", L"InterfaceHeight"}) RegDeleteValueW(key, name);
    RegCloseKey(key);
}

class HostEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearStoredWindowSize();
        setGraphicsMode(0);
    }
    void TearDown() override { clearGraphicsMode(); }
};

} // namespace hosteditor
