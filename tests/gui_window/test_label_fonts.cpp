// The default face measures the window's fixed-width texts within the room they are given.
#include "gui/windows/WindowsText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int widthOf(const std::string& s) {
    gui::WindowsText text;
    text.text = s;
    return text.getWidth();
}

TEST(WindowsTextMetrics, DefaultFaceFitsTheFixedLabels) {
    struct Case {
        const char* text;
        int room;
    };
    // Labels of the bottom bar (their width is the gap to their control), the analyser and
    // output buttons' widest captions (less their frame or margin) and the display-range caption.
    const Case cases[] = {
        {"Channel Mode:", 74}, {"Analyzer:", 48},     {"Resolution:", 66},
        {"Pre+Post+SC", 82},   {"200%   +12.5 dB", 84}, {"30 dB", 38},
    };
    for (const Case& c : cases)
        EXPECT_LE(widthOf(c.text), c.room) << c.text;
}

} // namespace
