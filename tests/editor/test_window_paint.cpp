// The whole window painted by the software canvas: every control's paint path runs, and the
// picture has the window's looks. With ORVELLA_WINDOW_SCREENSHOT set to a path, the picture of
// the default window is also written there as PNG (how docs/orvella.png is made).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <vector>

#include "editor/OrvellaLooks.h"
#include "gui/Image.h"
#include "gui/MemoryBitmap.h"
#include "gui/RootControl.h"
#include "window/displays/LevelMeter.h"
#include "tests/editor/EditorFixture.h"
#include "tools/generators/PngWriter.h"

using namespace equaliser;
using namespace editor;

namespace {

using editortest::EditorFixture;

std::vector<gui::Color> paintWindow(windowtest::HeadlessUserInterface& ui, gui::MemoryBitmap& bitmap)
{
    ui.root->paintTree(bitmap.getCanvas());
    std::vector<gui::Color> pixels;
    for (int y = 0; y < bitmap.getHeight(); ++y)
        for (int x = 0; x < bitmap.getWidth(); ++x)
            pixels.push_back(bitmap.getPixel({x, y}));
    return pixels;
}

TEST_F(EditorFixture, PaintsTheWholeWindow)
{
    for (auto [w, h] : {std::pair{850, 524}, std::pair{1200, 740}, std::pair{720, 465}}) {
        reopen(w, h);
        SCOPED_TRACE(std::to_string(w));
        AnalyzerParameterSet& a = model.globals.analyzer;
        a.showPostProcessing.setValue(1.0f, 0);
        model.getBand(0)->state.setValue(1.0f, 0);
        model.getBand(0)->gain.setValue(6.0f, 0);
        ui->drain();
        gui::MemoryBitmap bitmap(w, h);
        const std::vector<gui::Color> pixels = paintWindow(*ui, bitmap);
        std::set<uint32_t> colours;
        for (const gui::Color& c : pixels)
            colours.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
        // A real picture, not a flat fill: gradient, bars, curves, labels.
        EXPECT_GT(colours.size(), 200u);
        // The bottom bar is drawn over the full width.
        const gui::Color left = bitmap.getPixel({2, h - 10});
        const gui::Color right = bitmap.getPixel({w - 3, h - 10});
        EXPECT_FALSE(left == gui::Color(0, 0, 0, 255) && right == gui::Color(0, 0, 0, 255));
        if (const char* path = std::getenv("ORVELLA_WINDOW_SCREENSHOT"); path && w == 850) {
            png::Options options;
            options.alpha = false;
            std::ofstream(path, std::ios::binary) << png::encode(w, h, pixels, options);
        }
    }
}

// A model without level sources leaves the meter empty; painting it is safe.
TEST_F(EditorFixture, MeterWithoutSourcesPaintsEmpty)
{
    OrvellaInterface& w = win();
    w.levelMeter->setSources(nullptr, nullptr);
    gui::MemoryBitmap bitmap(850, 524);
    paintWindow(*ui, bitmap);
    w.levelMeter->animate();
    paintWindow(*ui, bitmap);
    SUCCEED();
}

} // namespace
