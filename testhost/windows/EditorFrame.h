// The host's own top-level window that holds a plug-in editor, and reading a window's pixels
// back for screenshots.
#pragma once

#include <windows.h>

#include <string>

#include "testhost/PngFile.h"

class EditorFrame {
public:
    // A visible top-level window whose client area is width x height.
    EditorFrame(int width, int height);
    ~EditorFrame();
    EditorFrame(const EditorFrame&) = delete;
    EditorFrame& operator=(const EditorFrame&) = delete;

    HWND getWindow() const { return window; }
    // Makes the client area width x height.
    void setClientSize(int width, int height);
    SIZE getClientSize() const;
    // The first child window (the plug-in's), or null.
    HWND getChild() const { return GetWindow(window, GW_CHILD); }
    // Key messages the window received (a plug-in passes on the keys it does not use).
    int getKeyMessages() const { return keyMessages; }

private:
    static LRESULT CALLBACK frameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window = nullptr;
    int keyMessages = 0;
};

// Sets a DWORD value under HKEY_CURRENT_USER and puts the previous state back at the end.
class ScopedUserValue {
public:
    ScopedUserValue(std::wstring key, std::wstring name, DWORD value);
    ~ScopedUserValue();
    ScopedUserValue(const ScopedUserValue&) = delete;
    ScopedUserValue& operator=(const ScopedUserValue&) = delete;
    void set(DWORD value);

private:
    std::wstring key, name;
    bool hadValue = false;
    DWORD previous = 0;
};

// The maker's "GraphicsAcceleration" override (0 GDI, 1 OpenGL) that plug-in objects made from
// now on read.
class ScopedGraphicsMode : public ScopedUserValue {
public:
    explicit ScopedGraphicsMode(DWORD mode);
};

// Handles this thread's window messages for about the given time (at least one pass).
void pumpWindowMessages(int milliseconds);
// The window's pixels as drawn on the screen (its client area).
bool captureWindow(HWND window, RgbImage& image);
// Windows of this thread, visible or not, children included.
int countThreadWindows();
// GDI objects of the process (0 where the system does not count them).
int countGdiObjects();
