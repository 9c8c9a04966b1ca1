// Does a designed band stay inside its own range? Shared by the band fidelity test and the bench.
//
// A band is designed as the band filter designs it (designBandPrototype, then the matched sets) and
// evaluated as the band filter renders it (the filtered signal blended with the dry one by the
// small-gain fade). Its range is what the analog band spans over all frequencies, with 0 dB and,
// for the gain shapes, the band's gain included: [min(0, gain), max(0, gain)] for Bells and
// shelves, the analog peak for resonant cuts. The excursion is how far the digital band leaves it
// on a log grid from 20 Hz to min(20 kHz, 0.49 rate).
#pragma once
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "dsp/AnalogFilterPrototype.h"
#include "dsp/MatchedBiquadDesign.h"
#include "equaliser/EQBandDesign.h"

namespace eqtest {

struct FidelityGrid {
    std::vector<double> centres;
    std::vector<float> gains;
    std::vector<float> qs;
    std::vector<double> rates;
    int points = 2000;
};

inline const float kFidelityGains[] = {-18, -6, -1, -0.5f, -0.1f, -0.04f, -0.01f,
                                       0.01f, 0.04f, 0.1f, 0.5f, 1, 6, 18};
inline const float kFidelityQs[] = {0.1f, 0.5f, 1, 4, 8, 16, 40};

// Every gain and Q, centres a third of an octave apart from 20 Hz to 20 kHz, three rates.
inline FidelityGrid fullFidelityGrid() {
    FidelityGrid g;
    for (int i = 0; i <= 30; ++i) g.centres.push_back(20 * std::pow(1000.0, i / 30.0));
    g.gains.assign(std::begin(kFidelityGains), std::end(kFidelityGains));
    g.qs.assign(std::begin(kFidelityQs), std::end(kFidelityQs));
    g.rates = {44100, 48000, 96000};
    return g;
}

// The same shapes, slopes, gains and rates with fewer centres and Q values.
inline FidelityGrid reducedFidelityGrid() {
    FidelityGrid g;
    g.centres = {20, 50, 632.5, 2000, 6324.6, 20000};
    g.gains.assign(std::begin(kFidelityGains), std::end(kFidelityGains));
    g.qs = {0.1f, 1, 8, 40};
    g.rates = {44100, 48000, 96000};
    return g;
}

struct BandCase {
    AnalogFilterPrototype::Shape shape;
    int slope;
    float db, q;
    double hz, rate;
};

// Calls f(BandCase) for every shape, allowed slope and grid point; the cut shapes (no gain) once
// per slope, centre, Q and rate.
template <typename F>
void forEachBand(const FidelityGrid& g, F&& f) {
    using S = AnalogFilterPrototype::Shape;
    const S shapes[] = {S::Bell, S::LowShelf, S::HighShelf, S::TiltShelf, S::LowCut, S::HighCut, S::BandPass, S::Notch};
    for (double rate : g.rates)
        for (S s : shapes)
            for (int slope = 0; slope < 9; ++slope) {
                if (!isSlopeAllowedForShape(s, slope)) continue;
                const bool gainShape = AnalogFilterPrototype::isGainShape(s);
                for (std::size_t gi = 0; gi < (gainShape ? g.gains.size() : 1); ++gi)
                    for (float q : g.qs)
                        for (double hz : g.centres) f(BandCase{s, slope, gainShape ? g.gains[gi] : 0.0f, q, hz, rate});
            }
}

// The band filter's design of a case: gains below 0.01 dB design at +-0.01 dB, and below 0.05 dB the
// filtered signal is blended in by 20 |gain| (the returned wet gain).
inline float designCase(const BandCase& c, AnalogFilterPrototype& p, double* sets) {
    float wet = 1, db = c.db;
    if (AnalogFilterPrototype::isGainShape(c.shape)) {
        const float a = std::fabs(c.db);
        if (a < 0.05f) wet = 20 * a;
        if (a < 0.01f) db = c.db >= 0 ? 0.01f : -0.01f;
    }
    designBandPrototype(c.shape, c.slope, db, c.q, float(c.hz * 2 * std::numbers::pi / c.rate), p);
    for (int i = 0; i < 40; ++i) sets[i] = i % 5 == 0 ? 1 : 0;
    designMatchedBiquads(p, sets);
    return wet;
}

// 64-bit FNV-1a over the bits of the designed sets.
inline std::uint64_t hashSets(const double* sets, int count, std::uint64_t h = 1469598103934665603ull) {
    for (int i = 0; i < 5 * count; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, sets + i, sizeof bits);
        for (int b = 0; b < 8; ++b) {
            h ^= (bits >> (8 * b)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    return h;
}

struct Excursion {
    double db = 0; // how far outside the range (0 inside)
    double hz = 0; // where
};

// The excursion of a designed band (p, sets, wet) at `rate`, over `points` log points.
inline Excursion rangeExcursion(AnalogFilterPrototype& p, const double* sets, float wet, float db, double rate,
                                int points) {
    constexpr double kPi = std::numbers::pi;
    const bool gainShape = AnalogFilterPrototype::isGainShape(p.getShape());
    double lo = gainShape ? std::min(0.0f, db) : 0.0, hi = gainShape ? std::max(0.0f, db) : 0.0;
    // The analog band's own extremes, from far below 20 Hz to far above the rate.
    for (int i = 0; i <= 4000; ++i) {
        const double w = 2 * kPi * 2 * std::pow(1e6, i / 4000.0) / rate;
        const double a = 10 * std::log10(std::max(p.getMagnitude(w), 1e-30));
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    if (!gainShape) lo = -1e300; // a cut may fall as far as it likes
    const double top = std::min(20000.0, 0.49 * rate);
    Excursion e;
    for (int i = 0; i < points; ++i) {
        const double hz = 20 * std::pow(top / 20, double(i) / (points - 1));
        const double w = 2 * kPi * hz / rate;
        const std::complex<double> z1(std::cos(w), -std::sin(w)), z2 = z1 * z1;
        std::complex<double> h = 1;
        for (int k = 0; k < p.getSectionCount(); ++k) {
            const double* c = sets + 5 * k;
            h *= (c[0] + c[1] * z1 + c[2] * z2) / (1.0 + c[3] * z1 + c[4] * z2);
        }
        h = double(1 - wet) + double(wet) * h;
        const double d = 20 * std::log10(std::max(std::abs(h), 1e-30));
        const double out = std::max(d - hi, lo - d);
        if (out > e.db) e = {out, hz};
    }
    return e;
}

} // namespace eqtest
