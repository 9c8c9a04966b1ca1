// A real sine through the processor's post-processing capture tap and the analyser into the
// presenter and onto the analyser display: the plotted peak sits at the sine's frequency and level.
#include "window/displays/AnalyserPresenter.h"
#include "window/displays/FrequencyDisplay.h"
#include "window/displays/AnalyserDisplay.h"

#include "dsp/RealTimeFrequencyAnalyzer.h"
#include "gui/MemoryBitmap.h"
#include "tests/equaliser/orvella_processor_harness.h"
#include "tests/gui/ControlFixture.h"
#include "tests/gui/FakeUserInterface.h"
#include "tests/window/WindowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace dsp;
using namespace equaliser;

namespace {

// 24 blocks of 4096 samples of a 1 kHz sine at -12 dBFS on both channels at 44.1 kHz; after each
// block (93 ms) the display side takes its step.
template <typename Step>
void renderSine(OrvellaProcessor& processor, Step step) {
    const double amplitude = std::pow(10.0, -12.0 / 20.0);
    const int block = 4096;
    std::vector<float> l, r;
    for (int k = 0; k < 24; ++k) {
        std::vector<float> in(block);
        for (int i = 0; i < block; ++i)
            in[std::size_t(i)] =
                float(amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * double(k * block + i) / 44100.0));
        ptest::render(processor, in, in, l, r);
        step();
    }
}

TEST(RealSpectrum, SineLandsAtItsFrequencyAndLevel) {
    auto processor = ptest::make();
    RealTimeFrequencyAnalyzer analyser(3, 2, 8192, 120.0f);
    analyser.fftSize = 4096;
    RealTimeFrequencyAnalyzer::SpectrumMeasurement* post = analyser.getMeasurement(1);
    post->setSource(processor->getCaptureBuffer()->getMeasurement(1));

    guitest::FakeUserInterface ui(900, 300);
    window::FrequencyDisplay axis(ui);
    axis.lowFrequency = std::log2(20.0f);
    axis.highFrequency = std::log2(20000.0f);
    axis.setSize(801, 200);

    window::SpectrumPresenter presenter(post);
    presenter.floor = -120.0f;
    presenter.pointCount = 801;
    presenter.lowFrequency = axis.lowFrequency.get();
    presenter.highFrequency = axis.highFrequency.get();

    renderSine(*processor, [&] {
        post->lock();
        presenter.update(93);
        post->unlock();
    });
    const float* curve = presenter.getCurve();
    const int peak = int(std::max_element(curve, curve + 801) - curve);
    EXPECT_NEAR(float(peak), axis.frequencyToX(1000.0f), 1.0f);
    // A sine's bin reads its amplitude: -12 dB.
    EXPECT_NEAR(curve[peak], -12.0f, 1.0f);
    // Far from the sine the spectrum is down by the window's side-lobe level.
    EXPECT_LT(curve[int(axis.frequencyToX(100.0f))], -80.0f);
}

// The same sine on the analyser display: stepped by the window's animator, the plotter's curve
// and the pixels it paints peak at 1 kHz and -12 dB on the display's level axis.
struct RealSpectrumOnDisplay : windowtest::WindowFixture {};

TEST_F(RealSpectrumOnDisplay, PlottedPeakAtTheSinesFrequencyAndLevel) {
    auto processor = ptest::make();
    RealTimeFrequencyAnalyzer analyser(3, 2, 8192, 120.0f);
    analyser.fftSize = 4096;
    RealTimeFrequencyAnalyzer::SpectrumMeasurement* post = analyser.getMeasurement(1);
    post->setSource(processor->getCaptureBuffer()->getMeasurement(1));
    ASSERT_EQ(model.getSampleRate(), 44100.0f);

    gui::Animator& animator = fakeAnimator();
    auto* display = new window::FrequencySpectrumDisplay(*window);
    display->parent = ui->root;
    display->setBounds(0, 0, 801, 200);
    display->lowFrequency = std::log2(20.0f);
    display->highFrequency = std::log2(20000.0f);
    display->bottomLevel = -120.0f;
    display->gridAlpha = 0;
    window::SpectrumPlotter plotter(*window, *display, post);
    plotter.lineColor = gui::Color(255, 0, 0, 255);
    plotter.fillColor = gui::Color(0, 0, 0, 0);
    display->plotters.push_back(&plotter);
    plotter.enabled = true;
    ASSERT_TRUE(display->isAnimating());

    renderSine(*processor, [&] {
        ui->advance(93);
        animator.step();
    });
    const std::vector<float>& rows = plotter.getRows();
    ASSERT_EQ(rows.size(), 805u);
    // The highest point of the curve is the smallest y.
    const int peak = int(std::min_element(rows.begin() + 2, rows.end() - 2) - rows.begin()) - 2;
    EXPECT_NEAR(float(peak), display->frequencyToX(1000.0f), 1.0f);
    EXPECT_NEAR(display->yToLevel(rows[std::size_t(peak) + 2]), -12.0f, 1.0f);
    // 199 pixels for 120 dB: -12 dB lies at y 19.9.
    EXPECT_NEAR(rows[std::size_t(peak) + 2], 19.9f, 1.66f);
    EXPECT_GT(display->yToLevel(rows[std::size_t(display->frequencyToX(100.0f)) + 2]), -121.0f);
    EXPECT_LT(display->yToLevel(rows[std::size_t(display->frequencyToX(100.0f)) + 2]), -80.0f);

    // The painted line: its topmost pixel in the peak's column.
    gui::MemoryBitmap out;
    guitest::paintAlone(*display, out);
    int top = -1;
    for (int y = 0; y < out.getHeight() && top < 0; ++y)
        if (out.getPixel(gui::Point(peak, y)).a > 128) top = y;
    ASSERT_GE(top, 0);
    EXPECT_NEAR(display->yToLevel(float(top)), -12.0f, 1.0f);
    display->plotters.clear();
    display->updateAnimation();
}

} // namespace
