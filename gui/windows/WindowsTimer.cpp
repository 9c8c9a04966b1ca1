/*
 * Registers the timer with its window control; the added flag ensures that only a registered timer
 * is removed.
 */
#include "gui/windows/WindowsTimer.h"

#include "gui/windows/WindowsControl.h"

namespace gui {

WindowsTimer::WindowsTimer(UserInterface& ui, WindowsControl* window) : Timer(ui), window(window) {
    if (window) Component::link(*this, *window);
}

WindowsTimer::~WindowsTimer() { stop(); }

void WindowsTimer::componentDeleted(Component* component) {
    if (component == window) {
        // A deleted control needs no removal, so a later stop returns at once.
        window = nullptr;
        added = false;
    }
    Timer::componentDeleted(component);
}

void WindowsTimer::start() {
    if (!window) return;
    window->addTimer(this);
    added = true;
}

void WindowsTimer::stop() {
    if (!added) return;
    added = false;
    if (window) window->removeTimer(this);
}

} // namespace gui
