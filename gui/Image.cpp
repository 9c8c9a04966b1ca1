/*
 * Draws a bitmap in one of three modes and answers hit tests with the alpha found under the point.
 * The constructor settles whether the bitmap is shared or owned; only an owned one is listened to,
 * so its changes repaint the control and, in mode 0, resize it. layout() recomputes opaque from
 * the bitmap, the mode and the control's size. paint() and getAlphaAt() each work out the geometry
 * for themselves, so a change to one mode's drawing needs a matching change in the other.
 */
#include "gui/Image.h"

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/UserInterface.h"

#include <algorithm>

namespace gui {

namespace {

// Mode 1: a control coordinate to the image coordinate that nine-slice draws there.
int nineSliceSource(int coordinate, int controlSize, int imageSize, int k) {
    if (coordinate < k) return coordinate;
    if (coordinate >= controlSize - k) return imageSize - (controlSize - coordinate);
    const int middle = imageSize - 2 * k;
    // Edges of half the image or more leave no middle to repeat.
    if (middle <= 0) return std::clamp(coordinate, 0, imageSize - 1);
    // The middle repeats: with k 10, an image 30 wide and a control 100 wide, coordinate 47 gives
    // 37 % 10 + 10 = 17.
    return (coordinate - k) % middle + k;
}

} // namespace

// A shared bitmap is kept as a bare pointer, so it must outlive the control.
Image::Image(UserInterface& ui, Bitmap* shared) : Control(ui), bitmap(shared) {
    if (!bitmap) {
        ownBitmap.reset(ui.createBitmap());
        bitmap = ownBitmap.get();
        bitmap->changed.addListener(this, &Image::bitmapChanged);
    }
    setSize(bitmap->getWidth(), bitmap->getHeight());
    layout();
}

Image::~Image() {
    // ownBitmap is null for a shared bitmap, which never got a listener.
    if (ownBitmap) ownBitmap->changed.removeListener(this, &Image::bitmapChanged);
}

void Image::propertyChanged(const void* property) {
    Control::propertyChanged(property);
    if (property == &scalingMode) {
        layout();
        invalidate();
    } else if (property == &edgeSize || property == &minimumOffset) {
        invalidate();
    }
}

void Image::bitmapChanged(NotifyEvent::Argument) {
    if (scalingMode == 0) setSize(bitmap->getWidth(), bitmap->getHeight());
    layout();
    invalidate();
}

void Image::onResized() {
    Control::onResized();
    layout();
}

void Image::layout() {
    bool covers = false;
    if (!bitmap->hasAlpha) {
        // Mode 0 covers only if the shifted bitmap fills the whole control: 100 pixels with a
        // sourceOffset of 20 reach only to 80.
        const int mode = scalingMode;
        if (mode == 1)
            covers = true;
        else if (mode == 2)
            covers = bitmap->getHeight() == getHeight();
        else if (mode == 0)
            covers = bitmap->getBounds().offset(-sourceOffset.x, -sourceOffset.y).clip(getLocalRect()) == getLocalRect();
    }
    opaque = covers;
}

Point Image::centredPosition() const {
    const Point least = minimumOffset;
    // A bitmap 40 wide in a control of 100 starts at 30; one 140 wide would start at -20, so
    // least.x takes over.
    return Point(std::max(least.x, (getWidth() - bitmap->getWidth()) / 2),
                 std::max(least.y, (getHeight() - bitmap->getHeight()) / 2));
}

void Image::paint(Canvas& canvas) {
    const int iw = bitmap->getWidth(), ih = bitmap->getHeight();
    if (iw <= 0 || ih <= 0) return;
    switch (scalingMode.get()) {
    case 0:
        canvas.blit(*bitmap, Rect(-sourceOffset.x, -sourceOffset.y, iw - sourceOffset.x, ih - sourceOffset.y), Point(), 255);
        break;
    case 1: canvas.blitNineSlice(*bitmap, bitmap->getBounds(), getLocalRect(), 255, edgeSize); break;
    case 2: {
        // Caps are cut from the bitmap's own edge columns, so they cannot be wider than the
        // bitmap.
        const int c = std::min(edgeSize > 0 ? edgeSize.get() : 32, iw);
        const Point at = centredPosition();
        canvas.blit(*bitmap, Rect(at.x, at.y, at.x + iw, at.y + ih), Point(), 255);
        if (at.x > 0) canvas.blitNineSlice(*bitmap, Rect(0, 0, c, ih), Rect(0, at.y, at.x, at.y + ih), 255, c / 4);
        // Tested apart from the left side because halving drops the odd pixel: 100 in 101 starts
        // at 0 and leaves one column here.
        if (at.x + iw < getWidth())
            canvas.blitNineSlice(*bitmap, Rect(iw - c, 0, iw, ih), Rect(at.x + iw, at.y, getWidth(), at.y + ih), 255,
                                 c / 4);
        break;
    }
    default: break;
    }
}

int Image::getAlphaAt(Point point) {
    const int iw = bitmap->getWidth(), ih = bitmap->getHeight();
    if (iw <= 0 || ih <= 0) return 0;
    Point p = point;
    switch (scalingMode.get()) {
    case 0: p = point + sourceOffset; break;
    case 1: {
        // Half the control is the limit, so that opposite borders cannot overlap in a small
        // control.
        const int kx = std::min(std::max(edgeSize.get(), std::min(iw / 3, ih)), getWidth() / 2);
        const int ky = std::min(std::max(edgeSize.get(), std::min(ih / 3, iw)), getHeight() / 2);
        p = Point(nineSliceSource(point.x, getWidth(), iw, kx), nineSliceSource(point.y, getHeight(), ih, ky));
        break;
    }
    case 2: {
        p = point - centredPosition();
        // Points over the side caps take the alpha of the bitmap's nearest edge column; rows above
        // or below still fail the bounds test.
        p.x = std::clamp(p.x, 0, iw - 1);
        break;
    }
    default: return 0;
    }
    if (!bitmap->getBounds().contains(p)) return 0;
    return bitmap->getPixel(p).a;
}

} // namespace gui
