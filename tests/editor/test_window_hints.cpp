// The help hint and the About dialog as they are painted: the hint's artwork keeps its mark in a
// corner that the label's image mode never repeats, and both texts read against their artwork.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "editor/OrvellaInterface.h"
#include "gui/Dialog.h"
#include "gui/Image.h"
#include "gui/ImageLabel.h"
#include "gui/MemoryBitmap.h"
#include "gui/MultiLabel.h"
#include "gui/RootControl.h"
#include "tests/editor/EditorFixture.h"

using namespace framework;
using namespace editor;

namespace {

using editortest::EditorFixture;

double luminance(gui::Color c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

// c drawn over an opaque ground.
gui::Color over(gui::Color c, gui::Color ground)
{
    auto mix = [&](int a, int b) { return std::uint8_t((a * c.a + b * (255 - c.a) + 127) / 255); };
    return gui::Color(mix(c.r, ground.r), mix(c.g, ground.g), mix(c.b, ground.b), 255);
}

double contrast(gui::Color a, gui::Color b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The lowest contrast of text in colour ink over the artwork's pixels in the rectangle, the
// artwork itself over the darkest window behind it.
double lowestContrast(gui::MemoryBitmap& art, const gui::Rect& r, gui::Color ink)
{
    double lowest = 1e9;
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, art.getHeight()); ++y)
        for (int x = std::max(r.left, 0); x < std::min(r.right, art.getWidth()); ++x) {
            const gui::Color ground = over(art.getPixel({x, y}), gui::Color(0, 0, 0, 255));
            lowest = std::min(lowest, contrast(over(ink, ground), ground));
        }
    return lowest;
}

bool markPixel(gui::Color c) { return c.a > 100 && c.r > c.b + 90 && c.r > 120; }

int marksIn(gui::MemoryBitmap& b, const gui::Rect& r)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += markPixel(b.getPixel({x, y}));
    return n;
}

struct Hints : EditorFixture {
    bool welcome = false;
    Hints() {
        if (auto* shared = GenericPlugin::getSharedSettings()) welcome = shared->showWelcomeHint.get();
    }
    ~Hints() override {
        if (auto* shared = GenericPlugin::getSharedSettings()) shared->showWelcomeHint = welcome;
    }
};

TEST_F(Hints, TheWelcomeHintShowsItsMarkOnceAndItsTextReads)
{
    OrvellaInterface& w = win();
    gui::ImageLabel& label = *w.getHelpHintLabel();
    gui::MemoryBitmap& art = static_cast<gui::MemoryBitmap&>(label.getBitmap());
    ui->setHintsEnabled(true);
    w.showWelcomeHint();
    ui->advance(2000);
    ui->drain();
    ASSERT_FALSE(label.getText().text.get().empty());
    // The long text makes the label several times the artwork's height.
    ASSERT_GT(label.getHeight(), 3 * art.getHeight());

    gui::MemoryBitmap painted(label.getWidth(), label.getHeight());
    painted.clear();
    label.paint(painted.getCanvas());
    const gui::Rect m = label.margins.get();
    const int right = label.getWidth() - m.right;
    const int marks = marksIn(art, {right, 0, art.getWidth(), art.getHeight()});
    ASSERT_GT(marks, 10) << "the artwork carries its mark in the right margin";
    // Drawn once (its soft edge may blend a little differently), not once per repeated row band.
    const int shown = marksIn(painted, {right, 0, label.getWidth(), label.getHeight()});
    EXPECT_GE(shown, marks / 2);
    EXPECT_LE(shown, marks * 3 / 2);

    // Every pixel the text may cover, against the text's own colour.
    const gui::Rect textArea{m.left, m.top, right, art.getHeight() - m.bottom};
    EXPECT_GE(lowestContrast(art, textArea, label.getText().colour.get()), 4.5);
}

TEST_F(Hints, TheAboutDialogTextReads)
{
    OrvellaInterface& w = win();
    w.showAboutDialog();
    ui->drain();
    gui::Dialog* dialog = nullptr;
    for (gui::Control* c : ui->root->getChildren())
        if (auto* d = dynamic_cast<gui::Dialog*>(c)) dialog = d;
    ASSERT_NE(dialog, nullptr);
    int labels = 0;
    std::vector<gui::Control*> pending(dialog->getChildren().begin(), dialog->getChildren().end());
    while (!pending.empty()) {
        gui::Control* c = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), c->getChildren().begin(), c->getChildren().end());
        auto* l = dynamic_cast<gui::MultiLabel*>(c);
        auto* frame = l ? dynamic_cast<gui::Image*>(l->getParent()) : nullptr;
        if (!frame || l->getText(0).text.get().empty()) continue;
        ++labels;
        gui::MemoryBitmap& art = static_cast<gui::MemoryBitmap&>(frame->getBitmap());
        EXPECT_GE(lowestContrast(art, l->getPosition(), l->getText(0).colour.get()), 4.5) << l->getText(0).text.get();
    }
    EXPECT_GE(labels, 3);
}

} // namespace
