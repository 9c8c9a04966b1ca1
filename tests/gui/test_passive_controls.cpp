// Shapes, images, labels and lights: border and fill, image modes and their hit tests, label
// measures and origins, edit navigation, and the light's flash.
#include "gui/Image.h"
#include "gui/Light.h"
#include "gui/MultiLabel.h"
#include "gui/Shape.h"
#include "gui/Text.h"

#include "tests/gui/ControlFixture.h"
#include "tests/gui/FakeUserInterface.h"

#include <gtest/gtest.h>

namespace {

using gui::Color;
using gui::Point;
using gui::Rect;
using guitest::FakeUserInterface;

const Color kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};

// Two borders of 10 need 20 pixels, more than the 15 there are, so even the centre shows the
// border. With a width of 2 the fill covers 2 to 12, and 13 is the first border pixel on the far
// side.
TEST(Shape, BorderAndFill) {
    FakeUserInterface ui;
    gui::Shape shape(ui, kRed);
    shape.borderColor = kBlue;
    shape.setSize(15, 15);
    shape.borderWidth = 10; // nothing left inside
    gui::MemoryBitmap target;
    guitest::paintAlone(shape, target);
    EXPECT_EQ(target.getPixel(Point(7, 7)), kBlue);
    EXPECT_EQ(target.getPixel(Point(0, 0)), kBlue);
    shape.borderWidth = 2;
    guitest::paintAlone(shape, target);
    EXPECT_EQ(target.getPixel(Point(1, 7)), kBlue);
    EXPECT_EQ(target.getPixel(Point(2, 7)), kRed);
    EXPECT_EQ(target.getPixel(Point(13, 13)), kBlue);
}

// Gives each part of the source bitmap its own colour, so a painted pixel shows which source
// columns it came from. The image belongs to the tree under ui.root and is not deleted here.
struct Images : ::testing::Test {
    FakeUserInterface ui{400, 100};
    gui::Image* image = new gui::Image(ui);
    gui::MemoryBitmap target;
    Images() {
        image->parent = ui.root;
        // 40 x 10: red left cap column, green middle, blue right cap column.
        gui::Bitmap& b = image->getBitmap();
        guitest::fill(b, 40, 10, kGreen);
        b.fillRect(Rect(0, 0, 4, 10), kRed);
        b.fillRect(Rect(36, 0, 40, 10), kBlue);
    }
};

// The control takes its size from the bitmap and follows later changes of it. It counts as opaque
// only while the bitmap has no alpha.
TEST_F(Images, OwnBitmapSizesModeZero) {
    EXPECT_EQ(image->getLocalRect(), Rect(0, 0, 40, 10));
    EXPECT_TRUE(image->opaque);
    image->getBitmap().hasAlpha = true;
    image->getBitmap().setSize(20, 5);
    EXPECT_EQ(image->getLocalRect(), Rect(0, 0, 20, 5));
    EXPECT_FALSE(image->opaque);
}

TEST_F(Images, ModeTwoCapsAndMinimumOffset) {
    image->scalingMode = 2;
    image->edgeSize = 4;
    // The 40-pixel image is centred in 100, at (100 - 40) / 2 = 30, and ends before 70. Pixels 29
    // and 70 are thus the first ones outside it and can only come from the stretched caps.
    image->setSize(100, 10);
    guitest::paintAlone(*image, target);
    // The image at (30, 0); its 4-column caps stretched out to both edges.
    EXPECT_EQ(target.getPixel(Point(0, 5)), kRed);
    EXPECT_EQ(target.getPixel(Point(29, 5)), kRed);
    EXPECT_EQ(target.getPixel(Point(50, 5)), kGreen);
    EXPECT_EQ(target.getPixel(Point(70, 5)), kBlue);
    EXPECT_EQ(target.getPixel(Point(99, 5)), kBlue);
    EXPECT_EQ(image->getAlphaAt(Point(0, 5)), 255);
    EXPECT_EQ(image->getAlphaAt(Point(99, 5)), 255);
    // Narrower than the image: drawn at the minimum offset, no caps.
    image->setSize(30, 10);
    guitest::paintAlone(*image, target);
    EXPECT_EQ(target.getPixel(Point(0, 5)), kRed);
    // Centring would give a negative offset here, (30 - 40) / 2 = -5. Drawing starts at 0 instead,
    // so pixel 29 shows source column 29, which is green, and the blue cap is cut off.
    EXPECT_EQ(target.getPixel(Point(29, 5)), kGreen);
    EXPECT_EQ(image->getAlphaAt(Point(29, 5)), 255);
    image->minimumOffset = Point(3, 0);
    guitest::paintAlone(*image, target);
    EXPECT_EQ(target.getPixel(Point(3, 5)), kRed);
    EXPECT_EQ(target.getPixel(Point(29, 5)), kGreen);
}

// With 40 columns, edges of 20, 25 and 100 use up the whole width. Every sampled point is queried,
// also those outside the first 40 x 10 pixels, where the only demand is that the call returns.
TEST_F(Images, ModeOneHitTestWithWideEdges) {
    image->scalingMode = 1;
    image->setSize(100, 30);
    guitest::fill(image->getBitmap(), 40, 10, kGreen);
    // Edges of half the image or more leave no middle: no division by zero.
    for (int edge : {0, 5, 20, 25, 100}) {
        image->edgeSize = edge;
        for (int y = 0; y < 30; y += 3)
            for (int x = 0; x < 100; x += 7) {
                const int alpha = image->getAlphaAt(Point(x, y));
                if (y < 10 && x < 40) {
                    EXPECT_EQ(alpha, 255) << edge << " " << x << " " << y;
                }
            }
    }
    image->edgeSize = 0;
    image->setSize(40, 10);
    image->getBitmap().hasAlpha = true;
    image->getBitmap().clear();
    image->getBitmap().fillRect(Rect(0, 0, 13, 10), kGreen);
    image->setSize(100, 10);
    EXPECT_EQ(image->getAlphaAt(Point(5, 5)), 255);
    // Column 20 tells plain reading from stretching: scaled from 100 down to 40 it would fall on
    // source column 8, which is filled, yet 0 is expected.
    EXPECT_EQ(image->getAlphaAt(Point(20, 5)), 0);
    EXPECT_EQ(image->getAlphaAt(Point(95, 5)), 0);
}

struct Labels : ::testing::Test {
    FakeUserInterface ui{400, 200};
    gui::MultiLabel* label = new gui::MultiLabel(ui, 3);
    Labels() {
        label->parent = ui.root;
        label->getText(0).text = "abc";   // 18 x 12
        label->getText(1).text = "abcde"; // 30 x 12
        label->getText(2).text = "a";     // 6 x 12
    }
};

// The widest text sets the width and spacing counts only between lines: 30 + 1 + 4 = 35 by 3 * 12
// + 2 * 2 = 40. The frame then adds a margin of 3 on each side: 41 by 36 + 2 * 3 + 6 = 48.
TEST_F(Labels, MeasuresAndItemCount) {
    EXPECT_EQ(label->getLocalRect(), Rect(0, 0, 30, 36));
    label->lineSpacing = 2;
    label->leftInset = 1;
    label->rightInset = 4;
    EXPECT_EQ(label->getLocalRect(), Rect(0, 0, 35, 40));
    label->frameColor = kBlue; // framed: margins on both sides
    label->margin = 3;
    label->lineSpacing = 3; // a change of a measured property resizes
    EXPECT_EQ(label->getLocalRect(), Rect(0, 0, 41, 48));
    // Two lines need 2 * 12 + 3 + 6 = 33. The width stays, because the widest text is item 1,
    // which is still shown. A count above the number of texts is cut back to 3.
    label->itemCount = 2;
    EXPECT_EQ(label->getLocalRect(), Rect(0, 0, 41, 33));
    label->itemCount = 5;
    EXPECT_EQ(label->itemCount, 3);
    // The minimum applies to the text alone; insets and margins come on top: 50 + 5 + 6 = 61.
    label->minimumWidth = 50;
    EXPECT_EQ(label->getWidth(), 61);
}

TEST_F(Labels, OriginTable) {
    // With automatic sizing on, the changes of the insets below would replace the size the table
    // relies on.
    label->autoSize = false;
    label->setSize(100, 60);
    label->leftInset = 2;
    label->rightInset = 4;
    // Right aligned, item 2 starts at 100 - 4 - 6 = 90. The lines move vertically as one block of
    // 36: at the bottom it starts at 60 - 36 = 24, so item 2 is at 48. Framed, item 1 gets x = 100
    // - 4 - 3 - 30 = 63 and y = 60 - 3 - 36 + 12 = 33.
    struct Case {
        int horizontal, vertical, item;
        bool framed;
        Point origin;
    } cases[] = {
        {0, 0, 0, false, {2, 0}},   {0, 0, 1, false, {2, 12}},  {1, 0, 0, false, {39, 0}},  {1, 0, 1, false, {33, 12}},
        {2, 0, 2, false, {90, 24}}, {0, 1, 0, false, {2, 12}},  {0, 2, 2, false, {2, 48}},  {0, 0, 0, true, {5, 3}},
        {2, 2, 1, true, {63, 33}},  {1, 1, 2, true, {45, 36}},
    };
    for (const Case& c : cases) {
        label->horizontalAlignment = c.horizontal;
        label->verticalAlignment = c.vertical;
        // A frame colour with alpha 0 means no frame, and then the margin does not count either.
        label->frameColor = c.framed ? kBlue : Color(0, 0, 0, 0);
        EXPECT_EQ(label->getTextOrigin(c.item), c.origin) << c.horizontal << c.vertical << c.item << c.framed;
    }
    label->horizontalAlignment = 0;
    label->verticalAlignment = 0;
    label->frameColor = Color(0, 0, 0, 0);
    // Hits are tested against the text, not the whole row: item 0 covers x from 2 to 19, so x = 30
    // misses it although the row is right.
    EXPECT_EQ(label->getItemAt(Point(3, 13)), 1);
    EXPECT_EQ(label->getItemAt(Point(30, 1)), -1);
}

// The frame is one pixel wide, so (1, 1) already shows the background. The third text takes no
// room: 2 * 12 + 2 * 3 = 30.
TEST_F(Labels, PaintsFrameAndShownTexts) {
    label->backgroundColor = Color(255, 255, 255);
    label->frameColor = kBlue;
    label->setTextColor(kRed);
    label->itemCount = 2;
    gui::MemoryBitmap target;
    guitest::paintAlone(*label, target);
    EXPECT_EQ(target.getPixel(Point(0, 0)), kBlue);
    EXPECT_EQ(target.getPixel(Point(1, 1)), Color(255, 255, 255));
    EXPECT_EQ(target.getPixel(Point(4, 4)), kRed);  // first text at (3, 3)
    EXPECT_EQ(target.getPixel(Point(4, 16)), kRed); // second at (3, 15)
    EXPECT_EQ(label->getHeight(), 30);
}

// Takes the number of items and their editability from one list, so the two cannot disagree. The
// base class is initialised first and reads the size before the list is moved into the member.
struct PickyLabel : gui::MultiLabel {
    std::vector<bool> editable;
    PickyLabel(gui::UserInterface& ui, std::vector<bool> editable)
        : gui::MultiLabel(ui, static_cast<int>(editable.size())), editable(std::move(editable)) {}
    bool isItemEditable(int item) override { return editable[static_cast<std::size_t>(item)]; }
};

// Argument 0 moves forwards and 1 backwards. Moving between items does not raise editEnded, so
// after two moves and one stop the count is 1.
TEST(LabelNavigation, TabWrapsAndSkips) {
    FakeUserInterface ui;
    PickyLabel label(ui, {true, false, true, false});
    int started = 0, ended = 0;
    guitest::EventCounter s{&started}, e{&ended};
    label.editStarted.addListener(&s, &guitest::EventCounter::on);
    label.editEnded.addListener(&e, &guitest::EventCounter::on);
    label.startEditing(2);
    EXPECT_EQ(started, 1);
    label.navigateEdit(0);
    EXPECT_EQ(label.getEditingItem(), 0); // wraps past the last, skipping 3
    label.navigateEdit(1);
    EXPECT_EQ(label.getEditingItem(), 2); // backwards past 0, skipping 3
    label.stopEditing();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(label.getEditingItem(), -1);
    // The only editable item ignores Tab.
    PickyLabel single(ui, {false, true, false});
    single.startEditing(1);
    single.navigateEdit(0);
    EXPECT_EQ(single.getEditingItem(), 1);
    single.navigateEdit(1);
    EXPECT_EQ(single.getEditingItem(), 1);
    // The counters are declared after the label and are destroyed before it, so they must be
    // detached while they still exist.
    label.editStarted.removeListener(&s, &guitest::EventCounter::on);
    label.editEnded.removeListener(&e, &guitest::EventCounter::on);
}

// A second flash restarts the 250 ms instead of letting the first run out. Flashed at 0 and 100,
// the light is still on at 349 and goes off at 350; the first flash alone would have ended at 250.
TEST(Light, FlashLastsFromTheLastFlash) {
    FakeUserInterface ui;
    gui::Light::Style style(ui);
    guitest::fill(style.getOffImage(), 6, 6, kBlue);
    guitest::fill(style.getOnImage(), 6, 6, kRed);
    gui::Light light(ui, style);
    EXPECT_EQ(light.getLocalRect(), Rect(0, 0, 6, 6));
    gui::MemoryBitmap target;
    light.flash();
    EXPECT_TRUE(light.on);
    guitest::paintAlone(light, target);
    EXPECT_EQ(target.getPixel(Point(2, 2)), kRed);
    ui.advance(100);
    light.flash();
    ui.advance(249);
    EXPECT_TRUE(light.on);
    ui.advance(1);
    EXPECT_FALSE(light.on);
    guitest::paintAlone(light, target);
    EXPECT_EQ(target.getPixel(Point(2, 2)), kBlue);
    ui.advance(1000);
    EXPECT_FALSE(light.on);
}

} // namespace
