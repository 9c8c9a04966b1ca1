// Whole-bitmap transforms and gradient fills.
#include "gui/Bitmap.h"
#include "gui/Gradient.h"
#include "gui/MemoryBitmap.h"
#include "gui/PixelKernels.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace gui {

namespace {

// Ordered dither matrix in sixteenths; row y mod 4, column x mod 4.
constexpr int kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Adds a threshold of 0 to 15/16 before truncating, so a fractional channel rounds up in a
// matching share of each 4 by 4 block. With v = 100.5 the eight cells of 8 or more give 101 and
// the others 100.
Color dithered(const ColorF& c, int x, int y) {
    const float m = static_cast<float>(kDither[y & 3][x & 3]) / 16.0f;
    auto channel = [m](float v) { return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v + m), 0, 255)); };
    return Color(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

// A copy of source when it is the bitmap being written, so reads see the old pixels.
const Bitmap& stableSource(const Bitmap& source, const Bitmap* target, std::optional<MemoryBitmap>& copy) {
    // The caller owns copy because the returned reference may point into it; copy must live as
    // long as that reference is used.
    if (&source != target) return source;
    copy.emplace();
    copy->assign(source);
    return *copy;
}

} // namespace

void Bitmap::fillGradient(const Rect& rect, Gradient& gradient, int kind) {
    const Rect r = rect.clip(bounds);
    if (r.isEmpty() || !pixels) return;
    const bool horizontal = kind == 0 || kind == 1;
    const bool rising = (kind & 1) != 0;
    // Positions are measured over the whole rect, not the clipped part, so clipping does not shift
    // the colours.
    const int n = horizontal ? rect.width() : rect.height();
    const double step = 1.0 / n;
    auto positionAt = [&](int offset) {
        // For n = 4 rising gives 0, 0.25, 0.5, 0.75 and falling gives 0.75, 0.5, 0.25, 0: exact
        // mirrors, neither reaching 1.
        return static_cast<float>(rising ? offset * step : 1.0 - (offset + 1) * step);
    };
    for (int y = r.top; y < r.bottom; ++y) {
        Pixel* d = row(y);
        if (horizontal) {
            for (int x = r.left; x < r.right; ++x)
                d[x] = blendPixel(d[x], toPixel(dithered(gradient.getColorAt(positionAt(x - rect.left)), x, y)));
        } else {
            // A row has one gradient colour and the dither repeats every four columns, so four
            // ready pixels serve the whole row.
            const ColorF c = gradient.getColorAt(positionAt(y - rect.top));
            Pixel four[4];
            for (int i = 0; i < 4; ++i) four[i] = toPixel(dithered(c, i, y));
            for (int x = r.left; x < r.right; ++x) d[x] = blendPixel(d[x], four[x & 3]);
        }
    }
    markDirty(r);
}

void Bitmap::colorize(Bitmap& source, Color color, int mode) {
    std::optional<MemoryBitmap> copy;
    // The source is secured before setSize and the pixel writes below, which would otherwise
    // change it when source is this bitmap.
    Bitmap& src = const_cast<Bitmap&>(stableSource(source, this, copy));
    const Hsl target = rgbToHsl(color);
    setSize(src.width, src.height);
    hasAlpha.set(src.hasAlpha.get());
    if (!pixels) return;
    for (int y = 0; y < height; ++y) {
        Pixel* d = row(y);
        for (int x = 0; x < width; ++x) {
            Hsl hsl = rgbToHsl(src.getPixel({x, y}));
            hsl.hue = target.hue;
            if (mode == 1) {
                hsl.saturation = target.saturation;
                // Mode 1 uses the pixel's own lightness as a factor on the target's: 128 and 200
                // give 128 * 200 / 255 = 100.4, cut to 100. The other mode keeps lightness and
                // alpha and only caps the saturation.
                hsl.lightness = static_cast<float>(static_cast<int>(target.lightness * hsl.lightness / 255.0f));
                hsl.alpha = static_cast<float>(static_cast<int>(target.alpha * hsl.alpha / 255.0f));
            } else {
                hsl.saturation = std::min(hsl.saturation, target.saturation);
            }
            d[x] = toPixel(hslToRgb(hsl));
        }
    }
    markDirty(bounds);
}

void Bitmap::colorizeCoverage(Color color) {
    const Pixel p = toPixel(color);
    if (pixels) {
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        for (std::size_t i = 0; i < count; ++i) {
            const int v = 255 - static_cast<int>(pixels[i] & 0xff);
            // The top byte holds 255 minus alpha. A low byte of 155 gives v = 100, so an opaque
            // colour gets 155 here and its channels are scaled by 100/255; a low byte of 255
            // leaves zero colour and a top byte of 255.
            Pixel out = static_cast<Pixel>(255 - div255(color.a * v)) << 24;
            for (int c = 0; c < 3; ++c)
                out |= static_cast<Pixel>(div255(static_cast<int>((p >> (8 * c)) & 0xff) * v)) << (8 * c);
            pixels[i] = out;
        }
    }
    hasAlpha.set(true);
    markDirty(bounds);
}

void Bitmap::crossfade(const Bitmap& a, const Bitmap& b, int amount, const Rect* rect) {
    std::optional<MemoryBitmap> copyA, copyB;
    const Bitmap& sa = stableSource(a, this, copyA);
    const Bitmap& sb = stableSource(b, this, copyB);
    Rect region = sa.bounds;
    if (rect) region = region.clip(*rect);
    // Both sources are read at the same positions: the region stays inside b too.
    region = region.clip(sb.bounds);
    // The result is just the region, moved to the origin. With a 100 wide, b 90 wide and rect
    // covering columns 80 to 120, columns 80 to 89 remain and the bitmap becomes 10 wide.
    setSize(std::max(region.width(), 0), std::max(region.height(), 0));
    hasAlpha.set(sa.hasAlpha.get() || sb.hasAlpha.get());
    if (!pixels || !sa.pixels || !sb.pixels) return;
    for (int y = 0; y < height; ++y)
        mixRows(row(y), sa.row(region.top + y) + region.left, sb.row(region.top + y) + region.left, width, amount);
    markDirty(bounds);
}

// Replaces the source's alpha with a left-to-right ramp and keeps its colours. A width of 5 gives
// alphas 255, 192, 128, 64 and 0.
void Bitmap::copyWithFade(Bitmap& source, const Rect& rect) {
    std::optional<MemoryBitmap> copy;
    Bitmap& src = const_cast<Bitmap&>(stableSource(source, this, copy));
    setSize(rect.width(), rect.height());
    clear();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Color c = src.getPixel({rect.left + x, rect.top + y});
            // A single column has nothing to fade across and stays opaque.
            c.a = static_cast<std::uint8_t>(width > 1 ? 255 - (x * 255) / (width - 1) : 255);
            setPixel({x, y}, c);
        }
    }
}

// Bit 0 of flags mirrors the columns and bit 1 the rows, so 3 turns the picture by 180 degrees.
void Bitmap::copyFlipped(Bitmap& source, int flags) {
    std::optional<MemoryBitmap> copy;
    Bitmap& src = const_cast<Bitmap&>(stableSource(source, this, copy));
    setSize(src.width, src.height);
    hasAlpha.set(src.hasAlpha.get());
    clear();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            setPixel({x, y}, src.getPixel({flags & 1 ? width - 1 - x : x, flags & 2 ? height - 1 - y : y}));
}

// Walks the destination, which keeps its own size, and looks up where each pixel comes from in the
// source, so no holes appear. The angle is in radians about both centres; positive turns
// clockwise, with y pointing down.
void Bitmap::rotate(const Bitmap& source, float angle) {
    std::optional<MemoryBitmap> copy;
    const Bitmap& src = stableSource(source, this, copy);
    hasAlpha.set(true);
    if (!pixels) return;
    const float s = std::sin(angle), c = std::cos(angle);
    const float csx = static_cast<float>(src.width / 2), csy = static_cast<float>(src.height / 2);
    const float cdx = static_cast<float>(width / 2), cdy = static_cast<float>(height / 2);
    const int dx = static_cast<int>(c * 1024.0f), dy = static_cast<int>(-s * 1024.0f);
    const std::uint8_t* table = bilinearWeights();
    auto neighbour = [&](int x, int y) -> const Pixel* {
        if (x < 0 || y < 0 || x >= src.width || y >= src.height || !src.pixels) return nullptr;
        return src.row(y) + x;
    };
    for (int y = 0; y < height; ++y) {
        const float fy = static_cast<float>(y) - cdy;
        // Source positions are fixed point with 10 fraction bits. Each row starts from a fresh
        // float result, so the truncation in dx and dy adds up only along one row.
        int sx = static_cast<int>((csx + (0.0f - cdx) * c + fy * s) * 1024.0f);
        int sy = static_cast<int>((csy - (0.0f - cdx) * s + fy * c) * 1024.0f);
        Pixel* d = row(y);
        for (int x = 0; x < width; ++x, sx += dx, sy += dy) {
            const int ix = sx >> 10, iy = sy >> 10;
            // The top five fraction bits of x and y pick one of 32 by 32 sets of four weights. sx
            // = 1536 is column 1.5, so ix = 1 and the x part is 16.
            const std::uint8_t* w = table + (((sx >> 5) & 31) * 32 + ((sy >> 5) & 31)) * 4;
            const Pixel* n[4] = {neighbour(ix, iy), neighbour(ix + 1, iy), neighbour(ix, iy + 1), neighbour(ix + 1, iy + 1)};
            unsigned acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const unsigned wk = w[k];
                if (n[k]) {
                    // wk >> 7 adds one to weights from 128 up, so 255 counts as 256 and a lone
                    // full-weight neighbour comes through the shift by 8 unchanged.
                    for (int b = 0; b < 4; ++b) acc[b] += ((*n[k] >> (8 * b)) & 0xffu) * (wk + (wk >> 7));
                } else {
                    // A neighbour outside the source counts as fully transparent: no colour, and
                    // 255 in the inverted alpha byte. This softens the rotated edges.
                    acc[3] += wk * 256;
                }
            }
            Pixel out = 0;
            for (int b = 0; b < 4; ++b) out |= static_cast<Pixel>(std::min(acc[b] >> 8, 255u)) << (8 * b);
            d[x] = out;
        }
    }
    markDirty(bounds);
}

} // namespace gui
