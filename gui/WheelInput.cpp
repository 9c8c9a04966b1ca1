/*
 * Turns one wheel message into a speed and a distance along a single axis, with WheelClock
 * supplying the gap between messages that the speed depends on.
 */
#include "gui/WheelInput.h"

#include <algorithm>

namespace gui {

namespace {

constexpr float kNotchPerUnit = 0.008333334f; // one notch = 120 units
constexpr float kDistancePerNotch = 25.0f;
constexpr std::uint32_t kMinGapMs = 10, kMaxGapMs = 500;

} // namespace

WheelInput makeWheelInput(int delta, std::uint32_t gapMs, bool horizontal, std::uint32_t mods) {
    const std::uint32_t gap = std::clamp(gapMs, kMinGapMs, kMaxGapMs);
    const float notches = static_cast<float>(delta) * kNotchPerUnit;
    const float distance = notches * kDistancePerNotch;
    // A delta of 120 after 10 ms gives distance 25 and speed 0.1. The clamped gap also rules out a
    // division by zero.
    const float speed = notches * (10.0f / static_cast<float>(gap)) * 0.1f; // notches per ms
    WheelInput in;
    in.mods = mods;
    if (!horizontal && (mods & (ModShift | ModCtrl)) == (ModShift | ModCtrl)) {
        horizontal = true;
        in.mods &= ~static_cast<std::uint32_t>(ModShift | ModCtrl);
    }
    if (horizontal) {
        in.speed = {speed, 0};
        in.distance = {distance, 0};
    } else {
        in.speed = {0, speed};
        in.distance = {0, distance};
    }
    return in;
}

std::uint32_t WheelClock::gap(bool horizontal, std::uint32_t nowMs) {
    std::uint32_t& l = last[horizontal ? 0 : 1];
    // Unsigned subtraction gives the right gap even when the millisecond counter wraps past zero.
    const std::uint32_t g = nowMs - l;
    l = nowMs;
    return g;
}

} // namespace gui
