// What both host editors do with their window: build it inside the host's window and tear it
// down again, and the fallback that resizes the host's windows when the host cannot.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>

#include "window/hostviews/ProductWindow.h"

namespace window {

namespace hostviews {

// The product window inside parent at the model's interface size, drawn in graphicsAcceleration's
// mode (below 0: as the shared "GraphicsAcceleration" setting chooses); null when it cannot be
// made (nothing is left behind). The calling thread becomes the window's and the model's thread.
std::unique_ptr<GenericPluginInterface> openWindow(HWND parent, framework::GenericPlugin* model,
                                                   GenericPluginInterface::InterfaceListener* listener,
                                                   ProductWindowFactory factory, int graphicsAcceleration);

// Stores the window's own state in the model, stops drawing (the OpenGL render thread with it)
// and destroys the window.
void closeWindow(std::unique_ptr<GenericPluginInterface>& window);

// Holds back the window's OpenGL presentation for the life of the scope, while the editor or the
// host changes window geometry around it.
class GeometryChange {
public:
    explicit GeometryChange(const GenericPluginInterface* window);
    ~GeometryChange();
    GeometryChange(const GeometryChange&) = delete;
    GeometryChange& operator=(const GeometryChange&) = delete;

private:
    std::recursive_mutex* lock = nullptr;
};

// The Win32 window of the window's root control, or null.
HWND getWindowHandle(const GenericPluginInterface* window);

// Resizes h to width x height, each borderless child window around it by the same amount and
// the first framed or top-level ancestor by that amount plus its frame, kept inside the work area
// of its monitor.
void resizeHostWindows(HWND h, int width, int height);

} // namespace hostviews

} // namespace window
