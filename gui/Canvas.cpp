/*
 * Turns drawing calls in canvas coordinates into back-end calls. Rectangles are cut to the clip
 * first and moved by the origin afterwards, because the clip is in canvas coordinates; the opacity
 * is folded into an alpha or passed along. Nine-slice images, frames and vertical lines are built
 * from blit and fillRect, so they inherit these steps. State brackets temporary changes to the
 * three settings.
 */
#include "gui/Canvas.h"

#include "gui/Bitmap.h"

#include <algorithm>

namespace gui {

// Copies the settings at construction. Nothing is put back until restore() is called, and the
// canvas must still exist then.
Canvas::State::State(Canvas& canvas)
    : canvas(&canvas), clip(canvas.clip.get()), opacity(canvas.opacity.get()), origin(canvas.origin.get()) {}

void Canvas::State::restore() const {
    canvas->clip.set(clip);
    canvas->opacity.set(opacity);
    canvas->origin.set(origin);
}

namespace {

int opacityByte(const Canvas& canvas) { return canvas.opacity.get() & 0xff; }

} // namespace

void Canvas::blit(Bitmap& bitmap, const Rect& dest, Point src, int alpha) {
    const Rect r = dest.clip(clip.get());
    // Whatever the clip cuts off at the left or top is skipped in the bitmap too: dest starting at
    // x = 10 with a clip from 30 moves src 20 to the right.
    const Point moved = src + (r.topLeft() - dest.topLeft());
    owner->drawBitmap(bitmap, r.offset(origin.get()), moved, div255(opacityByte(*this) * (alpha & 0xff)));
}

void Canvas::blitMasked(Bitmap& bitmap, const Rect& dest, Point src, Bitmap& mask, Point maskPoint) {
    const Rect r = dest.clip(clip.get());
    // Bitmap and mask advance by the same shift, which keeps them aligned under clipping.
    const Point shift = r.topLeft() - dest.topLeft();
    owner->drawBitmapMasked(bitmap, r.offset(origin.get()), src + shift, mask, maskPoint + shift, opacityByte(*this));
}

void Canvas::blitNineSlice(Bitmap& bitmap, const Rect& src, const Rect& dest, int alpha, int border) {
    if (bitmap.getBounds().isEmpty() || dest.isEmpty()) return;
    const int sw = src.width(), sh = src.height();
    const int dw = dest.width(), dh = dest.height();
    if (sh == dh && sw == dw) {
        blit(bitmap, dest, src.topLeft(), alpha);
    } else if (sh == dh) {
        // With a 30 wide source, a bitmap 12 high and dest 100 wide, e = 10 and m = 10: two ends
        // of 10 and eight middle tiles. The limit of dw / 2 keeps the ends from overlapping.
        int e = std::max(border, std::min(sw / 3, bitmap.getHeight()));
        e = std::min(e, dw / 2);
        // At least 1, or the loop below would not advance.
        const int m = std::max(1, sw - 2 * e);
        blit(bitmap, {dest.left, dest.top, dest.left + e, dest.bottom}, src.topLeft(), alpha);
        blit(bitmap, {dest.right - e, dest.top, dest.right, dest.bottom}, {src.right - e, src.top}, alpha);
        for (int x = dest.left + e; x < dest.right - e; x += m)
            blit(bitmap, {x, dest.top, std::min(x + m, dest.right - e), dest.bottom}, {src.left + e, src.top}, alpha);
    } else {
        // Splits into top, middle and bottom strips whose source and dest heights match, so each
        // recursive call takes one of the branches above. The last middle strip is shortened to
        // fit.
        int e = std::max(border, std::min(sh / 3, bitmap.getWidth()));
        e = std::min(e, dh / 2);
        const int m = std::max(1, sh - 2 * e);
        blitNineSlice(bitmap, {src.left, src.top, src.right, src.top + e}, {dest.left, dest.top, dest.right, dest.top + e},
                      alpha, 0);
        blitNineSlice(bitmap, {src.left, src.bottom - e, src.right, src.bottom},
                      {dest.left, dest.bottom - e, dest.right, dest.bottom}, alpha, 0);
        for (int y = dest.top + e; y < dest.bottom - e; y += m) {
            const int h = std::min(m, dest.bottom - e - y);
            blitNineSlice(bitmap, {src.left, src.top + e, src.right, src.top + e + h}, {dest.left, y, dest.right, y + h},
                          alpha, 0);
        }
    }
}

void Canvas::fillRect(const Rect& rect, Color color) {
    color.a = static_cast<std::uint8_t>(div255(opacityByte(*this) * color.a));
    owner->fillRect(rect.clip(clip.get()).offset(origin.get()), color);
}

void Canvas::drawVerticalLine(int x, int y1, int y2, Color color) {
    fillRect({x, std::min(y1, y2), x + 1, std::max(y1, y2) + 1}, color);
}

void Canvas::drawRect(const Rect& rect, Color color, int t) {
    // The side strips own the corners and no two strips overlap, so a translucent colour is not
    // laid down twice.
    fillRect({rect.left, rect.top - t, rect.right, rect.top}, color);
    fillRect({rect.right, rect.top - t, rect.right + t, rect.bottom + t}, color);
    fillRect({rect.left, rect.bottom, rect.right, rect.bottom + t}, color);
    fillRect({rect.left - t, rect.top - t, rect.left, rect.bottom + t}, color);
}

void Canvas::drawLine(PointF from, PointF to, Color color, float width) {
    const Point o = origin.get();
    const PointF d(static_cast<float>(o.x), static_cast<float>(o.y));
    color.a = static_cast<std::uint8_t>(div255(opacityByte(*this) * color.a));
    // The clip goes along as a rectangle and the end points stay whole, so clipping does not alter
    // the line's slope.
    owner->drawLine(clip.get().offset(o), {from.x + d.x, from.y + d.y}, {to.x + d.x, to.y + d.y}, color, width);
}

void Canvas::drawGraph(const GraphStyle& style, const Rect& dest, Point src) {
    // The owner gets the whole dest, so src stays the curve point at dest's top-left: a clipped
    // graph shows exactly the pixels of the unclipped one.
    const Rect r = dest.clip(clip.get());
    owner->drawGraph(style, r.offset(origin.get()), dest.offset(origin.get()), src, false, opacityByte(*this));
}

} // namespace gui
