/*
 * Turns drags and wheel turns into value changes, and draws a bar that follows the value. A left
 * press starts the drag, each move passes its distance since the last one through dragMapper, and
 * release or a hand-over to the parent ends it. LevelButton renders its resting and active looks
 * into two bitmaps ahead of time, so paint only blends them; whatever alters the bar or the size
 * must therefore run compose again.
 */
#include "gui/FloatValueButton.h"

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/UserInterface.h"

#include <cstdlib>

namespace gui {

FloatValueButton::FloatValueButton(UserInterface& ui, Style* style, IntervalTimer* clock)
    : Button(ui, style), dragMapper(clock) {
    stayDown = true;
    // Virtual calls made by the base constructor don't reach this class's valuePropertyChanged, so
    // the range is set here once.
    dragMapper.steps = maximum - minimum;
}

void FloatValueButton::valuePropertyChanged(const void* property) {
    Button::valuePropertyChanged(property);
    if (property == &minimum || property == &maximum) dragMapper.steps = maximum - minimum;
}

void FloatValueButton::onMouseDown(int button, Point point, std::uint32_t mods) {
    Button::onMouseDown(button, point, mods);
    if (button != LeftButton) return;
    setModifierMode(mods);
    // A reset press leaves dragging false, so the moves that follow don't change the value again.
    if (lookupDragMode(mods) & DragReset) {
        jumpTo(defaultValue);
        return;
    }
    dragging = true;
    dragMapper.onPress(point);
    dragPressPoint = point;
    lastCoordinate = verticalDrag ? point.y : point.x;
}

void FloatValueButton::onMouseDrag(Point point, std::uint32_t mods) {
    Button::onMouseDrag(point, mods);
    if (!dragging) return;
    // Measured from the press point, not from the last move, so a slow sideways drift also adds up
    // to the 5 pixels.
    const int across = verticalDrag ? point.x - dragPressPoint.x : point.y - dragPressPoint.y;
    if (handOverSideways && std::abs(across) >= 5) {
        if (Control* to = getParent()) {
            // The drag ends here before the parent takes over, so later moves can't edit the value
            // as well. Without a parent the drag simply continues.
            dragging = false;
            setModifierMode(0);
            transferDrag(*this, *to, dragPressPoint, point, mods);
            return;
        }
    }
    setModifierMode(mods);
    const int coordinate = verticalDrag ? point.y : point.x;
    // Since y grows downwards, the vertical difference is reversed to make upward movement
    // positive: from 100 to 97 gives 3.
    const int d = verticalDrag ? lastCoordinate - coordinate : coordinate - lastCoordinate;
    lastCoordinate = coordinate;
    if (const int steps = dragMapper.mapDragFromPoint(*this, point, d, mods)) changeValue(EditChange, steps);
}

void FloatValueButton::onMouseUp(int button, Point point, std::uint32_t mods) {
    Button::onMouseUp(button, point, mods);
    if (button == LeftButton && dragging) {
        setModifierMode(0);
        dragging = false;
    }
}

bool FloatValueButton::onMouseWheel(int phase, Point, std::uint32_t mods, WheelVector speed, WheelVector) {
    // The wheel is consumed but ignored during a drag, so the two can't edit the value at once.
    if (dragging) return true;
    wheelEdit(dragMapper, phase, speed.y, mods);
    return true;
}

LevelButton::LevelButton(UserInterface& ui, Style* style, IntervalTimer* clock)
    : FloatValueButton(ui, style, clock), activeComposite(ui.createBitmap()), normalComposite(ui.createBitmap()) {
    verticalDrag = false;
    compose();
}

// Deleting the composites through unique_ptr needs the complete Bitmap type, which is included
// here.
LevelButton::~LevelButton() = default;

void LevelButton::valuePropertyChanged(const void* property) {
    FloatValueButton::valuePropertyChanged(property);
    if (property == &value || property == &minimum || property == &maximum || property == &barStart) compose();
}

void LevelButton::onResized() {
    FloatValueButton::onResized();
    compose();
}

Rect LevelButton::getBarRect(const Bitmap& barImage) const {
    float f = static_cast<float>(value - minimum) / static_cast<float>(maximum - minimum);
    if (toNormalized) f = toNormalized(f);
    Rect r = getLocalRect();
    // barStart is the right end of the bar at the minimum; the left edge stays that of the button.
    // With width 120, barStart 20 and a value a quarter of the way up, right is 20 + 25 = 45.
    // toNormalized, when set, reshapes the fraction first.
    r.right = barStart + static_cast<int>(static_cast<float>(getWidth() - barStart) * f);
    return r.offset(0, (getHeight() - barImage.getHeight()) / 2);
}

void LevelButton::drawBar(Canvas& canvas, Bitmap& barImage) {
    if (barImage.getWidth() <= 0 || barImage.getHeight() <= 0) return;
    canvas.blitNineSlice(barImage, barImage.getBounds(), getBarRect(barImage), 255, 0);
}

void LevelButton::compose() {
    Bitmap* composites[2] = {normalComposite.get(), activeComposite.get()};
    // Pass 0 builds the resting look from the Normal and Off images, pass 1 the active one from
    // Active and On. Each bitmap is cleared first so that no earlier bar shows through, and an
    // empty background image leaves only the bar.
    for (int i = 0; i < 2; ++i) {
        Bitmap& c = *composites[i];
        c.setSize(getWidth(), getHeight());
        c.clear();
        if (c.getWidth() <= 0 || c.getHeight() <= 0) continue;
        Canvas& canvas = c.getCanvas();
        Bitmap& back = style->image(i == 0 ? Normal : Active);
        if (back.getWidth() > 0 && back.getHeight() > 0) canvas.blitNineSlice(back, back.getBounds(), c.getBounds(), 255, 0);
        drawBar(canvas, style->image(i == 0 ? Off : On));
    }
    invalidate();
}

void LevelButton::paint(Canvas& canvas) {
    // The pressed look has no composite and is drawn directly from the style's images.
    if (visualState == StateDown) {
        Bitmap& down = style->image(Down);
        if (down.getWidth() > 0 && down.getHeight() > 0) canvas.blitNineSlice(down, down.getBounds(), getLocalRect(), 255, 0);
        drawBar(canvas, style->image(On));
    } else {
        int alpha = 255;
        Rect source;
        Bitmap* image = rollover.blendImages(normalComposite.get(), activeComposite.get(), alpha, source);
        if (image && image->getWidth() > 0) canvas.blit(*image, getLocalRect(), Point(), alpha);
    }
    paintContents(canvas);
}

void LevelButton::paintHighlighted(Canvas& canvas, bool highlighted) {
    Bitmap& image = highlighted ? *activeComposite : *normalComposite;
    // Takes one composite as it is, without the rollover blend; only the resting look is weakened
    // by restingAlpha. Overlay::paint draws its controls through this method.
    if (image.getWidth() > 0) canvas.blit(image, getLocalRect(), Point(), highlighted ? 255 : restingAlpha.get());
    paintContents(canvas);
}

} // namespace gui
