// Rendered band responses against the analog prototype, for every shape and slope at three rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "dsp/BiquadFilter.h"
#include "dsp/MatchedBiquadDesign.h"
#include "eqfilter_harness.h"

using namespace dsp;
using namespace equaliser;

namespace {

using Shape = AnalogFilterPrototype::Shape;
using eqtest::Band;
using eqtest::magnitudeDb;
constexpr double kPi = std::numbers::pi;
const float kRates[] = {44100.0f, 48000.0f, 96000.0f};

// The impulse response of a band set at once, long enough for its slowest pole to decay by 160 dB.
std::vector<float> impulseResponse(float fs, Shape shape, int slope, double hz, float db, float q) {
    Band band(fs);
    band.set(shape, slope, hz, db, q);
    std::vector<float> first(256, 0.0f);
    first[0] = 1.0f;
    std::vector<float> h = band.render(first);
    double radius = 0;
    for (int k = 0; k < band.filter.getSectionCount(); ++k)
        radius = std::max(radius, std::sqrt(std::fabs(band.filter.getCoefficients()[k].a2)));
    const double decay = radius < 1.0 ? 18.5 / (1.0 - radius) : 1e9;
    const std::size_t n = std::size_t(std::clamp(decay, 0.2 * fs, 4.0 * fs));
    const std::vector<float> rest = band.render(std::vector<float>(n > 256 ? n - 256 : 0, 0.0f));
    h.insert(h.end(), rest.begin(), rest.end());
    return h;
}

double bandW0(double hz, float fs) { return 2 * kPi * double(float(std::exp2(double(float(std::log2(hz)))))) / fs; }

struct Case {
    Shape shape;
    int slope;
    double hz;
    float db;
    float q;
};

// Every shape with every slope it allows; frequency, gain and Q rotate through the table.
std::vector<Case> allCases() {
    const Shape shapes[] = {Shape::Bell,    Shape::LowShelf, Shape::HighShelf, Shape::LowCut,
                            Shape::HighCut, Shape::Notch,    Shape::BandPass,  Shape::TiltShelf};
    const double hz[] = {150.0, 1000.0, 4000.0, 9000.0};
    const float db[] = {12.0f, -9.0f, 4.5f, -18.0f, 24.0f};
    const float qs[] = {1.0f, 0.4f, 3.0f, 1.0f, 8.0f, 1.0f};
    std::vector<Case> cases;
    int i = 0;
    for (Shape s : shapes)
        for (int slope = 0; slope < 9; ++slope) {
            if (!isSlopeAllowedForShape(s, slope)) continue;
            cases.push_back({s, slope, hz[i % 4], db[i % 5], qs[i % 6]});
            ++i;
        }
    return cases;
}

// The band adds nothing to the error of the matched design: wherever the analog response is above
// -60 dB (up to 0.45 fs), the rendered response is as close to it as the band's matched biquads are;
// below that the rendered response stays below -50 dB. Prints the design accuracy reached.
TEST(EQFilterResponse, RenderedMagnitudeMatchesAnalogPrototype) {
    double worstLow = 0, worstAll = 0, worstExtra = 0;
    for (float fs : kRates) {
        for (const Case& c : allCases()) {
            const std::vector<float> h = impulseResponse(fs, c.shape, c.slope, c.hz, c.db, c.q);
            AnalogFilterPrototype proto;
            designBandPrototype(c.shape, c.slope, c.db, c.q, bandW0(c.hz, fs), proto);
            ASSERT_EQ(proto.getOrder(), slopeToOrder(c.shape, c.slope));
            // As the band designs it: from pass-through sets, up to the top of the audible band.
            BiquadCoefficients sets[8];
            std::fill(sets, sets + 8, kBiquadPassThrough);
            designMatchedBiquads(proto, sets, nullptr, audibleTop(fs));
            for (int k = 0; k < 48; ++k) {
                const double f = 20.0 * std::pow(0.45 * fs / 20.0, k / 47.0);
                const double w = 2 * kPi * f / fs;
                const double analog = 10.0 * std::log10(proto.getMagnitude(w));
                const double got = magnitudeDb(h, w);
                const double design =
                    20.0 * std::log10(std::abs(BiquadFilter::computeResponse(sets, proto.getSectionCount(), w)));
                if (analog > -60.0) {
                    const double e = std::fabs(got - analog);
                    worstAll = std::max(worstAll, e);
                    if (f < 0.1 * fs && c.q <= 3.0f) worstLow = std::max(worstLow, e);
                    worstExtra = std::max(worstExtra, e - std::fabs(design - analog));
                    EXPECT_LE(e, std::fabs(design - analog) + 0.01)
                        << "fs " << fs << " shape " << c.shape << " slope " << c.slope << " " << c.hz << " Hz "
                        << c.db << " dB Q " << c.q << " at " << f << " Hz";
                } else {
                    EXPECT_LT(got, -50.0) << "fs " << fs << " shape " << c.shape << " slope " << c.slope << " at " << f;
                }
            }
        }
    }
    std::printf("rendered vs analog: worst %.3f dB (below 0.1 fs with Q <= 3: %.3f dB); "
                "beyond the matched design's own error: %.4f dB\n",
                worstAll, worstLow, worstExtra);
}

// Closed forms the band reduces to, checked on the rendered response where the matched design
// is close to analog (within 0.25 dB below 0.2 fs):
//   Bell, 12 dB/oct: (s^2 + s A/Q' + 1) / (s^2 + s/(A Q') + 1), A = 10^(dB/40), Q' = Q sqrt(0.5);
//   Low and High Shelf, 12 dB/oct, Q 1: A (s^2 + sqrt(2A) s + A) / (A s^2 + sqrt(2A) s + 1) and its
//   high-pass mirror;
//   Low and High Cut at Q 1: Butterworth of the slope's order.
double closedFormDb(Shape shape, int slope, double x, double db, double q) {
    const double a = std::pow(10.0, db / 40.0);
    switch (shape) {
    case Shape::Bell: {
        const double qq = q * std::sqrt(0.5), re = 1 - x * x, n = x * a / qq, d = x / (a * qq);
        return 10.0 * std::log10((re * re + n * n) / (re * re + d * d));
    }
    case Shape::LowShelf:
    case Shape::HighShelf: {
        const double y = shape == Shape::LowShelf ? x : 1.0 / x, k = std::sqrt(2.0 * a);
        const double nr = a - y * y, dr = 1 - a * y * y;
        return 20.0 * std::log10(a) + 10.0 * std::log10((nr * nr + k * k * y * y) / (dr * dr + k * k * y * y));
    }
    default: {
        const double r = shape == Shape::HighCut ? x : 1.0 / x;
        return -10.0 * std::log10(1.0 + std::pow(r, 2.0 * slopeToOrder(shape, slope)));
    }
    }
}

TEST(EQFilterResponse, TextbookBandsAreReproduced) {
    struct T { Shape shape; int slope; double hz; float db; float q; };
    std::vector<T> table = {
        {Shape::Bell, 1, 1000.0, 6.0f, 1.0f},      {Shape::Bell, 1, 300.0, -12.0f, 4.0f},
        {Shape::Bell, 1, 2500.0, 18.0f, 0.3f},     {Shape::Bell, 1, 80.0, -24.0f, 12.0f},
        {Shape::LowShelf, 1, 200.0, 9.0f, 1.0f},   {Shape::HighShelf, 1, 3000.0, -7.5f, 1.0f},
    };
    for (Shape s : {Shape::LowCut, Shape::HighCut})
        for (int slope = 0; slope < 9; ++slope) table.push_back({s, slope, s == Shape::LowCut ? 2000.0 : 500.0, 0.0f, 1.0f});
    double worst = 0;
    for (float fs : kRates)
        for (const T& t : table) {
            const std::vector<float> h = impulseResponse(fs, t.shape, t.slope, t.hz, t.db, t.q);
            AnalogFilterPrototype proto;
            designBandPrototype(t.shape, t.slope, t.db, t.q, bandW0(t.hz, fs), proto);
            for (int k = 0; k < 40; ++k) {
                const double f = 20.0 * std::pow(0.2 * fs / 20.0, k / 39.0);
                const double w = 2 * kPi * f / fs;
                const double ref = closedFormDb(t.shape, t.slope, f / t.hz, t.db, t.q);
                if (ref < -60.0) continue;
                EXPECT_NEAR(10.0 * std::log10(proto.getMagnitude(w)), ref, 1e-3)
                    << "prototype, shape " << t.shape << " slope " << t.slope << " at " << f;
                const double e = std::fabs(magnitudeDb(h, w) - ref);
                worst = std::max(worst, e);
                EXPECT_LT(e, 0.25) << "fs " << fs << " shape " << t.shape << " slope " << t.slope << " " << t.hz
                                  << " Hz at " << f << " Hz";
            }
        }
    std::printf("textbook bands below 0.2 fs: worst rendered deviation %.4f dB\n", worst);
}

// Cuts fall by 6.02 dB/oct per order: measured over the half octave below (low cut) or above
// (high cut) the -30 dB point of the rendered response.
TEST(EQFilterResponse, CutSlopesReachTheirNominalSteepness) {
    for (float fs : kRates)
        for (Shape s : {Shape::LowCut, Shape::HighCut})
            for (int slope = 0; slope < 9; ++slope) {
                const int order = slopeToOrder(s, slope);
                const double f0 = s == Shape::LowCut ? 4000.0 : 300.0;
                const std::vector<float> h = impulseResponse(fs, s, slope, f0, 0.0f, 1.0f);
                const double r = std::pow(10.0, 30.0 / (20.0 * order));
                const double f1 = s == Shape::LowCut ? f0 / r : f0 * r;
                const double f2 = s == Shape::LowCut ? f1 / std::sqrt(2.0) : f1 * std::sqrt(2.0);
                const double perOctave =
                    2.0 * (magnitudeDb(h, 2 * kPi * f1 / fs) - magnitudeDb(h, 2 * kPi * f2 / fs));
                EXPECT_NEAR(perOctave, 6.0206 * order, 0.05 * 6.0206 * order)
                    << "fs " << fs << " shape " << s << " slope " << slope;
            }
}

} // namespace
