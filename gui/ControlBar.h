// A row of controls with alignment, margin and spacing; flexible children share the free width
// by weight.
#pragma once
#include "gui/Animation.h"
#include "gui/Control.h"

namespace gui {

// A child of a bar that may grow or shrink between its minimum and maximum width.
class FlexibleControl : public Control {
public:
    using Control::Control;

    // 0 = unlimited.
    Property<int> maxWidth{nullptr, 0};
    Property<int> minWidth{nullptr, 0};
    // Its width when the bar hands out no extra.
    Property<int> baseWidth{nullptr, 0};
    Property<int> weight{nullptr, 1};

    void onResized() override;
};

class ControlBar : public AnimatedControl {
public:
    explicit ControlBar(UserInterface& ui);
    ~ControlBar() override;

    // 0 start, 1 centre, other values end.
    Property<int> horizontalAlignment{this, 1};
    // The bar takes the size of its row.
    Property<bool> fitToContent{this, false};
    // Children within the row: 0 top, 1 centre, other values bottom.
    Property<int> verticalAlignment{nullptr, 1};
    Property<int> margin{this, 0};
    Property<int> spacing{this, 0};
    // Fired after every relayout.
    NotifyEvent layoutDone;

    void propertyChanged(const void* property) override;
    void onChildEvent(Control* child, int code) override;
    void onResized() override;
    void update() override;
    void layout();

private:
    void scheduleLayout();

    int layoutDepth = 0;
    bool layoutPending = false;
};

} // namespace gui
