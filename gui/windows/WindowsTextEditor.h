// The text editor's native box: a subclassed "EDIT" child of the window control's window.
#pragma once
#include "gui/TextEditor.h"

#include <windows.h>

namespace gui {

class WindowsControl;

class WindowsTextEditor : public TextEditor {
public:
    WindowsTextEditor(UserInterface& ui, WindowsControl* control);
    ~WindowsTextEditor() override;

    void componentDeleted(Component* component) override;
    // The edit box while open.
    HWND getEditWindow() const { return editWindow; }

protected:
    void openNativeEditor() override;
    void moveNativeEditor() override;
    void closeNativeEditor() override;
    void selectAll() override;
    void fetchText() override;

private:
    static LRESULT CALLBACK editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    WindowsControl* control;
    HFONT font = nullptr;
    HWND editWindow = nullptr;
    WNDPROC previousProc = nullptr;
};

} // namespace gui
