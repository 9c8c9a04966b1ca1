// The user interface on Windows: creates the window control inside the host's window and the
// platform objects the toolkit asks for.
#pragma once
#include "gui/Geometry.h"
#include "gui/UserInterface.h"
#include "gui/opengl/GLFunctions.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace gui {

class AcceleratedWindowsControl;
class WindowsControl;

// Style and title of a message box for a set of buttons (bit 0 OK, bit 1 OK and Cancel).
struct MessageBoxLayout {
    UINT style;
    const wchar_t* title;
};
MessageBoxLayout getMessageBoxLayout(int buttons);

// An image the window could not load, told to the debugger's output.
void reportImageFailureToDebugger(std::string_view name, const char* reason);

class WindowsInterface : public UserInterface {
public:
    // graphicsAcceleration is the shared "GraphicsAcceleration" setting: 0 draws with GDI, any
    // other value with OpenGL, falling back to GDI when the OpenGL set-up fails. openGL replaces
    // opengl32's entry points when given.
    WindowsInterface(HWND parentWindow, const Rect& rect, int graphicsAcceleration = 0,
                     const gl::Functions* openGL = nullptr);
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
    // The OpenGL root control tells of its end (it may be deleted before the interface).
    void acceleratedControlDeleted() { accelerated = nullptr; }

private:
    AcceleratedWindowsControl* accelerated = nullptr;
    WindowsControl* rootControl = nullptr;
};

} // namespace gui
