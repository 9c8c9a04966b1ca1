/*
 * Converts between points, angles and values, and runs the hover, drag, click and wheel logic of a
 * knob. move() sets the hover zone while no drag is on, and press() reads that zone to choose a
 * rotary or a linear drag, so its choice rests on the last move. Later moves change the value
 * according to dragMode until release() clears it. The setup is fetched from the host when needed,
 * and refresh() must follow each change of value or range to keep the indicator angle and the drag
 * steps right.
 */
#include "gui/KnobInteraction.h"

#include "gui/ValueControl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace gui {

namespace {

// floor also wraps negatives into the turn: -0.25 becomes 0.75.
double frac(double v) { return v - std::floor(v); }

} // namespace

KnobInteraction::KnobInteraction(ValueControl& control, Host& host, IntervalTimer* dragClock)
    : control(control), host(host), dragMapper(dragClock) {}

bool KnobInteraction::anglesClose(float a, float b, float tolerance) {
    // 0.99 and 0.01 differ by 0.02 here, not 0.98, thanks to the shifted comparisons.
    return std::fabs(a - b) < tolerance || std::fabs(a + 1 - b) < tolerance || std::fabs(a - 1 - b) < tolerance;
}

double KnobInteraction::arcStart(const Setup& setup) const {
    // Centres the gap at the bottom: a sweep of 300 starts at 0.583 turn, or 210 degrees, and ends
    // at 150. rotationOffset turns the whole arc.
    return frac((2.0 - setup.sweepAngle / 360.0) * 0.5 + setup.rotationOffset / 360.0);
}

double KnobInteraction::angleOfValue(int v) const {
    const Setup setup = host.knobSetup();
    const int minimum = control.minimum, maximum = control.maximum;
    // Halfway through the range with a sweep of 300 is 0.583 + 0.417 = 1, wrapped to 0, straight
    // up. The range must not be empty, as it is the divisor.
    return frac(arcStart(setup) + (setup.sweepAngle / 360.0) * (v - minimum) / static_cast<double>(maximum - minimum));
}

int KnobInteraction::valueAtAngle(float angle) const {
    const Setup setup = host.knobSetup();
    const int minimum = control.minimum, maximum = control.maximum;
    const float s = static_cast<float>(setup.sweepAngle) / 360.0f;
    // Taking off half a turn moves the wrap point into the middle of the gap, so t rises steadily
    // along the arc.
    const float t = static_cast<float>(frac(angle - setup.rotationOffset / 360.0f - 0.5f));
    // For 0..100 and a sweep of 300, angle 0 gives t 0.5 and value 50. Angle 0.5, in the gap,
    // gives -9, outside the range.
    const float v = (t - (1 - s) / 2) / s * static_cast<float>(maximum - minimum) + static_cast<float>(minimum) + 0.5f;
    // Both limits fit an int; casting a float beyond its range would be undefined.
    return static_cast<int>(std::clamp(v, -2e9f, 2e9f));
}

float KnobInteraction::angleAt(Point point) const {
    const int dx = point.x - control.getWidth() / 2;
    const int dy = point.y - control.getHeight() / 2;
    if (dx == 0 && dy == 0) return 0;
    // y grows downwards, so atan2 already runs clockwise, but from the right; the added quarter
    // turn puts 0 at the top.
    return static_cast<float>(frac(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) / (2 * std::numbers::pi) + 0.25));
}

bool KnobInteraction::ringTest(const Setup& setup, Point point, float centre, float halfWidth) const {
    if (!anglesClose(angleAt(point), centre, halfWidth / 360.0f)) return false;
    const long long dx = point.x - control.getWidth() / 2, dy = point.y - control.getHeight() / 2;
    // Squares are compared to avoid a root, in long long so that they do not overflow.
    const long long d2 = dx * dx + dy * dy;
    const long long inner = setup.innerRadius, outer = setup.outerRadius;
    return d2 >= inner * inner && d2 <= outer * outer;
}

bool KnobInteraction::onArc(Point point) const {
    const Setup setup = host.knobSetup();
    // Measured from the middle of the arc: a sweep of 180 with a grab angle of 30 reaches 120
    // degrees to each side.
    return ringTest(setup, point, setup.rotationOffset / 360.0f, setup.sweepAngle / 2.0f + setup.grabAngle);
}

void KnobInteraction::refresh(int shown) {
    // Set before the host is called, because the host compares this angle with the one it last
    // drew.
    indicatorAngle = static_cast<float>(angleOfValue(shown));
    host.knobStateChanged(false);
    dragMapper.steps = control.maximum - control.minimum;
}

void KnobInteraction::setHoverZone(HoverZone zone) {
    if (zone == hoverZone) return;
    hoverZone = zone;
    host.knobStateChanged(false);
}

void KnobInteraction::press(int button, Point point, std::uint32_t mods) {
    if (button != LeftButton) return;
    control.setModifierMode(mods);
    if (lookupDragMode(mods) & DragReset) {
        control.jumpTo(control.defaultValue);
        // dragMode stays None, so moves after a reset do not drag.
        return;
    }
    if (hoverZone == HoverZone::OverIndicator) {
        dragMode = DragMode::Rotary;
        // Both angles are kept so that the drag is relative and the value does not jump to the
        // pointer when it is grabbed off centre.
        pointerAngleAtPress = angleAt(point);
        valueAngleAtPress = indicatorAngle;
        host.knobStateChanged(true);
    } else if (host.knobSetup().hasBack) {
        dragMode = DragMode::Linear;
        lastY = point.y;
        dragMapper.onPress(point);
    }
}

void KnobInteraction::move(Point point, std::uint32_t mods) {
    const Setup setup = host.knobSetup();
    if (dragMode == DragMode::None) {
        const bool onIndicator = ringTest(setup, point, indicatorAngle, setup.grabAngle);
        setHoverZone(onIndicator ? HoverZone::OverIndicator : HoverZone::OverKnob);
        return;
    }
    control.setModifierMode(mods);
    if (dragMode == DragMode::Linear) {
        const int dy = lastY - point.y; // upward is positive
        lastY = point.y;
        if (const int steps = dragMapper.mapDragFromPoint(control, point, dy, mods))
            control.changeValue(EditChange, steps);
        return;
    }
    // Grabbed at 0.02 with the indicator at 0, a move to 0.12 asks for the value at 0.10: 62 for
    // 0..100 and a sweep of 300.
    const int target = valueAtAngle(angleAt(point) + valueAngleAtPress - pointerAngleAtPress);
    const int range = control.maximum - control.minimum;
    // A move across the gap of the arc would flip the value from one end to the other.
    if (setup.preventJumps && std::abs(static_cast<long long>(target) - control.value) > range * 0.5) return;
    control.changeValue(EditChange, target - control.getRawValue());
}

void KnobInteraction::releaseInEdit(int button, Point point, std::uint32_t mods) {
    // A click on the ring of a knob without a back image sets the clicked angle; it belongs to
    // the press's edit, before its end.
    if (button == LeftButton && dragMode == DragMode::None && control.isEditing() && !host.knobSetup().hasBack &&
        onArc(point) && !(lookupDragMode(mods) & DragReset))
        control.jumpTo(valueAtAngle(angleAt(point)));
}

void KnobInteraction::release(int button) {
    if (button == LeftButton && dragMode != DragMode::None) {
        control.setModifierMode(0);
        dragMode = DragMode::None;
        host.knobStateChanged(true);
    }
}

void KnobInteraction::enter() { setHoverZone(HoverZone::OverKnob); }

// Leaving during a drag changes only the zone; dragMode stays, so the drag goes on.
void KnobInteraction::exit() { setHoverZone(HoverZone::Outside); }

void KnobInteraction::wheel(int phase, float amount, std::uint32_t mods) {
    if (dragMode != DragMode::None) return;
    const Setup setup = host.knobSetup();
    // Reverses the wheel when the arc starts right of the top: a sweep of 90 turned by 90 runs
    // from 45 down to 135 degrees, so its values grow downwards. Ranges of 100 steps or more keep
    // the usual direction.
    if (dragMapper.steps < 100 && setup.rotationOffset - setup.sweepAngle / 2 > 0) amount = -amount;
    control.wheelEdit(dragMapper, phase, amount, mods);
}

} // namespace gui
