// Repaint bookkeeping and painting of the tree into a memory bitmap.
#include "gui/MemoryBitmap.h"
#include "tests/gui/FakeUserInterface.h"
#include "tests/gui/Probe.h"
#include "tools/generators/PngWriter.h"

#include <sstream>

#include <gtest/gtest.h>

namespace {

using gui::Color;
using gui::Point;
using gui::Rect;
using guitest::FakeUserInterface;
using guitest::Probe;

const Color kRed{255, 0, 0, 255};
const Color kBlue{0, 0, 255, 255};
// The window background shown where no control has painted; the pixel checks use it as the sign of
// an untouched spot.
const Color kGrey{192, 192, 192, 255};

TEST(ControlDirty, InvalidationsUnderALockReachTheRootAsOneRectangle) {
    FakeUserInterface ui;
    // Probes on the stack are declared after the interface and children after their panels, so
    // they are destroyed in reverse order and have left the tree before their parent goes.
    Probe panel(ui, "panel");
    panel.setBounds(20, 10, 100, 80);
    panel.parent = ui.root;
    Probe child(ui, "child");
    child.setBounds(10, 10, 30, 30);
    child.parent = &panel;
    // Building the tree has already caused repaints. Clearing both the list and the dirty area
    // leaves just those of the test.
    ui.root->invalidations.clear();
    ui.root->clearDirty();
    {
        // The lock has to be held in a named variable: its end at the closing brace is what sends
        // the collected area to the root.
        const auto lock = child.createLock();
        child.invalidate(Rect(0, 0, 5, 5));
        child.invalidate(Rect(20, 20, 40, 40)); // limited to the child
        child.invalidate(Rect(-10, 0, 0, 10));  // outside: nothing
        EXPECT_TRUE(ui.root->invalidations.empty());
        // The pending area is one bounding rectangle in the child's coordinates: (0, 0, 5, 5)
        // joined with (20, 20, 30, 30) gives (0, 0, 30, 30), including the part between them.
        EXPECT_EQ(child.getPendingDirty(), Rect(0, 0, 30, 30));
    }
    ASSERT_EQ(ui.root->invalidations.size(), 1u);
    // The child's origin in the window is (20 + 10, 10 + 10) = (30, 20), which shifts the 30 x 30
    // area to (30, 20, 60, 50).
    EXPECT_EQ(ui.root->invalidations[0], Rect(30, 20, 60, 50));
    EXPECT_EQ(ui.root->getDirty(), Rect(30, 20, 60, 50));
    EXPECT_TRUE(child.getPendingDirty().isEmpty());
}

TEST(ControlDirty, MovingRepaintsOldAndNewAreaOnce) {
    FakeUserInterface ui;
    Probe panel(ui, "panel");
    panel.setBounds(0, 0, 200, 100);
    panel.parent = ui.root;
    Probe child(ui, "child");
    child.setBounds(10, 10, 20, 20);
    child.parent = &panel;
    ui.root->invalidations.clear();
    panel.childEvents.clear();
    child.setPosition(60, 40);
    ASSERT_EQ(ui.root->invalidations.size(), 1u);
    // The old area (10, 10, 30, 30) and the new one (60, 40, 80, 60) arrive as their bounding
    // rectangle in a single notice.
    EXPECT_EQ(ui.root->invalidations[0], Rect(10, 10, 80, 60));
    EXPECT_EQ(panel.childEvents, (std::vector<int>{gui::ChildBounds}));
    // Setting the same bounds again does nothing.
    child.setPosition(60, 40);
    EXPECT_EQ(ui.root->invalidations.size(), 1u);
}

TEST(ControlDirty, HiddenEmptyAndTransparentControlsDoNotInvalidate) {
    FakeUserInterface ui;
    Probe c(ui, "c");
    c.parent = ui.root;
    auto& seen = ui.root->invalidations;
    seen.clear();
    c.invalidate(Rect(0, 0, 10, 10)); // 0 x 0
    EXPECT_TRUE(seen.empty());
    c.setBounds(5, 5, 10, 10);
    c.opacity = 0; // fading out repaints the area once
    // The repaint caused by the change of opacity is dropped here, so the next check sees just the
    // call made on the already transparent control.
    seen.clear();
    c.invalidate(Rect(0, 0, 10, 10));
    EXPECT_TRUE(seen.empty());
    c.opacity = 255;
    seen.clear();
    c.visible = false; // hiding repaints the area once
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], Rect(5, 5, 15, 15));
    c.invalidate(Rect(0, 0, 10, 10));
    EXPECT_EQ(seen.size(), 1u);
}

TEST(ControlDirty, ChildNotificationCodes) {
    FakeUserInterface ui;
    Probe panel(ui, "panel");
    panel.setBounds(0, 0, 100, 100);
    Probe child(ui, "child");
    // The child joins the panel before its properties change, because the panel hears of changes
    // only while it is the parent. The panel itself is in no window, which the notices do not
    // need.
    child.parent = &panel;
    child.setBounds(0, 0, 10, 10);
    child.visible = false;
    child.opacity = 100;
    child.opaque = true;
    // The child is hidden and has opacity 100 at this point, yet it is listed: the list follows
    // the opaque property alone, and painting has to check visibility and opacity separately.
    EXPECT_EQ(panel.getOpaqueChildren(), (std::vector<gui::Control*>{&child}));
    child.parent = nullptr;
    EXPECT_EQ(panel.childEvents, (std::vector<int>{gui::ChildAdded, gui::ChildBounds, gui::ChildVisibility,
                                                   gui::ChildOpacity, gui::ChildOpaque, gui::ChildRemoved}));
    EXPECT_TRUE(panel.getOpaqueChildren().empty());
    EXPECT_TRUE(panel.getChildren().empty());
}

// Paints the whole window and returns the bitmap.
void paintAll(FakeUserInterface& ui, gui::MemoryBitmap& bitmap) {
    // paintInto paints just the dirty area, so the whole root is invalidated first.
    ui.root->invalidate();
    ui.root->paintInto(bitmap);
}

TEST(ControlPaint, OpaqueChildrenKeepTheParentFromPaintingUnderThem) {
    struct Row {
        const char* name;
        Rect child;
        bool visible;
        int opacity;
        Rect parentClip; // what the parent paints
    };
    // A red 200 x 100 panel with an opaque child that draws nothing, to show what the parent
    // painted under it.
    const Row rows[] = {
        {"full height at the left", {0, 0, 50, 100}, true, 255, {50, 0, 200, 100}},
        {"full height at the right", {150, 0, 200, 100}, true, 255, {0, 0, 150, 100}},
        {"full width at the top", {0, 0, 200, 30}, true, 255, {0, 30, 200, 100}},
        {"full width at the bottom", {0, 70, 200, 100}, true, 255, {0, 0, 200, 70}},
        {"the whole panel", {0, 0, 200, 100}, true, 255, {0, 0, 0, 0}},
        {"not full height", {0, 0, 50, 99}, true, 255, {0, 0, 200, 100}},
        {"in the middle", {50, 0, 100, 100}, true, 255, {0, 0, 200, 100}},
        {"hidden", {0, 0, 50, 100}, false, 255, {0, 0, 200, 100}},
        {"not fully opaque", {0, 0, 50, 100}, true, 254, {0, 0, 200, 100}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FakeUserInterface ui;
        Probe* panel = new Probe(ui, "panel");
        panel->setBounds(0, 0, 200, 100);
        panel->fill = kRed;
        panel->parent = ui.root;
        Probe* child = new Probe(ui, "child");
        child->bounds = r.child;
        child->parent = panel;
        child->opaque = true; // set after adding: reaches the parent through the child event
        child->visible = r.visible;
        child->opacity = r.opacity;
        gui::MemoryBitmap bitmap(200, 100);
        paintAll(ui, bitmap);
        // With nothing left to paint, the parent gets no paint call at all, not one with an empty
        // clip.
        if (r.parentClip.isEmpty()) {
            EXPECT_TRUE(panel->paintClips.empty());
        } else {
            ASSERT_EQ(panel->paintClips.size(), 1u);
            EXPECT_EQ(panel->paintClips[0], r.parentClip);
        }
        // The points lie in a corner, near the four sides and in the far corner, so each strip in
        // the table covers at least one. For the left strip, (1, 1) and (25, 50) are grey and the
        // others red.
        for (Point p : {Point(1, 1), Point(25, 50), Point(75, 50), Point(175, 50), Point(100, 15), Point(100, 85),
                        Point(199, 99)}) {
            const bool painted = r.parentClip.contains(p);
            // Where the parent did not paint, the window background shows.
            EXPECT_EQ(bitmap.getPixel(p), painted ? kRed : kGrey) << p.x << "," << p.y;
        }
    }
}

TEST(ControlPaint, ChildrenPaintInOrderWithOriginClipAndOpacity) {
    FakeUserInterface ui;
    Probe* panel = new Probe(ui, "panel");
    panel->setBounds(10, 10, 100, 60);
    panel->fill = kRed;
    panel->parent = ui.root;
    Probe* first = new Probe(ui, "first");
    first->setBounds(20, 20, 40, 20);
    // The child fills itself with solid blue but is not marked opaque, so the panel is still
    // painted beneath it.
    first->fill = kBlue;
    first->parent = panel;
    Probe* half = new Probe(ui, "half");
    half->setBounds(90, 40, 40, 40); // sticks out of the panel
    half->fill = Color(255, 255, 255, 255);
    half->opacity = 128;
    half->parent = panel;
    gui::MemoryBitmap bitmap(200, 100);
    paintAll(ui, bitmap);
    EXPECT_EQ(bitmap.getPixel(Point(5, 5)), kGrey);
    EXPECT_EQ(bitmap.getPixel(Point(15, 15)), kRed);
    EXPECT_EQ(bitmap.getPixel(Point(35, 35)), kBlue);
    // The child spans 90..130 by 40..80 in a 100 x 60 panel. The part inside is 10 x 20, and the
    // clip is given in the child's own coordinates.
    EXPECT_EQ(half->paintClips.at(0), Rect(0, 0, 10, 20)); // limited to the panel
    // White at opacity 128 over red: (255, 127.5, 127.5) rounded by the blend.
    const Color mixed = bitmap.getPixel(Point(105, 55));
    EXPECT_EQ(mixed.r, 255);
    EXPECT_NEAR(mixed.g, 128, 1);
    EXPECT_EQ(bitmap.getPixel(Point(115, 55)), kGrey); // outside the panel: not painted by the child
    // Only the dirty area is painted again.
    panel->paintClips.clear();
    first->invalidate(Rect(0, 0, 5, 5));
    ui.root->paintInto(bitmap);
    ASSERT_EQ(panel->paintClips.size(), 1u);
    // The dirty 5 x 5 corner of the child lies at (20, 20) in the panel, and the panel's clip is
    // limited to just that.
    EXPECT_EQ(panel->paintClips[0], Rect(20, 20, 25, 25));
    EXPECT_TRUE(ui.root->getDirty().isEmpty());
}

TEST(ControlPaint, InvisibleAndEmptyChildrenAreNotPainted) {
    FakeUserInterface ui;
    Probe* hidden = new Probe(ui, "hidden");
    hidden->setBounds(0, 0, 50, 50);
    hidden->visible = false;
    hidden->parent = ui.root;
    Probe* empty = new Probe(ui, "empty");
    // This probe never receives bounds, so it stays 0 x 0. The three probes thus cover one reason
    // each for being skipped: hidden, without area, and with opacity 0.
    empty->parent = ui.root;
    Probe* clear = new Probe(ui, "clear");
    clear->setBounds(0, 0, 50, 50);
    clear->opacity = 0;
    clear->parent = ui.root;
    gui::MemoryBitmap bitmap(200, 100);
    paintAll(ui, bitmap);
    EXPECT_TRUE(hidden->paintClips.empty());
    EXPECT_TRUE(empty->paintClips.empty());
    EXPECT_TRUE(clear->paintClips.empty());
}

TEST(RootBackground, NarrowImageIsWidenedByItsRightmostColumns) {
    struct Row {
        int imageWidth, imageHeight;
    };
    // Narrower, much narrower (strip wider than the image), lower, and exactly the window size.
    for (Row r : {Row{150, 100}, Row{60, 100}, Row{200, 40}, Row{200, 100}}) {
        SCOPED_TRACE(std::to_string(r.imageWidth) + "x" + std::to_string(r.imageHeight));
        FakeUserInterface ui;
        gui::MemoryBitmap image(r.imageWidth, r.imageHeight);
        // Column x has red x, row y has green y.
        for (int y = 0; y < r.imageHeight; ++y) {
            std::vector<Color> row(r.imageWidth);
            // The colour stores the pixel's own coordinates, so a window pixel tells which image
            // pixel it came from.
            for (int x = 0; x < r.imageWidth; ++x) row[x] = Color(x, y, 9, 255);
            image.setRow(y, row.data());
        }
        ui.setBackgroundImage(image);
        gui::MemoryBitmap window(200, 100);
        paintAll(ui, window);
        // The repeated strip is as wide as the missing part but no wider than the image. For width
        // 150 it is 50 columns; for width 60 the gap of 140 is filled by repeating all 60.
        const int span = std::min(200 - r.imageWidth, r.imageWidth);
        const int vspan = std::min(100 - r.imageHeight, r.imageHeight);
        // The samples stand on both sides of the image edges at x = 60 and 150 and y = 40, where a
        // shift by one column or row would show.
        for (int y : {0, 39, 40, 99}) {
            for (int x : {0, 59, 60, 149, 150, 199}) {
                // Past the edge the strip repeats from its left end. For width 60, x = 199 maps to
                // 0 + 139 % 60 = 19; for width 150 it maps to 100 + 49 = 149. When the image fills
                // the window the strip is 0 wide, but x is then below imageWidth and the division
                // is not reached.
                const int sx = x < r.imageWidth ? x : r.imageWidth - span + (x - r.imageWidth) % span;
                const int sy = y < r.imageHeight ? y : r.imageHeight - vspan + (y - r.imageHeight) % vspan;
                EXPECT_EQ(window.getPixel(Point(x, y)), Color(sx, sy, 9, 255)) << x << "," << y;
            }
        }
    }
}

} // namespace

namespace {

TEST(RootBackground, DecodedImageBecomesTheBackground) {
    FakeUserInterface ui;
    std::vector<Color> pixels(100 * 100, Color(20, 40, 60, 255));
    for (int y = 0; y < 100; ++y) pixels[y * 100 + 99] = Color(200, 0, 0, 255); // rightmost column red
    std::istringstream png(png::encode(100, 100, pixels, {}));
    ui.setBackgroundImage(png);
    gui::MemoryBitmap window(200, 100);
    paintAll(ui, window);
    EXPECT_EQ(window.getPixel(Point(50, 50)), Color(20, 40, 60, 255));
    EXPECT_EQ(window.getPixel(Point(199, 50)), Color(200, 0, 0, 255));
    // The image is 100 wide, so its whole width repeats: window column 150 shows image column 50,
    // and column 199 shows the red column 99.
    EXPECT_EQ(window.getPixel(Point(150, 50)), Color(20, 40, 60, 255));
    std::istringstream junk("not an image");
    EXPECT_THROW(ui.setBackgroundImage(junk), gui::EBitmap);
}

} // namespace
