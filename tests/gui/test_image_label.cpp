// Image labels: fitting to the bitmap and the wrapped text, and where the text is drawn.
#include "gui/ImageLabel.h"

#include "gui/Bitmap.h"
#include "gui/MemoryBitmap.h"
#include "gui/Text.h"
#include "tests/gui/FakeUserInterface.h"

#include <gtest/gtest.h>

namespace {

using gui::Color;
using guitest::FakeUserInterface;
using guitest::FixedMetricText;

TEST(ImageLabel, FitsTheBitmapAndTheWrappedText) {
    FakeUserInterface ui{300, 200};
    gui::ImageLabel label(ui);
    label.setBounds(40, 30, 10, 10);
    label.getBitmap().setSize(100, 30);
    EXPECT_EQ(label.getPosition(), gui::Rect(40, 30, 140, 60));
    // Text wraps at 90 px (15 characters a line); one line of 12 px: 12 + 10 < 30.
    label.getText().text = std::string(15, 'x');
    EXPECT_EQ(label.getText().maxWidth.get(), 90);
    EXPECT_EQ(label.getHeight(), 30);
    // Four lines: 48 + 10.
    label.getText().text = std::string(60, 'x');
    EXPECT_EQ(label.getHeight(), 58);
    label.margins = gui::Rect(5, 10, 5, 20);
    EXPECT_EQ(label.getHeight(), 78);
    EXPECT_EQ(label.getPosition().topLeft(), gui::Point(40, 30));
    // Without autoSize a text change leaves the size; a bitmap change fits to the bitmap.
    label.autoSize = false;
    label.getText().text = std::string(90, 'x');
    EXPECT_EQ(label.getHeight(), 78);
    label.getBitmap().setSize(120, 40);
    EXPECT_EQ(label.getPosition(), gui::Rect(40, 30, 160, 70));
}

// The columns of the painted text's blocks, in root coordinates.
std::pair<int, int> textColumns(gui::MemoryBitmap& frame, Color ink) {
    int first = -1, last = -1;
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
            if (frame.getPixel({x, y}) == ink) {
                if (first < 0 || x < first) first = x;
                last = std::max(last, x);
            }
    return {first, last};
}

TEST(ImageLabel, AlignedTextStaysInsideWhereverPlaced) {
    FakeUserInterface ui{400, 100};
    gui::ImageLabel label(ui);
    label.getBitmap().setSize(100, 30);
    label.getBitmap().fillRect(label.getBitmap().getBounds(), Color(0, 0, 80));
    label.getText().layoutMode = 1;
    const Color ink(255, 255, 0);
    label.getText().colour = ink;
    label.getText().text = "abcd"; // 24 px, the last column a gap
    const struct {
        int alignment, x, first, last;
    } cases[] = {{0, 0, 5, 27}, {1, 0, 38, 60}, {2, 0, 71, 93}, {2, 250, 321, 343}, {1, 137, 175, 197}};
    for (const auto& c : cases) {
        label.textAlignment = c.alignment;
        label.setBounds(c.x, 20, 100, 30);
        gui::MemoryBitmap frame;
        frame.setSize(400, 100);
        frame.clear();
        gui::Canvas& canvas = frame.getCanvas();
        canvas.clip = frame.getBounds();
        canvas.origin = label.getPosition().topLeft();
        label.paint(canvas);
        const auto [first, last] = textColumns(frame, ink);
        EXPECT_EQ(first, c.first) << c.alignment << " at " << c.x;
        EXPECT_EQ(last, c.last) << c.alignment << " at " << c.x;
    }
}

} // namespace
