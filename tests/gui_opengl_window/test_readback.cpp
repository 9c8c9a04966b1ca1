// The OpenGL renderer draws the same picture as the software canvas: a scene rendered both ways
// and the OpenGL frame read back before it is shown.
#include "gui/Curve.h"
#include "gui/GraphStyle.h"
#include "gui/windows/AcceleratedWindowsControl.h"
#include "gui/windows/WindowsBitmap.h"
#include "gui/windows/WindowsOpenGL.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

namespace {

using namespace gui;

constexpr int W = 160, H = 120;

// A visible top-level window with a double-buffered OpenGL context current on this thread.
class GLWindow {
public:
    GLWindow() {
        WNDCLASSW wc{};
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"OrvellaGLReadback";
        RegisterClassW(&wc);
        window = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, W, H, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        if (!window) return;
        dc = GetDC(window);
        const PIXELFORMATDESCRIPTOR pfd = openGLPixelFormat();
        const int format = ChoosePixelFormat(dc, &pfd);
        if (!format || !SetPixelFormat(dc, format, &pfd)) return;
        context = wglCreateContext(dc);
        if (context && !wglMakeCurrent(dc, context)) {
            wglDeleteContext(context);
            context = nullptr;
        }
    }
    ~GLWindow() {
        if (context) {
            wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(context);
        }
        if (dc) ReleaseDC(window, dc);
        if (window) DestroyWindow(window);
    }
    bool ready() const { return context != nullptr; }

    // The back buffer, top row first, as bytes B, G, R, A.
    std::vector<std::uint32_t> readBack() const {
        std::vector<std::uint32_t> rows(static_cast<std::size_t>(W) * H);
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, W, H, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        std::vector<std::uint32_t> out(rows.size());
        for (int y = 0; y < H; ++y)
            std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(H - 1 - y) * W, W,
                        out.begin() + static_cast<std::ptrdiff_t>(y) * W);
        return out;
    }

private:
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;
};

// Bitmaps of the scene: an opaque picture, one with alpha, and a mask.
struct Sources {
    WindowsBitmap opaque{37, 23};
    WindowsBitmap translucent{20, 20};
    WindowsBitmap mask{30, 30};

    Sources() {
        for (int y = 0; y < opaque.getHeight(); ++y)
            for (int x = 0; x < opaque.getWidth(); ++x)
                opaque.getCanvas().fillRect({x, y, x + 1, y + 1},
                                            Color(static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 11),
                                                  static_cast<std::uint8_t>((x ^ y) * 5)));
        opaque.hasAlpha.set(false);
        translucent.clear();
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                translucent.setPixel({x, y}, Color(200, static_cast<std::uint8_t>(x * 12), 40,
                                                   static_cast<std::uint8_t>(y * 13)));
        mask.clear();
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                mask.setPixel({x, y}, Color(255, 255, 255, static_cast<std::uint8_t>(std::min(255, (x + y) * 5))));
    }
};

void opaqueScene(Canvas& c, Sources& s) {
    c.fillRect({0, 0, W, H}, Color(30, 60, 90));
    c.fillRect({10, 10, 50, 40}, Color(250, 10, 20));
    c.fillRect({-5, 100, 40, 130}, Color(0, 255, 0));
    c.drawRect({60, 10, 90, 30}, Color(255, 255, 0), 2);
    c.getOwner()->setPixel({150, 5}, Color(1, 2, 3));
    c.blit(s.opaque, {70, 50, 107, 73}, {0, 0});
    // Part of the bitmap, clipped by the frame's right edge.
    c.blit(s.opaque, {140, 90, 170, 110}, {5, 2});
    // Clipped by the canvas clip.
    c.clip.set({20, 60, 40, 80});
    c.blit(s.opaque, {10, 55, 47, 78}, {0, 0});
    c.clip.set({0, 0, W, H});
}

void blendedScene(Canvas& c, Sources& s) {
    c.fillRect({100, 5, 140, 45}, Color(255, 255, 255, 128));
    c.blit(s.opaque, {5, 50, 42, 73}, {0, 0}, 100);
    c.blit(s.translucent, {110, 60, 130, 80}, {0, 0});
    c.blitMasked(s.opaque, {50, 85, 80, 108}, {0, 0}, s.mask, {0, 0});
}

// Curves of the graph scene, in pixels: a slow wave, a steep peak and a flat line.
struct Wave : Curve {
    float evaluate(float x) const override { return 30.0f + 12.0f * std::sin(x * 0.08f); }
};
struct Peak : Curve {
    float evaluate(float x) const override { return 70.0f - 30.0f / (1.0f + (x - 80.0f) * (x - 80.0f) / 60.0f); }
};
struct Flat : Curve {
    float evaluate(float) const override { return 20.3f; }
};

void graphScene(Canvas& c, Sources&) {
    static const Wave wave;
    static const Peak peak;
    static const Flat flat;
    // One curve with a gradient below it.
    GraphStyle one(wave, Color(255, 240, 200), Color(20, 40, 80, 0), Color(40, 160, 220, 160), 1.5f);
    one.bottom = Color(40, 160, 220, 0);
    c.drawGraph(one, {0, 0, W, 60}, {0, 0});
    // Two curves, the lower one steep.
    GraphStyle two(wave, Color(120, 255, 120), Color(0, 0, 0, 0), Color(250, 60, 30, 90), 1.0f);
    two.curveCount = 2;
    two.curves[1] = {&peak, Color(250, 60, 30, 90), Color(250, 60, 30), Color(0, 0, 0, 0), 2.0f};
    two.bottom = Color(0, 0, 0, 0);
    c.drawGraph(two, {0, 40, W, H}, {0, 0});
    // A flat pen of width 1 in a clipped part of the frame.
    c.clip.set({100, 0, 150, 40});
    c.drawGraphColored(flat, {90, 0, 160, 40}, {0, 0}, Color(255, 255, 255), Color(0, 0, 0, 0),
                       Color(200, 0, 200, 200), 1.0f);
    c.clip.set({0, 0, W, H});
}

int rgbDifference(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(static_cast<int>((a >> (8 * i)) & 0xff) - static_cast<int>((b >> (8 * i)) & 0xff)));
    return d;
}

class ReadBack : public ::testing::Test {
protected:
    void SetUp() override {
        if (!window.ready()) GTEST_SKIP() << "no OpenGL context";
        ASSERT_TRUE(renderer.initialize());
    }

    // The largest colour difference between the two renderings, and how many pixels differ;
    // pixels for which apart(x, y) holds are measured separately into *apartWorst.
    std::pair<int, int> compare(void (*scene)(Canvas&, Sources&), bool withBase,
                                bool (*apart)(int, int) = nullptr, int* apartWorst = nullptr) {
        WindowsBitmap software(W, H);
        renderer.beginFrame({0, 0, W, H});
        if (withBase) {
            opaqueScene(software.getCanvas(), sources);
            opaqueScene(renderer.getCanvas(), sources);
        }
        scene(software.getCanvas(), sources);
        scene(renderer.getCanvas(), sources);
        const std::vector<std::uint32_t> frame = window.readBack();
        // The frame holds the scene, not a cleared buffer: the red fill at (20, 20).
        EXPECT_EQ(frame[20 * W + 20] & 0xffffffu, 0xfa0a14u);
        int worst = 0, count = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int d = rgbDifference(frame[static_cast<std::size_t>(y) * W + x], software.row(y)[x]);
                if (apart && apart(x, y)) {
                    *apartWorst = std::max(*apartWorst, d);
                    continue;
                }
                worst = std::max(worst, d);
                count += d != 0;
            }
        return {worst, count};
    }

    GLWindow window;
    AcceleratedRenderer renderer{windowsGLFunctions(), 0};
    Sources sources;
};

TEST_F(ReadBack, FillsAndBitmapsAreExact) {
    const auto [worst, count] = compare(opaqueScene, false);
    EXPECT_EQ(worst, 0);
    EXPECT_EQ(count, 0);
    // A second frame after a change uploads only the changed pixel and still matches.
    sources.opaque.setPixel({3, 4}, Color(255, 255, 255));
    const auto [worst2, count2] = compare(opaqueScene, false);
    EXPECT_EQ(worst2, 0);
    EXPECT_EQ(count2, 0);
}

TEST_F(ReadBack, BlendedDrawingMatchesWithinRounding) {
    const auto [worst, count] = compare(blendedScene, true);
    EXPECT_LE(worst, 1) << count << " pixels differ";
    std::printf("blended: largest difference %d, %d pixels differ\n", worst, count);
}

TEST_F(ReadBack, GraphsMatchTheSoftwareRendering) {
    const auto [worst, count] = compare(graphScene, true);
    EXPECT_LE(worst, 2) << count << " pixels differ";
    std::printf("graphs: largest difference %d, %d pixels differ\n", worst, count);
}

// Level, upright, sloped and steep lines of several widths, drawn both ways, with fractional
// ends, reversed points and a clip.
void lineScene(Canvas& c, Sources&) {
    c.drawLine({10, 20}, {60, 20}, Color(250, 10, 20), 2.0f);
    c.drawLine({100.3f, 90.6f}, {100.3f, 10.2f}, Color(20, 250, 10), 1.0f);
    c.drawLine({5.5f, 110.25f}, {150.75f, 70.5f}, Color(255, 255, 255), 1.0f);
    c.drawLine({150, 5}, {20, 45.5f}, Color(255, 200, 0, 180), 3.5f);
    c.drawLine({40.2f, 50}, {55.7f, 115}, Color(0, 200, 255), 2.5f);
    c.drawLine({130, 118}, {118, 60.4f}, Color(255, 0, 255, 128), 1.5f);
    c.clip.set({60, 60, 100, 100});
    c.drawLine({50, 95}, {110, 62}, Color(255, 255, 255), 2.0f);
    c.clip.set({0, 0, W, H});
}

TEST_F(ReadBack, LinesMatchTheSoftwareRendering) {
    const auto [worst, count] = compare(lineScene, true);
    EXPECT_LE(worst, 2) << count << " pixels differ";
    std::printf("lines: largest difference %d, %d pixels differ\n", worst, count);
}

TEST_F(ReadBack, LinesCoverTheirCentreWithTheFullColour) {
    renderer.beginFrame({0, 0, W, H});
    renderer.getCanvas().fillRect({0, 0, W, H}, Color(0, 0, 0));
    renderer.getCanvas().drawLine({10, 20}, {60, 20}, Color(250, 10, 20), 2.0f);
    renderer.getCanvas().drawLine({100, 90}, {100, 10}, Color(20, 250, 10), 2.0f);
    // Clipped away by the canvas: nothing.
    renderer.getCanvas().clip.set({0, 100, 20, 120});
    renderer.getCanvas().drawLine({0, 50}, {150, 50}, Color(255, 255, 255), 3.0f);
    const std::vector<std::uint32_t> frame = window.readBack();
    EXPECT_LE(rgbDifference(frame[20 * W + 35], 0xfa0a14u), 1);
    EXPECT_LE(rgbDifference(frame[50 * W + 100], 0x14fa0au), 1);
    // Outside the pen and beyond the ends stays black.
    EXPECT_EQ(frame[25 * W + 35] & 0xffffffu, 0u);
    EXPECT_EQ(frame[20 * W + 70] & 0xffffffu, 0u);
    EXPECT_EQ(frame[50 * W + 130] & 0xffffffu, 0u);
}

} // namespace
