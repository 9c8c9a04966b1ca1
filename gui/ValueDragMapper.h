// Turns mouse drags and wheel values into whole value steps: the process-wide table of what a
// modifier-key combination means, and a mapper with speed-dependent acceleration and carried
// remainders. [ui], or the render thread under the GUI lock.
#pragma once
#include "foundation/IntervalTimer.h"
#include "foundation/Property.h"
#include "gui/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gui {

class Control;

// Mode bits of a modifier combination.
enum DragMode : std::uint32_t { DragReset = 1, DragFine = 2, DragLinked = 4 };

struct DragModeEntry {
    std::uint32_t combination;
    std::uint32_t mode;
};

// Ctrl resets, Shift is fine, Alt is linked, Shift+Alt fine and linked.
std::vector<DragModeEntry>& dragModeTable();
// The mode bits of the entry whose combination equals mask & 0x87; 0 when none matches.
std::uint32_t lookupDragMode(std::uint32_t mask);
// Replaces the combination of the entry with that mode, or appends one.
void setDragMode(std::uint32_t mode, std::uint32_t combination);
// Back to the default table.
void resetDragModes();

class ValueDragMapper {
public:
    // The mapper owns clock; null makes the platform's stopwatch.
    explicit ValueDragMapper(IntervalTimer* clock = nullptr);
    ValueDragMapper(const ValueDragMapper&) = delete;
    ValueDragMapper& operator=(const ValueDragMapper&) = delete;

    Property<bool> acceleration{nullptr, true};
    Property<float> fineFactor{nullptr, 0.1f};
    // Pixels of drag that cover all steps.
    Property<int> dragRange{nullptr, 200};
    Property<int> steps{nullptr, 4096};

    // Starts a drag gesture.
    void onPress(Point point);
    // A drag of delta pixels after the press; 0 while a double-click may still follow.
    int mapDragFromPoint(Control& control, Point point, int delta, std::uint32_t mods);
    int mapDrag(int delta, std::uint32_t mods);
    // Phase 0 starts a wheel gesture, phase 1 maps value, others give 0.
    int wheel(int phase, float value, std::uint32_t mods);
    int mapWheel(float value, std::uint32_t mods);

    float getDragRemainder() const { return dragRemainder; }
    float getWheelRemainder() const { return wheelRemainder; }
    Point getPressPoint() const { return pressPoint; }

private:
    float accelerate(float v);
    void restartGesture();

    float dragRemainder = 0;
    std::unique_ptr<IntervalTimer> clock;
    Point pressPoint{-1, -1};
    int lastWheelDirection = 0;
    float wheelRemainder = 0;
};

} // namespace gui
