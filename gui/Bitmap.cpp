/*
 * Stores premultiplied pixels and draws into them in software. Colours come in through toPixel,
 * which uses the derived class's colorToPixel and then premultiplies; getPixel reverses both
 * steps. Drawing methods clip to the bitmap first, work row by row on the clipped span, and report
 * the changed rectangle through markDirty. A change of size or a whole copy asks for an update
 * instead, which ends in the changed event.
 */
#include "gui/Bitmap.h"

#include "gui/MemoryBitmap.h"
#include "gui/PixelKernels.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace gui {

namespace {

inline int transparencyOf(Pixel p) { return static_cast<int>(p >> 24); }

// Swaps the alpha byte for 255 - alpha and scales the colours: alpha 128 with a colour byte of 200
// stores transparency 127 and colour 100.
inline Pixel premultiplied(Pixel raw) {
    const int a = static_cast<int>(raw >> 24);
    Pixel out = static_cast<Pixel>(255 - a) << 24;
    for (int i = 0; i < 3; ++i) out |= static_cast<Pixel>(div255(static_cast<int>((raw >> (8 * i)) & 0xff) * a)) << (8 * i);
    return out;
}

} // namespace

Bitmap::Bitmap() : canvas(new Canvas(this)) {}

Bitmap::~Bitmap() {
    // freePixels is virtual: a derived class that allocates its own way releases in its destructor.
    if (pixels) Bitmap::freePixels();
    delete canvas;
}

MemoryBitmap::~MemoryBitmap() = default;

void Bitmap::update() {
    UpdatedObject::update();
    changed.notify(reinterpret_cast<NotifyEvent::Argument>(this));
}

void Bitmap::freePixels() {
    ::operator delete(pixels);
    pixels = nullptr;
}

Pixel* Bitmap::allocatePixels(int pixelWidth, int pixelHeight) {
    const std::size_t w = static_cast<std::size_t>(std::max(pixelWidth, 0));
    const std::size_t h = static_cast<std::size_t>(std::max(pixelHeight, 0));
    const std::size_t limit = std::numeric_limits<std::size_t>::max() / sizeof(Pixel);
    // The division tests for overflow without causing one. An oversized product becomes limit, so
    // the allocation throws std::bad_alloc instead of returning a block that is too small.
    const std::size_t count = (w != 0 && h > limit / w) ? limit : w * h;
    return static_cast<Pixel*>(::operator new(count * sizeof(Pixel)));
}

void Bitmap::markDirty(const Rect&) {}

Pixel Bitmap::toPixel(Color color) const { return premultiplied(colorToPixel(color)); }

void Bitmap::setSize(int newWidth, int newHeight) {
    if (newWidth == width && newHeight == height) return;
    if (pixels) freePixels();
    // pixels is private, so an override of freePixels cannot clear it. It must be null before
    // allocatePixels, which may throw.
    pixels = nullptr;
    width = newWidth;
    height = newHeight;
    bounds = Rect(0, 0, newWidth, newHeight);
    if (newWidth > 0 && newHeight > 0) pixels = allocatePixels(newWidth, newHeight);
    requestUpdate();
}

void Bitmap::clear() {
    // Full transparency goes with zero colour bytes, as premultiplied pixels require.
    if (pixels) std::fill(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xff000000u);
    hasAlpha.set(true);
    markDirty(bounds);
}

void Bitmap::assign(const Bitmap& other) {
    if (&other == this) return;
    const auto lock = createLock();
    setSize(other.width, other.height);
    if (pixels && other.pixels)
        std::memcpy(pixels, other.pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(Pixel));
    hasAlpha.set(other.hasAlpha.get());
    // setSize returns early when the size is unchanged, so the copied pixels need a request of
    // their own.
    requestUpdate();
}

// colors must hold at least width entries; they replace the old pixels without blending.
void Bitmap::setRow(int y, const Color* colors) {
    if (y < 0 || y >= height || !pixels) return;
    Pixel* r = row(y);
    for (int x = 0; x < width; ++x) r[x] = toPixel(colors[x]);
}

Canvas& Bitmap::getCanvas() {
    canvas->clip.set(bounds);
    canvas->origin.set(Point());
    return *canvas;
}

void Bitmap::drawBitmap(Bitmap& src, const Rect& dest, Point srcPoint, int alpha) {
    // Places the source so that srcPoint falls on dest's top left corner: dest.left 10 and
    // srcPoint.x 3 put the image's left edge at 7, and an unclipped row starts at source column 3.
    const Rect image = src.bounds.offset(dest.left - srcPoint.x, dest.top - srcPoint.y);
    const Rect r = dest.clip(bounds).clip(image);
    if (r.isEmpty() || !pixels || !src.pixels) return;
    alpha &= 0xff;
    const int sx = r.left - image.left;
    for (int y = r.top; y < r.bottom; ++y) {
        Pixel* d = row(y) + r.left;
        const Pixel* s = src.row(y - image.top) + sx;
        // A constant alpha needs blending even for an opaque source. The plain copy uses memmove,
        // as src may be this bitmap and the spans may overlap.
        if (alpha < 255)
            blendRowAlpha(d, s, r.width(), alpha);
        else if (!src.hasAlpha.get())
            std::memmove(d, s, static_cast<std::size_t>(r.width()) * sizeof(Pixel));
        else
            blendRow(d, s, r.width());
    }
    markDirty(r);
}

void Bitmap::drawBitmapMasked(Bitmap& src, const Rect& dest, Point srcPoint, Bitmap& mask, Point maskPoint, int alpha) {
    const Rect image = src.bounds.offset(dest.left - srcPoint.x, dest.top - srcPoint.y);
    const Rect maskImage = mask.bounds.offset(dest.left - maskPoint.x, dest.top - maskPoint.y);
    // Clipped to all three images, so the row pointers below stay inside each of them.
    const Rect r = dest.clip(bounds).clip(image).clip(maskImage);
    if (r.isEmpty() || !pixels || !src.pixels || !mask.pixels) return;
    for (int y = r.top; y < r.bottom; ++y)
        blendRowMasked(row(y) + r.left, src.row(y - image.top) + (r.left - image.left),
                       mask.row(y - maskImage.top) + (r.left - maskImage.left), r.width(), alpha & 0xff);
    markDirty(r);
}

void Bitmap::fillRect(const Rect& rect, Color color) {
    const Rect r = rect.clip(bounds);
    if (r.isEmpty() || !pixels) return;
    const Pixel p = toPixel(color);
    for (int y = r.top; y < r.bottom; ++y) {
        Pixel* d = row(y);
        // An opaque colour hides what lies beneath, so it is stored without reading the old
        // pixels.
        if (transparencyOf(p) == 0)
            std::fill(d + r.left, d + r.right, p);
        else
            for (int x = r.left; x < r.right; ++x) d[x] = blendPixel(d[x], p);
    }
    markDirty(r);
}

Color Bitmap::getPixel(Point p) {
    if (!bounds.contains(p) || !pixels) return Color(0, 0, 0, 0);
    Pixel px = row(p.y)[p.x];
    const int alpha = 255 - transparencyOf(px);
    // Alpha 0 would divide by zero and 255 needs no scaling. Rounding down loses a little: colour
    // 100 at alpha 128 reads back as 199, though 200 was stored.
    if (alpha >= 1 && alpha <= 254) {
        Pixel un = 0;
        for (int i = 0; i < 3; ++i)
            un |= static_cast<Pixel>(std::min(255, static_cast<int>((px >> (8 * i)) & 0xff) * 255 / alpha)) << (8 * i);
        px = un | (px & 0xff000000u);
    }
    return pixelToColor(px, alpha);
}

void Bitmap::setPixel(Point p, Color color) {
    if (!bounds.contains(p) || !pixels) return;
    Pixel& d = row(p.y)[p.x];
    d = blendPixel(d, toPixel(color));
    // Right and bottom edges are exclusive, hence the + 1.
    markDirty({p.x, p.y, p.x + 1, p.y + 1});
}

} // namespace gui
