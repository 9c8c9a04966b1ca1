// A button that changes its value by dragging along one axis and by the wheel, like a slider
// without a track; LevelButton shows a bar whose length follows the value.
#pragma once
#include "gui/Button.h"
#include "gui/ValueDragMapper.h"

#include <memory>

namespace gui {

class FloatValueButton : public Button {
public:
    FloatValueButton(UserInterface& ui, Style* style = nullptr, IntervalTimer* clock = nullptr);

    // A drag that leaves its axis by 5 px or more goes to the parent control.
    Property<bool> handOverSideways{nullptr, false};
    // Drag along y, else x.
    Property<bool> verticalDrag{nullptr, true};

    void valuePropertyChanged(const void* property) override;
    void onMouseDown(int button, Point point, std::uint32_t mods) override;
    void onMouseDrag(Point point, std::uint32_t mods) override;
    void onMouseUp(int button, Point point, std::uint32_t mods) override;
    bool onMouseWheel(int phase, Point point, std::uint32_t mods, WheelVector speed, WheelVector distance) override;

    bool isDragging() const { return dragging; }
    ValueDragMapper& getDragMapper() { return dragMapper; }

private:
    bool dragging = false;
    ValueDragMapper dragMapper;
    int lastCoordinate = 0;
    Point dragPressPoint;
};

class LevelButton : public FloatValueButton {
public:
    LevelButton(UserInterface& ui, Style* style = nullptr, IntervalTimer* clock = nullptr);
    ~LevelButton() override;

    // x where the bar begins.
    Property<int> barStart{this, 0};

    void valuePropertyChanged(const void* property) override;
    void onResized() override;
    void paint(Canvas& canvas) override;
    void paintHighlighted(Canvas& canvas, bool highlighted) override;
    // The bar's rectangle for the current value.
    Rect getBarRect(const Bitmap& barImage) const;

private:
    void compose();
    void drawBar(Canvas& canvas, Bitmap& barImage);

    std::unique_ptr<Bitmap> activeComposite, normalComposite;
};

} // namespace gui
