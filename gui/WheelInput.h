// The arithmetic that turns one wheel message of the window into the speed and distance the
// root control's wheel routing takes.
#pragma once
#include "gui/Control.h"

#include <cstdint>

namespace gui {

struct WheelInput {
    WheelVector speed;
    WheelVector distance;
    std::uint32_t mods = 0;
};

// delta: the signed wheel amount of the message (120 per notch; positive away from the user or to
// the right). gapMs: time since the previous message of the same direction, clamped to 10..500.
// A vertical message with Shift and Ctrl held scrolls horizontally, without those two bits.
WheelInput makeWheelInput(int delta, std::uint32_t gapMs, bool horizontal, std::uint32_t mods);

// Remembers the time of the last wheel message of each direction.
class WheelClock {
public:
    // The gap since the previous message of this direction (ms, unclamped); now becomes the last.
    std::uint32_t gap(bool horizontal, std::uint32_t nowMs);

private:
    std::uint32_t last[2] = {0, 0};
};

} // namespace gui
