// The column blends of the software graph path give the bytes of the pixel-by-pixel arithmetic:
// single runs over random pixels, and whole random graphs against a plain per-pixel renderer.
#include "gui/ColumnBlend.h"
#include "gui/Curve.h"
#include "gui/CurveRaster.h"
#include "gui/GraphStyle.h"
#include "gui/MemoryBitmap.h"
#include "gui/PixelKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using gui::Color;
using gui::Pixel;
using gui::Rect;

// A sine wave around base that completes one cycle per period units of x. With base 10, amplitude
// 5, period 4 and phase 0 it gives 10 at x = 0, about 15 at x = 1 and about 5 at x = 3.
struct Wave : gui::Curve {
    float base, amplitude, period, phase;
    Wave(float base, float amplitude, float period, float phase)
        : base(base), amplitude(amplitude), period(period), phase(phase) {}
    float evaluate(float x) const override { return base + amplitude * std::sin(x * 6.2831853f / period + phase); }
};

void randomise(gui::Bitmap& bitmap, std::mt19937& rng) {
    Pixel* p = bitmap.getPixels();
    // Pixels are written as raw 32-bit words through one pointer, so the rows are taken to lie
    // back to back. The memcpy and memcmp calls in the tests rely on the same layout.
    for (int i = 0; i < bitmap.getWidth() * bitmap.getHeight(); ++i) p[i] = static_cast<Pixel>(rng());
}

// Pixels of interest for runs: clear, opaque, and anything at all.
Pixel randomPixel(std::mt19937& rng) {
    // Half of the draws fall to the default case; a quarter are opaque black, and a quarter have a
    // zero top byte but keep random colour bits, which a shortcut for clear pixels has to treat as
    // the plain arithmetic does.
    switch (rng() % 4) {
    case 0: return 0xff000000u;
    case 1: return static_cast<Pixel>(rng()) & 0x00ffffffu;
    default: return static_cast<Pixel>(rng());
    }
}

TEST(ColumnBlend, RunsMatchPixelArithmetic) {
    // The fixed seed repeats the same rounds on each run, so the round number in a failure message
    // is enough to find the case again.
    std::mt19937 rng(7);
    gui::MemoryBitmap fast(5, 70), plain(5, 70);
    for (int round = 0; round < 3000; ++round) {
        randomise(fast, rng);
        std::memcpy(plain.getPixels(), fast.getPixels(), sizeof(Pixel) * 5 * 70);
        const int x = static_cast<int>(rng() % 5), first = static_cast<int>(rng() % 70);
        // The run is half-open and stays inside the 70 rows: with first = 69 the remainder is
        // taken modulo 2, so last is 69 (an empty run) or 70.
        const int last = first + static_cast<int>(rng() % static_cast<unsigned>(71 - first));
        const Pixel a = randomPixel(rng), b = rng() % 4 == 0 ? a : randomPixel(rng);
        // The gradient's ends are drawn independently of the run. ya lies in -20..79 and yb in ya
        // - 10..ya + 109, so the ramp can start above the run, stop inside it, have no height or
        // be reversed.
        const int ya = static_cast<int>(rng() % 100) - 20, yb = ya + static_cast<int>(rng() % 120) - 10;
        if (a == b) {
            gui::column::fill(fast, x, first, last, a);
        } else {
            gui::column::gradient(fast, x, first, last, a, ya, b, yb);
        }
        // The reference uses gradientPixel even when a equals b, so fill has to match a gradient
        // between two equal colours.
        for (int y = first; y < last; ++y) {
            Pixel& d = plain.row(y)[x];
            d = gui::blendPixel(d, gui::raster::gradientPixel(a, ya, b, yb, y));
        }
        // The whole bitmap is compared, not just the run, so a write to a neighbouring column or
        // beyond first..last fails too.
        ASSERT_EQ(std::memcmp(fast.getPixels(), plain.getPixels(), sizeof(Pixel) * 5 * 70), 0)
            << "round " << round << " a " << std::hex << a << " b " << b << std::dec << " rows " << first << ".."
            << last << " gradient " << ya << ".." << yb;
    }
}

// The graph's columns written one pixel at a time.
struct PlainSink {
    gui::Bitmap& bitmap;
    // The caller sets x before handing the sink to column(); run and pixel only receive rows.
    int x = 0;
    void run(int first, int last, Pixel a, int ya, Pixel b, int yb) {
        for (int y = first; y < last; ++y) {
            Pixel& d = bitmap.row(y)[x];
            d = gui::blendPixel(d, gui::raster::gradientPixel(a, ya, b, yb, y));
        }
    }
    void pixel(int y, Pixel colour) {
        Pixel& d = bitmap.row(y)[x];
        d = gui::blendPixel(d, colour);
    }
};

void drawPlain(gui::Bitmap& bitmap, const gui::GraphStyle& style, const Rect& clip, const Rect& dest, gui::Point src,
               int opacity) {
    // Clipping to the bitmap keeps x and y inside it, because the sink indexes rows without a
    // check of its own.
    const Rect r = bitmap.getBounds().clip(clip);
    if (r.isEmpty() || dest.isEmpty()) return;
    const auto colours =
        gui::raster::GraphColumns::Colours::weighed(style, opacity, [&](Color c) { return bitmap.toPixel(c); });
    gui::raster::GraphColumns columns(style, colours, r, dest, src);
    PlainSink sink{bitmap};
    for (int x = r.left; x < r.right; ++x) {
        // The column state already stands at r.left after construction, so advance is skipped for
        // the first column. Calling it there would shift the curves by one pixel.
        if (x > r.left) columns.advance();
        sink.x = x;
        columns.column(sink);
    }
}

Color randomColour(std::mt19937& rng) {
    const auto byte = [&] { return static_cast<std::uint8_t>(rng()); };
    switch (rng() % 5) {
    case 0: return Color(0, 0, 0, 0);
    case 1: return Color(byte(), byte(), byte(), 255);
    default: return Color(byte(), byte(), byte(), byte());
    }
}

TEST(ColumnBlend, RandomGraphsMatchPlainRenderer) {
    std::mt19937 rng(11);
    const int w = 90, h = 80;
    gui::MemoryBitmap fast(w, h), plain(w, h);
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (int round = 0; round < 300; ++round) {
        randomise(fast, rng);
        std::memcpy(plain.getPixels(), fast.getPixels(), sizeof(Pixel) * w * h);
        // The two base ranges overlap and amplitudes reach 40, so the curves can cross or leave
        // the destination.
        Wave upper(uniform(-10, 60), uniform(0, 40), uniform(3, 120), uniform(0, 6));
        Wave lower(uniform(20, 90), uniform(0, 40), uniform(3, 120), uniform(0, 6));
        gui::GraphStyle style;
        style.curveCount = static_cast<int>(rng() % 2) + 1;
        style.top = randomColour(rng);
        style.bottom = randomColour(rng);
        style.curves[0] = {&upper, randomColour(rng), randomColour(rng), randomColour(rng), uniform(0, 6)};
        style.curves[1] = {&lower, randomColour(rng), randomColour(rng), randomColour(rng), uniform(0, 6)};
        const int left = static_cast<int>(rng() % 30) - 10, top = static_cast<int>(rng() % 30) - 10;
        const Rect dest(left, top, left + 20 + static_cast<int>(rng() % 80), top + 10 + static_cast<int>(rng() % 80));
        const int cl = static_cast<int>(rng() % 40) - 5, ct = static_cast<int>(rng() % 40) - 5;
        // Width and height may be 0 and the origin may be negative, so some rounds have an empty
        // clip; drawPlain then returns early and drawGraph must leave the pixels alone as well.
        const Rect clip(cl, ct, cl + static_cast<int>(rng() % 80), ct + static_cast<int>(rng() % 80));
        const gui::Point src(static_cast<int>(rng() % 20) - 10, static_cast<int>(rng() % 20) - 10);
        // About two thirds of the rounds use full opacity; the rest take a value from 0 to 255.
        const int opacity = rng() % 3 == 0 ? static_cast<int>(rng() % 256) : 255;
        fast.drawGraph(style, clip, dest, src, false, opacity);
        drawPlain(plain, style, clip, dest, src, opacity);
        ASSERT_EQ(std::memcmp(fast.getPixels(), plain.getPixels(), sizeof(Pixel) * w * h), 0) << "round " << round;
    }
}

} // namespace
