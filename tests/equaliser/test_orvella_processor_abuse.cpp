// What hosts and users can throw at the processor: notches on a kernel bin, overflowing input,
// sample rates no hardware runs at. The output stays finite and usable.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "orvella_processor_harness.h"

using namespace ptest;
using namespace dsp;
using namespace equaliser;

namespace {

constexpr int kNotch = 5;
constexpr int kSteepest = 8;

std::unique_ptr<OrvellaProcessor> inMode(int mode, float rate = 44100.0f) {
    auto p = make();
    p->getEnvironment()->setSampleRate(rate);
    p->globals.processingMode.setValue(float(mode), 0);
    return p;
}

int latencyOf(const OrvellaProcessor& p, int mode) {
    return getModeLatency(mode, std::int32_t(p.globals.processingResolution.getEnumValue()),
                          p.getEnvironment()->getSampleRate());
}

// Index of the first sample at or after from that is not a finite number; -1 when there is none.
int firstNonFinite(const std::vector<float>& x, int from = 0) {
    for (int i = from; i < int(x.size()); ++i)
        if (!std::isfinite(x[std::size_t(i)])) return i;
    return -1;
}

bool kernelIsFinite(OrvellaProcessor& p) {
    for (int c = 0; c < p.getChannelCount(); ++c) {
        auto* convolver = p.getOrvellaChannel(c)->getConvolver();
        if (!convolver) return false;
        KernelVersion& v = convolver->getKernel().getActiveVersion();
        for (int i = 0; i < v.samples.size(); ++i)
            if (!std::isfinite(v.samples[i])) return false;
    }
    return true;
}

} // namespace

// A Notch whose centre falls on a bin of the kernel's FFT has a power there that rounds to a hair
// below zero. The kernel stays finite, the notch still removes its tone and the rest passes.
TEST(OrvellaAbuse, LinearPhaseNotchOnAKernelBin) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        SCOPED_TRACE(rate);
        auto p = inMode(2, rate);
        const int length = getKernelLength(2, std::int32_t(p->globals.processingResolution.getEnumValue()), rate);
        const double binHz = double(rate) / length;
        const double notchHz = std::round(3000.0 / binHz) * binHz;
        setBand(*p, 0, kNotch, notchHz, 0.0f, 40.0f);
        const int latency = latencyOf(*p, 2);
        const int n = latency + int(rate * 0.4f);
        std::vector<float> in = sine(notchHz, n, rate, 0.25), pass = sine(1000.0, n, rate, 0.25);
        for (int i = 0; i < n; ++i) in[std::size_t(i)] += pass[std::size_t(i)];
        std::vector<float> ol, orr;
        render(*p, in, in, ol, orr);
        EXPECT_EQ(firstNonFinite(ol), -1);
        EXPECT_EQ(firstNonFinite(orr), -1);
        EXPECT_TRUE(kernelIsFinite(*p));
        const int from = n - int(rate * 0.2f), count = int(rate * 0.2f);
        // The analog notch: -inf dB at its centre (a windowed kernel of a few Hz per bin reaches
        // about -26 dB there), 0 dB at 1 kHz, 1.6 octaves away.
        EXPECT_LT(toDb(amplitude(ol, notchHz, from, count, rate) / 0.25), -20.0);
        EXPECT_NEAR(toDb(amplitude(ol, 1000.0, from, count, rate) / 0.25),
                    prototypeDb(kNotch, 1, 0.0f, 40.0f, notchHz, 1000.0, rate), 0.1);
    }
}

// 20 ms at +-FLT_MAX through every shape at its steepest slope, in every mode: within one block
// after the burst the output is finite again, and later the band does its work as before.
TEST(OrvellaAbuse, HugeInputBurstDoesNotLatch) {
    const float rate = 44100.0f;
    const int block = 256;
    const int before = 4410, burst = 882, after = 13230;
    const int n = before + burst + after;
    // Two bands: settled neighbours in a chain run together, through another path than one band.
    for (int mode : {0, 1, 2}) {
        for (int shape = 0; shape < 8; ++shape) for (int bands : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " shape " << shape << " bands " << bands);
            auto p = inMode(mode, rate);
            for (int b = 0; b < bands; ++b) setBand(*p, b, shape, 1000.0 * (b + 1), 6.0f, 0.7f, kSteepest);
            const int latency = latencyOf(*p, mode);
            std::vector<float> in = sine(440.0, n + latency, rate, 0.25);
            for (int i = before; i < before + burst; ++i) in[std::size_t(i)] = (i & 1) ? FLT_MAX : -FLT_MAX;
            std::vector<float> ol, orr;
            render(*p, in, in, ol, orr, block);
            EXPECT_EQ(firstNonFinite(ol, before + burst + latency + block), -1);
            EXPECT_EQ(firstNonFinite(orr, before + burst + latency + block), -1);
            // The last 100 ms carry the filtered tone again, at the level a fresh processor gives.
            auto fresh = inMode(mode, rate);
            for (int b = 0; b < bands; ++b) setBand(*fresh, b, shape, 1000.0 * (b + 1), 6.0f, 0.7f, kSteepest);
            std::vector<float> clean = sine(440.0, n + latency, rate, 0.25), fl, fr;
            render(*fresh, clean, clean, fl, fr, block);
            const int from = n + latency - 4410;
            EXPECT_NEAR(amplitude(ol, 440.0, from, 4410, rate), amplitude(fl, 440.0, from, 4410, rate), 1e-3);
        }
    }
}

// Rates outside 8 kHz .. 768 kHz are refused (the rate in force stays); Linear Phase keeps
// rendering finite audio whatever was asked.
TEST(OrvellaAbuse, NonsenseSampleRatesAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float asked;
        float inForce;
    } cases[] = {
        {1e-30f, 48000.0f}, {1.0f, 48000.0f},   {7999.0f, 48000.0f}, {0.0f, 48000.0f},
        {-48000.0f, 48000.0f}, {nan, 48000.0f}, {inf, 48000.0f},     {1e7f, 48000.0f},
        {768001.0f, 48000.0f}, {8000.0f, 8000.0f}, {44100.0f, 44100.0f}, {768000.0f, 768000.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        auto p = inMode(2, 48000.0f);
        p->getEnvironment()->setSampleRate(c.asked);
        EXPECT_EQ(p->getEnvironment()->getSampleRate(), c.inForce);
        setBand(*p, 0, 0, 1000.0, 6.0f, 1.0f);
        std::vector<float> in = sine(440.0, 8192, 48000.0, 0.25), ol, orr;
        render(*p, in, in, ol, orr);
        EXPECT_EQ(firstNonFinite(ol), -1);
    }
}
