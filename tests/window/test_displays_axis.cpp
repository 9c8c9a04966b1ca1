// The frequency axis and the piano keyboard laid along it.
#include "window/displays/FrequencyDisplay.h"
#include "window/displays/PianoDisplay.h"

#include "gui/Canvas.h"
#include "tests/gui/ControlFixture.h"
#include "tests/gui/FakeUserInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using gui::Color;
using gui::Point;
using guitest::FakeUserInterface;

// Keeps the frequency of each grid line the display asks for, then passes the call on so that the
// line is still painted. The list holds requests, not visible lines, so frequencies beyond the
// ends of the axis appear in it too.
struct GridRecorder : window::FrequencyDisplay {
    using FrequencyDisplay::FrequencyDisplay;
    std::vector<int> lines;
    void drawGridLine(gui::Canvas& canvas, int hz) override {
        lines.push_back(hz);
        FrequencyDisplay::drawGridLine(canvas, hz);
    }
};

TEST(FrequencyDisplay, MapsFrequencyToX) {
    FakeUserInterface ui;
    window::FrequencyDisplay display(ui);
    display.setSize(801, 50);
    // The axis is linear in log2 of the frequency and spans width - 1 pixels. log2(1000) = 9.966
    // lies 7.699 of the 13.940 octaves above the default low end, and 0.5523 x 800 = 441.85.
    EXPECT_NEAR(display.frequencyToX(1000.0f), 441.85f, 0.02f);
    EXPECT_NEAR(display.xToFrequency(display.frequencyToX(1000.0f)), 1000.0f, 0.05f);
    EXPECT_NEAR(display.frequencyToX(std::exp2(2.2666f)), 0.0f, 1e-3f);
    EXPECT_NEAR(display.frequencyToX(std::exp2(16.2064f)), 800.0f, 1e-2f);
    // The margin comes off both ends: the same two frequencies now sit at x 10 and x 790, with 780
    // pixels between them.
    display.margin = 10;
    EXPECT_NEAR(display.frequencyToX(std::exp2(2.2666f)), 10.0f, 1e-3f);
    EXPECT_NEAR(display.frequencyToX(std::exp2(16.2064f)), 790.0f, 1e-2f);
    // A degenerate axis stays finite.
    display.setSize(5, 50);
    // Two margins of 10 need more than the 5 pixels there are, so no span is left to map into and
    // x falls back to the left margin.
    EXPECT_EQ(display.frequencyToX(1000.0f), 10.0f);
    display.setSize(801, 50);
    // Equal ends leave a span of 0 octaves; a plain division by it would give infinity or NaN.
    display.lowFrequency = display.highFrequency.get();
    EXPECT_TRUE(std::isfinite(display.frequencyToX(1000.0f)));
    EXPECT_TRUE(std::isfinite(display.xToFrequency(100.0f)));
}

TEST(FrequencyDisplay, DrawsDecadeGrid) {
    FakeUserInterface ui;
    GridRecorder display(ui);
    display.setSize(801, 20);
    display.lowFrequency = std::log2(20.0f);
    display.highFrequency = std::log2(20000.0f);
    gui::MemoryBitmap target;
    guitest::paintAlone(display, target);
    // Nine lines for each of four decades: 10 to 90, 100 to 900 and so on up to 90000, which puts
    // 100 at index 9. The lines from 30000 up are requested although this axis ends at 20000.
    ASSERT_EQ(display.lines.size(), 36u);
    EXPECT_EQ(display.lines.front(), 10);
    EXPECT_EQ(display.lines[9], 100);
    EXPECT_EQ(display.lines.back(), 90000);
    for (int hz : {100, 1000, 10000}) {
        // The cast drops the fraction instead of rounding: 10 kHz maps to x 719.7 and is expected
        // in column 719. The line is one pixel wide, so the column after it stays empty.
        const int x = static_cast<int>(display.frequencyToX(static_cast<float>(hz)));
        EXPECT_EQ(target.getPixel(Point(x, 5)).a, 128) << hz;
        EXPECT_NEAR(target.getPixel(Point(x, 5)).r, 128, 1) << hz;
        EXPECT_EQ(target.getPixel(Point(x + 1, 5)).a, 0) << hz;
    }
    // 10 Hz lies left of the axis and draws nothing; 20 Hz is the first column.
    EXPECT_LT(display.frequencyToX(10.0f), 0.0f);
    EXPECT_EQ(target.getPixel(Point(0, 5)).a, 128);
    EXPECT_EQ(target.getPixel(Point(1, 5)).a, 0);
}

TEST(FrequencyDisplay, RangeNoticesAndRepaints) {
    FakeUserInterface ui;
    window::FrequencyDisplay display(ui);
    display.setSize(100, 10);
    int notices = 0;
    guitest::EventCounter counter{&notices};
    display.rangeChanged.addListener(&counter, &guitest::EventCounter::on);
    ui.root->invalidations.clear();
    display.parent = ui.root;
    // Cleared again after attaching, so that only the colour change below can account for a
    // recorded repaint.
    ui.root->invalidations.clear();
    display.gridColor = Color(1, 2, 3, 4);
    // A colour leaves the mapping alone, so it repaints without a range notice. The margin and the
    // two ends of the axis move the mapping and raise one notice each.
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(ui.root->invalidations.empty());
    ui.root->invalidations.clear();
    display.margin = 3;
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(ui.root->invalidations.empty());
    display.lowFrequency = 5.0f;
    display.highFrequency = 20.0f; // clamped to 17
    EXPECT_EQ(display.highFrequency.get(), 17.0f);
    EXPECT_EQ(notices, 3);
    // The counter is declared after the display and is destroyed first, so it has to leave the
    // listener list while both still exist.
    display.rangeChanged.removeListener(&counter, &guitest::EventCounter::on);
    display.parent = nullptr;
}

// A keyboard over 20 Hz to 20 kHz, 801 pixels wide, so that its axis spans 800 pixels. The
// interface is declared before the piano because members are built in that order and the piano
// takes it in its constructor.
struct Piano : ::testing::Test {
    FakeUserInterface ui{1000, 100};
    window::PianoDisplay piano{ui};
    void SetUp() override {
        piano.lowFrequency = std::log2(20.0f);
        piano.highFrequency = std::log2(20000.0f);
        piano.setSize(801, 40);
    }
};

TEST_F(Piano, KeysCoverTheAxis) {
    // Notes are fractional MIDI numbers, 69 + 12 x log2(f / 440): 20 Hz gives 15.49 and 20 kHz
    // gives 135.08.
    EXPECT_NEAR(piano.getLeftNote(), 15.49f, 0.01f);
    EXPECT_NEAR(piano.getRightNote(), 135.08f, 0.01f);
    EXPECT_EQ(static_cast<int>(piano.getLeftNote() - 1.0f), 14);
    EXPECT_EQ(static_cast<int>(std::floor(piano.getRightNote() + 1.0f)), 136);
    const float s = 800.0f / (std::log2(20000.0f) - std::log2(20.0f));
    EXPECT_NEAR(piano.getOctaveWidth(), s, 0.01f);
    EXPECT_NEAR(piano.getWhiteKeyWidth(), s / 7, 0.01f);
    EXPECT_NEAR(piano.getSemitoneWidth(), s / 12, 0.01f);
    // Middle C: a white key starting half a semitone left of 261.6 Hz.
    const gui::Rect c = piano.getKeyRect(60);
    const float xc = piano.frequencyToX(261.6256f);
    // An octave is 80.27 pixels, so half a semitone is 3.3. White keys divide the octave into
    // seven equal parts of 11.5 pixels, wider than the 6.7 of a semitone.
    EXPECT_NEAR(c.left, xc - s / 24, 1.0f);
    EXPECT_NEAR(c.width(), s / 7, 1.0f);
    EXPECT_EQ(c.bottom, 40);
    // C sharp: a semitone wide, 60 % of the height, centred on its note.
    const gui::Rect cs = piano.getKeyRect(61);
    EXPECT_NEAR(cs.width(), s / 12, 1.0f);
    EXPECT_EQ(cs.bottom, 24);
    EXPECT_NEAR((cs.left + cs.right) / 2.0f, piano.frequencyToX(277.1826f), 1.0f);
    // A key's x agrees with the axis.
    EXPECT_NEAR(piano.noteToX(69.0f), piano.frequencyToX(440.0f), 0.01f);
}

TEST_F(Piano, PaintsKeysAndDarkerOutside) {
    gui::MemoryBitmap target;
    guitest::paintAlone(piano, target);
    const Color white(255, 255, 255, 255);
    const gui::Rect a0 = piano.getKeyRect(21), c8 = piano.getKeyRect(108);
    // Row 35 is below the black keys, which end at 24, so it meets white keys only. Three pixels
    // out clears the separator, and 153 is 60 % of 255.
    const Color outside = target.getPixel(Point(a0.left - 3, 35));
    EXPECT_NEAR(outside.r, 153, 1);
    EXPECT_EQ(outside.a, 255);
    EXPECT_NEAR(target.getPixel(Point(c8.right + 3, 35)).r, 153, 1);
    const gui::Rect c4 = piano.getKeyRect(60);
    EXPECT_EQ(target.getPixel(Point(c4.left + 2, 35)), white);
    EXPECT_EQ(target.getPixel(Point(c4.right, 35)), Color(0, 0, 0, 255)); // separator
    const gui::Rect cs = piano.getKeyRect(61);
    EXPECT_EQ(target.getPixel(Point(cs.left + 1, 5)), Color(0, 0, 0, 255));
    EXPECT_EQ(target.getPixel(Point(cs.left + 1, 30)), white); // below the black key
}

TEST_F(Piano, DrawsTheKeysCutAtBothEdges) {
    // 20 Hz .. 20 kHz shows notes 15.49 .. 135.08: the black key 135, only partly inside, is
    // painted up to the edge.
    gui::Bitmap& keys = piano.getKeyboard();
    const Color black(0, 0, 0, 255);
    const gui::Rect high = piano.getKeyRect(135);
    // Guards the loop below: if the key ended inside the picture, the columns after it would be
    // checked for black as well.
    ASSERT_GT(high.right, 801);
    for (int x = high.left; x < 801; ++x)
        EXPECT_EQ(keys.getPixel(Point(x, 5)), black) << x;
    EXPECT_NE(keys.getPixel(Point(high.left - 1, 5)), black);
    // Below the black keys the darker white of the unplayable range.
    EXPECT_NEAR(keys.getPixel(Point(1, 35)).r, 153, 1);
}

TEST_F(Piano, PlayableRangeRedrawsWhenItChanges) {
    // The bitmap is fetched once and read after each change, so the redraw has to show through
    // this same reference.
    gui::Bitmap& keys = piano.getKeyboard();
    const gui::Rect c1 = piano.getKeyRect(24);
    ASSERT_EQ(keys.getPixel(Point(c1.left + 2, 35)), Color(255, 255, 255, 255));
    piano.lowestNote = 36;
    EXPECT_NEAR(keys.getPixel(Point(c1.left + 2, 35)).r, 153, 1);
    piano.highestNote = 48;
    EXPECT_NEAR(keys.getPixel(Point(piano.getKeyRect(60).left + 2, 35)).r, 153, 1);
    // Note 40 lies inside the new range of 36 to 48 and stays white, which shows that only the
    // keys outside are darkened.
    EXPECT_EQ(keys.getPixel(Point(piano.getKeyRect(40).left + 2, 35)), Color(255, 255, 255, 255));
}

TEST_F(Piano, NotesBelowZeroKeepTheirKeyClass) {
    // Notes -1 (B) and -2 (A sharp) sit below the lowest octave.
    EXPECT_TRUE(window::PianoDisplay::isWhiteKey(-1));
    // The remainder of a negative number is negative in C++, so -2 % 12 is -2 and not the 10 of A
    // sharp. The key class needs a remainder wrapped into 0 .. 11.
    EXPECT_FALSE(window::PianoDisplay::isWhiteKey(-2));
    EXPECT_TRUE(window::PianoDisplay::isWhiteKey(-12));
    // Key positions must also step down by whole octaves below zero; rounding the octave towards
    // zero would put notes -12 and 0 too close together.
    EXPECT_NEAR(piano.getKeyRect(0).left - piano.getKeyRect(-12).left, piano.getOctaveWidth(), 1.0f);
}

} // namespace
