// What a rotary knob decides from pointer and wheel input, apart from its drawing: the angle of a
// point and of a value, the zones of the ring, the linear and rotary drags and the value steps of
// each move or wheel turn, the reset and the click on the ring. It edits a value control through
// the control's own edit phases and tells its host when the look changes. [ui], or the render
// thread under the GUI lock.
// Angles are in turns: 0 points up and grows clockwise.
#pragma once
#include "foundation/IntervalTimer.h"
#include "gui/Geometry.h"
#include "gui/ValueDragMapper.h"

#include <cstdint>

namespace gui {

class ValueControl;

class KnobInteraction {
public:
    enum class HoverZone { Outside, OverKnob, OverIndicator };
    enum class DragMode { None, Linear, Rotary };

    // The arc and the ring as the knob's properties and style hold them at the moment.
    struct Setup {
        // Degrees of the range, 1..360, and degrees the arc is turned, -359..359.
        int sweepAngle = 300, rotationOffset = 0;
        // The ring that answers the pointer, in pixels from the centre.
        int innerRadius = 2, outerRadius = 0;
        // Half-width in degrees of the zone around the indicator that grabs it.
        float grabAngle = 30.0f;
        // A back image: it is the hit zone and a press elsewhere drags linearly. Without one the
        // ring answers the pointer and a click on it sets the clicked angle.
        bool hasBack = false;
        // A rotary drag ignores a move that would change the value by more than half the range.
        bool preventJumps = true;
    };

    class Host {
    public:
        virtual Setup knobSetup() const = 0;
        // The zone, the drag mode or the indicator changed; always: repaint even when the drawing
        // still matches.
        virtual void knobStateChanged(bool always) = 0;

    protected:
        ~Host() = default;
    };

    // Edits control, which gives the size and the range; owns dragClock (null makes the
    // platform's stopwatch).
    KnobInteraction(ValueControl& control, Host& host, IntervalTimer* dragClock = nullptr);
    KnobInteraction(const KnobInteraction&) = delete;
    KnobInteraction& operator=(const KnobInteraction&) = delete;

    // The angle of a local point (0 for the centre), of a value, and the value at an angle (not
    // clamped).
    float angleAt(Point point) const;
    double angleOfValue(int v) const;
    int valueAtAngle(float angle) const;
    // The point lies on the ring within the arc's half-width plus the grab angle of its middle.
    bool onArc(Point point) const;
    // |a - b| below tolerance, across the turn from 1 to 0 too.
    static bool anglesClose(float a, float b, float tolerance);

    // The indicator points at shown's angle, and the drag steps follow the control's range.
    void refresh(int shown);

    // Input in local coordinates. press comes after the control began its edit; releaseInEdit
    // before the control ends it, release after.
    void press(int button, Point point, std::uint32_t mods);
    void move(Point point, std::uint32_t mods);
    void releaseInEdit(int button, Point point, std::uint32_t mods);
    void release(int button);
    void enter();
    void exit();
    // A wheel phase (0 start, 1 motion, 2 end) with the vertical component of the wheel's speed.
    void wheel(int phase, float amount, std::uint32_t mods);

    float getIndicatorAngle() const { return indicatorAngle; }
    HoverZone getHoverZone() const { return hoverZone; }
    DragMode getDragMode() const { return dragMode; }
    ValueDragMapper& getDragMapper() { return dragMapper; }

private:
    double arcStart(const Setup& setup) const;
    // The point's angle is within halfWidth degrees of centre and it lies on the ring.
    bool ringTest(const Setup& setup, Point point, float centre, float halfWidth) const;
    void setHoverZone(HoverZone zone);

    ValueControl& control;
    Host& host;
    ValueDragMapper dragMapper;
    float indicatorAngle = 0;
    float valueAngleAtPress = 0;
    float pointerAngleAtPress = 0;
    int lastY = 0;
    DragMode dragMode = DragMode::None;
    HoverZone hoverZone = HoverZone::Outside;
};

} // namespace gui
