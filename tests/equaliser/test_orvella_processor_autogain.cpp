// Automatic gain against an independent double-precision estimate: the weighting of the analysis
// points, the band prototypes' powers, the -30 dB floor, the two "On" modes and the rendered result.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "orvella_processor_harness.h"

using namespace ptest;
using namespace dsp;
using namespace equaliser;

namespace {

// The weight curve, evaluated in double from its breakpoints.
double referenceWeight(double hz) {
    // Straight lines in Hz, not in octaves, join the breakpoints: 45 Hz lies halfway from 30 to 60
    // and gets 0.2 + 0.5 * 0.65 = 0.525.
    const double f[8] = {10, 20, 30, 60, 90, 6250, 18000, 20000};
    const double w[8] = {0, 0.035, 0.2, 0.85, 1, 1, 0.4, 0};
    if (hz <= 10.0 || hz > 20000.0) return 0.0;
    for (int k = 1; k < 8; ++k)
        if (f[k] >= hz) return w[k - 1] + (hz - f[k - 1]) / (f[k] - f[k - 1]) * (w[k] - w[k - 1]);
    // For any number in range the loop has already returned, since the last breakpoint is 20 kHz.
    // Only a NaN, which fails every comparison, gets here.
    return 0.0;
}

// Frequency of analysis point i, evenly spaced in octaves: 0 is 20 Hz, 256 about 632 Hz, and 512
// would be 20 kHz, so the last point used, 511, lies just below it.
double referenceHz(int i) {
    const double start = std::log2(20.0), end = std::log2(20000.0);
    return std::exp2(start + i * (end - start) / 512.0);
}

// The cases below fill this by position, so the order of the fields must stay as it is.
struct RefBand {
    int shape;
    double hz;
    float gain, q;
    int slope;
    int placement; // 0, 1 or 2
};

// Factor from the analog prototypes; perChannelMax takes the louder channel point by point.
double referenceFactor(const std::vector<RefBand>& bands, bool perChannelMax, double rate = 44100.0) {
    double weights[512], total = 0.0;
    // Dividing by this total later makes the weights add up to 1, so a flat curve gives a sum of 1
    // and a factor of 1.
    for (int i = 0; i < 512; ++i) total += weights[i] = referenceWeight(referenceHz(i));
    double sum = 0.0;
    for (int i = 0; i < 512; ++i) {
        const double w = 2.0 * std::numbers::pi * referenceHz(i) / rate;
        double power[2] = {1.0, 1.0};
        double both = 1.0;
        for (const RefBand& b : bands) {
            AnalogFilterPrototype proto;
            designBandPrototype(EQParameterSet::shapeTable[b.shape], b.slope, b.gain, b.q,
                                double(float(b.hz * 2.0 * std::numbers::pi / rate)), proto);
            // The value is used as a power: bands multiply here, and the square root below turns
            // the product into an amplitude.
            const double p = proto.getMagnitude(w);
            both *= p;
            for (int c = 0; c < 2; ++c)
                if (b.placement == 2 || b.placement == c) power[c] *= p;
        }
        // For a -12 dB bell on the left only, the maximum is the right channel's 1.0 at every
        // point and the factor stays 1, while the product of all bands dips and gives a factor
        // above 1.
        const double combined = perChannelMax ? std::max(power[0], power[1]) : both;
        sum += std::sqrt(combined) * weights[i] / total;
    }
    // 10^-1.5 is -30 dB, so the make-up gain stops at 10^1.5, about 31.6, and a sum near zero is
    // never divided by.
    return sum < std::pow(10.0, -1.5) ? std::pow(10.0, 1.5) : 1.0 / sum;
}

float factorOf(const std::vector<RefBand>& bands, int mode, int channels = 2) {
    auto p = make(channels);
    for (std::size_t k = 0; k < bands.size(); ++k)
        setBand(*p, int(k), bands[k].shape, bands[k].hz, bands[k].gain, bands[k].q, bands[k].slope, bands[k].placement);
    p->globals.autoGain.setValue(float(mode), 0);
    // The factor is read without rendering, so the queued bands and mode have to be applied first.
    p->applyQueuedParameterChanges();
    return p->getAutoGainFactor();
}

TEST(OrvellaAutoGain, WeightsAddUpToOneAndFollowTheCurve) {
    auto p = make();
    const float* table = OrvellaProcessor::getWeightingTable();
    double sum = 0.0, refTotal = 0.0;
    for (int i = 0; i < 512; ++i) {
        sum += table[i];
        refTotal += referenceWeight(referenceHz(i));
    }
    EXPECT_NEAR(sum, 1.0, 1e-5);
    // The table is held against the reference after its own normalisation, so the shape of the
    // curve is checked apart from its sum.
    for (int i : {0, 3, 40, 100, 300, 480, 511})
        EXPECT_NEAR(table[i], referenceWeight(referenceHz(i)) / refTotal, 2e-7) << i;
    // analysisFrequency returns the base-2 logarithm of the frequency, hence exp2. Index 512 is
    // the end of the range and has no table entry.
    EXPECT_NEAR(std::exp2(OrvellaProcessor::analysisFrequency(0)), 20.0, 1e-3);
    EXPECT_NEAR(std::exp2(OrvellaProcessor::analysisFrequency(512)), 20000.0, 0.1);
}

TEST(OrvellaAutoGain, FactorMatchesTheWeightedAnalogCurve) {
    struct Case {
        std::vector<RefBand> bands;
        int mode;
    };
    const Case cases[] = {
        {{}, 2},
        {{{0, 1000.0, 10.0f, 1.0f, 1, 2}}, 2},
        {{{0, 1000.0, 10.0f, 1.0f, 1, 2}}, 1},
        {{{1, 200.0, -8.0f, 0.7f, 1, 2}, {3, 6000.0, 5.0f, 0.7f, 3, 2}, {2, 40.0, 0.0f, 0.7f, 5, 2}}, 2},
        // One band on the left only: mode 2 takes the louder channel, mode 1 multiplies it in.
        {{{0, 1000.0, -12.0f, 0.5f, 1, 0}}, 1},
        {{{0, 1000.0, -12.0f, 0.5f, 1, 0}}, 2},
        {{{0, 1000.0, 10.0f, 0.5f, 1, 0}, {0, 3000.0, 6.0f, 1.0f, 1, 1}}, 2},
    };
    for (const Case& c : cases) {
        // The louder channel matters only when some band acts on one side. With every band on both
        // channels the two powers equal the product, and either way gives the same factor.
        const bool perChannel = c.mode == 2 && [&] {
            for (const RefBand& b : c.bands)
                if (b.placement != 2) return true;
            return false;
        }();
        const double expected = referenceFactor(c.bands, perChannel);
        EXPECT_NEAR(factorOf(c.bands, c.mode), expected, expected * 2e-4) << c.bands.size() << " mode " << c.mode;
    }
    // The left-only cut: mode 2 does not lift the untouched right channel's level.
    EXPECT_NEAR(factorOf({{0, 1000.0, -12.0f, 0.5f, 1, 0}}, 2), 1.0f, 1e-6);
    // Mode 1 counts the left-only cut as if both channels had it, so it does raise the level.
    EXPECT_GT(factorOf({{0, 1000.0, -12.0f, 0.5f, 1, 0}}, 1), 1.1f);
}

TEST(OrvellaAutoGain, OffIsUnityAndADeepCutHitsTheCeiling) {
    // The bell would lower the factor in either "On" mode, so exactly 1 shows that mode 0 ignores
    // the bands.
    EXPECT_EQ(factorOf({{0, 1000.0, 10.0f, 1.0f, 1, 2}}, 0), 1.0f);
    // High Cut at 10 Hz, 96 dB/oct: everything audible is far below -30 dB.
    EXPECT_FLOAT_EQ(factorOf({{4, 10.0, 0.0f, 0.7f, 8, 2}}, 2), 1.0f / OrvellaProcessor::autoGainFloor());
    EXPECT_NEAR(1.0f / OrvellaProcessor::autoGainFloor(), 31.6227766f, 1e-4f);
    // A narrow band above 20 kHz leaves the audible curve alone.
    EXPECT_NEAR(factorOf({{0, 28000.0, 12.0f, 40.0f, 1, 2}}, 2), 1.0f, 2e-3f);
}

TEST(OrvellaAutoGain, RenderedOutputCarriesTheFactor) {
    auto p = make();
    setBand(*p, 0, 0, 1000.0, 10.0f, 1.0f);
    p->globals.autoGain.setValue(2.0f, 0);
    const int n = 16384 + 8820;
    const auto in = sine(1000.0, n);
    std::vector<float> l, r;
    render(*p, in, in, l, r);
    const double g = referenceFactor({{0, 1000.0, 10.0f, 1.0f, 1, 2}}, false);
    // Makes sure the factor really lowers the level, so the checks below cannot pass with a gain
    // that was never applied.
    EXPECT_LT(g, 1.0);
    // The tone sits at the bell's centre, so it leaves with the band's 10 dB plus the factor in
    // dB, which is negative here.
    EXPECT_NEAR(toDb(amplitude(l, 1000.0, 16384, 8820) / 0.5), 10.0 + toDb(g), 0.05);
    EXPECT_NEAR(toDb(amplitude(r, 1000.0, 16384, 8820) / 0.5), 10.0 + toDb(g), 0.05);
    // Turning it off returns to the plain band gain.
    p->globals.autoGain.setValue(0.0f, 0);
    // Reuses the processor; the 16384 samples before the measured stretch absorb the change of
    // gain.
    render(*p, in, in, l, r);
    EXPECT_NEAR(toDb(amplitude(l, 1000.0, 16384, 8820) / 0.5), 10.0, 0.05);
}

TEST(OrvellaAutoGain, FactorBarelyDependsOnTheRate) {
    const std::vector<RefBand> bands = {{0, 1000.0, 10.0f, 1.0f, 1, 2}, {1, 150.0, -6.0f, 0.7f, 1, 2}};
    // The reference stays at 44.1 kHz while the processor runs at 96 kHz. The prototypes depend on
    // the ratio of probe to band frequency, so the rate nearly cancels out.
    const double at44 = referenceFactor(bands, false, 44100.0);
    auto p = make();
    p->getEnvironment()->setSampleRate(96000.0f);
    for (std::size_t k = 0; k < bands.size(); ++k)
        setBand(*p, int(k), bands[k].shape, bands[k].hz, bands[k].gain, bands[k].q, bands[k].slope);
    p->globals.autoGain.setValue(2.0f, 0);
    p->applyQueuedParameterChanges();
    EXPECT_NEAR(p->getAutoGainFactor(), at44, at44 * 1e-3);
}

} // namespace
