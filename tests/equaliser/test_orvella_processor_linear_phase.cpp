// Linear Phase: the convolver realises the bands' analog magnitudes with no phase shift, delayed by
// the reported latency; the automatic gain is part of its kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "orvella_processor_harness.h"

using namespace ptest;
using namespace equaliser;

namespace {

// Comes to 5120 samples: half of the 8192-sample kernel plus 1024. The rate change test below uses
// the same sum with longer kernels.
constexpr int kLatency = 8192 / 2 + 1024; // "Medium" at 44100 Hz

std::unique_ptr<OrvellaProcessor> linearPhase() {
    auto p = make();
    p->globals.processingMode.setValue(2.0f, 0);
    return p;
}

// Phase in radians of the hz component of x[from, from + count).
double phaseOf(const std::vector<float>& x, double hz, int from, int count) {
    // For sin(wt + phi) the cosine and sine sums are proportional to sin(phi) and cos(phi), so
    // atan2(c, s) returns phi. The angle uses the absolute index i, so two signals measured over
    // the same window share a time origin and their phases can be subtracted. The callers' 8820
    // samples last 0.2 s, a whole number of cycles at their frequencies (80 at 400 Hz), so no
    // partial cycle biases the sums.
    double c = 0.0, s = 0.0;
    for (int i = from; i < from + count; ++i) {
        const double w = 2.0 * std::numbers::pi * hz * i / 44100.0;
        c += x[std::size_t(i)] * std::cos(w);
        s += x[std::size_t(i)] * std::sin(w);
    }
    return std::atan2(c, s);
}

TEST(OrvellaLinearPhase, ReportsAndAppliesTheLatency) {
    auto p = linearPhase();
    EXPECT_EQ(p->getLatency(), std::uint32_t(kLatency));
    const int n = 40000;
    // Independent noise on each channel: a delay wrong by one sample, or exchanged channels,
    // breaks the comparison below, where a sine could still look nearly right.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> l(n), r(n);
    for (int i = 0; i < n; ++i) {
        l[std::size_t(i)] = d(rng);
        r[std::size_t(i)] = d(rng);
    }
    std::vector<float> ol, orr;
    render(*p, l, r, ol, orr);
    ASSERT_NE(p->getKernelPlan(), nullptr);
    EXPECT_NE(p->getOrvellaChannel(1)->getConvolver(), nullptr);
    double worst = 0.0;
    // Compares only from 20000 on, well past the 5120 samples of latency, so the start of the
    // stream plays no part.
    for (int i = 20000; i < n; ++i) {
        worst = std::max(worst, double(std::fabs(ol[std::size_t(i)] - l[std::size_t(i - kLatency)])));
        worst = std::max(worst, double(std::fabs(orr[std::size_t(i)] - r[std::size_t(i - kLatency)])));
    }
    EXPECT_LT(worst, 1e-3);
    // Back to Zero Latency: no latency and the direct path again.
    p->globals.processingMode.setValue(0.0f, 0);
    // The reported latency follows the parameter at once, while the plan is looked at only after
    // another render.
    EXPECT_EQ(p->getLatency(), 0u);
    render(*p, l, r, ol, orr);
    EXPECT_EQ(p->getKernelPlan(), nullptr);
    EXPECT_NEAR(ol[30000], l[30000], 1e-6);
}

TEST(OrvellaLinearPhase, BandsHaveTheAnalogMagnitudeAndNoPhaseShift) {
    const int n = 40000;
    for (double hz : {1000.0, 400.0, 3000.0}) {
        auto p = linearPhase();
        setBand(*p, 0, 0, 1000.0, 9.0f, 2.0f);
        setBand(*p, 1, 2, 100.0, 0.0f, 0.7f, 3);
        const auto in = sine(hz, n);
        std::vector<float> l, r;
        render(*p, in, in, l, r);
        // Bands in series multiply their magnitudes, so their decibels add.
        const double expected = prototypeDb(0, 1, 9.0f, 2.0f, 1000.0, hz) + prototypeDb(2, 3, 0.0f, 0.7f, 100.0, hz);
        EXPECT_NEAR(toDb(amplitude(l, hz, 30000, 8820) / 0.5), expected, 0.1) << hz;
        EXPECT_NEAR(toDb(amplitude(r, hz, 30000, 8820) / 0.5), expected, 0.1) << hz;
        // The output is the input delayed by the latency, in phase.
        std::vector<float> delayed(std::size_t(n), 0.0f);
        for (int i = kLatency; i < n; ++i) delayed[std::size_t(i)] = in[std::size_t(i - kLatency)];
        double dp = phaseOf(l, hz, 30000, 8820) - phaseOf(delayed, hz, 30000, 8820);
        // Wraps the difference into [-pi, pi]. Without it, phases of 3.14 and -3.14 would differ
        // by 6.28 although they are only about 0.003 apart.
        dp = std::remainder(dp, 2.0 * std::numbers::pi);
        EXPECT_NEAR(dp, 0.0, 0.01) << hz;
    }
}

TEST(OrvellaLinearPhase, AutomaticGainIsInTheKernel) {
    const int n = 40000;
    auto p = linearPhase();
    setBand(*p, 0, 0, 1000.0, 10.0f, 1.0f);
    p->globals.autoGain.setValue(2.0f, 0);
    const auto in = sine(1000.0, n);
    std::vector<float> l, r;
    render(*p, in, in, l, r);
    const float g = p->getAutoGainFactor();
    EXPECT_LT(g, 0.95f);
    // The channel's own gain stage has to stay at unity, or the factor already in the kernel would
    // be applied twice. The level check below expects it exactly once: 10 dB at the bell's centre
    // plus the factor in dB.
    EXPECT_FLOAT_EQ(p->getOrvellaChannel(0)->getAutoGainStage().gain.getTarget(), 1.0f);
    EXPECT_NEAR(toDb(amplitude(l, 1000.0, 30000, 8820) / 0.5), 10.0 + toDb(g), 0.1);
}

TEST(OrvellaLinearPhase, HostBlockSizesGiveTheSameOutput) {
    const int n = 24000;
    std::vector<float> inL(n), inR(n);
    for (int i = 0; i < n; ++i) {
        inL[std::size_t(i)] = float(0.3 * std::sin(i * 0.013) + 0.2 * std::sin(i * 0.41));
        inR[std::size_t(i)] = float(0.25 * std::sin(i * 0.029 + 1.0));
    }
    auto run = [&](int block, std::vector<float>& l, std::vector<float>& r) {
        // A new processor for each run, so no filter or convolver state carries over between block
        // sizes.
        auto p = linearPhase();
        setBand(*p, 0, 0, 300.0, 6.0f, 1.5f);
        // The final 0 places this band on the first channel alone, so the two channels need
        // different kernels.
        setBand(*p, 1, 3, 6000.0, -4.0f, 0.8f, 1, 0);
        render(*p, inL, inR, l, r, block);
    };
    std::vector<float> refL, refR;
    run(256, refL, refR);
    // 7 is far below the reference block, 1000 is no multiple of 256, and 4096 covers sixteen such
    // blocks. The comparison starts at sample 0, so the stretch in which the convolver fills
    // counts too.
    for (int block : {7, 1000, 4096}) {
        std::vector<float> l, r;
        run(block, l, r);
        double worst = 0.0;
        for (int i = 0; i < n; ++i)
            worst = std::max({worst, double(std::fabs(l[std::size_t(i)] - refL[std::size_t(i)])),
                              double(std::fabs(r[std::size_t(i)] - refR[std::size_t(i)]))});
        EXPECT_LT(worst, 1e-5) << block;
    }
}

TEST(OrvellaLinearPhase, GainScaleScalesTheKernelsBands) {
    const int n = 40000;
    for (float scale : {0.5f, 1.5f, 0.0f}) {
        auto p = linearPhase();
        setBand(*p, 0, 0, 1000.0, 8.0f, 1.0f);
        p->globals.gainScale.setValue(scale, 0);
        const auto in = sine(1000.0, n);
        std::vector<float> l, r;
        render(*p, in, in, l, r);
        // The scale acts on decibels: 0.5 turns the 8 dB bell into 4 dB, 1.5 into 12 dB, and 0
        // leaves it flat.
        EXPECT_NEAR(toDb(amplitude(l, 1000.0, 30000, 8820) / 0.5), 8.0 * scale, 0.1) << scale;
    }
}

TEST(OrvellaLinearPhase, MidBandChangesOnlyTheSum) {
    const int n = 40000;
    // b is a with its sign turned. Feeding a to both channels puts everything in the sum, so the
    // band adds 6 dB to each output. Feeding a and b makes the sum zero, and both outputs must
    // keep their level.
    const auto a = sine(1000.0, n), b = sine(1000.0, n, 44100.0, 0.5, -1.0);
    for (int side : {0, 1}) {
        auto p = linearPhase();
        p->globals.channelMode.setValue(1.0f, 0);
        setBand(*p, 0, 0, 1000.0, 6.0f, 1.0f, 1, 0);
        std::vector<float> l, r;
        render(*p, a, side ? b : a, l, r);
        EXPECT_NEAR(toDb(amplitude(l, 1000.0, 30000, 8820) / 0.5), side ? 0.0 : 6.0, 0.1) << side;
        EXPECT_NEAR(toDb(amplitude(r, 1000.0, 30000, 8820) / 0.5), side ? 0.0 : 6.0, 0.1) << side;
    }
}

TEST(OrvellaLinearPhase, SoloPathIsDelayedLikeTheConvolver) {
    const int n = 40000;
    const auto in = sine(2000.0, n);
    std::vector<float> l, r, zl, zr;
    auto p = linearPhase();
    setBand(*p, 2, 0, 2000.0, 12.0f, 1.0f);
    p->globals.soloBand.setValue(2.0f, 0);
    render(*p, in, in, l, r);
    auto z = make();
    setBand(*z, 2, 0, 2000.0, 12.0f, 1.0f);
    z->globals.soloBand.setValue(2.0f, 0);
    render(*z, in, in, zl, zr);
    EXPECT_NEAR(toDb(amplitude(l, 2000.0, 30000, 8820) / 0.5), 12.0, 0.1);
    // The same solo filters, behind the latency delay.
    double worst = 0.0;
    // z has the same band and solo setting but stays in the mode make() gives, so its output at i
    // - 5120 is what the delayed solo path must produce at i.
    for (int i = 20000; i < n; ++i) worst = std::max(worst, double(std::fabs(l[std::size_t(i)] - zl[std::size_t(i - kLatency)])));
    EXPECT_LT(worst, 1e-4);
}

TEST(OrvellaLinearPhase, RateChangeRebuildsForTheNewFactor) {
    auto p = linearPhase();
    p->globals.processingResolution.setValue(4.0f, 0);
    EXPECT_EQ(p->getLatency(), std::uint32_t(131072 / 2 + 1024));
    p->getEnvironment()->setSampleRate(96000.0f);
    // 132096 is 262144 / 2 + 1024: the kernel length doubles at the higher rate while the added
    // 1024 stays. The new value is reported before anything is rendered.
    EXPECT_EQ(p->getLatency(), 132096u);
    std::vector<float> in(512, 0.1f), l, r;
    render(*p, in, in, l, r);
    ASSERT_NE(p->getKernelPlan(), nullptr);
    EXPECT_EQ(p->getKernelPlan()->kernelLength, 262144);
    // The delay line has to move with the kernel, or what passes through it would no longer line
    // up with the reported latency.
    EXPECT_EQ(p->getOrvellaChannel(0)->getInputDelay()->getDelay(), 132096);
}

} // namespace
