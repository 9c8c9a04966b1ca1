// A filled rectangle with a border.
#pragma once
#include "gui/Color.h"
#include "gui/Control.h"

namespace gui {

class Shape : public Control {
public:
    Shape(UserInterface& ui, Color fill);

    Property<Color> fillColor;
    Property<Color> borderColor{this, Color(0, 0, 0, 255)};
    Property<int> borderWidth{this, 0};

    void propertyChanged(const void* property) override;
    void paint(Canvas& canvas) override;
};

} // namespace gui
