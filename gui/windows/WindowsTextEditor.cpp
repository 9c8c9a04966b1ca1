/*
 * Lays a Win32 edit box over a text while it is being edited. Opening copies the text in, and
 * fetchText copies it back, which has to happen before the box is closed. Key presses pass through
 * editProc, which finds its editor through the window's user data. The editor owns the box and its
 * font until it closes them or the control goes away.
 */
#include "gui/windows/WindowsTextEditor.h"

#include "foundation/TextEncoding.h"
#include "gui/windows/WindowsControl.h"
#include "gui/windows/WindowsText.h"

#include <vector>

namespace gui {

WindowsTextEditor::WindowsTextEditor(UserInterface& ui, WindowsControl* control) : TextEditor(ui), control(control) {
    if (control) Component::link(*this, *control);
}

WindowsTextEditor::~WindowsTextEditor() {
    // Closed here because the base destructor can no longer reach this class's override.
    if (openState) {
        closeNativeEditor();
        openState = false;
    }
}

void WindowsTextEditor::componentDeleted(Component* component) {
    if (component == control) {
        // The window and its children are gone with the control.
        editWindow = nullptr;
        // WM_SETFONT does not hand over ownership, so the font outlives the window and has to be
        // deleted separately.
        if (font) DeleteObject(font);
        font = nullptr;
        control = nullptr;
    }
    TextEditor::componentDeleted(component);
}

void WindowsTextEditor::openNativeEditor() {
    if (!control || !control->getWindow()) return;
    DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
    if (alignment == 1) style |= ES_CENTER;
    if (alignment == 2) style |= ES_RIGHT;
    const Rect r = rect;
    const Utf16String wide = utf8ToUtf16(textObject->text.get());
    editWindow = CreateWindowExW(0, L"EDIT", wide.c_str(), style, r.left, r.top, r.width(), r.height(),
                                 control->getWindow(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!editWindow) return;
    // The user data must be in place before the procedure is replaced, since editProc looks up the
    // editor there from its first message on.
    SetWindowLongPtrW(editWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(editWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowsTextEditor::editProc)));
    // With any other kind of text object the box keeps its default font.
    if (auto* windowsText = dynamic_cast<WindowsText*>(textObject)) {
        font = windowsText->createFont();
        SendMessageW(editWindow, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    SetFocus(editWindow);
    selectAll();
}

void WindowsTextEditor::moveNativeEditor() {
    if (!editWindow) return;
    const Rect r = rect;
    SetWindowPos(editWindow, nullptr, r.left, r.top, r.width(), r.height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowsTextEditor::closeNativeEditor() {
    if (editWindow) {
        // The old procedure goes back first, so that the messages sent during destruction no
        // longer reach the editor.
        SetWindowLongPtrW(editWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc));
        SetWindowLongPtrW(editWindow, GWLP_USERDATA, 0);
        DestroyWindow(editWindow);
        editWindow = nullptr;
    }
    if (font) DeleteObject(font);
    font = nullptr;
}

void WindowsTextEditor::selectAll() {
    if (editWindow) SendMessageW(editWindow, EM_SETSEL, 0, -1);
}

void WindowsTextEditor::fetchText() {
    if (!editWindow) return;
    const LRESULT length = SendMessageW(editWindow, WM_GETTEXTLENGTH, 0, 0);
    // One more than the length, because the size given to WM_GETTEXT counts the terminating zero
    // while its result does not: "abc" needs 4 and returns 3. The reported length may also exceed
    // the real one, so the text is cut by the result.
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, 0);
    const LRESULT got = SendMessageW(editWindow, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    textObject->text = utf16ToUtf8(Utf16StringView(buffer.data(), static_cast<std::size_t>(got)));
}

LRESULT CALLBACK WindowsTextEditor::editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* editor = reinterpret_cast<WindowsTextEditor*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!editor) return DefWindowProcW(hwnd, message, wParam, lParam);
    WNDPROC previous = editor->previousProc;
    // Enter and Tab are handled as WM_KEYDOWN; a single-line box would beep at their characters.
    if (message == WM_CHAR && (wParam == 13 || wParam == 9)) return 0;
    LRESULT result = CallWindowProcW(previous, hwnd, message, wParam, lParam);
    switch (message) {
    case WM_GETDLGCODE:
        // Keeps a surrounding dialog from taking Enter, Tab and Escape for its own navigation.
        result |= DLGC_WANTALLKEYS;
        break;
    case WM_KEYDOWN:
        // These handlers run after the standard procedure, and only the local result is used after
        // them, so a handler may close the box.
        if (wParam == VK_RETURN)
            editor->onEnterKey();
        else if (wParam == VK_TAB)
            editor->onTabKey(GetKeyState(VK_SHIFT) < 0);
        else if (wParam == VK_ESCAPE)
            editor->onEscapeKey();
        else if (wParam == 'A' && GetKeyState(VK_CONTROL) < 0)
            editor->selectAll();
        break;
    default:
        break;
    }
    return result;
}

} // namespace gui
