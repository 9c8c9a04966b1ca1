// Shared helpers of the filter tests: the band set-up the equaliser uses and an independent
// evaluation of digital biquad responses.
#pragma once
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "dsp/AnalogFilterPrototype.h"
#include "dsp/MatchedBiquadDesign.h"

namespace filtertest {

using Shape = dsp::AnalogFilterPrototype::Shape;

inline constexpr Shape kShapes[] = {Shape::HighCut,   Shape::LowShelf, Shape::LowCut,   Shape::HighShelf,
                                    Shape::TiltShelf, Shape::Bell,     Shape::BandPass, Shape::Notch};
inline constexpr int kOrders[] = {1, 2, 3, 4, 5, 6, 8, 12, 16};

inline bool isShelf(int shape) {
    return shape == Shape::LowShelf || shape == Shape::HighShelf || shape == Shape::TiltShelf;
}

// Knob Q (0.025 .. 40) to the prototype's q, as the band filter maps it.
inline float prototypeQ(int shape, float q) {
    if (isShelf(shape)) return std::pow(32.0f, (std::log(q) / std::log(40.0f) + 1) / 2) * 0.125f;
    return q * 0.70710678f;
}

// Designs and scales a band prototype at f Hz for the given rate.
inline void designBand(dsp::AnalogFilterPrototype& p, int shape, int order, float gainDb, float q, double f,
                       double rate) {
    const float gain = std::exp(gainDb * 0.1151292546497023f);
    p.design(shape, order, prototypeQ(shape, q), gain, 0.70710678f);
    const double w0 = float(f * 2 * std::numbers::pi / rate);
    p.setScaling(w0, 1 / w0);
}

// |H(e^jw)|^2 of one set (b0, b1, b2, a1, a2). Written in phi = 4 sin^2(w/2) so that poles and
// zeros near z = 1 keep their relative accuracy at low frequencies:
//   |c0 + c1 z^-1 + c2 z^-2|^2 = (c0 + c1 + c2)^2 - phi (c1 (c0 + c2) + 4 c0 c2) + c0 c2 phi^2.
inline double polynomialPower(double c0, double c1, double c2, double phi) {
    const double s = c0 + c1 + c2;
    return s * s - phi * (c1 * (c0 + c2) + 4 * c0 * c2) + c0 * c2 * phi * phi;
}

inline double digitalPower(const dsp::BiquadCoefficients& c, double w) {
    const double sh = std::sin(w / 2);
    const double phi = 4 * sh * sh;
    return polynomialPower(c.b0, c.b1, c.b2, phi) / polynomialPower(1, c.a1, c.a2, phi);
}

inline double digitalPower(const dsp::BiquadCoefficients* sets, int sections, double w) {
    double p = 1;
    for (int k = 0; k < sections; ++k) p *= digitalPower(sets[k], w);
    return p;
}

inline double toDb(double power) { return 10 * std::log10(std::max(power, 1e-30)); }

// One 64-bit value into an FNV-1a hash, byte by byte.
inline std::uint64_t foldHash(std::uint64_t h, std::uint64_t v) {
    for (int b = 0; b < 8; ++b) {
        h ^= (v >> (8 * b)) & 0xff;
        h *= 1099511628211ull;
    }
    return h;
}

// 64-bit FNV-1a over the bits of count designed sets, continuing from h.
inline std::uint64_t hashSets(const dsp::BiquadCoefficients* sets, int count, std::uint64_t h = 1469598103934665603ull) {
    for (int k = 0; k < count; ++k)
        for (double v : {sets[k].b0, sets[k].b1, sets[k].b2, sets[k].a1, sets[k].a2}) {
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            h = foldHash(h, bits);
        }
    return h;
}

} // namespace filtertest

// ---- Accuracy of the matched design against the analog prototype ----------------------------------

namespace filtertest {

// Largest |dB(digital) - dB(analog)| over 20 Hz .. 20 kHz (or below Nyquist) of one band.
inline double bandDeviationDb(int shape, int order, float gainDb, float q, double f, double rate) {
    dsp::AnalogFilterPrototype p;
    designBand(p, shape, order, gainDb, q, f, rate);
    dsp::BiquadCoefficients sets[8] = {};
    dsp::designMatchedBiquads(p, sets);
    const double top = std::min(20000.0, rate * 0.5 * 0.999);
    double worst = 0;
    constexpr int kPoints = 600;
    for (int i = 0; i <= kPoints; ++i) {
        const double hz = 20 * std::pow(top / 20, double(i) / kPoints);
        const double w = 2 * std::numbers::pi * hz / rate;
        const double d = std::fabs(toDb(digitalPower(sets, p.getSectionCount(), w)) - toDb(p.getMagnitude(w)));
        worst = std::max(worst, d);
    }
    return worst;
}

// Rows: band kinds; columns: centre frequency groups <= 1 kHz, <= 5 kHz, <= 15 kHz, <= 18 kHz.
struct AccuracyRow {
    const char* name;
    int shape;
    float gainDb;
    float qMin, qMax;
};
inline constexpr AccuracyRow kAccuracyRows[] = {
    {"Bell +12 dB, Q 0.5-8", dsp::AnalogFilterPrototype::Bell, 12, 0.5f, 8},
    {"Bell -12 dB, Q 0.5-8", dsp::AnalogFilterPrototype::Bell, -12, 0.5f, 8},
    {"Low Shelf +12 dB, Q 0.5-2", dsp::AnalogFilterPrototype::LowShelf, 12, 0.5f, 2},
    {"Low Shelf -12 dB, Q 0.5-2", dsp::AnalogFilterPrototype::LowShelf, -12, 0.5f, 2},
    {"High Shelf +12 dB, Q 0.5-2", dsp::AnalogFilterPrototype::HighShelf, 12, 0.5f, 2},
    {"High Shelf -12 dB, Q 0.5-2", dsp::AnalogFilterPrototype::HighShelf, -12, 0.5f, 2},
};
inline constexpr double kAccuracyGroups[] = {1000, 5000, 15000, 18000};

// Worst deviation per group for one row at one rate, 12 dB/oct bands, centres 20 Hz .. 18 kHz
// (six per octave plus the group edges) and Q in six log steps over the row's range.
inline void accuracyRow(const AccuracyRow& row, double rate, double out[4]) {
    for (int g = 0; g < 4; ++g) out[g] = 0;
    auto run = [&](double f) {
        int g = 0;
        while (f > kAccuracyGroups[g] * 1.0001) ++g;
        for (int j = 0; j < 6; ++j) {
            const float q = float(row.qMin * std::pow(double(row.qMax / row.qMin), j / 5.0));
            out[g] = std::max(out[g], bandDeviationDb(row.shape, 2, row.gainDb, q, f, rate));
        }
    };
    for (int i = 0; 20 * std::pow(2.0, i / 6.0) < 18000; ++i) run(20 * std::pow(2.0, i / 6.0));
    for (double edge : kAccuracyGroups) run(edge);
}

} // namespace filtertest
