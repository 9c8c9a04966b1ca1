/*
 * Checks the colour arithmetic and the bitmap operations built on it: HSL conversion, gradient
 * lookup and fill, colorizing, crossfading, fading, flipping and rotating. Each test paints tiny
 * bitmaps with known colours, runs one operation and reads pixels back, so most expected values
 * can be worked out by hand from the inputs. The tests share no state and may run in any order.
 * Within a test the order can matter, because output bitmaps and gradients are used again for the
 * next step.
 */
#include "gui/Gradient.h"
#include "gui/MemoryBitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using gui::Color;
using gui::Rect;

// Hue is in degrees, while saturation and lightness run from 0 to 255. Lightness is the mean of
// the largest and smallest channel, so pure red gives (255 + 0) / 2 = 127.5. Greys have no hue of
// their own and report 0.
TEST(Hsl, TableOfConversions) {
    struct Case {
        Color rgb;
        float h, s, l;
    } cases[] = {
        {Color(255, 0, 0), 0.0f, 255.0f, 127.5f},
        {Color(0, 0, 255), 240.0f, 255.0f, 127.5f},
        {Color(0, 255, 0), 120.0f, 255.0f, 127.5f},
        {Color(128, 128, 128), 0.0f, 0.0f, 128.0f},
        {Color(0, 0, 0), 0.0f, 0.0f, 0.0f},
        {Color(255, 255, 0), 60.0f, 255.0f, 127.5f},
        // Light: saturation over 510 - max - min = 255 * 55 / 55.
        {Color(255, 200, 200), 0.0f, 255.0f, 227.5f},
    };
    for (const Case& c : cases) {
        const gui::Hsl hsl = gui::rgbToHsl(c.rgb);
        EXPECT_NEAR(hsl.hue, c.h, 1e-3) << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b);
        EXPECT_NEAR(hsl.saturation, c.s, 1e-3);
        EXPECT_NEAR(hsl.lightness, c.l, 1e-3);
    }
    EXPECT_EQ(gui::hslToRgb({120.0f, 255.0f, 127.5f, 255.0f}), Color(0, 255, 0, 255));
    // Alpha passes through unchanged, even where lightness 0 makes the colour black.
    EXPECT_EQ(gui::hslToRgb({0.0f, 0.0f, 0.0f, 77.0f}), Color(0, 0, 0, 77));
    EXPECT_EQ(gui::hslToRgb({300.0f, 255.0f, 127.5f, 255.0f}), Color(255, 0, 255, 255));
}

// The seed is fixed, so a failing index can be reproduced. Colour channels may be off by one from
// rounding, but alpha takes no part in the conversion and must match exactly.
TEST(Hsl, RoundTripsWithinOne) {
    std::mt19937 rng(5);
    for (int i = 0; i < 20000; ++i) {
        const Color c(static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                      static_cast<std::uint8_t>(rng()));
        const Color back = gui::hslToRgb(gui::rgbToHsl(c));
        ASSERT_LE(std::abs(back.r - c.r), 1) << i;
        ASSERT_LE(std::abs(back.g - c.g), 1) << i;
        ASSERT_LE(std::abs(back.b - c.b), 1) << i;
        ASSERT_EQ(back.a, c.a);
    }
}

TEST(Gradient, StopsAndCursor) {
    gui::Gradient none;
    // A gradient without stops gives a transparent colour.
    EXPECT_EQ(none.getColorAt(0.5f).a, 0.0f);

    gui::Gradient one;
    one.addStop(Color(10, 20, 30, 40), 0.5f);
    // A single stop holds everywhere, also for positions outside 0 to 1.
    for (float p : {-1.0f, 0.0f, 0.5f, 2.0f}) EXPECT_EQ(one.getColorAt(p).g, 20.0f);

    gui::Gradient g;
    g.addStop(Color(0, 0, 0, 255), 0.0f);
    g.addStop(Color(200, 100, 0, 255), 0.5f);
    g.addStop(Color(200, 100, 255, 255), 1.0f);
    // Halfway between the stops at 0 and 0.5, so half of 200.
    EXPECT_FLOAT_EQ(g.getColorAt(0.25f).r, 100.0f);
    EXPECT_FLOAT_EQ(g.getColorAt(0.75f).b, 127.5f);
    // The lookups jump forwards and backwards on purpose: a result must not depend on where the
    // previous lookup ended. Here 0.1 / 0.5 × 100 = 20.
    EXPECT_FLOAT_EQ(g.getColorAt(0.1f).g, 20.0f); // back into the first segment
    EXPECT_FLOAT_EQ(g.getColorAt(1.0f).b, 255.0f);
    // Positions before the first stop take its colour.
    EXPECT_FLOAT_EQ(g.getColorAt(-0.5f).r, 0.0f);

    // Two stops at 0: the lookup at 0 starts from the second one.
    gui::Gradient d;
    d.addStop(Color(255, 0, 0), 0.0f);
    d.addStop(Color(255, 206, 62), 0.0f);
    d.addStop(Color(133, 172, 40), 0.4f);
    // The first stop would give 0 for green.
    EXPECT_FLOAT_EQ(d.getColorAt(0.0f).g, 206.0f);
}

namespace {

// Records the positions a fill asks for through a gradient whose red follows the position.
float redAt(gui::MemoryBitmap& b, int x, int y) { return b.getPixel({x, y}).r; }

} // namespace

TEST(Gradient, FillPositionsPerKind) {
    gui::Gradient ramp;
    ramp.addStop(Color(0, 0, 0), 0.0f);
    ramp.addStop(Color(255, 0, 0), 1.0f);
    // Red = position × 255 plus the dither value; take column 0 of row 0 (dither 0) and 4 rows
    // of column 0: dither values 0, 12/16, 3/16, 15/16.
    gui::MemoryBitmap b(4, 4);
    // Kind 3 runs from top to bottom with row y at position y / 4. The dither is added before
    // rounding down: row 1 gives 63.75 + 0.75 = 64.5, so 64, and row 3 gives 192.1875, so 192.
    b.fillGradient({0, 0, 4, 4}, ramp, 3);
    const float rising[4] = {0.0f, 63.75f, 127.5f, 191.25f};
    const float dither[4] = {0.0f, 0.75f, 0.1875f, 0.9375f};
    for (int y = 0; y < 4; ++y) EXPECT_EQ(redAt(b, 0, y), std::floor(rising[y] + dither[y])) << y;
    // Kind 2 runs the other way, from bottom to top. The ramp is mirrored but the dither is not,
    // which is why only the first index is reversed.
    b.fillGradient({0, 0, 4, 4}, ramp, 2);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(redAt(b, 0, y), std::floor(rising[3 - y] + dither[y])) << y;
    // Kind 1 runs from left to right, and kind 0 below from right to left.
    b.fillGradient({0, 0, 4, 4}, ramp, 1);
    EXPECT_EQ(redAt(b, 1, 0), 64);     // 63.75 + 8/16
    EXPECT_EQ(redAt(b, 3, 0), 191);    // 191.25 + 10/16 = 191.875
    b.fillGradient({0, 0, 4, 4}, ramp, 0);
    EXPECT_EQ(redAt(b, 0, 0), 191);
    EXPECT_EQ(redAt(b, 3, 0), 0);

    // Positions belong to the rectangle where the bitmap cuts it.
    gui::MemoryBitmap small(4, 2);
    // The rectangle starts two rows above the bitmap, so bitmap row 0 is the third of its four
    // rows: position 2 / 4, red 127.5, rounded down to 127. Starting the ramp at the visible edge
    // would give 0.
    small.fillGradient({0, -2, 4, 2}, ramp, 3);
    EXPECT_EQ(redAt(small, 0, 0), std::floor(127.5f + 0.0f));
}

TEST(Gradient, DitherOfAHalfChannel) {
    gui::Gradient g;
    g.addStop(Color(254, 254, 254), 0.0f);
    g.addStop(Color(255, 255, 255), 1.0f);
    // Evaluated at 0.5 for a 2-row kind 3 fill's second row: 254.5.
    gui::MemoryBitmap b(4, 2);
    b.fillGradient({0, -1, 4, 1}, g, 3);
    // The sum 254.5 + d / 16 reaches 255 from d = 8 up, so the columns alternate between 254 and
    // 255. The dither row is that of the bitmap: by the rectangle's row, column 0 would add 12/16
    // and come out as 255.
    const int matrixRow0[4] = {0, 8, 2, 10};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(b.getPixel({x, 0}).r, matrixRow0[x] >= 8 ? 255 : 254) << x;
}

TEST(Gradient, TransparentStopsBlend) {
    gui::Gradient g;
    g.addStop(Color(255, 255, 255, 0), 0.0f);
    g.addStop(Color(255, 255, 255, 0), 1.0f);
    gui::MemoryBitmap b(2, 2);
    b.getCanvas().fillRect({0, 0, 2, 2}, Color(40, 50, 60));
    b.fillGradient({0, 0, 2, 2}, g, 3);
    // The stops are white with alpha 0, so a fill that overwrote instead of blending, or let white
    // leak in, would change the background.
    EXPECT_EQ(b.getPixel({1, 1}), Color(40, 50, 60));
}

TEST(Colorize, ModesOnGreyAndColour) {
    gui::MemoryBitmap grey(2, 1), out;
    grey.getCanvas().fillRect({0, 0, 2, 1}, Color(100, 100, 100));
    out.colorize(grey, Color(255, 0, 0), 0);
    EXPECT_EQ(out.getPixel({0, 0}), Color(100, 100, 100)); // saturation 0 stays 0
    out.colorize(grey, Color(255, 0, 0), 1);
    // Mode 1: saturation 255, lightness 127.5 × 100 / 255 = 50 → (100, 0, 0).
    EXPECT_EQ(out.getPixel({0, 0}), Color(100, 0, 0));

    gui::MemoryBitmap red(1, 1);
    red.getCanvas().fillRect({0, 0, 1, 1}, Color(200, 0, 0));
    // Mode 0 takes the hue and keeps the lightness: (200, 0, 0) has lightness 100 and full
    // saturation, which at hue 240 is (0, 0, 200).
    out.colorize(red, Color(0, 0, 255), 0);
    EXPECT_EQ(out.getPixel({0, 0}), Color(0, 0, 200));
    // Mode 0 limits the saturation to the colour's.
    out.colorize(red, Color(0, 64, 0), 0);
    const Color c = out.getPixel({0, 0});
    // Equal red and blue below green is what hue 120 gives at any saturation above 0.
    EXPECT_EQ(c.r, c.b);
    EXPECT_GT(c.g, c.r);
}

TEST(Colorize, CoverageBecomesAlpha) {
    gui::MemoryBitmap text(3, 1);
    text.getCanvas().fillRect({0, 0, 1, 1}, Color(0, 0, 0));       // ink
    text.getCanvas().fillRect({1, 0, 2, 1}, Color(255, 255, 255)); // paper
    text.getCanvas().fillRect({2, 0, 3, 1}, Color(127, 127, 127));
    // Works in place on dark ink over light paper. Alpha is 255 minus the grey level, so 127
    // becomes 128, and the colour comes from the argument.
    text.colorizeCoverage(Color(255, 128, 0));
    EXPECT_EQ(text.getPixel({0, 0}), Color(255, 128, 0, 255));
    EXPECT_EQ(text.getPixel({1, 0}).a, 0);
    EXPECT_EQ(text.getPixel({2, 0}).a, 128);
    EXPECT_TRUE(text.hasAlpha.get());
}

TEST(Crossfade, WeightsAndRegion) {
    gui::MemoryBitmap a(4, 2), b(4, 2), out;
    a.getCanvas().fillRect({0, 0, 4, 2}, Color(0, 0, 0));
    b.getCanvas().fillRect({0, 0, 4, 2}, Color(255, 255, 255));
    out.crossfade(a, b, 128);
    // The factor is the weight plus one, over 256: 255 × 129 / 256 rounds down to 128. That way
    // weight 255 gives the second bitmap in full, and weight 0 still rounds down to the first.
    EXPECT_EQ(out.getPixel({0, 0}).r, 255 * 129 >> 8);
    out.crossfade(a, b, 0);
    EXPECT_EQ(out.getPixel({3, 1}).r, 0);
    const Rect part(1, 0, 3, 1);
    out.crossfade(a, b, 255, &part);
    // The result has the size of the region and its own origin, so its pixel (1, 0) stands for (2,
    // 0) of the inputs.
    EXPECT_EQ(out.getWidth(), 2);
    EXPECT_EQ(out.getHeight(), 1);
    EXPECT_EQ(out.getPixel({1, 0}).r, 255);
    const Rect empty(2, 2, 2, 2);
    out.crossfade(a, b, 255, &empty);
    // An empty region leaves no pixels at all, and the earlier result is gone.
    EXPECT_EQ(out.getPixels(), nullptr);
}

TEST(Crossfade, SmallerSecondBitmapLimitsTheRegion) {
    // b is read at a's positions: the result covers only what both hold (ASan checks the reads).
    gui::MemoryBitmap a(16, 8), b(5, 3), out;
    a.getCanvas().fillRect({0, 0, 16, 8}, Color(0, 0, 0));
    b.getCanvas().fillRect({0, 0, 5, 3}, Color(255, 255, 255));
    out.crossfade(a, b, 255);
    EXPECT_EQ(out.getWidth(), 5);
    EXPECT_EQ(out.getHeight(), 3);
    // The last corner that both bitmaps hold.
    EXPECT_EQ(out.getPixel({4, 2}).r, 255);
}

TEST(CopyWithFade, FallsFromOpaqueToTransparent) {
    gui::MemoryBitmap source(10, 2), out;
    source.getCanvas().fillRect({0, 0, 10, 2}, Color(200, 100, 50));
    out.copyWithFade(source, {2, 0, 6, 2});
    ASSERT_EQ(out.getWidth(), 4);
    // The divisor is the width less one, so that the last column reaches 0 exactly: 255 / 3 = 85
    // per column.
    const int alphas[4] = {255, 170, 85, 0}; // 255 − x × 255 / 3
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out.getPixel({x, 1}).a, alphas[x]) << x;
    EXPECT_EQ(out.getPixel({0, 0}), Color(200, 100, 50));

    // One column wide: no division by zero, the column stays opaque.
    out.copyWithFade(source, {3, 0, 4, 2});
    ASSERT_EQ(out.getWidth(), 1);
    EXPECT_EQ(out.getPixel({0, 0}), Color(200, 100, 50, 255));
}

namespace {

// Red tells the column and green the row, so a pixel shows where it came from. The products must
// fit in a byte, which holds up to 12 for x and 8 for y.
gui::MemoryBitmap& pattern(gui::MemoryBitmap& b) {
    for (int y = 0; y < b.getHeight(); ++y)
        for (int x = 0; x < b.getWidth(); ++x)
            b.getCanvas().fillRect({x, y, x + 1, y + 1}, Color(static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 30), 77));
    return b;
}

} // namespace

TEST(Flip, FlagsMirror) {
    gui::MemoryBitmap source(5, 4), out;
    pattern(source);
    // Flag 1 mirrors left to right, 2 top to bottom, and 3 does both.
    out.copyFlipped(source, 1);
    EXPECT_EQ(out.getPixel({0, 1}), source.getPixel({4, 1}));
    out.copyFlipped(source, 2);
    EXPECT_EQ(out.getPixel({1, 0}), source.getPixel({1, 3}));
    out.copyFlipped(source, 3);
    EXPECT_EQ(out.getPixel({0, 0}), source.getPixel({4, 3}));
    // Source and target are the same bitmap, so pixels must be swapped and not read after being
    // overwritten. The second full flip restores the original.
    out.copyFlipped(out, 3); // in place
    EXPECT_EQ(out.getPixel({0, 0}), source.getPixel({0, 0}));
}

TEST(Rotate, IdentityHalfTurnAndOutside) {
    gui::MemoryBitmap source(6, 6), out(6, 6);
    pattern(source);
    out.rotate(source, 0.0f);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(out.row(y)[x], source.row(y)[x]) << x << "," << y;
    EXPECT_TRUE(out.hasAlpha.get());

    // A half turn about the centre (3, 3) maps (x, y) to (6 − x, 6 − y), the flip shifted by one.
    gui::MemoryBitmap flipped;
    flipped.copyFlipped(source, 3);
    out.rotate(source, 3.14159265f);
    // Row and column 0 are left out: they would map to 6, just outside the source. Pixel (1, 1)
    // comes from (5, 5), which the flipped copy holds at (0, 0).
    for (int y = 1; y < 6; ++y) {
        for (int x = 1; x < 6; ++x) {
            const Color a = out.getPixel({x, y}), b = flipped.getPixel({x - 1, y - 1});
            // The angle is only close to a half turn, so a channel may differ by one.
            ASSERT_LE(std::abs(a.r - b.r), 1) << x << "," << y;
            ASSERT_LE(std::abs(a.g - b.g), 1) << x << "," << y;
        }
    }

    // Pixels that map outside the source are transparent.
    gui::MemoryBitmap wide(20, 6);
    // The target keeps its size and the centres are laid on each other: x 10 reads source column
    // 3, while 0 and 19 would read columns -7 and 12.
    wide.rotate(source, 0.0f);
    EXPECT_EQ(wide.getPixel({0, 3}).a, 0);
    EXPECT_EQ(wide.getPixel({19, 3}).a, 0);
    EXPECT_EQ(wide.getPixel({10, 3}).a, 255);
}
