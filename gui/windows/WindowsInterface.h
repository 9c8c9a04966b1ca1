// The user interface on Windows: creates the window control inside the host's window and the
// platform objects the toolkit asks for.
#pragma once
#include "gui/Geometry.h"
#include "gui/UserInterface.h"

#include <windows.h>

#include <string>

namespace gui {

class WindowsControl;

// Style and title of a message box for a set of buttons (bit 0 OK, bit 1 OK and Cancel).
struct MessageBoxLayout {
    UINT style;
    const wchar_t* title;
};
MessageBoxLayout getMessageBoxLayout(int buttons);

class WindowsInterface : public UserInterface {
public:
    WindowsInterface(HWND parentWindow, const Rect& rect);
    ~WindowsInterface() override;

    Bitmap* createBitmap() override;
    OpenSaveDialog* createOpenDialog() override;
    PopupMenu* createPopupMenu() override;
    OpenSaveDialog* createSaveDialog() override;
    SelectFolderDialog* createSelectFolderDialog() override;
    Text* createText() override;
    TextEditor* createTextEditor() override;
    Timer* createTimer() override;
    int getDoubleClickHeight() override;
    int getDoubleClickTime() override;
    RootControl* getRootControl() override;
    bool showMessageBox(const std::string& text, int buttons) override;

    WindowsControl* getWindowsControl() const { return rootControl; }

private:
    WindowsControl* rootControl = nullptr;
};

} // namespace gui
