/*
 * Shows a text over a nine-sliced bitmap and sizes itself from the two. Changes of either arrive
 * through listeners, which call fitToContent() and repaint; a text change refits only with
 * autoSize, a bitmap change does so regardless because the width always comes from the bitmap.
 */
#include "gui/ImageLabel.h"

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Text.h"
#include "gui/UserInterface.h"

#include <algorithm>

namespace gui {

ImageLabel::ImageLabel(UserInterface& ui) : Control(ui), text(ui.createText()), bitmap(ui.createBitmap()) {
    // Set before the listener is added, so this first change does not reach onTextChanged.
    text->layoutMode = 2;
    text->changed.addListener(this, &ImageLabel::onTextChanged);
    bitmap->changed.addListener(this, &ImageLabel::onBitmapChanged);
}

ImageLabel::~ImageLabel() {
    text->changed.removeListener(this, &ImageLabel::onTextChanged);
    bitmap->changed.removeListener(this, &ImageLabel::onBitmapChanged);
}

void ImageLabel::propertyChanged(const void* property) {
    Control::propertyChanged(property);
    if (property == &margins) {
        if (autoSize) fitToContent();
        invalidate();
    } else if (property == &textAlignment || property == &edgeSize) {
        invalidate();
    }
}

void ImageLabel::onTextChanged(NotifyEvent::Argument) {
    if (autoSize) fitToContent();
    invalidate();
}

void ImageLabel::onBitmapChanged(NotifyEvent::Argument) {
    fitToContent();
    invalidate();
}

void ImageLabel::fitToContent() {
    const Rect m = margins;
    const int w = bitmap->getWidth();
    // The wrap width has to be set before the height is read below. A 100 x 20 bitmap with margins
    // of 5 wraps at 90, and a text 24 high makes the label 34 high.
    text->maxWidth = std::max(0, w - m.left - m.right);
    int h = bitmap->getHeight();
    if (autoSize && !text->text.get().empty()) h = std::max(h, text->getHeight() + m.top + m.bottom);
    setSize(w, h);
}

void ImageLabel::paint(Canvas& canvas) {
    const Rect local(0, 0, getWidth(), getHeight());
    canvas.blitNineSlice(*bitmap, bitmap->getBounds(), local, 255, edgeSize);
    if (text->text.get().empty()) return;
    const Rect m = margins;
    int x = m.left;
    if (text->layoutMode != 2) {
        // Centred between the margins: a text 40 wide in a label of 100 with margins of 5 starts
        // at 30; right-aligned it starts at 55.
        if (textAlignment == 1) x = (getWidth() - m.right - m.left - text->getWidth()) / 2 + m.left;
        else if (textAlignment == 2) x = getWidth() - m.right - text->getWidth();
    }
    canvas.drawText(*text, Point(x, m.top + text->getDrawOffset()), 255);
}

} // namespace gui
