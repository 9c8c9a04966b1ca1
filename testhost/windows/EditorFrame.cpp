/*
 * Gives tests a real top-level window to hold an editor, with ways to run it, capture its pixels
 * and count its resources. Posted input reaches the frame only when dispatched, so
 * pumpWindowMessages() must run on the thread that created it. The counts cover the current
 * thread's windows and the whole process's GDI objects. The registry helpers set a user value for
 * an object's lifetime and then restore or delete it.
 */
#include "testhost/windows/EditorFrame.h"

namespace {

const wchar_t kFrameClass[] = L"OrvellaTestHostFrame";

// The flag is set only on success, so a failed registration is tried again with the next frame.
void registerFrameClass(WNDPROC proc) {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kFrameClass;
    registered = RegisterClassExW(&wc) != 0;
}

// Shared by window creation and both size calculations, which must agree for the client size to
// come out right. WS_CLIPCHILDREN keeps the frame from painting over the editor inside it.
constexpr DWORD kFrameStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// Adds one for the top-level window and one for each descendant, through the counter passed as
// LPARAM. Returning TRUE keeps the enumeration going.
BOOL CALLBACK countOne(HWND window, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    EnumChildWindows(window, [](HWND, LPARAM c) -> BOOL { ++*reinterpret_cast<int*>(c); return TRUE; }, count);
    return TRUE;
}

} // namespace

// Counts keys that arrive at the frame itself rather than at a child window. The pointer is null
// for messages sent during creation, before the constructor stores it.
LRESULT CALLBACK EditorFrame::frameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN || message == WM_KEYUP)
        if (auto* frame = reinterpret_cast<EditorFrame*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) ++frame->keyMessages;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

EditorFrame::EditorFrame(int width, int height) {
    registerFrameClass(&EditorFrame::frameProc);
    RECT r{0, 0, width, height};
    // Grows the rectangle outwards, so left and top turn negative. With 8-pixel borders and a
    // 31-pixel top, 400 by 300 becomes -8, -31, 408, 308, a window of 416 by 339.
    AdjustWindowRectEx(&r, kFrameStyle, FALSE, 0);
    window = CreateWindowExW(0, kFrameClass, L"Orvella test host", kFrameStyle, 20, 20, r.right - r.left,
                             r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) return;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ShowWindow(window, SW_SHOWNORMAL);
}

EditorFrame::~EditorFrame() {
    if (window) DestroyWindow(window);
}

void EditorFrame::setClientSize(int width, int height) {
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, kFrameStyle, FALSE, 0);
    // SWP_NOMOVE makes the call ignore the zero position, so the frame stays where it is.
    SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE EditorFrame::getClientSize() const {
    RECT r{};
    GetClientRect(window, &r);
    return {r.right - r.left, r.bottom - r.top};
}

// Runs at least one pass, so 0 milliseconds drains what is queued and returns without sleeping.
void pumpWindowMessages(int milliseconds) {
    const DWORD end = GetTickCount() + DWORD(milliseconds);
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (milliseconds > 0) Sleep(5);
    } while (int(GetTickCount() - end) < 0);
}

bool captureWindow(HWND window, RgbImage& image) {
    RECT r{};
    if (!window || !GetClientRect(window, &r) || r.right <= 0 || r.bottom <= 0) return false;
    const int w = r.right, h = r.bottom;
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so the first row in memory is the top one.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a row needs no padding, so the copy below can run over all pixels with one index.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (dib && bits) {
        HGDIOBJ old = SelectObject(memory, dib);
        ok = BitBlt(memory, 0, 0, w, h, source, 0, 0, SRCCOPY) != 0;
        // GDI may batch drawing calls; the blit must be finished before the bits are read
        // directly.
        GdiFlush();
        image.width = w;
        image.height = h;
        image.pixels.resize(size_t(w) * size_t(h) * 3);
        const auto* p = static_cast<const uint8_t*>(bits);
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
            // The bitmap stores blue, green, red and an unused byte; the image wants red first.
            image.pixels[i * 3] = p[i * 4 + 2];
            image.pixels[i * 3 + 1] = p[i * 4 + 1];
            image.pixels[i * 3 + 2] = p[i * 4];
        }
        // A bitmap cannot be deleted while selected, so the old one goes back in first.
        SelectObject(memory, old);
    }
    if (dib) DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return ok;
}

int countThreadWindows() {
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), &countOne, reinterpret_cast<LPARAM>(&count));
    return count;
}

int countGdiObjects() { return int(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)); }

ScopedUserValue::ScopedUserValue(std::wstring key, std::wstring name, DWORD value)
    : key(std::move(key)), name(std::move(name)) {
    DWORD size = sizeof previous, type = 0;
    // this-> is required: the parameters of the same name have been moved from. Reading comes
    // before set(), which would overwrite the value to be remembered.
    hadValue = RegGetValueW(HKEY_CURRENT_USER, this->key.c_str(), this->name.c_str(), RRF_RT_REG_DWORD, &type,
                            &previous, &size) == ERROR_SUCCESS;
    set(value);
}

// Removes just the value if there was none before; a key that set() created remains.
ScopedUserValue::~ScopedUserValue() {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return;
    if (hadValue)
        RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous), sizeof previous);
    else
        RegDeleteValueW(k, name.c_str());
    RegCloseKey(k);
}

// Creates the key if it is missing. A failure is not reported, and the value then stays as it was.
void ScopedUserValue::set(DWORD value) {
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
}

ScopedGraphicsMode::ScopedGraphicsMode(DWORD mode) : ScopedUserValue(L"Software\\Veltrane", L"GraphicsAcceleration", mode) {}
