/*
 * Paints a filled rectangle with an optional border, and repaints when the colour or width
 * properties change.
 */
#include "gui/Shape.h"

#include "gui/Canvas.h"

namespace gui {

Shape::Shape(UserInterface& ui, Color fill) : Control(ui), fillColor(this, fill) {}

void Shape::propertyChanged(const void* property) {
    Control::propertyChanged(property);
    if (property == &fillColor || property == &borderColor || property == &borderWidth) invalidate();
}

void Shape::paint(Canvas& canvas) {
    Rect rect = getLocalRect();
    const int w = borderWidth;
    // The border is taken off the inside, so the fill gets what remains: a 10 by 10 control with
    // width 5 leaves an empty rectangle.
    if (w > 0) {
        rect = Rect(rect.left + w, rect.top + w, rect.right - w, rect.bottom - w);
        if (rect.isEmpty()) {
            // Nothing left inside: the border covers the whole control.
            canvas.fillRect(getLocalRect(), borderColor);
            return;
        }
        canvas.drawRect(rect, borderColor, w);
    }
    if (fillColor.get().a > 0) canvas.fillRect(rect, fillColor);
}

} // namespace gui
