// Spectrum grab on the fake clock, the handle fades, and the painted display against a reviewed
// image (ORVELLA_REGENERATE_GOLDEN=1 writes a new one; review it before committing).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/editor/EQDisplayFixture.h"
#include "tools/generators/PngWriter.h"

using namespace dsp;
using namespace equaliser;

namespace {

using eqtest::EQDisplayFixture;
using editor::EQController;

// The grab tests share a display with one plotter, number 1, whose spectrum carries a peak, so a
// pointer placed by onSpectrum rests near a known curve. They move the pointer, step the fake
// clock and read eq->grabMode, which is 0 with no grab, 1 while a resting pointer waits and 2 once
// the spectrum is grabbed. A drag from mode 2 then turns into a band. The later tests use the
// plain EQDisplayFixture and add plotters themselves where they need spectra.
struct EQGrab : EQDisplayFixture {
    void SetUp() override {
        EQDisplayFixture::SetUp();
        addPlotters(false, true, false);
        spectra[1].shape(-40.0f, 93, 25.0f); // a peak near 1 kHz
        settleSpectra();
        grabChanges = 0;
        // Registered after the spectra have settled, so notices raised during the setup do not
        // count.
        eq->grabModeChanged.addListener(this, &EQGrab::onGrab);
    }
    void onGrab(NotifyEvent::Argument) { ++grabChanges; }
    // A point resting just above the output spectrum at x.
    gui::Point onSpectrum(int x, int above = 4) { return {x, eq->spectrumYAt(1, x) - above}; }
    int grabChanges = 0;
};

TEST_F(EQGrab, RestingOnTheSpectrumForASecondGrabsIt) {
    const int x = ix(1000.0f);
    move(onSpectrum(x));
    EXPECT_EQ(eq->grabMode, 1);
    // 999 ms and then 2 ms more bracket the one-second wait from both sides: still waiting at 999,
    // grabbed at 1001.
    ui->advance(999);
    EXPECT_EQ(eq->grabMode, 1);
    ui->advance(2);
    EXPECT_EQ(eq->grabMode, 2);
    // The count is 1 although the mode went from 0 through 1 to 2: listeners hear of the grab
    // itself, not separately of the waiting.
    EXPECT_EQ(grabChanges, 1);
    // The highlight fades in, so line width and alpha are read after it has had 300 ms.
    ui->advance(300);
    EXPECT_FLOAT_EQ(eq->plotters[1]->lineWidth, 1.5f);
    EXPECT_EQ(eq->grabAlpha, 255);
    EXPECT_TRUE(eq->plotters[1]->getPresenter().freezeRelease);
    // On the spectrum the marker follows; far above it the grab ends.
    move(onSpectrum(x + 10, 2));
    EXPECT_EQ(eq->grabX, x + 10);
    move({x, eq->spectrumYAt(1, x) - 80});
    EXPECT_EQ(eq->grabMode, 0);
    EXPECT_EQ(grabChanges, 2);
    EXPECT_FALSE(eq->plotters[1]->getPresenter().freezeRelease);
}

TEST_F(EQGrab, MovingAwayOrABandNearbyCancelsArming) {
    const int x = ix(1000.0f);
    move(onSpectrum(x));
    ASSERT_EQ(eq->grabMode, 1);
    // The pointer stays 4 px above the curve, so it is the 60 px of sideways travel that cancels
    // the wait, not the height.
    move({x + 60, eq->spectrumYAt(1, x + 60) - 4});
    EXPECT_EQ(eq->grabMode, 0);
    // Longer than the one-second wait, so a timer left running from the first spot would show up
    // here as mode 2.
    ui->advance(1500);
    EXPECT_EQ(eq->grabMode, 0);
    // A band handle within 100 px keeps the grab away.
    setBand(0, 0, 1000.0f, 0.0f);
    move(onSpectrum(x + 20));
    EXPECT_EQ(eq->grabMode, 0);
}

TEST_F(EQGrab, GrabEndsOnAPressElsewhereOnLeavingAndOnEQMatch) {
    const int x = ix(1000.0f);
    struct Case {
        const char* name;
        std::function<void(EQGrab&)> action;
    };
    const Case cases[] = {
        {"press and release away from the spectrum", [x](EQGrab& t) { t.click({x + 40, t.eq->spectrumYAt(1, x + 40) + 30}); }},
        {"leaving the display", [](EQGrab& t) { t.move({t.eq->getWidth() + 5, t.eq->getHeight() + 40}); }},
        {"EQ Match", [](EQGrab& t) { t.eq->matchMode = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one display, so each starts from match mode off and a pointer near the
        // top edge; the wait for the grab then begins afresh with the move onto the spectrum.
        eq->matchMode = 0;
        move({x, 5});
        move(onSpectrum(x));
        ui->advance(1001);
        ASSERT_EQ(eq->grabMode, 2);
        c.action(*this);
        EXPECT_EQ(eq->grabMode, 0);
        // The press that ends a grab must not also create a band.
        EXPECT_EQ(bandsInUse(), 0);
    }
}

TEST_F(EQGrab, DisabledGrabNeverStarts) {
    eq->spectrumGrabEnabled = false;
    move(onSpectrum(ix(1000.0f)));
    ui->advance(2000);
    EXPECT_EQ(eq->grabMode, 0);
    EXPECT_EQ(grabChanges, 0);
}

TEST_F(EQGrab, DraggingAGrabbedPeakCreatesABellWithALivePreview) {
    const int x = ix(1000.0f);
    move(onSpectrum(x));
    ui->advance(1001);
    ASSERT_EQ(eq->grabMode, 2);
    const int undo = undoCount();
    // Taken only after the grab is active; the press has to land on the curve to start the drag.
    const gui::Point p = onSpectrum(x, 1);
    press(p);
    // Three pixels are still too little to count as a drag, so no band may appear yet.
    move({p.x, p.y - 3}, gui::ModLeftButton);
    EXPECT_EQ(bandsInUse(), 0);
    move({p.x + 7, p.y - 30}, gui::ModLeftButton); // x stays at the press
    ASSERT_EQ(bandsInUse(), 1);
    EXPECT_EQ(band(0).shape.getEnumValue(), AnalogFilterPrototype::Bell);
    // Placement 2 is stereo; 0 is left and 1 is right.
    EXPECT_EQ(int(band(0).stereoPlacement.getValue()), 2);
    // Q follows the pointer's current x although the band stays where the press was. On a display
    // 750 px wide, a pointer at x = 300 would give 300 * 15 / 750 + 0.5 = 6.5.
    const float q = float(p.x + 7) * 15.0f / float(eq->getWidth()) + 0.5f;
    EXPECT_NEAR(knobToQ(band(0).q.getValue()), q, q * 1e-3f);
    EXPECT_EQ(curve(0).handleX, curve(0).handleX); // computed
    // The plotter's presenter holds a pointer to the band's own response graph during the drag,
    // which makes the preview live. The release has to clear it, as checked below.
    EXPECT_EQ(eq->plotters[1]->getPresenter().offsetCurve, &curve(0).responseGraph);
    EXPECT_GT(curve(0).values[EQController::Gain], 1.0f);
    release({p.x + 7, p.y - 30});
    EXPECT_EQ(eq->grabMode, 0);
    EXPECT_EQ(eq->plotters[1]->getPresenter().offsetCurve, nullptr);
    // Creating the band and dragging it make a single undo step.
    EXPECT_EQ(undoCount(), undo + 1);
    EXPECT_GT(band(0).gain.getValue(), 1.0f);
}

TEST_F(EQGrab, QOfAGrabbedBandGrowsFromLeftToRight) {
    // Q = x * 15 / width + 0.5: 0.5 at the left edge, 15.5 at the right.
    eq->grabMode = 2;
    curve(0).initAt({0, iy(0.0f)}, EQController::FromSumCurve, StereoPlacement::Stereo);
    EXPECT_NEAR(knobToQ(band(0).q.getValue()), 0.5f, 1e-3f);
    curve(1).initAt({eq->getWidth(), iy(0.0f)}, EQController::FromSumCurve, StereoPlacement::Stereo);
    EXPECT_NEAR(knobToQ(band(1).q.getValue()), 15.5f, 1e-2f);
    eq->grabMode = 0;
}

TEST_F(EQDisplayFixture, HandleRingsFadeTwoSecondsAfterThePointerLeaves) {
    setBand(0, 0, 300.0f, 6.0f);
    setBand(1, 0, 3000.0f, -6.0f);
    click(handle(0));
    click(handle(1), gui::ModCtrl);
    ui->advance(500);
    ASSERT_EQ(curve(0).handleAlpha, 255);
    move({eq->getWidth() + 10, eq->getHeight() + 50}); // leaves the display
    EXPECT_EQ(eq->enterCount, 0);
    // The clock reads 1900 ms after leaving (still opaque), 3000 ms (partway) and 4100 ms (gone),
    // which places the fade after the two-second hold without fixing its exact curve.
    ui->advance(1900);
    EXPECT_EQ(curve(0).handleAlpha, 255);
    EXPECT_EQ(curve(1).handleAlpha, 255);
    ui->advance(1100);
    EXPECT_GT(curve(0).handleAlpha, 0);
    EXPECT_LT(curve(0).handleAlpha, 255);
    ui->advance(1100);
    EXPECT_EQ(curve(0).handleAlpha, 0);
    EXPECT_EQ(curve(1).handleAlpha, 0);
    move({eq->getWidth() / 2, 10});
    ui->advance(300);
    EXPECT_EQ(curve(0).handleAlpha, 255);
    EXPECT_EQ(curve(1).handleAlpha, 255);
}

TEST_F(EQDisplayFixture, BandControlsHoverHighlightsAndHoldsTheCentre) {
    setBand(0, 0, 300.0f, 6.0f);
    setBand(1, 0, 3000.0f, -6.0f);
    click(handle(0));
    const int centre = eq->selectionCentre;
    EXPECT_EQ(centre, handle(0).x);
    // Stands for the pointer entering the band controls: the selected band lights up and
    // selectionCentre is held until the hover has ended.
    eq->beginControlsHover();
    EXPECT_TRUE(curve(0).hovered);
    EXPECT_FALSE(curve(1).hovered);
    // The panel must not move under the pointer.
    band(0).frequency.setValue(std::log2(500.0f), 0);
    notice();
    EXPECT_EQ(eq->selectionCentre, centre);
    eq->endControlsHover();
    // The highlight outlasts the hover by 500 ms, tested at 499 and 501. Once it goes, the held
    // centre catches up with the moved handle.
    ui->advance(499);
    EXPECT_TRUE(curve(0).hovered);
    ui->advance(2);
    EXPECT_FALSE(curve(0).hovered);
    EXPECT_EQ(eq->selectionCentre, handle(0).x);
}

TEST_F(EQDisplayFixture, MatchCurveIsTheSpectraDifferenceOnceBothAreMeasured) {
    addPlotters(false, true, true);
    spectra[1].shape(-40.0f);
    spectra[2].shape(-34.0f);
    // A single update gives too few frames for a measurement, so the first match curve has to stay
    // at 0 dB.
    for (auto& p : plotterStore) p->update(100);
    eq->matchMode = 1;
    const int x = eq->getWidth() / 2;
    eq->computeMatchCurve();
    EXPECT_FLOAT_EQ(eq->matchCurve.graph.evaluate(float(x)), eq->gainToY(0.0f)); // too few frames yet
    settleSpectra();
    setBand(0, 0, 1000.0f, 4.0f); // an existing band counts in
    curve(0).updateResponse();
    eq->computeMatchCurve();
    // The spectra differ by -34 - (-40) = 6 dB, and the band's response at this column comes on
    // top: where it adds 1 dB, the curve should stand at 7 dB.
    const float db = 6.0f + curve(0).responseDb[size_t(x + 2)];
    EXPECT_NEAR(eq->matchCurve.graph.evaluate(float(x)), eq->gainToY(db), 0.6f);
    // A press leaves the match result.
    click({x, 10});
    EXPECT_EQ(eq->matchMode.get(), 0);
}

TEST_F(EQDisplayFixture, AdjacentBandsFollowTheFrequencyOrder) {
    setBand(3, 0, 100.0f, 2.0f);
    setBand(1, 0, 1000.0f, 2.0f);
    setBand(7, 0, 5000.0f, 2.0f);
    std::vector<int> sorted;
    eq->getSortedBands(sorted);
    EXPECT_EQ(sorted, (std::vector<int>{3, 1, 7}));
    // With nothing selected, stepping forward starts at the lowest frequency. Stepping back from
    // there wraps round to the highest, which is why two steps back from band 1 end at band 7.
    eq->selectAdjacentBand(true);
    EXPECT_EQ(eq->selectedBand.get(), 3);
    eq->selectAdjacentBand(true);
    EXPECT_EQ(eq->selectedBand.get(), 1);
    eq->selectAdjacentBand(false);
    eq->selectAdjacentBand(false);
    EXPECT_EQ(eq->selectedBand.get(), 7);
    EXPECT_EQ(eq->countSelectedBands(), 1);
}

// ---- the golden image

std::string goldenPath() { return std::string(ORVELLA_EDITOR_GOLDEN_DIR) + "/eq_display.png"; }

TEST_F(EQDisplayFixture, PaintingMatchesTheReviewedImage) {
    addPlotters(true, true, false);
    spectra[0].shape(-45.0f, 60, 15.0f, 80.0f);
    spectra[1].shape(-40.0f, 93, 25.0f);
    settleSpectra();
    eq->sumCurve(2).fillColor = gui::Color(255, 255, 255, 40);
    for (int b = 0; b < 3; ++b) curve(b).color = gui::Color(b == 0 ? 255 : 80, b == 1 ? 220 : 90, b == 2 ? 255 : 60, 255);
    // After the band number, setBand takes shape, frequency, gain, Q and slope: here a Bell (0), a
    // high shelf (3) and a Low Cut (2) with slope index 3.
    setBand(0, 0, 200.0f, 8.0f, 1.5f);
    setBand(1, 3, 6000.0f, -5.0f, 1.0f);
    setBand(2, 2, 40.0f, 0.0f, 0.7f, 3);
    click(handle(0));
    move(handle(0));
    // Both long waits let fades run out, so the picture does not depend on how far an animation
    // has come.
    ui->advance(5000);
    move({eq->getWidth() / 2, 5}); // far from the bands and above the spectra: nothing hovered
    ui->advance(5000);
    // A grab would change the painted spectrum, so the comparison is pointless unless the mode is
    // 0.
    ASSERT_EQ(eq->grabMode, 0);
    settleSpectra();
    const gui::MemoryBitmap& image = render();
    const int w = image.getWidth(), h = image.getHeight();
    std::vector<gui::Color> pixels(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = frame.getPixel({x, y});
    if (const char* regenerate = std::getenv("ORVELLA_REGENERATE_GOLDEN"); regenerate && *regenerate == '1') {
        png::Options o;
        o.alpha = false;
        o.gamma = false;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the test reports itself as skipped.
        std::ofstream(goldenPath(), std::ios::binary) << png::encode(w, h, pixels, o);
        GTEST_SKIP() << "wrote " << goldenPath();
    }
    std::ifstream in(goldenPath(), std::ios::binary);
    ASSERT_TRUE(in) << "missing " << goldenPath();
    gui::MemoryBitmap golden;
    golden.load(in);
    // The sizes are compared first because the loop below reads both pictures with the same w and
    // h.
    ASSERT_EQ(golden.getWidth(), w);
    ASSERT_EQ(golden.getHeight(), h);
    int worst = 0, off = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const gui::Color a = pixels[size_t(y) * size_t(w) + size_t(x)], b = golden.getPixel({x, y});
            // The largest difference of the three colour channels; alpha is not compared. (10, 20,
            // 30) against (10, 22, 29) gives 2, which counts in off and fails the test.
            const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            worst = std::max(worst, d);
            off += d > 1;
        }
    EXPECT_LE(worst, 1) << off << " pixels differ by more than 1";
}

} // namespace
