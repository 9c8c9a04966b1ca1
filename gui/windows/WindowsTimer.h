// A timer that ticks as a window timer of its window control.
#pragma once
#include "gui/Timer.h"

#include <cstdint>

namespace gui {

class WindowsControl;

class WindowsTimer : public Timer {
public:
    WindowsTimer(UserInterface& ui, WindowsControl* window);
    ~WindowsTimer() override;

    void componentDeleted(Component* component) override;

    std::uint32_t id = 0;
    // Null once the window is gone: later starts do nothing.
    WindowsControl* window;
    bool added = false;

protected:
    void stop() override;
    void start() override;
};

} // namespace gui
