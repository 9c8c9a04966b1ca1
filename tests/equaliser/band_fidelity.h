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
#include <numbers>
#include <vector>

#include "dsp/AnalogFilterPrototype.h"
#include "dsp/MatchedBiquadDesign.h"
#include "equaliser/EQBandDesign.h"
#include "tests/filters/FilterTestSupport.h"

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

// The band filter's design of a case (from pass-through sets): gains below 0.01 dB design at +-0.01 dB, and below 0.05 dB the
// filtered signal is blended in by 20 |gain| (the returned wet gain).
// robust, when given, tells whether the screen sent the band to the robust design.
inline float designCase(const BandCase& c, AnalogFilterPrototype& p, double* sets, bool* robust = nullptr) {
    float wet = 1, db = c.db;
    if (AnalogFilterPrototype::isGainShape(c.shape)) {
        const float a = std::fabs(c.db);
        if (a < 0.05f) wet = 20 * a;
        if (a < 0.01f) db = c.db >= 0 ? 0.01f : -0.01f;
    }
    designBandPrototype(c.shape, c.slope, db, c.q, float(c.hz * 2 * std::numbers::pi / c.rate), p);
    for (int i = 0; i < 40; ++i) sets[i] = i % 5 == 0 ? 1 : 0;
    designMatchedBiquads(p, sets, robust);
    return wet;
}

struct Excursion {
    double db = 0; // how far outside the range (0 inside)
    double hz = 0; // where
};

// Evaluates designed bands at one rate on `points` log points from 20 Hz to min(20 kHz, 0.49 rate).
class FidelityProbe {
public:
    FidelityProbe(double rate, int points) : rate(rate) {
        const double top = std::min(20000.0, 0.49 * rate);
        for (int i = 0; i < points; ++i) {
            const double hz = 20 * std::pow(top / 20, double(i) / (points - 1));
            const double w = 2 * std::numbers::pi * hz / rate;
            const double sh = std::sin(w / 2);
            at.push_back({hz, w, 4 * sh * sh, std::complex<double>(std::cos(w), -std::sin(w))});
            analogAt.push_back(float(w));
        }
        // The analog band's own extremes, from far below 20 Hz to far above the rate.
        for (int i = 0; i <= 1500; ++i) analogAt.push_back(float(2 * std::numbers::pi * 2 * std::pow(1e6, i / 1500.0) / rate));
        analogPower.resize(analogAt.size());
    }

    // The excursion of a designed band (p, sets, blended in by wet) with gain db.
    Excursion excursion(AnalogFilterPrototype& p, const double* sets, float wet, float db) {
        const bool gainShape = AnalogFilterPrototype::isGainShape(p.getShape());
        const double g = std::pow(10.0, db / 10.0);
        double lo = gainShape ? std::min(1.0, g) : 1.0, hi = gainShape ? std::max(1.0, g) : 1.0;
        p.getMagnitudes(analogAt.data(), analogPower.data(), std::int32_t(analogAt.size()));
        for (float a : analogPower) {
            lo = std::min(lo, double(a));
            hi = std::max(hi, double(a));
        }
        if (!gainShape) lo = 0; // a cut may fall as far as it likes
        const int n = p.getSectionCount();
        double worst = 1;
        const Point* where = nullptr;
        for (const Point& x : at) {
            double power;
            if (wet == 1) {
                double num = 1, den = 1;
                for (const double* c = sets; c < sets + 5 * n; c += 5) {
                    num *= filtertest::polynomialPower(c[0], c[1], c[2], x.phi);
                    den *= filtertest::polynomialPower(1, c[3], c[4], x.phi);
                }
                power = num / den;
            } else {
                // In real arithmetic: H = N / D, both products over the sections.
                const double c1 = x.z1.real(), s1 = x.z1.imag(), c2 = c1 * c1 - s1 * s1, s2 = 2 * c1 * s1;
                double nr = 1, ni = 0, dr = 1, di = 0;
                for (const double* c = sets; c < sets + 5 * n; c += 5) {
                    const double ar = c[0] + c[1] * c1 + c[2] * c2, ai = c[1] * s1 + c[2] * s2;
                    const double br = 1 + c[3] * c1 + c[4] * c2, bi = c[3] * s1 + c[4] * s2;
                    const double tr = nr * ar - ni * ai, ur = dr * br - di * bi;
                    ni = nr * ai + ni * ar;
                    nr = tr;
                    di = dr * bi + di * br;
                    dr = ur;
                }
                // (1 - wet) + wet N / D = ((1 - wet) D + wet N) / D
                const double mr = (1 - wet) * dr + wet * nr, mi = (1 - wet) * di + wet * ni;
                power = (mr * mr + mi * mi) / (dr * dr + di * di);
            }
            power = std::max(power, 1e-30);
            const double out = std::max(power / hi, lo / power);
            if (out > worst) {
                worst = out;
                where = &x;
            }
        }
        return where ? Excursion{10 * std::log10(worst), where->hz} : Excursion{};
    }

    const double rate;

private:
    struct Point {
        double hz, w, phi;
        std::complex<double> z1;
    };
    std::vector<Point> at;
    std::vector<float> analogAt, analogPower;
};

} // namespace eqtest
