// A top-level host window on the test's thread with the interface inside it, message pumping, and
// read-back of the window's pixels through WM_PRINTCLIENT.
#pragma once
#include "gui/Canvas.h"
#include "gui/Control.h"
#include "gui/windows/WindowsBitmap.h"
#include "gui/windows/WindowsControl.h"
#include "gui/windows/WindowsInterface.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace guiwin {

// Messages the host window received.
struct HostLog {
    std::vector<std::pair<UINT, WPARAM>> keys;
};

inline LRESULT CALLBACK hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The user data stays zero until createHostWindow stores the log, so messages sent during
    // creation arrive with a null log and go straight to DefWindowProcW.
    auto* log = reinterpret_cast<HostLog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (log && (message == WM_KEYDOWN || message == WM_KEYUP)) log->keys.emplace_back(message, wParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

inline HWND createHostWindow(HostLog* log, int width = 400, int height = 300) {
    // A class name can be registered once per process, so later calls skip it. As the function is
    // inline, its files share this one flag.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = hostProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"OrvellaTestHost";
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        RegisterClassW(&wc);
        registered = true;
    }
    HWND host = CreateWindowExW(0, L"OrvellaTestHost", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, width,
                                height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(host, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(log));
    return host;
}

// Dispatches messages for ms milliseconds (at least one pass).
inline void pump(DWORD ms = 0) {
    // With ms 0 the difference tested at the end is zero or negative, so the loop makes one pass.
    // The signed difference also keeps the wait right when the 32-bit tick count wraps.
    const DWORD end = GetTickCount() + ms;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (ms) Sleep(1);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

// A rectangle of one colour over the whole control.
struct Shape : gui::Control {
    Shape(gui::UserInterface& ui, gui::Color colour) : gui::Control(ui), colour(colour) {}
    void paint(gui::Canvas& canvas) override { canvas.fillRect(getLocalRect(), colour); }
    gui::Color colour;
};

// What the window's pixels look like, read through WM_PRINTCLIENT.
inline std::unique_ptr<gui::WindowsBitmap> printClient(HWND window, int width, int height) {
    auto bitmap = std::make_unique<gui::WindowsBitmap>(width, height);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    // The previous object is kept and selected back before DeleteDC, so the bitmap is no longer
    // held by the context when that goes.
    HGDIOBJ old = SelectObject(dc, bitmap->getSection());
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    // GDI batches its drawing; without the flush the pixels could be read from memory before the
    // last calls have reached them.
    GdiFlush();
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

// The mask drops the top byte, so alpha takes no part in a comparison.
inline std::uint32_t rgbAt(gui::Bitmap& bitmap, int x, int y) { return bitmap.row(y)[x] & 0xffffffu; }

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = createHostWindow(&hostLog);
        ASSERT_NE(host, nullptr);
        ui = std::make_unique<gui::WindowsInterface>(host, gui::Rect(10, 20, 210, 120));
        control = ui->getWindowsControl();
        ASSERT_NE(control->getWindow(), nullptr);
        pump();
    }
    void TearDown() override {
        // The interface goes while its host still exists, since destroying a host window destroys
        // its child windows too. The last pump dispatches what is left in the queue.
        ui.reset();
        DestroyWindow(host);
        pump();
    }

    HostLog hostLog;
    HWND host = nullptr;
    std::unique_ptr<gui::WindowsInterface> ui;
    gui::WindowsControl* control = nullptr;
};

} // namespace guiwin
