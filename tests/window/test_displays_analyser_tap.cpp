// A real sine through the processor's post-processing capture tap and the analyser into the
// presenter: the plotted peak sits at the sine's frequency and level.
#include "window/displays/FrequencyDisplay.h"
#include "window/displays/AnalyserPresenter.h"

#include "dsp/RealTimeFrequencyAnalyzer.h"
#include "tests/equaliser/orvella_processor_harness.h"
#include "tests/gui/FakeUserInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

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

    const double amplitude = std::pow(10.0, -12.0 / 20.0);
    const int block = 4096;
    std::vector<float> l, r;
    for (int k = 0; k < 24; ++k) {
        std::vector<float> in(block);
        for (int i = 0; i < block; ++i)
            in[std::size_t(i)] =
                float(amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * double(k * block + i) / 44100.0));
        ptest::render(*processor, in, in, l, r);
        post->lock();
        presenter.update(93);
        post->unlock();
    }
    const float* curve = presenter.getCurve();
    const int peak = int(std::max_element(curve, curve + 801) - curve);
    EXPECT_NEAR(float(peak), axis.frequencyToX(1000.0f), 1.0f);
    // A sine's bin reads its amplitude: -12 dB.
    EXPECT_NEAR(curve[peak], -12.0f, 1.0f);
    // Far from the sine the spectrum is down by the window's side-lobe level.
    EXPECT_LT(curve[int(axis.frequencyToX(100.0f))], -80.0f);
}

} // namespace
