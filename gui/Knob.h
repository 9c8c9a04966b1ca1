// A rotary knob: a back image with an overlay rotated to the value's angle. Dragging up and down
// or around the indicator, a wheel, or a click on a ring without a back image changes the value;
// its KnobInteraction decides what input does, the knob draws.
// Angles are in turns: 0 points up and grows clockwise.
#pragma once
#include "gui/KnobInteraction.h"
#include "gui/ValueControl.h"
#include "gui/ValueDragMapper.h"

#include <memory>
#include <string_view>

namespace gui {

class Bitmap;
class Canvas;

class Knob : public RolloverValueControl, private KnobInteraction::Host {
public:
    enum Image : int { BackNormal = 0, BackActive, OverlayNormal, OverlayActive, OverlayRotate, OverlayDown };

    class Style : public Component {
    public:
        explicit Style(UserInterface& ui);
        ~Style() override;

        // Half-width in degrees of the zone around the indicator that grabs it.
        Property<float> grabAngle{nullptr, 30.0f};
        // 0 becomes BackNormal's width / 2 - 2 when the images load.
        Property<int> outerRadius{nullptr, 0};
        Property<int> innerRadius{nullptr, 2};
        Property<int> contentInset{nullptr, 0};

        // The back names may be empty (the image stays as it was); the overlays always load.
        void loadImages(std::string_view backNormal, std::string_view overlayNormal, std::string_view backActive,
                        std::string_view overlayActive, std::string_view overlayRotate, std::string_view overlayDown);
        Bitmap& image(int index) { return *images[index]; }

    private:
        std::unique_ptr<Bitmap> images[6];
    };

    Knob(UserInterface& ui, Style& style, IntervalTimer* dragClock = nullptr);
    ~Knob() override;

    Property<bool> accelerate{this, true};
    // A rotary drag ignores a move that would change the value by more than half the range.
    Property<bool> preventJumps{nullptr, true};
    // Degrees of the range, 1..360.
    Property<int> sweepAngle{this, 300};
    // Degrees the arc is turned, -359..359.
    Property<int> rotationOffset{this, 0};
    Property<bool> showDefaultWhenDisabled{this, false};
    Property<float> fineFactor{this, 0.1f};

    void valuePropertyChanged(const void* property) override;
    void getContentRect(Rect& out) const override;
    int getAlphaAt(Point point) override;
    void paint(Canvas& canvas) override;
    void paintHighlighted(Canvas& canvas, bool highlighted) override;
    void onMouseDown(int button, Point point, std::uint32_t mods) override;
    void onMouseDrag(Point point, std::uint32_t mods) override;
    void onMouseUp(int button, Point point, std::uint32_t mods) override;
    void onMouseEnter() override;
    void onMouseExit() override;
    bool onMouseWheel(int phase, Point point, std::uint32_t mods, WheelVector speed, WheelVector distance) override;

    // The angle of a local point (0 for the centre), of a value, and the value at an angle
    // (not clamped).
    float angleAt(Point point) const { return interaction.angleAt(point); }
    double angleOfValue(int v) const { return interaction.angleOfValue(v); }
    int valueAtAngle(float angle) const { return interaction.valueAtAngle(angle); }
    using HoverZone = KnobInteraction::HoverZone;
    using DragMode = KnobInteraction::DragMode;
    float getIndicatorAngle() const { return interaction.getIndicatorAngle(); }
    HoverZone getHoverZone() const { return interaction.getHoverZone(); }
    DragMode getDragMode() const { return interaction.getDragMode(); }
    ValueDragMapper& getDragMapper() { return interaction.getDragMapper(); }

private:
    KnobInteraction::Setup knobSetup() const override;
    void knobStateChanged(bool always) override;
    void refreshAngle();
    bool cacheStale() const;

    KnobInteraction interaction;
    std::unique_ptr<Bitmap> rotated;
    float cachedAngle = -10.0f;
    HoverZone cachedZone = HoverZone::Outside;
    bool cachedDragging = false;
    Style& style;
};

} // namespace gui
