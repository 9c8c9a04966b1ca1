// Every fixed caption of the bars and panels fits its room when drawn in Tahoma, the window's
// face on Windows: measured with Tahoma's own advance widths, since the machines the tests run on
// draw another face under that name.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "editor/OrvellaInterface.h"
#include "editor/OrvellaLooks.h"
#include "gui/Bitmap.h"
#include "gui/MemoryBitmap.h"
#include "gui/Button.h"
#include "gui/MultiLabel.h"
#include "gui/SelectButton.h"
#include "tests/editor/EditorFixture.h"
#include "tests/gui/TahomaMetrics.h"

using namespace framework;
using namespace editor;

namespace {

using editortest::EditorFixture;

// Room a drop-down or pop-up mark in the right end of the button's artwork takes from the
// caption: from the button's right edge to one column left of the mark. The ends of a button's
// image are drawn unscaled, so the mark keeps its distance from the right edge.
int markRoom(gui::Button& b) {
    gui::Bitmap& image = b.getStyle().image(0);
    auto* art = dynamic_cast<gui::MemoryBitmap*>(&image);
    if (!art) return 0;
    const int w = art->getWidth(), h = art->getHeight();
    for (int x = w * 2 / 3; x < w - 3; ++x)
        for (int y = 3; y < h - 3; ++y) {
            const gui::Color c = art->getPixel({x, y});
            if (c.a > 128 && (c.r + c.g + c.b) / 3 > 100) return w - x + 1;
        }
    return 0;
}

struct Room {
    std::vector<std::string> problems;

    void check(const std::string& what, const std::string& text, int left, int right, int textWidth) {
        if (left + textWidth > right) {
            std::ostringstream os;
            os << what << ": \"" << text << "\" is " << textWidth << " px, its room " << right - left << " px";
            problems.push_back(os.str());
        }
    }

    // A button's caption as the button lays it out: inside its caption margins, right of a state
    // image drawn at the left, and clear of a mark drawn in the button's artwork.
    void button(gui::Button& b, const std::string& text, const std::string& what) {
        if (text.empty() || b.getIcon()) return;
        const int width = b.getWidth(), margin = b.captionMargin.get();
        const int cw = guitest::tahomaTextWidth(text, b.getCaption().size.get());
        // The text is cut at the width the button hands it.
        check(what + " (cut)", text, 0, std::max(0, width - 2 * margin), cw);
        int x;
        switch (b.captionAlignment.get()) {
        case 0: x = std::max(margin, margin + b.captionOffsetX.get()); break;
        case 2: x = std::max(margin, width + b.captionOffsetX.get() - margin - cw); break;
        default: x = std::max(margin, width / 2 + b.captionOffsetX.get() - cw / 2); break;
        }
        int left = 0, right = width - margin;
        right = std::min(right, width - markRoom(b));
        if (gui::Bitmap* image = b.getStateImage(0); image && b.stateImageAlignment.get() == 0 && !b.stateImageFills.get())
            left = b.stateImageMargin.get() + image->getWidth();
        if (x < left) {
            std::ostringstream os;
            os << what << ": \"" << text << "\" starts at " << x << ", over the image that ends at " << left;
            problems.push_back(os.str());
        }
        check(what, text, x, right, cw);
    }

    // A label with a fixed width: each text inside its insets.
    void label(gui::MultiLabel& l, const std::string& what) {
        if (l.autoSize.get()) return;
        for (int i = 0; i < l.itemCount.get(); ++i) {
            gui::Text& t = l.getText(i);
            if (t.layoutMode.get() == 2 || t.text.get().empty()) continue;
            check(what, t.text.get(), l.leftInset.get(), l.getWidth() - l.rightInset.get(),
                  guitest::tahomaTextWidth(t.text.get(), t.size.get()));
        }
    }
};

std::string describe(gui::Control& c) {
    const gui::Point o = c.getRootOffset();
    std::ostringstream os;
    os << "control at (" << o.x << ", " << o.y << ") " << c.getWidth() << " x " << c.getHeight();
    return os.str();
}

// The window's own texts that change with the state are not fixed captions; the size selector
// shows its icon, its items only in the menu.
bool dynamicText(OrvellaInterface& w, gui::Control* c) {
    return c == w.presetsButton || c == w.outputButton || c == w.bandNumberLabel || c == w.interfaceSizeButton ||
           c == static_cast<gui::Control*>(w.getValueDisplay()) || c == w.peakLabel;
}

// Plain buttons and labels are checked as they stand; select buttons with every item shown.
void walk(OrvellaInterface& w, gui::Control& parent, Room& room, std::vector<gui::SelectButton*>& selects) {
    for (gui::Control* c : parent.getChildren()) {
        if (!dynamicText(w, c)) {
            if (auto* s = dynamic_cast<gui::SelectButton*>(c)) {
                selects.push_back(s);
            } else if (auto* b = dynamic_cast<gui::Button*>(c)) {
                room.button(*b, b->getCaption().text.get(), describe(*c));
            } else if (auto* l = dynamic_cast<gui::MultiLabel*>(c)) {
                room.label(*l, describe(*c));
            }
        }
        walk(w, *c, room, selects);
    }
}

TEST_F(EditorFixture, EveryFixedCaptionFitsItsRoomInTahoma)
{
    const int sizes[][2] = {{720, 465}, {850, 524}, {1000, 616}, {1200, 740}};
    for (const auto& s : sizes) {
        reopen(s[0], s[1]);
        SCOPED_TRACE(std::to_string(s[0]) + " x " + std::to_string(s[1]));
        OrvellaInterface& w = win();
        // Every analyser source on makes the Analyzer button's longest caption.
        for (AbstractPluginParameter* p : {static_cast<AbstractPluginParameter*>(&model.globals.analyzer.showPreProcessing),
                                           static_cast<AbstractPluginParameter*>(&model.globals.analyzer.showPostProcessing),
                                           static_cast<AbstractPluginParameter*>(&model.globals.analyzer.showSideChain)})
            p->setValue(p->getMaximum(), 0);
        ui->drain();
        Room room;
        std::vector<gui::SelectButton*> selects;
        walk(w, *ui->root, room, selects);
        // Each item of each selector as the window shows it: through its parameter where it has
        // one, so that the window's own reactions (widths, offsets) are in force.
        for (gui::SelectButton* b : selects) {
            for (int v = b->minimum.get(); v <= b->maximum.get(); ++v) {
                if (AbstractPluginParameter* p = b->parameterIndex.get() >= 0 ? parameter(b->parameterIndex.get()) : nullptr)
                    p->setValue(float(v), 0);
                else
                    b->value = v;
                ui->drain();
                room.button(*b, b->getCaption().text.get(), describe(*b));
            }
        }
        EXPECT_EQ(room.problems, std::vector<std::string>{});
    }
}

// The table measures as Tahoma does at 8 points (11 px): the widths its labels were cut to.
TEST(TahomaMetrics, MeasuresTheFaceAtEightPoints)
{
    const std::pair<const char*, int> cases[] = {{"Channel Mode:", 74}, {"Analyzer:", 46}, {"12 dB", 27},
                                                 {"Resolution:", 56}, {"Very High", 48}, {"i", 3}};
    for (auto [text, px] : cases) EXPECT_EQ(guitest::tahomaTextWidth(text, 8), px) << text;
}

} // namespace
