// The observable text and the fixed-metric text double.
#include "tests/gui/FakeUserInterface.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using guitest::FixedMetricText;

// Counts the calls and ignores their argument; the tests care how often a notice comes.
struct Notices {
    int count = 0;
    void on(NotifyEvent::Argument) { ++count; }
};

TEST(Text, NoticesOnlyForRealChangesAndOncePerBatch) {
    FixedMetricText t;
    Notices n;
    t.changed.addListener(&n, &Notices::on);
    t.text = "Gain";
    EXPECT_EQ(n.count, 1);
    t.text = "Gain";
    EXPECT_EQ(n.count, 1);
    {
        // The lock holds notices back until its scope closes. The two changes inside then arrive
        // as one, which takes the count from 1 to 2.
        const auto lock = t.createLock();
        t.colour = gui::Color(10, 20, 30);
        t.size = 10;
        EXPECT_EQ(n.count, 1);
    }
    EXPECT_EQ(n.count, 2);
    FixedMetricText same;
    same.assign(t);
    Notices m;
    same.changed.addListener(&m, &Notices::on);
    // The first assign already made the two equal, so this one has nothing to report.
    same.assign(t);
    EXPECT_EQ(m.count, 0);
    FixedMetricText other;
    other.bold = true;
    other.text = "Q";
    // Several properties differ, yet the listener hears of them once.
    same.assign(other);
    EXPECT_EQ(m.count, 1);
    EXPECT_TRUE(same.bold);
    EXPECT_EQ(same.text.get(), "Q");
}

TEST(Text, FixedMetricsMeasureOncePerChange) {
    guitest::FakeUserInterface ui;
    std::unique_ptr<gui::Text> text(ui.createText());
    auto& t = static_cast<FixedMetricText&>(*text);
    t.text = "Freq\xc3\xa9"; // five characters, one of them two bytes
    EXPECT_EQ(t.getWidth(), 5 * FixedMetricText::kAdvance);
    EXPECT_EQ(t.getHeight(), FixedMetricText::kLineHeight);
    // Width and height come from the same measurement.
    EXPECT_EQ(t.measures, 1);
    t.maxWidth = 20;
    EXPECT_EQ(t.getWidth(), 20);
    t.layoutMode = 2;
    // Wrapped, a line holds whole characters only: three of 6 pixels fit in 20, giving 18, and the
    // other two go to a second line.
    EXPECT_EQ(t.getWidth(), 18);
    EXPECT_EQ(t.getHeight(), 2 * FixedMetricText::kLineHeight);
    // One measurement for the text, one for the width limit and one for the layout mode; reading
    // the height again adds none.
    EXPECT_EQ(t.measures, 3);
    t.colour = gui::Color(0, 200, 0);
    gui::Bitmap* b = t.getBitmap();
    ASSERT_EQ(b->getWidth(), 18);
    EXPECT_EQ(b->getPixel(gui::Point(0, 0)), gui::Color(0, 200, 0));
    EXPECT_EQ(b->getPixel(gui::Point(5, 0)).a, 0); // the gap after a character
    EXPECT_EQ(b->getPixel(gui::Point(6, 12)), gui::Color(0, 200, 0)); // 5th character, 2nd line
    EXPECT_EQ(b->getPixel(gui::Point(12, 12)).a, 0);                  // no 6th character
    t.getBitmap();
    // The second request reuses the rendered bitmap.
    EXPECT_EQ(t.renders, 1);
}

} // namespace
