// EQ Match on real audio: pink noise through the processor, a side chain made from the same noise
// by three known bands, both spectra averaged by the analyser's presenters, the fit written into
// the model. The written bands must reproduce the three bands' curve.
#include "editor/EQMatchBands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "dsp/RealTimeFrequencyAnalyzer.h"
#include "equaliser/OrvellaPlugin.h"
#include "tests/equaliser/orvella_processor_harness.h"
#include "tests/window/WindowFixture.h"
#include "window/displays/AnalyserPresenter.h"

using namespace dsp;
using namespace equaliser;
using namespace editor;

namespace {

// Describes both the target bands and the fitted ones, so bandsDb can draw either curve. Frequency
// is in Hz and q is the displayed Q, not the model's stored forms.
struct Band {
    int shapeItem;
    double hz;
    float gainDb;
    float q;
    int slope;
};

// Bell 250 Hz +6 dB, Bell 2.5 kHz -5 dB Q 2, High Shelf 8 kHz +4 dB.
constexpr Band kTarget[] = {{0, 250.0, 6.0f, 1.0f, 1}, {0, 2500.0, -5.0f, 2.0f, 1}, {3, 8000.0, 4.0f, 1.0f, 1}};

// Pink noise (Paul Kellet's economy filter over white noise), about -20 dBFS.
std::vector<float> pinkNoise(int n, unsigned seed) {
    // A fixed seed repeats the same noise on every run, so the measured error does not wander
    // between runs.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    std::vector<float> out(static_cast<std::size_t>(n));
    float b0 = 0, b1 = 0, b2 = 0;
    for (float& x : out) {
        const float w = white(random);
        // Three one-pole low-passes with different corners, summed with a little of the white
        // input, approximate the 3 dB per octave fall of pink noise. Their states must carry over
        // from sample to sample.
        b0 = 0.99765f * b0 + w * 0.0990460f;
        b1 = 0.96300f * b1 + w * 0.2965164f;
        b2 = 0.57000f * b2 + w * 1.0526913f;
        x = 0.05f * (b0 + b1 + b2 + w * 0.1848f);
    }
    return out;
}

double bandsDb(const std::vector<Band>& bands, double hz) {
    double db = 0.0;
    // Bands in series multiply their responses, so their decibels add; no bands at all give a flat
    // 0 dB.
    for (const Band& b : bands) db += ptest::prototypeDb(b.shapeItem, b.slope, b.gainDb, b.q, b.hz, hz);
    return db;
}

TEST(EQMatchMeasure, PinkNoiseMatchReproducesThreeKnownBands) {
    constexpr int kRate = 44100;
    constexpr int kSeconds = 6;
    const std::vector<float> noise = pinkNoise(kRate * kSeconds, 7);

    // The side chain: the noise through the three bands.
    auto shaper = ptest::make();
    for (int i = 0; i < 3; ++i)
        ptest::setBand(*shaper, i, kTarget[i].shapeItem, kTarget[i].hz, kTarget[i].gainDb, kTarget[i].q, kTarget[i].slope);
    std::vector<float> sideL, sideR;
    ptest::render(*shaper, noise, noise, sideL, sideR);

    // The equaliser under test: no bands, side chain connected and captured.
    auto processor = ptest::make();
    processor->setSideChainConnected(true);
    processor->globals.analyzer.showPostProcessing.setValue(1.0f, 0);
    processor->globals.analyzer.showSideChain.setValue(1.0f, 0);

    RealTimeFrequencyAnalyzer analyser(3, 2, 8192, 120.0f);
    analyser.fftSize = 4096;
    // Frequencies are passed as log2 of Hz, about 4.32 to 14.29. The presenters and the fit must
    // share these limits and the column count, or a column would stand for different frequencies
    // in each.
    const float low = std::log2(20.0f), high = std::log2(20000.0f);
    constexpr int kColumns = 700;
    std::unique_ptr<window::SpectrumPresenter> presenters[2];
    for (int k = 0; k < 2; ++k) {
        // Measurement 1 is the post-EQ signal and 2 the side chain, so presenters[0] and
        // presenters[1] hold them in that order for the subtraction below.
        RealTimeFrequencyAnalyzer::SpectrumMeasurement* m = analyser.getMeasurement(k + 1);
        m->setSource(processor->getCaptureBuffer()->getMeasurement(k + 1));
        presenters[k] = std::make_unique<window::SpectrumPresenter>(m);
        window::SpectrumPresenter& p = *presenters[k];
        p.averaging = true;
        p.floor = -140.0f;
        p.pointCount = kColumns;
        p.lowFrequency = low;
        p.highFrequency = high;
        p.sampleRate = float(kRate);
    }

    constexpr int kBlock = 1024;
    std::vector<float> outL(kBlock), outR(kBlock);
    // Only whole blocks are processed: 264600 samples give 258 blocks of 1024, and the last 408
    // samples are left out.
    for (int pos = 0; pos + kBlock <= int(noise.size()); pos += kBlock) {
        // Channels 0 and 1 are the main input, 2 and 3 the side chain. All four start at the same
        // position, so both spectra are averaged over the same stretch of noise.
        const float* ins[4] = {noise.data() + pos, noise.data() + pos, sideL.data() + pos, sideR.data() + pos};
        float* outs[2] = {outL.data(), outR.data()};
        processor->process(ins, 4, outs, 2, kBlock, nullptr);
        for (int k = 0; k < 2; ++k) {
            RealTimeFrequencyAnalyzer::SpectrumMeasurement* m = analyser.getMeasurement(k + 1);
            m->lock();
            // A block of 1024 samples at 44100 Hz lasts about 23.2 ms, which is the time step
            // given here. The measurement stays locked while the presenter reads it.
            presenters[k]->update(23);
            m->unlock();
        }
    }
    ASSERT_GT(presenters[0]->getFrameCount(), 8);
    ASSERT_GT(presenters[1]->getFrameCount(), 8);

    // The difference curve as the display gives it: side chain minus post-EQ, per column.
    std::vector<float> difference(kColumns);
    // Both signals come from the same noise, so its own spectrum cancels out and what the three
    // bands added remains.
    for (int i = 0; i < kColumns; ++i) difference[std::size_t(i)] = presenters[1]->getCurve()[i] - presenters[0]->getCurve()[i];

    OrvellaPlugin model(2);
    windowtest::NullAdapter adapter;
    model.setAdapter(&adapter);
    EQMatchBands match(model);
    match.run(difference.data(), kColumns, low, high, float(kRate));
    ASSERT_GT(match.getSuggestedCount(), 0);
    match.apply(match.getSuggestedCount());

    std::vector<Band> fitted;
    for (int i = 0; i < 24; ++i) {
        const EQParameterSet& s = *model.getBand(i);
        if (std::lround(s.state.getValue()) != 1) continue;
        // The model stores frequency as log2 of Hz and Q as a knob position, so both are converted
        // back to the units of the target bands.
        fitted.push_back({int(s.shape.getValue()), std::exp2(double(s.frequency.getValue())), s.gain.getValue(),
                          knobToQ(s.q.getValue()), int(s.slope.getValue())});
    }
    for (const Band& b : fitted)
        std::printf("  shape item %d at %.0f Hz, %.2f dB, Q %.2f, slope %d\n", b.shapeItem, b.hz, b.gainDb, b.q, b.slope);
    const std::vector<Band> target(std::begin(kTarget), std::end(kTarget));
    double sum = 0.0;
    int count = 0;
    // Steps of 1/48 octave weigh every octave equally; 50 Hz to 15 kHz is about 8.23 octaves, or
    // 395 points.
    for (double lg = std::log2(50.0); lg <= std::log2(15000.0); lg += 1.0 / 48.0, ++count) {
        // Compares the summed curves rather than the bands, so the fit may use another number or
        // order of bands as long as the result sounds alike.
        const double d = bandsDb(fitted, std::exp2(lg)) - bandsDb(target, std::exp2(lg));
        sum += d * d;
    }
    const double rms = std::sqrt(sum / count);
    std::printf("EQ Match on pink noise: %d bands written (%d results), %.3f dB RMS over 50 Hz - 15 kHz\n",
                int(fitted.size()), int(match.getResults().size()), rms);
    EXPECT_LT(rms, 1.0);
    // The adapter is declared after the model and is destroyed before it, so the model must let go
    // of its pointer first.
    model.setAdapter(nullptr);
}

} // namespace
