// EQ Match fitting: curve preparation, refusals and the bands recovered from known curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "equaliser/EQBandDesign.h"
#include "equaliser/EQMatchEngine.h"

using namespace dsp;
using namespace equaliser;

namespace {

using Shape = AnalogFilterPrototype::Shape;
constexpr int kPoints = 400;

// A curve of kPoints on the engine's current axis, value(f in Hz) in dB.
std::vector<float> curveOf(const EQMatchEngine& engine, int n, const std::function<double(double)>& value) {
    std::vector<float> v(n);
    const double lo = engine.lowerAxis.get(), hi = engine.upperAxis.get();
    for (int k = 0; k < n; ++k) v[k] = float(value(std::exp2(lo + k * (hi - lo) / (n - 1))));
    return v;
}

// Textbook analog peaking filter H(s) = (s^2 + s A/Q + 1) / (s^2 + s/(A Q) + 1), A = 10^(dB/40);
// its level at the centre is dB.
double peakingDb(double f, double f0, double db, double q) {
    const double a = std::pow(10.0, db / 40.0);
    const double w = f / f0, w2 = w * w;
    const double re = 1 - w2;
    const double num = re * re + (w * a / q) * (w * a / q);
    const double den = re * re + (w / (a * q)) * (w / (a * q));
    return 10.0 * std::log10(num / den);
}

// Configured as the EQ Match panel does: bands from 10 Hz to 30 kHz on a 20 Hz..20 kHz axis.
struct Engine : EQMatchEngine {
    Engine() {
        lowerFrequencyLimit = 10.0f;
        upperFrequencyLimit = 30000.0f;
    }
};

TEST(EQMatchEngine, FlatCurveGivesNoBands) {
    Engine e;
    auto flat = curveOf(e, kPoints, [](double) { return 0.0; });
    ASSERT_TRUE(e.setTargetCurve(flat.data(), kPoints, 48000.0f));
    e.fitBands();
    EXPECT_EQ(e.getBandCount(), 0);
    EXPECT_EQ(e.getSuggestedCount(), 0);
    EXPECT_EQ(e.getCandidateCount(), 0);
}

TEST(EQMatchEngine, BellAtOneKilohertzIsRecovered) {
    Engine e;
    auto bump = curveOf(e, kPoints, [](double f) { return peakingDb(f, 1000.0, 6.0, 1.0); });
    ASSERT_TRUE(e.setTargetCurve(bump.data(), kPoints, 48000.0f));
    e.fitBands();
    ASSERT_GE(e.getBandCount(), 1);
    const AnalogFilterPrototype& b = e.getBand(0);
    EXPECT_EQ(b.getShape(), Shape::Bell);
    EXPECT_NEAR(b.getPowerScale(), 1000.0, 50.0);
    EXPECT_NEAR(20.0 * std::log10(b.getGain()), 6.0, 0.5);
    // The small corrections that follow do not count.
    EXPECT_EQ(e.getSuggestedCount(), 1);
    std::printf("+6 dB bell: %d bands, %d suggested; first at %.1f Hz, %.2f dB, design q %.3f\n", e.getBandCount(),
                e.getSuggestedCount(), b.getPowerScale(), 20.0 * std::log10(b.getGain()), b.getQ());
    // Whatever follows the bell is small: the first band alone carries the bump.
    AnalogFilterPrototype first = b;
    EXPECT_NEAR(10.0 * std::log10(first.getMagnitude(1000.0)), 6.0, 0.5);
}

TEST(EQMatchEngine, LowRegionCandidates) {
    // -12 dB below 40 Hz, 0 dB elsewhere: six low cuts (orders 1, 2, 3, 4, 6, 8), one low shelf at
    // -12 dB, then bells at the edge of the step, in this order.
    Engine e;
    auto step = curveOf(e, kPoints, [](double f) { return f < 40.0 ? -12.0 : 0.0; });
    ASSERT_TRUE(e.setTargetCurve(step.data(), kPoints, 44100.0f));
    e.bandLimit = 1;
    e.fitBands();
    ASSERT_EQ(e.getBandCount(), 1);
    ASSERT_EQ(e.getCandidateCount(), 11);
    const int orders[] = {1, 2, 3, 4, 6, 8};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(e.getCandidate(i).getShape(), Shape::LowCut);
        EXPECT_EQ(e.getCandidate(i).getOrder(), orders[i]);
        EXPECT_LT(e.getCandidate(i).getPowerScale(), 100.0);
    }
    EXPECT_EQ(e.getCandidate(6).getShape(), Shape::LowShelf);
    EXPECT_NEAR(20.0 * std::log10(e.getCandidate(6).getGain()), -12.0, 0.01);
    for (int i = 7; i < 11; ++i) {
        EXPECT_EQ(e.getCandidate(i).getShape(), Shape::Bell);
        EXPECT_LT(e.getCandidate(i).getPowerScale(), 40.0);
    }
    // The candidate with the smallest error is placed.
    int best = 0;
    for (int i = 1; i < 11; ++i)
        if (e.getCandidateError(i) < e.getCandidateError(best)) best = i;
    EXPECT_EQ(e.getBand(0).getShape(), e.getCandidate(best).getShape());
    EXPECT_EQ(e.getBand(0).getOrder(), e.getCandidate(best).getOrder());
}

// Textbook analog low shelf A (s^2 + s sqrt(A)/Q + A) / (A s^2 + s sqrt(A)/Q + 1), A = 10^(dB/40):
// dB at DC, half of it at f0.
double lowShelfDb(double f, double f0, double db) {
    const double a = std::pow(10.0, db / 40.0), q = std::sqrt(0.5);
    const double w = f / f0, w2 = w * w, k = std::sqrt(a) / q;
    const double nr = a - w2, ni = k * w, dr = 1 - a * w2, di = k * w;
    return 20.0 * std::log10(a) + 10.0 * std::log10((nr * nr + ni * ni) / (dr * dr + di * di));
}

TEST(EQMatchEngine, DeepLowRegionGivesLowShelfFirst) {
    // The low end -12 dB down, rising to 0 around 40 Hz.
    Engine e;
    e.lowerAxis = std::log2(10.0f);
    auto curve = curveOf(e, kPoints, [](double f) { return lowShelfDb(f, 40.0, -12.0); });
    ASSERT_TRUE(e.setTargetCurve(curve.data(), kPoints, 44100.0f));
    e.fitBands();
    ASSERT_GE(e.getBandCount(), 1);
    const AnalogFilterPrototype& b = e.getBand(0);
    EXPECT_TRUE(b.getShape() == Shape::LowShelf || b.getShape() == Shape::LowCut) << b.getShape();
    EXPECT_NEAR(b.getPowerScale(), 40.0, 8.0);
}

TEST(EQMatchEngine, HighCutThresholdAtMinusSixDecibels) {
    struct Case { double level; bool highCut; };
    for (Case c : {Case{-6.5, true}, Case{-6.0, true}, Case{-5.9, false}}) {
        Engine e;
        auto curve = curveOf(e, kPoints, [&](double f) { return f >= 14000.0 ? c.level : 0.0; });
        ASSERT_TRUE(e.setTargetCurve(curve.data(), kPoints, 48000.0f));
        e.bandLimit = 1;
        e.fitBands();
        int highCuts = 0;
        for (int i = 0; i < e.getCandidateCount(); ++i) highCuts += e.getCandidate(i).getShape() == Shape::HighCut;
        EXPECT_EQ(highCuts, c.highCut ? 6 : 0) << c.level;
    }
}

TEST(EQMatchEngine, LastPointIsKeptWhenNyquistIsAboveTheAxis) {
    Engine e;
    std::vector<float> v(kPoints, 0.0f);
    v[kPoints - 2] = 1.0f;
    v[kPoints - 1] = 3.0f;
    ASSERT_TRUE(e.setTargetCurve(v.data(), kPoints, 96000.0f));
    EXPECT_EQ(e.getUsablePoints(), kPoints);
    EXPECT_EQ(e.getResidual()[kPoints - 1], 3.0f);
    // The error covers the last point as well.
    EXPECT_DOUBLE_EQ(e.measureError(nullptr), (1.0 + 9.0) / kPoints);
}

TEST(EQMatchEngine, PointsAboveNyquistAreExcluded) {
    Engine e;
    // 20 Hz .. 20 kHz; at 32 kHz everything above 16 kHz repeats the last point below it.
    auto curve = curveOf(e, kPoints, [](double f) { return f > 16000.0 ? 10.0 : std::log2(f) * 0.1; });
    ASSERT_TRUE(e.setTargetCurve(curve.data(), kPoints, 32000.0f));
    const int m = e.getUsablePoints();
    const float* f = e.getPointFrequencies();
    ASSERT_GT(m, 1);
    ASSERT_LT(m, kPoints);
    EXPECT_LE(f[m - 1], 16000.0f);
    EXPECT_GT(f[m], 16000.0f);
    for (int k = m; k < kPoints; ++k) EXPECT_EQ(e.getResidual()[k], e.getResidual()[m - 1]);
    // A boost only above Nyquist fits nothing.
    Engine g;
    auto above = curveOf(g, kPoints, [](double f) { return f > 16000.0 ? 12.0 : 0.0; });
    ASSERT_TRUE(g.setTargetCurve(above.data(), kPoints, 32000.0f));
    g.fitBands();
    EXPECT_EQ(g.getBandCount(), 0);
}

TEST(EQMatchEngine, MalformedCurvesAreRefused) {
    Engine e;
    auto good = curveOf(e, kPoints, [](double f) { return peakingDb(f, 1000.0, 6.0, 1.0); });
    std::vector<float> withNan = good;
    withNan[100] = NAN;
    std::vector<float> withInf = good;
    withInf[7] = -INFINITY;
    struct Case { const float* values; int count; float rate; float lower; float upper; };
    const float lo = e.lowerAxis.get(), hi = e.upperAxis.get();
    const Case cases[] = {
        {good.data(), 1, 48000.0f, lo, hi},          {good.data(), 0, 48000.0f, lo, hi},
        {nullptr, kPoints, 48000.0f, lo, hi},        {good.data(), kPoints, 48000.0f, lo, lo},
        {good.data(), kPoints, 48000.0f, hi, lo},    {good.data(), kPoints, 48000.0f, NAN, hi},
        {good.data(), kPoints, 0.0f, lo, hi},        {good.data(), kPoints, NAN, lo, hi},
        {withNan.data(), kPoints, 48000.0f, lo, hi}, {withInf.data(), kPoints, 48000.0f, lo, hi},
    };
    for (const Case& c : cases) {
        Engine x;
        ASSERT_TRUE(x.setTargetCurve(good.data(), kPoints, 48000.0f));
        x.lowerAxis = c.lower;
        x.upperAxis = c.upper;
        EXPECT_FALSE(x.setTargetCurve(c.values, c.count, c.rate));
        EXPECT_FALSE(x.hasCurve());
        x.fitBands();
        EXPECT_EQ(x.getBandCount(), 0);
        EXPECT_EQ(x.getSuggestedCount(), 0);
    }
    // A fit on an engine that never had a curve places nothing.
    Engine fresh;
    fresh.fitBands();
    EXPECT_EQ(fresh.getBandCount(), 0);
}

TEST(EQMatchEngine, BandLimitStopsTheFit) {
    // A rough curve that every further band improves a little.
    Engine e;
    auto rough = curveOf(e, 200, [](double f) {
        const double x = std::log2(f);
        return 6.0 * std::sin(2.1 * x) + 3.0 * std::sin(5.3 * x + 1.0) + 2.0 * std::cos(11.7 * x);
    });
    for (int limit : {0, 1, 5, 24}) {
        ASSERT_TRUE(e.setTargetCurve(rough.data(), 200, 48000.0f));
        e.bandLimit = limit;
        e.fitBands();
        EXPECT_EQ(e.getBandCount(), limit);
        EXPECT_LE(e.getSuggestedCount(), limit);
    }
}

TEST(EQMatchEngine, SixKnownBandsAreFitted) {
    Engine e;
    struct Band { Shape shape; float hz, db, q; };
    const Band bands[] = {
        {Shape::LowShelf, 120.0f, 4.0f, 1.0f},  {Shape::Bell, 300.0f, -6.0f, 2.0f},
        {Shape::Bell, 1200.0f, 9.0f, 1.5f},     {Shape::Bell, 3000.0f, -3.0f, 4.0f},
        {Shape::Bell, 7000.0f, 12.0f, 0.8f},    {Shape::HighShelf, 12000.0f, -8.0f, 1.0f},
    };
    std::vector<AnalogFilterPrototype> protos(6);
    for (int i = 0; i < 6; ++i) designBandPrototype(bands[i].shape, 1, bands[i].db, bands[i].q, bands[i].hz, protos[i]);
    auto target = [&](double f) {
        double db = 0;
        for (auto& p : protos) db += 10.0 * std::log10(p.getMagnitude(f));
        return db;
    };
    const int n = 500;
    auto curve = curveOf(e, n, target);
    ASSERT_TRUE(e.setTargetCurve(curve.data(), n, 48000.0f));
    e.fitBands();
    // RMS error over 20 Hz .. 20 kHz of the first `bands` chosen bands.
    auto rmsOf = [&](int bands) {
        double sum = 0;
        for (int k = 0; k < 2000; ++k) {
            const double f = 20.0 * std::pow(1000.0, k / 1999.0);
            double db = 0;
            for (int i = 0; i < bands; ++i) {
                AnalogFilterPrototype band = e.getBand(i);
                db += 10.0 * std::log10(band.getMagnitude(f));
            }
            sum += (db - target(f)) * (db - target(f));
        }
        return std::sqrt(sum / 2000);
    };
    ASSERT_GE(e.getBandCount(), 6);
    const double all = rmsOf(e.getBandCount());
    std::printf("six-band target: %d bands placed, %d suggested; RMS error %.3f dB with all, %.3f dB with "
                "the suggested, %.3f dB with the first 6\n",
                e.getBandCount(), e.getSuggestedCount(), all, rmsOf(e.getSuggestedCount()), rmsOf(6));
    EXPECT_LE(all, 0.5);
}

} // namespace
