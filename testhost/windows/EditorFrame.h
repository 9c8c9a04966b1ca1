// The host's own top-level window that holds a plug-in editor, and reading a window's pixels
// back for screenshots.
#pragma once

#include <windows.h>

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

// Sets the maker's "GraphicsAcceleration" override (0 GDI, 1 OpenGL) that plug-in objects made
// from now on read, and puts the previous state back at the end.
class ScopedGraphicsMode {
public:
    explicit ScopedGraphicsMode(DWORD mode);
    ~ScopedGraphicsMode();
    ScopedGraphicsMode(const ScopedGraphicsMode&) = delete;
    ScopedGraphicsMode& operator=(const ScopedGraphicsMode&) = delete;
    void set(DWORD mode);

private:
    bool hadValue = false;
    DWORD previous = 0;
};

// Handles this thread's window messages for about the given time (at least one pass).
void pumpWindowMessages(int milliseconds);
// The window's pixels as drawn on the screen (its client area).
bool captureWindow(HWND window, RgbImage& image);
// Windows of this thread, visible or not, children included.
int countThreadWindows();
// GDI objects of the process (0 where the system does not count them).
int countGdiObjects();
