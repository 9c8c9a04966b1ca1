/*
 * Checks the canvas's arithmetic and the bitmap's pixel storage against exact values. A canvas
 * call is adjusted by origin, clip and opacity before it reaches the owner that does the drawing.
 * Some tests put a recording owner there to see the adjusted arguments; others draw into memory
 * bitmaps and read the result back, either as stored words or as colours through getPixel. Stored
 * colours are premultiplied, and the top byte holds transparency, 255 minus alpha, so 0 there
 * means opaque.
 */
#include "gui/Bitmap.h"
#include "gui/MemoryBitmap.h"

#include "foundation/NotifyEvent.h"

#include <gtest/gtest.h>

namespace {

using gui::Color;
using gui::Point;
using gui::Rect;

// Records what the canvas hands its back end.
struct RecordingOwner : gui::Canvas::Owner {
    Rect lastRect;
    Point lastSrc;
    // -1 cannot be mistaken for a passed alpha, so a blit that never arrived fails the comparison.
    int lastAlpha = -1;
    Color lastColor;
    int calls = 0;
    // Each call overwrites the last one. After a drawing made of several calls, only the final
    // arguments remain, and calls tells how many there were.
    void drawBitmap(gui::Bitmap&, const Rect& dest, Point src, int alpha) override {
        lastRect = dest, lastSrc = src, lastAlpha = alpha, ++calls;
    }
    // Records the same fields as drawBitmap; the mask and its offset are not kept.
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
        // The clip has to be set first, because a fresh canvas clips everything away.
        canvas.clip = Rect(0, 0, 100, 100);
        canvas.opacity = c.opacity;
        // The alpha passed on is alpha * opacity / 255, so 128 with 128 gives 64. An opacity of
        // 0x1ff, beyond the byte range, still passes 255.
        canvas.blit(source, {0, 0, 4, 4}, {0, 0}, c.alpha);
        EXPECT_EQ(owner.lastAlpha, c.passed) << c.opacity << " " << c.alpha;
    }
}

namespace {

// Pixel (x, y) of a bitmap as its four stored bytes.
gui::Pixel stored(gui::Bitmap& b, int x, int y) { return b.row(y)[x]; }

struct ChangeCounter {
    int notices = 0;
    void changed(NotifyEvent::Argument) { ++notices; }
};

} // namespace

TEST(Bitmap, PixelFormatIsBgrWithTransparency) {
    gui::MemoryBitmap b(2, 1);
    b.getCanvas().fillRect({0, 0, 1, 1}, Color(10, 20, 30, 255));
    EXPECT_EQ(stored(b, 0, 0), 0x000a141eu); // B 30, G 20, R 10, transparency 0
    // clear makes the pixels fully transparent, not opaque black, and turns hasAlpha on.
    b.clear();
    EXPECT_EQ(stored(b, 1, 0), 0xff000000u);
    EXPECT_TRUE(b.hasAlpha.get());
    // Premultiplied: red 255 at alpha 128 stores 128 with transparency 127.
    b.setPixel({1, 0}, Color(255, 0, 0, 128));
    EXPECT_EQ(stored(b, 1, 0), 0x7f800000u);
}

TEST(Bitmap, GetPixelUnpremultipliesWithIntegerDivision) {
    gui::MemoryBitmap b(1, 1);
    struct Case {
        gui::Pixel stored;
        Color expected;
    } cases[] = {
        {0x00102030u, Color(0x10, 0x20, 0x30, 255)},   // opaque: no division
        {0xff000000u, Color(0, 0, 0, 0)},              // transparent: bytes as stored
        {0xff050607u, Color(5, 6, 7, 0)},
        {0x7f404040u, Color(127, 127, 127, 128)},      // 64 * 255 / 128 = 127
        {0xfe010001u, Color(255, 0, 255, 1)},          // 1 * 255 / 1
        {0x01fefefeu, Color(255, 255, 255, 254)},      // 254 * 255 / 254
    };
    for (const Case& c : cases) {
        // Written as a raw word, because setPixel would premultiply and blend the value.
        b.row(0)[0] = c.stored;
        EXPECT_EQ(b.getPixel({0, 0}), c.expected) << std::hex << c.stored;
    }
    // Reading outside the bitmap gives transparent black instead of failing.
    EXPECT_EQ(b.getPixel({1, 0}), Color(0, 0, 0, 0));
    EXPECT_EQ(b.getPixel({0, -1}), Color(0, 0, 0, 0));
}

TEST(Bitmap, SetPixelBlendsEachTime) {
    gui::MemoryBitmap b(1, 1);
    b.getCanvas().fillRect({0, 0, 1, 1}, Color(0, 0, 0));
    b.setPixel({0, 0}, Color(255, 255, 255, 128));
    EXPECT_EQ(stored(b, 0, 0), 0x00808080u);
    // Again: 128 * 127 / 255 = 64, + 128.
    b.setPixel({0, 0}, Color(255, 255, 255, 128));
    // 128 * 127 / 255 is 63.75, so this holds only if the blend rounds to nearest; cutting off the
    // fraction would give 0xbf. getPixel does cut it off.
    EXPECT_EQ(stored(b, 0, 0), 0x00c0c0c0u);
    b.setPixel({5, 5}, Color(255, 255, 255)); // outside: nothing
}

TEST(Canvas, BlitShiftsTheSourceWithTheClip) {
    gui::MemoryBitmap source(4, 4), target(8, 8);
    // Red holds x * 16 + y, so a target pixel names the source pixel it came from: 17 is (1, 1)
    // and 51 is (3, 3).
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) source.getCanvas().fillRect({x, y, x + 1, y + 1}, Color(static_cast<std::uint8_t>(x * 16 + y), 0, 0));
    gui::Canvas& canvas = target.getCanvas();
    canvas.fillRect({0, 0, 8, 8}, Color(0, 0, 255));
    canvas.clip = Rect(3, 3, 8, 8);
    // The destination starts at (2, 2) but the clip at (3, 3), so the first row and column are cut
    // and the source must start at (1, 1). Without that shift, (3, 3) would show source pixel (0,
    // 0).
    canvas.blit(source, {2, 2, 6, 6}, {0, 0});
    // Visible pixels stay where an unclipped draw puts them.
    EXPECT_EQ(target.getPixel({3, 3}), Color(17, 0, 0));
    EXPECT_EQ(target.getPixel({5, 5}), Color(3 * 16 + 3, 0, 0));
    EXPECT_EQ(target.getPixel({2, 2}), Color(0, 0, 255));
    // Right and bottom edges are exclusive, so a 4 x 4 blit from (2, 2) ends at 5.
    EXPECT_EQ(target.getPixel({6, 6}), Color(0, 0, 255));

    // The origin moves everything; an empty clip draws nothing.
    canvas.clip = Rect(0, 0, 8, 8);
    canvas.origin = Point(4, 0);
    // Local (0, 0) lands on (4, 0) and takes source pixel (3, 3), red 51.
    canvas.blit(source, {0, 0, 1, 1}, {3, 3});
    EXPECT_EQ(target.getPixel({4, 0}), Color(51, 0, 0));
    canvas.clip = Rect(0, 0, 0, 0);
    canvas.fillRect({0, 0, 8, 8}, Color(9, 9, 9));
    canvas.blit(source, {0, 0, 4, 4}, {0, 0});
    // The pixel still holds 51 from the earlier blit, so neither the fill nor the blit got through
    // the empty clip.
    EXPECT_EQ(target.getPixel({4, 0}), Color(51, 0, 0));
}

TEST(Canvas, EmptyClipGivesEmptyRectangleAtTheCorner) {
    RecordingOwner owner;
    gui::Canvas canvas(&owner);
    // No clip was set. The fill still reaches the owner, with a rectangle of no size at its top
    // left corner, so a back end has to accept empty rectangles.
    canvas.fillRect({5, 6, 20, 30}, Color(1, 2, 3));
    EXPECT_EQ(owner.lastRect, Rect(5, 6, 5, 6));
    EXPECT_TRUE(owner.lastRect.isEmpty());
}

TEST(Canvas, DrawRectFramesFromOutside) {
    gui::MemoryBitmap b(30, 30);
    gui::Canvas& canvas = b.getCanvas();
    canvas.fillRect({0, 0, 30, 30}, Color(0, 0, 0));
    canvas.drawRect({10, 10, 20, 20}, Color(255, 255, 255), 2);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            // The given rectangle is the inside of the frame: a width of 2 around 10..20 covers
            // 8..22, right and bottom exclusive, and leaves the interior untouched.
            const bool frame = Rect(8, 8, 22, 22).contains({x, y}) && !Rect(10, 10, 20, 20).contains({x, y});
            ASSERT_EQ(b.getPixel({x, y}).r, frame ? 255 : 0) << x << "," << y;
        }
    }
}

TEST(Canvas, DrawRectAppliesOpacityToEachFill) {
    RecordingOwner owner;
    gui::Canvas canvas(&owner);
    canvas.clip = Rect(0, 0, 50, 50);
    canvas.opacity = 128;
    canvas.drawRect({10, 10, 20, 20}, Color(255, 255, 255, 255), 1);
    // One fill for each side. The last one still has alpha 128, so opacity is applied once to each
    // fill and does not build up from side to side.
    EXPECT_EQ(owner.calls, 4);
    EXPECT_EQ(owner.lastColor.a, 128);
    // The ends may come in either order and both belong to the line: 9 and 4 cover rows 4 to 9,
    // which makes the exclusive bottom 10.
    canvas.drawVerticalLine(3, 9, 4, Color(1, 1, 1));
    EXPECT_EQ(owner.lastRect, Rect(3, 4, 4, 10));
}

TEST(Canvas, StateRestoresClipOpacityAndOrigin) {
    RecordingOwner owner;
    gui::Canvas canvas(&owner);
    canvas.clip = Rect(1, 2, 3, 4);
    canvas.opacity = 77;
    canvas.origin = Point(5, 6);
    // Takes the three values at construction, so it must be made before the changes; the test puts
    // them back with an explicit restore.
    const gui::Canvas::State state(canvas);
    canvas.clip = Rect();
    canvas.opacity = 255;
    canvas.origin = Point();
    state.restore();
    EXPECT_EQ(canvas.clip.get(), Rect(1, 2, 3, 4));
    EXPECT_EQ(canvas.opacity.get(), 77);
    EXPECT_EQ(canvas.origin.get(), Point(5, 6));
}

TEST(Canvas, NineSliceKeepsEndsAndRepeatsTheMiddle) {
    // Each source column carries its index in red.
    gui::MemoryBitmap source(30, 12), target(95, 12);
    for (int x = 0; x < 30; ++x) source.getCanvas().fillRect({x, 0, x + 1, 12}, Color(static_cast<std::uint8_t>(x), 0, 0));
    // A third of the 30 columns goes to each end, so 95 - 20 = 75 columns are left for the middle.
    // The last repeat is cut short, not stretched.
    target.getCanvas().blitNineSlice(source, {0, 0, 30, 12}, {0, 0, 95, 12}, 255, 0);
    for (int x = 0; x < 95; ++x) {
        int expected;
        if (x < 10) expected = x;                       // left end
        else if (x >= 85) expected = 20 + (x - 85);     // right end
        else expected = 10 + (x - 10) % 10;             // seven middles and a 5-pixel piece
        ASSERT_EQ(target.getPixel({x, 5}).r, expected) << x;
    }

    // Vertical: rows coded in green, 6 high into 14; ends 2 rows, middle 2 rows repeated.
    gui::MemoryBitmap column(3, 6), tall(3, 14);
    for (int y = 0; y < 6; ++y) column.getCanvas().fillRect({0, y, 3, y + 1}, Color(0, static_cast<std::uint8_t>(y), 0));
    // The ends take 2 rows each, and the 10 rows between them are filled by five copies of source
    // rows 2 and 3.
    tall.getCanvas().blitNineSlice(column, {0, 0, 3, 6}, {0, 0, 3, 14}, 255, 0);
    const int rows[14] = {0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 4, 5};
    for (int y = 0; y < 14; ++y) EXPECT_EQ(tall.getPixel({1, y}).g, rows[y]) << y;

    // Same size: one plain blit.
    gui::MemoryBitmap same(30, 12);
    same.getCanvas().blitNineSlice(source, {0, 0, 30, 12}, {0, 0, 30, 12}, 255, 0);
    EXPECT_EQ(same.getPixel({29, 0}).r, 29);
}

TEST(Bitmap, SizeChangesNotifyOnceAndSameSizeNotAtAll) {
    gui::MemoryBitmap b;
    ChangeCounter counter;
    b.changed.addListener(&counter, &ChangeCounter::changed);
    b.setSize(4, 4);
    EXPECT_EQ(counter.notices, 1);
    b.getCanvas().fillRect({0, 0, 4, 4}, Color(1, 2, 3));
    // Setting the same size again also keeps the pixels, which the colour check below relies on.
    b.setSize(4, 4);
    EXPECT_EQ(counter.notices, 1);
    EXPECT_EQ(b.getPixel({3, 3}), Color(1, 2, 3));
    gui::MemoryBitmap other(7, 2);
    other.clear();
    // Assigning changes the size and takes over hasAlpha, yet gives a single notice.
    b.assign(other);
    EXPECT_EQ(counter.notices, 2);
    EXPECT_EQ(b.getWidth(), 7);
    EXPECT_TRUE(b.hasAlpha.get());
    // A width of 0 leaves no pixel memory, whatever the height, and drawing on such a bitmap must
    // still be harmless.
    b.setSize(0, 5);
    EXPECT_EQ(b.getPixels(), nullptr);
    b.getCanvas().fillRect({0, 0, 10, 10}, Color(1, 1, 1)); // no pixels: nothing
}

TEST(Bitmap, DrawBitmapPicksCopyBlendOrConstantAlpha) {
    gui::MemoryBitmap src(2, 1), dst(2, 1);
    src.row(0)[0] = 0x7f404040u; // half-transparent grey
    src.row(0)[1] = 0x00ffffffu;
    for (const bool alpha : {false, true}) {
        // The pixel bytes are the same in both rounds; the flag alone decides between copying and
        // blending. Blended over opaque blue, the blue byte is 64 + 255 * 127 / 255 = 191, or
        // 0xbf, while red and green stay at 64.
        src.hasAlpha = alpha;
        dst.getCanvas().fillRect({0, 0, 2, 1}, Color(0, 0, 255));
        dst.getCanvas().blit(src, {0, 0, 2, 1}, {0, 0});
        // Without alpha the bytes are copied as they are; with alpha blended.
        EXPECT_EQ(stored(dst, 0, 0), alpha ? 0x004040bfu : 0x7f404040u);
    }
    dst.getCanvas().fillRect({0, 0, 2, 1}, Color(0, 0, 0));
    // The constant alpha scales the opaque white pixel to 128 over black. The target's own
    // hasAlpha stays false, although the source has it set.
    dst.getCanvas().blit(src, {0, 0, 2, 1}, {0, 0}, 128);
    EXPECT_EQ(stored(dst, 1, 0), 0x00808080u);
    EXPECT_FALSE(dst.hasAlpha.get());
}

TEST(Bitmap, MaskedBlitUsesTheMaskAlpha) {
    gui::MemoryBitmap src(3, 1), mask(2, 1), dst(3, 1);
    src.getCanvas().fillRect({0, 0, 3, 1}, Color(255, 255, 255));
    // Makes the whole mask transparent, so that only the pixel set next lets the source through.
    mask.clear();
    mask.row(0)[0] = 0x00000000u; // opaque
    dst.getCanvas().fillRect({0, 0, 3, 1}, Color(0, 0, 0));
    dst.getCanvas().blitMasked(src, {0, 0, 3, 1}, {0, 0}, mask, {0, 0});
    EXPECT_EQ(dst.getPixel({0, 0}), Color(255, 255, 255));
    EXPECT_EQ(dst.getPixel({1, 0}), Color(0, 0, 0));
    EXPECT_EQ(dst.getPixel({2, 0}), Color(0, 0, 0)); // beyond the mask: untouched
}
