// Natural Phase: the band chain followed by a short correcting convolver has the analog prototypes'
// magnitude and phase, delayed by the reported 320 samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "orvella_processor_harness.h"

using namespace ptest;
using namespace dsp;
using namespace equaliser;

namespace {

constexpr int kLatency = 512 / 2 + 64;

std::complex<double> measured(const std::vector<float>& x, double hz, int from, int count) {
    std::complex<double> acc(0.0, 0.0);
    for (int i = from; i < from + count; ++i) acc += double(x[std::size_t(i)]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * i / 44100.0);
    return acc * (2.0 / count);
}

std::complex<double> prototypeResponse(int shapeItem, int slope, float gainDb, float q, double f0, double hz) {
    AnalogFilterPrototype proto;
    designBandPrototype(EQParameterSet::shapeTable[shapeItem], slope, gainDb, q,
                        double(float(f0 * 2.0 * std::numbers::pi / 44100.0)), proto);
    return proto.getResponse(2.0 * std::numbers::pi * hz / 44100.0);
}

TEST(OrvellaNaturalPhase, CorrectsTheChainTowardsTheAnalogResponse) {
    const int n = 30000;
    struct Case {
        int shape;
        double f0;
        float gain, q;
        int slope;
    };
    const Case cases[] = {{0, 8000.0, 9.0f, 0.7f, 1}, {3, 5000.0, -6.0f, 0.7f, 1}, {0, 2000.0, 6.0f, 1.0f, 1}};
    for (const Case& c : cases) {
        for (double hz : {3000.0, 6000.0, 9000.0, 14000.0}) {
            auto p = make();
            p->globals.processingMode.setValue(1.0f, 0);
            EXPECT_EQ(p->getLatency(), std::uint32_t(kLatency));
            setBand(*p, 0, c.shape, c.f0, c.gain, c.q, c.slope);
            const auto in = sine(hz, n);
            std::vector<float> l, r;
            render(*p, in, in, l, r);
            std::vector<float> delayed(std::size_t(n), 0.0f);
            for (int i = kLatency; i < n; ++i) delayed[std::size_t(i)] = in[std::size_t(i - kLatency)];
            const std::complex<double> h = measured(l, hz, 20000, 8820) / measured(delayed, hz, 20000, 8820);
            const std::complex<double> a = prototypeResponse(c.shape, c.slope, c.gain, c.q, c.f0, hz);
            EXPECT_NEAR(toDb(std::abs(h)), toDb(std::abs(a)), 0.2) << c.shape << " " << hz;
            EXPECT_NEAR(std::remainder(std::arg(h) - std::arg(a), 2.0 * std::numbers::pi), 0.0, 0.05) << c.shape << " " << hz;
        }
    }
}

TEST(OrvellaNaturalPhase, NoBandIsAPureDelay) {
    auto p = make();
    p->globals.processingMode.setValue(1.0f, 0);
    const int n = 8000;
    const auto in = sine(1234.0, n);
    std::vector<float> l, r;
    render(*p, in, in, l, r);
    for (int i = 4000; i < n; ++i) ASSERT_NEAR(l[std::size_t(i)], in[std::size_t(i - kLatency)], 1e-4) << i;
}

// A notch centred on a kernel bin: the correction keeps the neighbouring value there instead of
// dividing by the digital notch's near-zero, so the rest of the curve stays right.
TEST(OrvellaNaturalPhase, NotchOnAKernelBinStaysFinite) {
    const double f0 = 24.0 * 44100.0 / 512.0;
    const int n = 30000;
    for (double hz : {1000.0, 5000.0}) {
        auto p = make();
        p->globals.processingMode.setValue(1.0f, 0);
        setBand(*p, 0, 5, f0, 0.0f, 4.0f);
        const auto in = sine(hz, n);
        std::vector<float> l, r;
        render(*p, in, in, l, r);
        for (float v : l) ASSERT_TRUE(std::isfinite(v));
        const double expected = toDb(std::abs(prototypeResponse(5, 1, 0.0f, 4.0f, f0, hz)));
        EXPECT_NEAR(toDb(amplitude(l, hz, 20000, 8820) / 0.5), expected, 0.2) << hz;
    }
}

TEST(OrvellaNaturalPhase, NonFiniteInputNeverPoisonsTheKernelPath) {
    for (float mode : {1.0f, 2.0f}) {
        const int n = 12000;
        auto in = sine(700.0, n);
        auto clean = in;
        for (int i : {50, 2000, 2001, 7000}) {
            in[std::size_t(i)] = std::numeric_limits<float>::quiet_NaN();
            clean[std::size_t(i)] = 0.0f;
        }
        std::vector<float> l, r, cl, cr;
        for (int pass = 0; pass < 2; ++pass) {
            auto p = make();
            p->globals.processingMode.setValue(mode, 0);
            setBand(*p, 0, 0, 700.0, 6.0f, 1.0f);
            render(*p, pass ? clean : in, pass ? clean : in, pass ? cl : l, pass ? cr : r);
        }
        for (int i = 0; i < n; ++i) ASSERT_EQ(l[std::size_t(i)], cl[std::size_t(i)]) << mode << " " << i;
    }
}

// A kernel rebuild fills every band's response caches (so a later rebuild after one band moved
// evaluates only that band) and spreads the evaluation over the blocks of its update period instead
// of doing it all in the block that starts it.
TEST(OrvellaNaturalPhase, RebuildsFillTheBandCachesAndSpreadTheirEvaluation) {
    auto p = make();
    p->globals.processingMode.setValue(1.0f, 0);
    for (int k = 0; k < 24; ++k) setBand(*p, k, 0, 30.0 * std::pow(16000.0 / 30.0, k / 23.0), 2.0f, 1.0f);
    std::vector<float> in(64, 0.1f), l(64), r(64);
    const float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {l.data(), r.data()};
    for (int b = 0; b < 200; ++b) p->process(ins, 2, outs, 2, 64, nullptr);
    const int bins = p->getResponseMapping().getBinCount();
    ASSERT_EQ(bins, 257);
    for (int k = 0; k < 24; ++k) {
        EXPECT_EQ(p->getBandResponse(k).getAnalogResponse()->getCachedCount(), bins) << k;
        EXPECT_EQ(p->getBandResponse(k).getBiquadResponse()->getCachedCount(), bins) << k;
    }

    for (int k = 0; k < 24; ++k) p->getBand(k)->frequency.setValue(p->getBand(k)->frequency.getValue() + 0.1f, 0);
    int blocksFilling = 0;
    for (int b = 0; b < 40; ++b) {
        const int before = p->getBandResponse(23).getAnalogResponse()->getCachedCount();
        p->process(ins, 2, outs, 2, 64, nullptr);
        const int after = p->getBandResponse(23).getAnalogResponse()->getCachedCount();
        if (after != before && after > 0) ++blocksFilling;
    }
    EXPECT_EQ(p->getBandResponse(23).getAnalogResponse()->getCachedCount(), bins);
    EXPECT_GE(blocksFilling, 2);
}

// Rebuilds after some bands changed reuse what they can of the unchanged bands: after a history of
// moves, a band switched off and on and a second channel with bands of its own, the settled output
// is that of a processor given the final settings at once.
TEST(OrvellaNaturalPhase, SettledAfterMovesAsIfSetAtOnce) {
    auto bandHz = [](int k) { return 30.0 * std::pow(16000.0 / 30.0, k / 23.0); };
    auto setUp = [&](OrvellaProcessor& p) {
        for (int k = 0; k < 24; ++k) setBand(p, k, k % 3 == 2 ? 5 : 0, bandHz(k), k % 2 ? 4.0f : -3.0f, 1.0f);
        p.getBand(9)->stereoPlacement.setValue(0.0f, 0); // left only
    };
    // Where the moves end (the kernel corrects most near the top of the band).
    const float band20 = float(std::log2(bandHz(20)) + 0.005 * 60);
    const float band23Gain = 9.0f, band22Gain = -7.0f, band9Gain = 12.0f;
    std::vector<float> noise(64 * 800);
    unsigned seed = 7;
    for (float& v : noise) {
        seed = seed * 1664525u + 1013904223u;
        v = (float(seed >> 9) / 8388608.0f - 1.0f) * 0.25f;
    }
    auto moved = make();
    moved->globals.processingMode.setValue(1.0f, 0);
    setUp(*moved);
    auto fresh = make();
    fresh->globals.processingMode.setValue(1.0f, 0);
    setUp(*fresh);
    fresh->getBand(20)->frequency.setValue(band20, 0);
    fresh->getBand(23)->gain.setValue(band23Gain, 0);
    fresh->getBand(22)->gain.setValue(band22Gain, 0);
    fresh->getBand(9)->gain.setValue(band9Gain, 0);
    std::vector<float> ml(64), mr(64), fl(64), fr(64);
    double worst = 0.0;
    for (int b = 0; b < 800; ++b) {
        // Band 22 goes off, changes and comes back on; then band 20 moves for a while, band 23
        // changes once while it does, and band 9 (one channel only) changes.
        if (b == 50) moved->getBand(22)->state.setValue(0.0f, 0);
        if (b == 60) moved->getBand(22)->gain.setValue(band22Gain, 0);
        if (b == 80) moved->getBand(22)->state.setValue(1.0f, 0);
        if (b >= 100 && b <= 160) moved->getBand(20)->frequency.setValue(float(std::log2(bandHz(20)) + 0.005 * (b - 100)), 0);
        if (b == 130) moved->getBand(23)->gain.setValue(band23Gain, 0);
        if (b == 300) moved->getBand(9)->gain.setValue(band9Gain, 0);
        const float* ins[2] = {noise.data() + 64 * b, noise.data() + 64 * b};
        float* mo[2] = {ml.data(), mr.data()};
        float* fo[2] = {fl.data(), fr.data()};
        moved->process(ins, 2, mo, 2, 64, nullptr);
        fresh->process(ins, 2, fo, 2, 64, nullptr);
        if (b < 700) continue;
        for (int i = 0; i < 64; ++i)
            worst = std::max({worst, std::fabs(double(ml[i]) - fl[i]), std::fabs(double(mr[i]) - fr[i])});
    }
    EXPECT_LE(worst, 1e-7);
}

} // namespace
