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

// The accuracy sweep: centres up to the top of the band frequency range (30 kHz, above Nyquist at
// 44.1 and 48 kHz), every gain and Q, three rates.
inline FidelityGrid fullAccuracyGrid() {
    FidelityGrid g;
    for (int i = 0; i <= 33; ++i) g.centres.push_back(20 * std::pow(1500.0, i / 33.0));
    for (double hz : {3000.0, 15000.0, 17000.0, 19000.0, 21000.0, 23000.0}) g.centres.push_back(hz);
    g.gains.assign(std::begin(kFidelityGains), std::end(kFidelityGains));
    g.qs.assign(std::begin(kFidelityQs), std::end(kFidelityQs));
    g.rates = {44100, 48000, 96000};
    return g;
}

// Fewer centres (the top octaves kept), gains and Q values.
inline FidelityGrid coarseAccuracyGrid() {
    FidelityGrid g;
    g.centres = {20, 300, 3000, 8000, 12000, 15000, 17000, 19000, 21000, 25000, 30000};
    g.gains = {-18, -1, -0.1f, 0.04f, 0.5f, 6, 18};
    g.qs = {0.1f, 1, 8, 40};
    g.rates = {44100, 48000, 96000};
    g.points = 1000;
    return g;
}

struct BandCase {
    dsp::AnalogFilterPrototype::Shape shape;
    int slope;
    float db, q;
    double hz, rate;
};

// Calls f(BandCase) for every shape, allowed slope and grid point; the cut shapes (no gain) once
// per slope, centre, Q and rate.
template <typename F>
void forEachBand(const FidelityGrid& g, F&& f) {
    using S = dsp::AnalogFilterPrototype::Shape;
    const S shapes[] = {S::Bell, S::LowShelf, S::HighShelf, S::TiltShelf, S::LowCut, S::HighCut, S::BandPass, S::Notch};
    for (double rate : g.rates)
        for (S s : shapes)
            for (int slope = 0; slope < 9; ++slope) {
                if (!equaliser::isSlopeAllowedForShape(s, slope)) continue;
                const bool gainShape = dsp::AnalogFilterPrototype::isGainShape(s);
                for (std::size_t gi = 0; gi < (gainShape ? g.gains.size() : 1); ++gi)
                    for (float q : g.qs)
                        for (double hz : g.centres) f(BandCase{s, slope, gainShape ? g.gains[gi] : 0.0f, q, hz, rate});
            }
}

// The band filter's design of a case (from pass-through sets): gains below 0.01 dB design at +-0.01 dB, and below 0.05 dB the
// filtered signal is blended in by 20 |gain| (the returned wet gain).
// robust, when given, tells whether the band's design differs from the matched fit alone.
inline float designCase(const BandCase& c, dsp::AnalogFilterPrototype& p, dsp::BiquadCoefficients* sets, bool* robust = nullptr) {
    float wet = 1, db = c.db;
    if (dsp::AnalogFilterPrototype::isGainShape(c.shape)) {
        const float a = std::fabs(c.db);
        if (a < 0.05f) wet = 20 * a;
        if (a < 0.01f) db = c.db >= 0 ? 0.01f : -0.01f;
    }
    equaliser::designBandPrototype(c.shape, c.slope, db, c.q, float(c.hz * 2 * std::numbers::pi / c.rate), p);
    std::fill(sets, sets + 8, dsp::kBiquadPassThrough);
    dsp::designMatchedBiquads(p, sets, robust, dsp::audibleTop(c.rate));
    return wet;
}

struct Excursion {
    double db = 0; // how far outside the range (0 inside)
    double hz = 0; // where
};

// Evaluates designed bands at one rate on `points` log points from 20 Hz to min(20 kHz, 0.49 rate), and
// narrow ones (Q 4 and more) densely around w0 as well.
class FidelityProbe {
public:
    FidelityProbe(double rate, int points) : rate(rate) {
        const double top = std::min(20000.0, 0.49 * rate);
        for (int i = 0; i < points; ++i) {
            const double hz = 20 * std::pow(top / 20, double(i) / (points - 1));
            const double w = 2 * std::numbers::pi * hz / rate;
            at.push_back(pointAt(hz, w));
            analogAt.push_back(float(w));
        }
        // The analog band's own extremes, from far below 20 Hz to far above the rate.
        for (int i = 0; i <= 1500; ++i) analogAt.push_back(float(2 * std::numbers::pi * 2 * std::pow(1e6, i / 1500.0) / rate));
        analogPower.resize(analogAt.size());
    }

    // The excursion of a designed band (p, sets, blended in by wet) with gain db.
    Excursion excursion(dsp::AnalogFilterPrototype& p, const dsp::BiquadCoefficients* sets, float wet, float db) {
        return measure(p, sets, wet, db).outside;
    }

    // How far a designed band leaves its range and how far it lies from the analog band: the
    // largest level difference where the analog band is above -24 dB, and where it is below, how
    // far the digital band rises above -24 dB.
    struct Standing {
        Excursion outside;
        Excursion distance;
    };
    Standing measure(dsp::AnalogFilterPrototype& p, const dsp::BiquadCoefficients* sets, float wet, float db) {
        const bool gainShape = dsp::AnalogFilterPrototype::isGainShape(p.getShape());
        const double g = std::pow(10.0, db / 10.0);
        double lo = gainShape ? std::min(1.0, g) : 1.0, hi = gainShape ? std::max(1.0, g) : 1.0;
        p.getMagnitudes(analogAt.data(), analogPower.data(), std::int32_t(analogAt.size()));
        for (float a : analogPower) {
            lo = std::min(lo, double(a));
            hi = std::max(hi, double(a));
        }
        if (!gainShape) lo = 0; // a cut may fall as far as it likes
        constexpr double kFloor = 0.003981071705534973; // -24 dB
        const int n = p.getSectionCount();
        double worst = 1, farthest = 1, worstHz = -1, farthestHz = -1;
        auto check = [&](const Point& x, double analog) {
            const double power = std::max(powerAt(x, sets, n, wet), 1e-30);
            const double out = std::max(power / hi, lo / power);
            if (out > worst) {
                worst = out;
                worstHz = x.hz;
            }
            const double off = analog > kFloor ? std::max(power / analog, analog / power) : power / kFloor;
            if (off > farthest) {
                farthest = off;
                farthestHz = x.hz;
            }
        };
        for (std::size_t i = 0; i < at.size(); ++i) check(at[i], analogPower[i]);
        // Narrow bands part from the analog band between the log points: also in steps of a 24th of
        // the band's width over two widths either side of w0.
        if (p.getQ() >= 4) {
            const double b = 0.5 / double(p.getQ()), step = std::pow(std::sqrt(b * b + 1) + b, 1.0 / 24);
            const double lowest = at.front().w, highest = at.back().w;
            for (int i = -48; i <= 48; ++i) {
                const double w = p.getPowerScale() * std::pow(step, i);
                if (!(w >= lowest && w <= highest)) continue;
                check(pointAt(w * rate / (2 * std::numbers::pi), w), p.getMagnitude(w));
            }
        }
        Standing s;
        if (worstHz >= 0) s.outside = Excursion{10 * std::log10(worst), worstHz};
        if (farthestHz >= 0) s.distance = Excursion{10 * std::log10(farthest), farthestHz};
        return s;
    }

    const double rate;

private:
    struct Point {
        double hz, w, phi;
        std::complex<double> z1;
    };
    static Point pointAt(double hz, double w) {
        const double sh = std::sin(w / 2);
        return {hz, w, 4 * sh * sh, std::complex<double>(std::cos(w), -std::sin(w))};
    }

    // The band's power at x: its sets blended with the dry signal by wet.
    static double powerAt(const Point& x, const dsp::BiquadCoefficients* sets, int n, float wet) {
        if (wet == 1) {
            double num = 1, den = 1;
            for (const dsp::BiquadCoefficients* c = sets; c < sets + n; ++c) {
                num *= filtertest::polynomialPower(c->b0, c->b1, c->b2, x.phi);
                den *= filtertest::polynomialPower(1, c->a1, c->a2, x.phi);
            }
            return num / den;
        }
        // In real arithmetic: H = N / D, both products over the sections.
        const double c1 = x.z1.real(), s1 = x.z1.imag(), c2 = c1 * c1 - s1 * s1, s2 = 2 * c1 * s1;
        double nr = 1, ni = 0, dr = 1, di = 0;
        for (const dsp::BiquadCoefficients* c = sets; c < sets + n; ++c) {
            const double ar = c->b0 + c->b1 * c1 + c->b2 * c2, ai = c->b1 * s1 + c->b2 * s2;
            const double br = 1 + c->a1 * c1 + c->a2 * c2, bi = c->a1 * s1 + c->a2 * s2;
            const double tr = nr * ar - ni * ai, ur = dr * br - di * bi;
            ni = nr * ai + ni * ar;
            nr = tr;
            di = dr * bi + di * br;
            dr = ur;
        }
        // (1 - wet) + wet N / D = ((1 - wet) D + wet N) / D
        const double mr = (1 - wet) * dr + wet * nr, mi = (1 - wet) * di + wet * ni;
        return (mr * mr + mi * mi) / (dr * dr + di * di);
    }
    std::vector<Point> at;
    std::vector<float> analogAt, analogPower;
};

// The probe made for a case's rate (the first one when none matches).
inline FidelityProbe& probeFor(std::vector<FidelityProbe>& probes, double rate) {
    for (auto& q : probes)
        if (q.rate == rate) return q;
    return probes[0];
}

// A case designed as the band filter designs it, by the matched fit alone and by the bilinear
// transform alone, measured on a probe at the case's rate (robust: the design is not the matched fit).
struct Comparison {
    FidelityProbe::Standing chosen, matched, bilinear;
    bool robust = false;
};

inline Comparison compareWithMatched(const BandCase& c, dsp::AnalogFilterPrototype& p, FidelityProbe& probe) {
    dsp::BiquadCoefficients sets[8], other[8];
    Comparison r;
    const float wet = designCase(c, p, sets, &r.robust);
    r.chosen = probe.measure(p, sets, wet, c.db);
    auto passThrough = [&] {
        std::fill(other, other + 8, dsp::kBiquadPassThrough);
    };
    passThrough();
    dsp::designMatchedSections(p, other);
    r.matched = r.robust ? probe.measure(p, other, wet, c.db) : r.chosen;
    passThrough();
    dsp::designBilinearBiquads(p, other);
    r.bilinear = probe.measure(p, other, wet, c.db);
    return r;
}

} // namespace eqtest
