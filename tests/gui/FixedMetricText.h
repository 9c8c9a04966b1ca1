// A text whose every character has the same advance, for layout tests without a font engine.
// Each line is kAdvance x kLineHeight pixels per character; a character renders as a solid block
// of the text colour (its cell minus a one-pixel gap on the right), so tests can find it by pixels.
#pragma once
#include "gui/MemoryBitmap.h"
#include "gui/Text.h"

#include <algorithm>
#include <string>

namespace guitest {

class FixedMetricText : public gui::Text {
public:
    static constexpr int kAdvance = 6;
    static constexpr int kLineHeight = 12;

    FixedMetricText() = default;

    int getWidth() override {
        measure();
        return width;
    }
    int getHeight() override {
        measure();
        return height;
    }
    gui::Bitmap* getBitmap() override {
        measure();
        if (state != 0) render();
        return &bitmap;
    }

    // Counters for tests.
    int measures = 0, renders = 0;

protected:
    // The measures are stale before anyone hears of the change.
    void update() override {
        state = 2;
        gui::Text::update();
    }

private:

    // Characters of the UTF-8 text (continuation bytes do not count).
    int characters() const {
        const std::string& s = text.get();
        return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    }

    void measure() {
        if (state != 2) return;
        ++measures;
        const int count = characters();
        const int limit = maxWidth.get();
        int lines = count > 0 ? 1 : 0;
        width = count * kAdvance;
        if (limit > 0 && width > limit) {
            const int perLine = std::max(1, limit / kAdvance);
            if (layoutMode == 2) lines = (count + perLine - 1) / perLine;
            width = layoutMode == 2 ? perLine * kAdvance : limit;
        }
        height = lines * kLineHeight;
        state = 1;
    }

    void render() {
        ++renders;
        bitmap.setSize(width, height);
        bitmap.clear();
        const int count = characters();
        const int perLine = std::max(1, width / kAdvance);
        auto& canvas = bitmap.getCanvas();
        for (int i = 0; i < count; ++i) {
            const int x = (i % perLine) * kAdvance, y = (i / perLine) * kLineHeight;
            if (y >= height) break;
            canvas.fillRect(gui::Rect(x, y, std::min(x + kAdvance - 1, width), y + kLineHeight), colour.get());
        }
        state = 0;
    }

    gui::MemoryBitmap bitmap;
    int width = 0, height = 0;
    int state = 2; // 2 must be measured, 1 measured, 0 rendered
};

} // namespace guitest
