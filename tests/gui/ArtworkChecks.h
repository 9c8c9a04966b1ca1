// What layout and hit tests rely on in the window's images, checked on every image of the
// manifest as the real decoder loads it.
#pragma once
#include "gui/Gradient.h"
#include "gui/MemoryBitmap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace artwork_checks {

inline std::vector<std::string> manifestNames(const std::string& path) {
    std::vector<std::string> names;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty() && line[0] != '#') names.push_back(line);
    }
    return names;
}

using Images = std::map<std::string, std::unique_ptr<gui::MemoryBitmap>>;

// Loads every name ("Name.png") through open; a failure is a test failure.
inline Images loadAll(const std::vector<std::string>& names,
                      const std::function<std::unique_ptr<std::istream>(const std::string&)>& open) {
    Images images;
    for (const std::string& file : names) {
        auto bitmap = std::make_unique<gui::MemoryBitmap>();
        try {
            auto stream = open(file);
            if (!stream) {
                ADD_FAILURE() << "cannot open " << file;
                continue;
            }
            bitmap->load(*stream);
        } catch (const std::exception& e) {
            ADD_FAILURE() << file << ": " << e.what();
            continue;
        }
        EXPECT_GT(bitmap->getWidth(), 0) << file;
        images[file.substr(0, file.size() - 4)] = std::move(bitmap);
    }
    return images;
}

inline int alphaAt(gui::Bitmap& b, int x, int y) { return b.getPixel({x, y}).a; }

inline void checkConstraints(Images& images) {
    auto get = [&](const std::string& name) -> gui::MemoryBitmap& {
        static gui::MemoryBitmap empty;
        const auto it = images.find(name);
        if (it == images.end()) {
            ADD_FAILURE() << "missing " << name;
            return empty;
        }
        return *it->second;
    };
    auto size = [&](const std::string& name) {
        gui::Bitmap& b = get(name);
        return std::pair{b.getWidth(), b.getHeight()};
    };

    // Knob backs and overlays: square, equal per style, round (transparent corners).
    const std::pair<const char*, const char*> knobStyles[] = {
        {"KnobOuterBack", "KnobOuterOverlay"}, {"KnobOuterBack", "KnobLargeOverlay"}, {"KnobInnerBack", "KnobSmallOverlay"}};
    for (const auto& [back, overlay] : knobStyles) {
        const auto backSize = size(std::string(back) + "Normal");
        EXPECT_EQ(backSize.first, backSize.second) << back;
        EXPECT_EQ(size(std::string(back) + "Active"), backSize) << back;
        for (const char* state : {"Normal", "Active", "Rotate", "Down"})
            EXPECT_EQ(size(std::string(overlay) + state), backSize) << overlay << state;
        gui::Bitmap& b = get(std::string(back) + "Normal");
        EXPECT_EQ(alphaAt(b, 0, 0), 0) << back;
        EXPECT_EQ(alphaAt(b, b.getWidth() - 1, b.getHeight() - 1), 0) << back;
        EXPECT_EQ(alphaAt(b, b.getWidth() / 2, b.getHeight() / 2), 255) << back;
    }
    // The inner knob sits at (+10, +10) inside the outer ring.
    EXPECT_EQ(size("KnobInnerBackNormal").first + 20, size("KnobOuterBackNormal").first);
    // Overlays rotate about their centre: the indicator points straight up.
    for (const char* overlay : {"KnobLargeOverlayNormal", "KnobSmallOverlayNormal", "KnobOuterOverlayNormal"}) {
        gui::Bitmap& b = get(overlay);
        const int c = b.getWidth() / 2;
        int upper = 0, lower = 0;
        for (int y = 0; y < c - 2; ++y) upper += b.getPixel({c, y}).g * b.getPixel({c, y}).a;
        for (int y = c + 3; y < b.getHeight(); ++y) lower += b.getPixel({c, y}).g * b.getPixel({c, y}).a;
        EXPECT_GT(upper, lower + 255 * 100) << overlay;
    }

    // The stereo strip is cut at 30 and 58 from images 87 x 26.
    for (const char* state : {"Normal", "Active", "Down", "Off", "On"})
        EXPECT_EQ(size(std::string("ButtonStereo") + state), std::pair(87, 26)) << state;

    // The meter is vertical: its segment is wider than tall and fits the 28-pixel strip.
    const auto segment = size("OutputLevelMeterPart");
    EXPECT_GT(segment.first, segment.second);
    EXPECT_LE(segment.first, 28);
    EXPECT_EQ(size("PeakLabelBackground").first, segment.first);

    // Sizes stated by the window.
    EXPECT_EQ(size("IconDelete"), std::pair(16, 16));
    EXPECT_EQ(size("IconPiano"), std::pair(18, 18));
    EXPECT_EQ(size("IconPianoOn"), std::pair(18, 18));
    EXPECT_EQ(size("CurvePeakLabelL"), size("CurvePeakLabelR"));
    EXPECT_EQ(size("ButtonGainScaleOn"), size("ButtonGainScaleOff"));
    EXPECT_GE(size("LogoBar").first, 850 + 2 * 175);

    // Panels let clicks through outside their shape and take them inside.
    for (const char* panel : {"ControlsBackground", "AnalyzerBackground", "BottomBackgroundLarge", "EQMatchBackground"}) {
        gui::Bitmap& b = get(panel);
        const int w = b.getWidth(), h = b.getHeight();
        for (const auto& [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}}) EXPECT_EQ(alphaAt(b, x, y), 0) << panel;
        EXPECT_GE(alphaAt(b, w / 2, h / 2), 129) << panel;
        EXPECT_TRUE(b.hasAlpha.get()) << panel;
    }

    // Tinted images are saturated in one hue, so a tint shows.
    for (const char* tinted : {"CurvePeak", "CurveSelect", "ControlsGlow"}) {
        gui::MemoryBitmap& b = get(tinted);
        int coloured = 0;
        for (int y = 0; y < b.getHeight(); ++y) {
            for (int x = 0; x < b.getWidth(); ++x) {
                const gui::Color c = b.getPixel({x, y});
                if (c.a < 64) continue; // premultiplied edges round off a little
                ++coloured;
                ASSERT_GE(gui::rgbToHsl(c).saturation, 240.0f) << tinted << " at " << x << "," << y;
            }
        }
        EXPECT_GT(coloured, 0) << tinted;
        gui::MemoryBitmap blue;
        blue.colorize(b, gui::Color(40, 90, 255), 0);
        const gui::Color centre = blue.getPixel({b.getWidth() / 2, b.getHeight() / 2 - (std::string(tinted) == "CurveSelect" ? 8 : 0)});
        EXPECT_GT(centre.b, centre.r + 60) << tinted;
    }
}

} // namespace artwork_checks
