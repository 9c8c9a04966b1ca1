/*
 * Converts pointer drags and wheel amounts into whole value steps and carries the fraction over to
 * the next call, so slow movement still adds up. A press or wheel phase 0 restarts the clock and
 * clears both remainders and the wheel direction; later calls of the gesture build on that state.
 * The meaning of the modifier keys comes from one process-wide table that both paths consult.
 */
#include "gui/ValueDragMapper.h"

#include "gui/Control.h"
#include "gui/UserInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gui {

namespace {

std::vector<DragModeEntry> defaultModes() {
    return {{ModCtrl, DragReset}, {ModShift, DragFine}, {ModAlt, DragLinked}, {ModShift | ModAlt, DragFine | DragLinked}};
}

} // namespace

std::vector<DragModeEntry>& dragModeTable() {
    static std::vector<DragModeEntry> table = defaultModes();
    return table;
}

std::uint32_t lookupDragMode(std::uint32_t mask) {
    // Other bits are dropped first, then the match is exact: Shift+Alt finds its own entry, not
    // that of Shift.
    const std::uint32_t keys = mask & (ModShift | ModAlt | ModCtrl | ModReserved);
    for (const DragModeEntry& e : dragModeTable())
        if (e.combination == keys) return e.mode;
    return 0;
}

void setDragMode(std::uint32_t mode, std::uint32_t combination) {
    // Entries are replaced by mode but looked up by combination, so when two modes share a
    // combination the earlier entry wins.
    for (DragModeEntry& e : dragModeTable())
        if (e.mode == mode) {
            e.combination = combination;
            return;
        }
    dragModeTable().push_back({combination, mode});
}

void resetDragModes() { dragModeTable() = defaultModes(); }

ValueDragMapper::ValueDragMapper(IntervalTimer* clock) : clock(clock ? clock : IntervalTimer::create()) {}

void ValueDragMapper::restartGesture() {
    clock->restart();
    dragRemainder = 0;
    wheelRemainder = 0;
    lastWheelDirection = 0;
}

void ValueDragMapper::onPress(Point point) {
    restartGesture();
    pressPoint = point;
}

float ValueDragMapper::accelerate(float v) {
    // The floor of 20 ms keeps a zero or tiny reading out of the division.
    const float dt = static_cast<float>(std::max<std::uint32_t>(clock->getElapsedMs(), 20));
    clock->restart();
    // The factor rises from fineFactor at rest to 1 at 0.1 pixels per ms. With fineFactor 0.1, 1
    // pixel in 20 ms gives speed 0.05 and factor 0.55.
    const float speed = std::clamp(std::fabs(v) / dt, 0.0f, 0.1f);
    const float fine = fineFactor;
    return v * (speed * 10.0f * (1.0f - fine) + fine);
}

int ValueDragMapper::mapDrag(int delta, std::uint32_t mods) {
    float v = static_cast<float>(delta);
    const int n = steps;
    if (lookupDragMode(mods) & DragFine)
        v *= fineFactor;
    else if (acceleration && n >= 100)
        v = accelerate(v);
    // Coarse values move at most one step per 20 pixels.
    const int divisor = std::max(1, std::min(dragRange.get(), n * 20));
    // With 4 steps the divisor is 80: a drag of 10 pixels gives 0.5, so 0 steps, and the next 10
    // complete one.
    const float r = static_cast<float>(n) * v / static_cast<float>(divisor) + dragRemainder;
    const int result = static_cast<int>(r);
    dragRemainder = r - static_cast<float>(result);
    return result;
}

int ValueDragMapper::mapDragFromPoint(Control& control, Point point, int delta, std::uint32_t mods) {
    if (control.doubleClickEnabled && pressPoint != Point(-1, -1)) {
        // The second click of a double-click must not move the value.
        const bool near = std::abs(point.x - pressPoint.x) <= 4 && std::abs(point.y - pressPoint.y) <= 4;
        const bool soon =
            clock->getElapsedMs() <= static_cast<std::uint32_t>(std::max(0, control.getUserInterface().getDoubleClickTime()));
        if (near && soon) return 0;
        // Clearing the mark ends the double-click test for the rest of the gesture, even if the
        // pointer returns.
        pressPoint = Point(-1, -1);
    }
    return mapDrag(delta, mods);
}

int ValueDragMapper::wheel(int phase, float value, std::uint32_t mods) {
    if (phase == 0) {
        restartGesture();
        pressPoint = Point(-1, -1);
        return 0;
    }
    return phase == 1 ? mapWheel(value, mods) : 0;
}

int ValueDragMapper::mapWheel(float value, std::uint32_t mods) {
    const int n = steps;
    float r;
    if (n < 100) {
        const int sign = value > 0 ? 1 : (value < 0 ? -1 : 0);
        r = static_cast<float>(sign) * std::sqrt(std::fabs(value)) + wheelRemainder;
        if (sign != 0 && sign != lastWheelDirection) {
            // The first notch after a change of direction always moves one step.
            if (sign < 0 && r > -1) r = -1;
            if (sign > 0 && r < 1) r = 1;
            lastWheelDirection = sign;
        }
    } else {
        if (lookupDragMode(mods) & DragFine) value *= fineFactor;
        r = static_cast<float>(n) * value + wheelRemainder;
    }
    // A NaN kept in wheelRemainder would spoil the calls that follow, and converting it to int is
    // undefined.
    if (!std::isfinite(r)) r = 0;
    const int result = static_cast<int>(std::clamp(r, -1e9f, 1e9f));
    wheelRemainder = r - static_cast<float>(result);
    return result;
}

} // namespace gui
