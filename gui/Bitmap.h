// A 32-bit software pixel store that draws into its own pixels.
//
// Pixel format: three colour bytes in the platform's order (blue, green, red) followed by a
// transparency byte t = 255 - alpha. Colour bytes are premultiplied by alpha. A pixel of four zero
// bytes is opaque black, so memory a platform drawing call paints is valid opaque content.
#pragma once
#include "foundation/NotifyEvent.h"
#include "foundation/Property.h"
#include "foundation/UpdatedObject.h"
#include "gui/Canvas.h"
#include "gui/Color.h"
#include "gui/Geometry.h"

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>

namespace gui {

class Gradient;

using Pixel = std::uint32_t;

// Image loading failed; the text says why.
class EBitmap : public std::runtime_error {
public:
    explicit EBitmap(const std::string& message) : std::runtime_error(message) {}
};

class Bitmap : public UpdatedObject, public Canvas::Owner {
public:
    Bitmap();
    ~Bitmap() override;

    // False: every pixel is opaque, so copies may skip blending.
    Property<bool> hasAlpha{nullptr, false};
    // Fired by update() with the bitmap as argument.
    NotifyEvent changed;

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    // Always {0, 0, width, height}.
    const Rect& getBounds() const { return bounds; }
    // Row-major, the stride exactly width pixels; null while the size is 0.
    Pixel* getPixels() { return pixels; }
    const Pixel* getPixels() const { return pixels; }
    Pixel* row(int y) { return pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
    const Pixel* row(int y) const { return pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }

    // Frees and allocates only when the size changes; the contents are then undefined. Requests
    // an update. An allocation failure throws std::bad_alloc and leaves the new size without pixels.
    void setSize(int newWidth, int newHeight);
    // Every pixel fully transparent; hasAlpha becomes true.
    void clear();
    // The other bitmap's size, pixels and hasAlpha, with one notice.
    void assign(const Bitmap& other);
    // Stores width colours into row y (0 <= y < height); no dirty marking and no notice.
    void setRow(int y, const Color* colors);
    // The canvas with its clip set to bounds and its origin to (0, 0); the opacity is kept.
    Canvas& getCanvas();
    // Decodes an image from the stream (see BitmapFiler.h); throws EBitmap.
    void load(std::istream& stream);

    // A colour as a pixel of this bitmap: platform order, premultiplied, transparency byte.
    Pixel toPixel(Color color) const;

    // Back-end operations, in bitmap coordinates.
    void drawBitmap(Bitmap& src, const Rect& dest, Point srcPoint, int alpha) override;
    void drawBitmapMasked(Bitmap& src, const Rect& dest, Point srcPoint, Bitmap& mask, Point maskPoint,
                          int alpha) override;
    void drawLine(const Rect& clip, PointF from, PointF to, Color color, float width) override;
    void drawGraph(const GraphStyle& style, const Rect& clip, const Rect& dest, Point srcPoint, bool transposed,
                   int opacity) override;
    // Opaque colours are stored, others blended over the pixels.
    void fillRect(const Rect& rect, Color color) override;
    // Un-premultiplied colour; (0, 0, 0, 0) outside the bounds.
    Color getPixel(Point p) override;
    // Blends the colour over the pixel, as fillRect does.
    void setPixel(Point p, Color color) override;

    // Transforms and gradients.

    // kind 0 horizontal falling from left to right, 1 rising; 2 vertical falling from top to
    // bottom, 3 rising. Dithered, blended over the pixels.
    void fillGradient(const Rect& rect, Gradient& gradient, int kind);
    // This bitmap becomes source re-coloured with colour's hue. Mode 0 limits the saturation to
    // the colour's; mode 1 sets it and scales lightness and alpha by the colour's.
    void colorize(Bitmap& source, Color color, int mode);
    // Dark-on-white coverage (rendered text) becomes colour with the coverage as alpha.
    void colorizeCoverage(Color color);
    // This bitmap becomes the mix of a and b over a's bounds (limited to rect when given):
    // amount 0 gives a, 255 gives b.
    void crossfade(const Bitmap& a, const Bitmap& b, int amount, const Rect* rect = nullptr);
    // rect of source with alpha falling from opaque at the left column to transparent at the right.
    void copyWithFade(Bitmap& source, const Rect& rect);
    // source mirrored: flag 1 horizontally, flag 2 vertically.
    void copyFlipped(Bitmap& source, int flags);
    // This bitmap, at its current size, becomes source rotated about both centres by angle radians.
    void rotate(const Bitmap& source, float angle);

protected:
    // Flushes the connections, then fires changed.
    void update() override;
    // A colour in the platform's byte order (alpha still in the fourth byte, not premultiplied).
    virtual Pixel colorToPixel(Color color) const = 0;
    virtual void freePixels();
    // width x height x 4 bytes of new memory; throws std::bad_alloc.
    virtual Pixel* allocatePixels(int pixelWidth, int pixelHeight);
    // Told which rectangle of pixels changed.
    virtual void markDirty(const Rect& rect);
    // The inverse of colorToPixel, given the pixel's alpha.
    virtual Color pixelToColor(Pixel pixel, int alpha) const = 0;

private:
    Rect bounds;
    Canvas* canvas;
    Pixel* pixels = nullptr;
    int height = 0;
    int width = 0;
};

} // namespace gui
