#include "gui/Bitmap.h"
#include "gui/MemoryBitmap.h"

#include <gtest/gtest.h>

namespace {

using gui::Color;
using gui::Point;
using gui::Rect;

// Records what the canvas hands its back end.
struct RecordingOwner : gui::Canvas::Owner {
    Rect lastRect;
    Point lastSrc;
    int lastAlpha = -1;
    Color lastColor;
    int calls = 0;
    void drawBitmap(gui::Bitmap&, const Rect& dest, Point src, int alpha) override {
        lastRect = dest, lastSrc = src, lastAlpha = alpha, ++calls;
    }
    void drawBitmapMasked(gui::Bitmap&, const Rect& dest, Point src, gui::Bitmap&, Point, int alpha) override {
        lastRect = dest, lastSrc = src, lastAlpha = alpha, ++calls;
    }
    void drawLine(const Rect&, gui::PointF, gui::PointF, Color, float) override {}
    void drawGraph(const gui::GraphStyle&, const Rect&, const Rect&, Point, bool, int) override {}
    void fillRect(const Rect& r, Color c) override { lastRect = r, lastColor = c, ++calls; }
    Color getPixel(Point) override { return {}; }
    void setPixel(Point, Color) override {}
};

} // namespace

TEST(Canvas, OpacityTable) {
    struct Case {
        int opacity, alpha, passed;
    } cases[] = {{128, 255, 128}, {255, 255, 255}, {0, 255, 0}, {255, 0, 0}, {128, 128, 64}, {0x1ff, 255, 255}};
    gui::MemoryBitmap source(4, 4);
    for (const Case& c : cases) {
        RecordingOwner owner;
        gui::Canvas canvas(&owner);
        canvas.clip = Rect(0, 0, 100, 100);
        canvas.opacity = c.opacity;
        canvas.blit(source, {0, 0, 4, 4}, {0, 0}, c.alpha);
        EXPECT_EQ(owner.lastAlpha, c.passed) << c.opacity << " " << c.alpha;
    }
}
