// The plug-in library's editors as the test hosts open them: the window kind chosen through the
// maker's settings key, the host's own window, screenshots into the build folder and the
// process's window and GDI counts.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "testhost/PngFile.h"
#include "testhost/windows/EditorFrame.h"
#include "window/editors/GenericEditorWindow.h"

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

// Drags the window's size grip by (dx, dy) with the left button.
inline void dragGrip(HWND window, int dx, int dy) {
    RECT r{};
    GetClientRect(window, &r);
    const int x = r.right - GenericEditorWindow::kGripSize / 2, y = r.bottom - GenericEditorWindow::kGripSize / 2;
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + dx / 2, y + dy / 2));
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + dx, y + dy));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x + dx, y + dy));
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

class HostEditorTest : public ::testing::Test {
protected:
    void SetUp() override { setGraphicsMode(0); }
    void TearDown() override { clearGraphicsMode(); }
};

} // namespace hosteditor
