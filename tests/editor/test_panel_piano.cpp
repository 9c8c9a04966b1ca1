// The piano roll under the EQ display: band markers on the keys of their notes, picking and
// dragging them by whole notes, a double click that makes a band on a key, and a drag from an
// empty key that goes to the EQ display.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/PianoNotes.h"
#include "gui/SelectButton.h"
#include "framework/PluginState.h"
#include "window/ParameterValueDisplay.h"
#include "tests/editor/PanelFixture.h"

using namespace window;
using namespace editor;

namespace {

using Piano = OrvellaInterface::OrvellaPianoDisplay;

struct PianoRoll : editortest::PanelFixture {
    void SetUp() override {
        PanelFixture::SetUp();
        win().getOrvellaSettings().pianoRoll = true;
        win().showPianoDisplay(false);
        win().layoutVertical();
    }
    Piano& piano() { return static_cast<Piano&>(*win().pianoDisplay); }
    gui::Point centre(const gui::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    gui::Point marker(int band) { return centre(piano().markerRect(eq().curve(band))); }
    int note(int band) const { return piano::frequencyNote(hz(band)); }
    int32_t frequencyIndex(int band) { return model.getBand(band)->frequency.getIndex(); }
    // The user on the piano, in its own coordinates.
    void hover(gui::Point p) { piano().onMouseDrag(p, 0); }
    void press(gui::Point p, std::uint32_t mods = 0) { piano().onMouseDown(gui::LeftButton, p, mods | gui::ModLeftButton); }
    void drag(gui::Point p) { piano().onMouseDrag(p, gui::ModLeftButton); }
    void up(gui::Point p) {
        piano().onMouseUp(gui::LeftButton, p, 0);
        ui->drain();
    }
    int undoCount() const { return model.getUndoHistory()->undoCount; }
};

TEST_F(PianoRoll, A445HertzBandSitsOnA4AndSnapsTo440OnPress) {
    setBand(0, 0, 445.0f, 3.0f);
    const gui::Rect key = piano().getKeyRect(69);
    const gui::Rect r = piano().markerRect(eq().curve(0));
    EXPECT_EQ((r.left + r.right) / 2, (key.left + key.right) / 2);
    // A4 is a white key: the marker's centre 32 px above the bottom.
    EXPECT_EQ((r.top + r.bottom) / 2, piano().getHeight() - 32);
    hover(marker(0));
    EXPECT_EQ(piano().getHoveredBand(), &eq().curve(0));
    host.calls.clear();
    press(marker(0));
    ui->drain();
    // Before any movement: begin and one perform of A4.
    EXPECT_EQ(host.gestures(frequencyIndex(0)), "bp");
    EXPECT_NEAR(hz(0), 440.0f, 0.01f);
    EXPECT_EQ(eq().selectedBand.get(), 0);
    const int undo = undoCount();
    up(marker(0));
    EXPECT_EQ(host.gestures(frequencyIndex(0)), "bpe");
    EXPECT_EQ(undoCount(), undo + 1);
}

TEST_F(PianoRoll, HoveringAMarkerShowsTheBandsFrequency) {
    setBand(3, 0, 1000.0f, 3.0f);
    hover(marker(3));
    ParameterValueDisplay& values = *win().getValueDisplay();
    ASSERT_FALSE(values.getEntries().empty());
    EXPECT_EQ(values.getEntries()[0].parameter, &model.getBand(3)->frequency);
    settle(1000);
    EXPECT_EQ(piano().getHighlight(3), 255);
    hover(gui::Point{2, 2});
    EXPECT_EQ(piano().getHoveredBand(), nullptr);
    settle(1000);
    EXPECT_EQ(piano().getHighlight(3), 128);
}

TEST_F(PianoRoll, EveryBegunEditEndsWhenTheSelectionChangesDuringADrag) {
    setBand(0, 0, 220.0f, 3.0f);
    setBand(1, 0, 880.0f, 3.0f);
    select(0);
    select(1, true);
    hover(marker(0));
    const gui::Point from = marker(0);
    press(from);
    eq().selectedBand = -1;
    ui->drain();
    drag({from.x + 20, from.y});
    up({from.x + 20, from.y});
    for (int b : {0, 1}) {
        const std::string g = host.gestures(frequencyIndex(b));
        ASSERT_FALSE(g.empty()) << b;
        EXPECT_EQ(g.front(), 'b') << b;
        EXPECT_EQ(g.back(), 'e') << b;
    }
}

TEST_F(PianoRoll, AnOctaveDragMovesEverySelectedBandTwelveNotes) {
    setBand(0, 0, 220.0f, 3.0f);
    setBand(1, 0, 1234.0f, 3.0f);
    setBand(2, 0, 5000.0f, 3.0f);
    select(0);
    select(1, true);
    const int n0 = note(0), n1 = piano::frequencyNote(1234.0f);
    const float h2 = hz(2);
    hover(marker(0));
    const gui::Point from = marker(0);
    press(from);
    const int octave = int(std::lround(piano().getOctaveWidth()));
    for (int k = 1; k <= 4; ++k) drag({from.x + octave * k / 4, from.y});
    up({from.x + octave, from.y});
    EXPECT_EQ(note(0), n0 + 12);
    EXPECT_EQ(note(1), n1 + 12);
    // Whole notes, and the band not selected stays.
    EXPECT_NEAR(hz(0), piano::noteFrequency(n0 + 12), 0.01f);
    EXPECT_NEAR(hz(1), piano::noteFrequency(n1 + 12), 0.01f);
    EXPECT_FLOAT_EQ(hz(2), h2);
}

TEST_F(PianoRoll, DoubleClickOnAKeyMakesABandOnItsNote) {
    const float x = piano().frequencyToX(1000.0f);
    const gui::Point p{int(x), piano().getHeight() - 4};
    hover(p);
    ASSERT_EQ(piano().getHoveredBand(), nullptr);
    const int undo = undoCount();
    press(p, gui::ModDoubleClick);
    ui->drain();
    ASSERT_EQ(usedBands(), 1);
    const int b = eq().selectedBand;
    ASSERT_GE(b, 0);
    EXPECT_EQ(piano::frequencyNote(hz(b)), piano::frequencyNote(piano().xToFrequency(float(p.x))));
    EXPECT_NEAR(hz(b), piano::snapToNote(hz(b)), 0.01f);
    EXPECT_NEAR(model.getBand(b)->gain.getValue(), 0.0f, 1e-4f);
    EXPECT_TRUE(eq().curve(b).selected.get());
    EXPECT_EQ(piano().getHoveredBand(), &eq().curve(b));
    EXPECT_EQ(undoCount(), undo + 1);
    // Moved on, the new band goes by notes.
    drag({p.x + int(piano().getSemitoneWidth() * 2.0f + 0.5f), p.y});
    up({p.x, p.y});
    EXPECT_NEAR(hz(b), piano::snapToNote(hz(b)), 0.01f);
}

TEST_F(PianoRoll, OverlappingMarkersPickTheHigherBand) {
    setBand(0, 0, 440.0f, 3.0f);
    setBand(1, 0, 442.0f, 3.0f);
    EXPECT_EQ(piano().markerAt(marker(0)), &eq().curve(1));
    setBand(2, 0, 1000.0f, 3.0f, 1.0f, 1, 2, 2);
    // Unused bands have no marker.
    const gui::Rect r = piano().markerRect(eq().curve(2));
    EXPECT_LE(r.right, r.left);
}

TEST_F(PianoRoll, ADragFromAnEmptyKeyGoesToTheEQDisplayAfterFivePixels) {
    // Above the bottom bar, which covers the keys' lower end.
    const gui::Point local{int(piano().frequencyToX(300.0f)), 20};
    const gui::Point at = piano().getRootOffset() + local;
    move(at);
    ui->root->routeMouseDown(gui::LeftButton, at, gui::ModLeftButton);
    EXPECT_EQ(piano().getDragState(), Piano::PressedOnKey);
    move(at + gui::Point{4, 0}, gui::ModLeftButton);
    EXPECT_EQ(piano().getDragState(), Piano::PressedOnKey);
    EXPECT_EQ(eq().getCaptureState(), 0);
    move(at + gui::Point{5, 0}, gui::ModLeftButton);
    EXPECT_EQ(piano().getDragState(), Piano::Hover);
    // The display holds the press now, as if it had been made there.
    EXPECT_EQ(eq().getCaptureState(), 1);
    EXPECT_EQ(piano().getCaptureState(), 0);
    release(at + gui::Point{5, 0});
}

} // namespace

namespace {

// The control a pointer at p reaches through the root's own routing: the end of the hover chain.
gui::Control* pointedAt(gui::RootControl& root, gui::Point p) {
    root.routeMouseMove(p, 0);
    gui::Control* c = &root;
    for (int depth = 0; depth < 32 && c->getHoverChild() && c->getHoverChild() != c; ++depth) c = c->getHoverChild();
    return c;
}

bool within(const gui::Control* c, const gui::Control* ancestor) {
    for (; c; c = c->getParent())
        if (c == ancestor) return true;
    return false;
}

struct PianoUnderThePanel : editortest::PanelFixture, testing::WithParamInterface<std::pair<int, int>> {};

// With a band selected the band panel floats over the lower display; the piano strip under it
// must still take every click above the bottom bar, and the panel's own controls theirs, at
// every interface size and in the tallest full-screen window.
TEST_P(PianoUnderThePanel, StripAndPanelAreBothUsable) {
    {
        const int s[2] = {GetParam().first, GetParam().second};
        settings().pianoRoll = true;
        reopen(s[0], s[1]);
        gui::Animator* a = window->getAnimator();
        a->clockFactory = [u = ui] { return new guitest::FakeClock(*u); };
        a->running = true;
        OrvellaInterface& w = win();
        setBand(0, 0, 1000.0f, 3.0f);
        select(0);
        settle(1000);
        ASSERT_EQ(w.bandPanel->opacity.get(), 255);
        gui::RootControl& root = *ui->root;
        const int stripTop = w.pianoDisplay->getRootOffset().y;
        const int barTop = w.bottomBarImage->getRootOffset().y;
        ASSERT_LT(stripTop, barTop);
        const gui::Point panel = w.bandPanel->getRootOffset();
        for (int x = panel.x; x < panel.x + w.bandPanel->getWidth(); x += 8) {
            for (int y = stripTop; y < barTop; ++y)
                ASSERT_FALSE(within(pointedAt(root, {x, y}), w.bandPanel)) << "panel over the strip at " << x << ", " << y;
            EXPECT_EQ(pointedAt(root, {x, barTop - 3}), w.pianoDisplay) << x;
        }
        // The panel's lowest controls still answer at their centres.
        for (gui::Control* c : {static_cast<gui::Control*>(w.slopeButton), static_cast<gui::Control*>(w.shapeButton),
                                static_cast<gui::Control*>(w.splitButton), static_cast<gui::Control*>(w.qKnob)}) {
            const gui::Point o = c->getRootOffset();
            const gui::Point centre{o.x + c->getWidth() / 2, o.y + c->getHeight() / 2};
            EXPECT_TRUE(within(pointedAt(root, centre), c)) << "panel control at " << centre.x << ", " << centre.y;
        }
        // A double click on a key under the panel makes a band there.
        const int before = usedBands();
        const gui::Point key{panel.x + w.bandPanel->getWidth() / 2 + 37, barTop - 3};
        press(key, gui::ModDoubleClick);
        release(key);
        EXPECT_EQ(usedBands(), before + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(InterfaceSizes, PianoUnderThePanel,
                         testing::Values(std::pair{720, 465}, std::pair{850, 524}, std::pair{1000, 616},
                                         std::pair{1200, 740}, std::pair{1920, 1080}));

} // namespace
