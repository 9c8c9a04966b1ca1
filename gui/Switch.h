// A slide switch or slider: a handle image moving along a track image. Stepped switches (fewer
// than 100 steps) jump to a clicked position; others follow the pointer one to one.
#pragma once
#include "gui/ValueControl.h"
#include "gui/ValueDragMapper.h"

#include <memory>
#include <string_view>

namespace gui {

class Bitmap;
class Canvas;

class Switch : public RolloverValueControl {
public:
    class Style : public Component {
    public:
        explicit Style(UserInterface& ui);
        ~Style() override;

        // Only the handle answers the pointer and forms the content rectangle.
        Property<bool> handleOnly{nullptr, false};

        // An empty track normal name gives an empty image, an empty track active name none.
        void loadImages(std::string_view trackNormal, std::string_view trackActive, std::string_view handleNormal,
                        std::string_view handleActive);
        Bitmap* getTrackActive() { return trackActive.get(); }
        // Makes the track active image (for images set up without a name).
        Bitmap& makeTrackActive();
        Bitmap& getHandleActive() { return *handleActive; }
        Bitmap& getTrackNormal() { return *trackNormal; }
        Bitmap& getHandleNormal() { return *handleNormal; }

    private:
        std::unique_ptr<Bitmap> trackActive, handleActive, trackNormal, handleNormal;
    };

    Switch(UserInterface& ui, Style& style, IntervalTimer* dragClock = nullptr);
    ~Switch() override;

    // The length follows the number of positions.
    Property<bool> autoSize{this, true};

    void valuePropertyChanged(const void* property) override;
    void onResized() override;
    int getAlphaAt(Point point) override;
    void getContentRect(Rect& out) const override;
    void paint(Canvas& canvas) override;
    void onMouseDown(int button, Point point, std::uint32_t mods) override;
    void onMouseDrag(Point point, std::uint32_t mods) override;
    void onMouseUp(int button, Point point, std::uint32_t mods) override;
    void onMouseEnter() override;
    void onMouseExit() override;
    bool onMouseWheel(int phase, Point point, std::uint32_t mods, WheelVector speed, WheelVector distance) override;

    bool hitTestHandle(Point point) const;
    // Fewer than 100 steps.
    bool isStepped() const;
    Point getHandlePosition() const { return Point(handleX, handleY); }
    int getTravel() const { return travel; }
    bool isVertical() const { return vertical; }
    bool isDragging() const { return dragging; }

private:
    void placeHandle();
    void fitLength();
    void jumpToCoordinate(int c);
    int handleLength() const;

    bool savedAcceleration = false;
    int handleX = 0, handleY = 0;
    RolloverManager trackHighlight;
    int travel = 0;
    bool dragging = false;
    int dragValue = 0;
    ValueDragMapper dragMapper;
    Point lastPoint;
    bool vertical = false;
    Style& style;
};

} // namespace gui
