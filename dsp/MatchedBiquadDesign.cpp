#include "dsp/MatchedBiquadDesign.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <emmintrin.h>
#include <limits>
#include <numbers>
#include <utility>

namespace dsp {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kSqrtHalf = 0.70710678f;
constexpr double kHuge = std::numeric_limits<double>::infinity();

// Limits on f1, f2, f3 (fractions of pi, as doubles).
struct Limits {
    double l1, l2, l3;
};
constexpr Limits kLimitsDefault{3.078760800517997, 2.827433388230814, 3.0633669965154073};
constexpr Limits kLimitsBellSplit{3.1101767270538954, 3.079074959783356, 3.1086216386903684};
constexpr Limits kLimitsNotch{3.078760800517997, 2.827433388230814, 3.075682039717479};
constexpr Limits kLimitsNotchSplit{3.141278494324434, 3.10986570938119, 3.1381372158301097};
constexpr Limits kLimitsShelfHigh{2.670353755551324, 2.536836067773758, 2.524151887434889};

// The match points f1, f2, f3 of a first-order section.
constexpr double kFirstOrderPoints[3] = {0.9 * kPi, 0.0045 * kPi, 0.09 * kPi};

double clampTo(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
float clampTo(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// |c0 + c1 z^-1 + c2 z^-2|^2 at z = e^jw, written in phi = 4 sin^2(w/2).
double polynomialPower(double c0, double c1, double c2, double phi) {
    const double s = c0 + c1 + c2;
    return s * s - phi * (c1 * (c0 + c2) + 4 * c0 * c2) + c0 * c2 * phi * phi;
}

double digitalPower(const BiquadCoefficients& set, double w) {
    const double sh = std::sin(w / 2);
    const double phi = 4 * sh * sh;
    return polynomialPower(set.b0, set.b1, set.b2, phi) / polynomialPower(1, set.a1, set.a2, phi);
}

double levelOf(double power) { return 10 * std::log10(std::max(power, 1e-30)); }

// sin x for 0 <= x <= pi / 2 to within 1e-9 (its series to x^13).
double sinOfHalfTurn(double x) {
    const double x2 = x * x;
    return x * (1 + x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 +
                x2 * (-1.0 / 39916800 + x2 * (1.0 / 6227020800)))))));
}

// asin x for 0 <= x <= 1 to within 2e-8.
double asinOfUnit(double x) {
    const double p = 1.5707963050 + x * (-0.2145988016 + x * (0.0889789874 + x * (-0.0501743046 +
                     x * (0.0308918810 + x * (-0.0170881256 + x * (0.0066700901 + x * -0.0012624911))))));
    return 0.5 * kPi - std::sqrt(1 - x) * p;
}

// phi = 4 sin^2(w/2) and its angle w, by the series above: where a point lies needs only a few digits.
double phiAt(double w) {
    const double sh = sinOfHalfTurn(w / 2);
    return 4 * sh * sh;
}
double angleAt(double phi) { return 2 * asinOfUnit(std::min(1.0, std::sqrt(std::max(phi, 0.0)) / 2)); }

// Largest level difference (dB) between a set and the analog section at the points the fit meets:
// DC, f1, f2, f3, and Nyquist against the anchor. Infinite when the section's power is not finite.
double worstDeviation(AnalogFilterPrototype::BiquadPrototype& section, const MatchFrequencies& f,
                      const BiquadCoefficients& set) {
    const double anchor = std::fabs(float(f.f4)) <= kEpsilon ? kPi : f.f4;
    const double at[5][2] = {{0, 0}, {f.f1, f.f1}, {f.f2, f.f2}, {f.f3, f.f3}, {kPi, anchor}};
    double worst = 0;
    for (const auto& p : at) {
        const double analog = section.getMagnitude(p[1]);
        if (!std::isfinite(analog)) return kHuge;
        const double d = std::fabs(levelOf(digitalPower(set, p[0])) - levelOf(analog));
        worst = std::max(worst, std::isfinite(d) ? d : kHuge);
    }
    return worst;
}

// What the match frequencies of a band's sections take from the band, taken once per band.
struct BandMatch {
    explicit BandMatch(const AnalogFilterPrototype& prototype)
        : c(prototype.getPowerScale()), qinv(1.0 / double(prototype.getQ())), shape(prototype.getShape()),
          shelf(shape == AnalogFilterPrototype::LowShelf || shape == AnalogFilterPrototype::HighShelf ||
                shape == AnalogFilterPrototype::TiltShelf),
          bandShape(AnalogFilterPrototype::isBandShape(shape)), dampingScale(float(qinv) * 0.5f / kSqrtHalf),
          r(std::sqrt(2.0f) / float(qinv)) {}
    double c, qinv;
    std::int32_t shape;
    bool shelf, bandShape;
    float dampingScale; // a band shape's section damping over the pole's
    float r;            // sqrt(2) / qinv
};

// chooseMatchFrequencies, inline in the band's design.
inline __attribute__((always_inline)) MatchFrequencies matchFrequencies(const BandMatch& band,
                                                                     AnalogFilterPrototype::BiquadPrototype& section) {
    using P = AnalogFilterPrototype;
    const double c = band.c;
    const double qinv = band.qinv;
    const std::int32_t s = section.getSplitFlag();
    const std::int32_t shape = band.shape;
    const bool shelf = band.shelf;

    MatchFrequencies m;
    double f1 = 0, f2 = 0, f3 = 0, f4 = 0;
    const std::int32_t n = section.findExtremumFrequencies(f1, f2);
    if (n == 2) {
        if (shelf) std::swap(f1, f2);
        const double lo = 0.01 * c, hi = std::min(100 * c, kPi);
        f1 = clampTo(f1, lo, hi);
        f2 = clampTo(f2, lo, hi);
    } else if (n == 0) {
        f1 = std::min(c, kPi);
    }

    const double x = f1;
    float e = 5.0f * clampTo(float(x / kPi) - 0.8f, 0.0f, 0.2f);
    e = e * e;
    float d = section.getDamping();
    if (band.bandShape) d = band.dampingScale * d;

    Limits limits = kLimitsDefault;
    if (!section.isSecondOrder()) {
        f1 = kFirstOrderPoints[0];
        f2 = kFirstOrderPoints[1];
        f3 = kFirstOrderPoints[2];
    } else if (shape == P::Bell) {
        const float r = band.r;
        const float r1 = std::min(r, 1.0f);
        if (s == -1) {
            f4 = clampTo(1.2 * x, 0.9 * kPi, kPi);
            const float mm = clampTo((e / 2) * (e / 2) + d, 0.1f, 0.8f);
            f2 = (1 - mm) * f1;
            f3 = (1 - 0.05 * mm) * f1;
        } else {
            f4 = clampTo(1.8 * x, 0.83 * kPi, kPi);
            const double r1p = std::max(double(r1), 0.3);
            if (r1 < 0.3f || n == 0) {
                double p = std::max(std::pow(0.5, qinv / 2), 0.05);
                p = s == 0 ? p * c : c / p;
                f1 = std::min(p, 0.5 * kPi);
            } else if (n == 2)
                f1 = s == 1 ? std::max(f1, 0.5 * c) : std::max(f1, 0.05 * c);
            else {
                f1 = r1p * std::min(f1, c);
                if (s == 1) f1 = std::max(f1, 0.005 * kPi);
            }
            f3 = r1p * r1p * f1 * 0.999;
            const double v = std::min(1.0 / r, 1.0);
            f2 = (0.995 - 0.5 * v) * f3;
            if (s == 1) f2 = (1 - 0.1 * e * e) * f2;
            limits = kLimitsBellSplit;
        }
    } else if (shape == P::Notch) {
        const float r = band.r;
        const float r1 = std::min(r, 1.0f);
        if (s == -1) {
            f1 = std::min((0.9998 - 0.001 * e * e) * x, 0.98 * kPi);
            f4 = clampTo(1.2 * f1, 0.95 * kPi, kPi);
            f3 = 0.999 * f1;
            f2 = 0.01 * f1;
            limits = kLimitsNotch;
        } else {
            f4 = clampTo(1.8 * x, 0.83 * kPi, kPi);
            if (s == 1)
                f1 = std::min((0.9998 - 0.0005 * e * e) * x, 0.9999 * kPi);
            else if (n == 1)
                f1 = std::max(std::pow(0.5, qinv / 2), 0.1) * c;
            f1 = std::max(r1 * f1, 0.5 * c);
            f3 = std::max(double(r1) * r1 * f1 * 0.999, 0.02 * c);
            const double v = std::min(1.0 / r, 1.0);
            f2 = std::max((0.995 - 0.9 * v * v) * f3, 0.001 * c);
            limits = kLimitsNotchSplit;
        }
    } else if (shape == P::BandPass) {
        const float r = band.r;
        const double r1 = std::min(r, 1.0f);
        f4 = s == -1 ? clampTo(1.25 * x, 0.85 * kPi, kPi) : clampTo(1.5 * x, 0.9 * kPi, 0.99 * kPi);
        f3 = (0.999 - 0.5 * (1 - r1) * (1 - r1)) * x;
        f2 = 0.01 * x;
        f1 = x;
    } else if (shelf) {
        const float mm = clampTo((e / 2) * (e / 2) + d, 0.1f, 0.8f);
        if (n == 2 && (x >= 0.95 * kPi || shape == P::TiltShelf)) {
            const double l = f2;
            f1 = l;
            f2 = (1 - mm) * l;
            f3 = (1 - 0.05 * mm) * l;
        } else if (n == 2) {
            f4 = clampTo(1.1 * x, 0.88 * kPi, kPi);
            f3 = (1 - 0.05 * mm) * f2;
            limits = kLimitsShelfHigh;
        } else if (shape == P::TiltShelf) {
            const double v = clampTo(c, 0.0006 * kPi, 0.6 * kPi);
            f1 = v;
            f3 = 0.5 * v;
            f2 = 0.05 * v;
        } else {
            f1 = 0.5 * c;
            f2 = (1 - mm) * f1;
            f3 = (1 - 0.05 * mm) * f1;
        }
    } else if (shape == P::LowCut) {
        if (n > 0) {
            const float t = (float(x / kPi) - 0.3f) * 1.3888888888888888f;
            float u = (0.2f * t * t + 0.8f) - 0.015f;
            if (u > 0.96f) u = (u - 0.96f) * 2 + 0.96f;
            const double xp = std::min(x, kPi);
            f4 = u * kPi < xp ? xp : std::min(u * kPi, kPi);
        }
        const float k = 4 * d * d - 2;
        const double h = k < 0 ? std::max(0.5, std::sqrt(double(-k) / 2)) : 0.5;
        const double v = clampTo(-k / 2, 0.0f, 1.0f);
        f1 = c / ((h - 1) * v + 1);
        const double z = clampTo(f1 - kPi, 0.0, 0.3 * kPi);
        f1 = std::min(f1, kPi - z);
        f1 = std::min(f1, (0.3 * v + 0.7) * kPi);
        f3 = k < 6 ? 0.2 * f1 : (0.2 - 0.18 * (std::min(double(k), 20.0) - 6) / 14) * f1;
        f2 = 0.001 * f1;
    } else {
        // High Cut and the unused values of the shape table.
        const double v = n == 1 && x >= 0.5 * c ? x : 0.5 * c;
        f3 = v;
        f2 = 0.5 * v;
        f1 = c;
    }

    m.f1 = std::min(f1, limits.l1);
    m.f2 = std::min(f2, limits.l2);
    m.f3 = std::min(f3, limits.l3);
    m.f4 = f4;
    return m;
}

} // namespace

MatchFrequencies chooseMatchFrequencies(AnalogFilterPrototype& prototype, std::int32_t index) {
    return matchFrequencies(BandMatch(prototype), prototype.getSection(index));
}

namespace {

// tan x for |x| < pi/2 to within a few ulps, the same on every runtime: y P(y^2) / Q(y^2) on
// [0, pi/4] (a rational fit, within 2e-17), above it the cotangent of pi/2 - x (exact there, its
// rounding added back), Q / (y P).
double tangent(double x) {
    const double a = std::fabs(x);
    constexpr double kHalfPiHi = 1.5707963267948966, kHalfPiLo = 6.123233995736766e-17;
    const bool complement = a > 0.7853981633974483;
    const double y = complement ? (kHalfPiHi - a) + kHalfPiLo : a;
    const double g = y * y;
    const double p = y * (1 + g * (-0.12828347001429002 + g * (0.0028059181971405098 + g * -7.483634540920399e-06)));
    const double q = 1 + g * (-0.46161680334762056 + g * (0.0233448526462778 + g * -0.00020844803790231268));
    return std::copysign(complement ? q / p : p / q, x);
}

// One section's fit up to the anchor: the match points and the section's powers there, so that
// fits that differ only in the anchor cost the closed form alone.
struct PreparedFit {
    // Left unset by default: a band keeps one per section on every redesign.
    double t1, t2, t3, u1, u2, u3, P0, P1, P2, P3, w1, w2, w3;
    PreparedFit() = default;
    PreparedFit(AnalogFilterPrototype::BiquadPrototype& section, double f1, double f2, double f3)
        : PreparedFit(section, f1, f2, f3, tangent(f1 / 2), tangent(f2 / 2), tangent(f3 / 2)) {}
    // With tan(f / 2) of the three points at hand.
    PreparedFit(AnalogFilterPrototype::BiquadPrototype& section, double f1, double f2, double f3, double tan1,
                double tan2, double tan3)
        : t1(tan1), t2(tan2), t3(tan3), u1(t1 * t1), u2(t2 * t2), u3(t3 * t3), w1(f1), w2(f2), w3(f3) {
        section.getMagnitudePair(0, f1, P0, P1);
        section.getMagnitudePair(f2, f3, P2, P3);
    }

    // The closed form with the power PN at Nyquist; returns the kFit* bits.
    std::uint32_t solve(double PN, BiquadCoefficients& out) const {
        std::uint32_t inexact = 0;
        double sN = std::sqrt(PN);
        double q = 0;

        const double D = ((P2 - P3) * (P0 - P1) * u2 - (P1 - P3) * (P0 - P2) * u1) * u3 +
                         (P0 - P3) * (P1 - P2) * u2 * u1;
        if (D == 0) inexact |= kFitSingular;
        if (D != 0) {
            const double floor = 0.0025 / (t3 * t2);
            double A = (((u2 - u3) * PN + (u1 - u2) * P2 + (u3 - u1) * P3) * P1 +
                        ((u3 - u1) * P2 + (u1 - u2) * P3) * PN + (u2 - u3) * P3 * P2) /
                       D;
            if (A < floor) {
                sN = std::sqrt(std::max(0.0, ((u1 * P3 - u1 * P2 + u2 * P2 - u3 * P3) * P1 +
                                              (u3 - u2) * P3 * P2 + floor * D) /
                                                 ((u2 - u3) * P1 + (u3 - u1) * P2 + (u1 - u2) * P3)));
                A = floor;
                inexact |= kFitFloored;
            }
            q = std::sqrt(A) * t3 * t2 * t1;
        }

        const double m = q * std::sqrt(P0);
        const double x1 = u1 * sN - m;
        const double x2 = u2 * sN - m;

        const double wDen = (P1 - P2) * u2 * u1;
        double W = wDen != 0
                       ? (x1 * x1 * u2 * P2 - ((u2 * u1 - q * q) * (u1 - u2) * P2 + x2 * x2 * u1) * P1) / wDen
                       : 0;
        if (wDen == 0 || W < 0) {
            W = std::max(W, 0.0);
            inexact |= kFitClipped;
        }
        const double vDen = u1 * P1;
        double V = vDen != 0 ? (W * u1 - (u1 - q) * (u1 - q) * P1 + x1 * x1) / vDen : 0;
        if (vDen == 0 || V < 0) {
            V = std::max(V, 0.0);
            inexact |= kFitClipped;
        }

        const double sW = std::sqrt(W), sV = std::sqrt(V);
        const double g = 1 / (sV + q + 1);
        out.b0 = (m + sW + sN) * g;
        out.b1 = -2 * (sN - m) * g;
        out.b2 = (m - sW + sN) * g;
        out.a1 = -2 * (1 - q) * g;
        out.a2 = (1 + q - sV) * g;
        return inexact;
    }
};

// tan(f / 2) at the match points of a band's sections, in order. A section often meets a point at
// the same frequency as the section before it (High Cuts and shelves share w0), and a first-order
// section always at the same three: those tangents are not taken again.
class HalfTangents {
public:
    HalfTangents() {
        const Known* fixed = firstOrder().points;
        std::copy(fixed, fixed + 3, last);
    }
    // A second-order section's; slot: 0, 1, 2 for f1, f2, f3.
    double at(std::int32_t slot, double f) {
        Known& known = last[slot];
        if (!same(f, known.f)) known = {f, tangent(f / 2)};
        return known.t;
    }
    // A first-order section's, at kFirstOrderPoints.
    static double firstOrderAt(std::int32_t slot) { return firstOrder().points[slot].t; }

private:
    struct Known {
        double f, t;
    };
    struct FirstOrder {
        Known points[3];
        FirstOrder() {
            for (std::int32_t i = 0; i < 3; ++i) points[i] = {kFirstOrderPoints[i], tangent(kFirstOrderPoints[i] / 2)};
        }
    };
    static const FirstOrder& firstOrder() {
        static const FirstOrder table;
        return table;
    }
    // The same value bit for bit (tan keeps the sign of a zero).
    static bool same(double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    }
    Known last[3];
};

// The section's power at the anchor (f4 = 0: Nyquist).
double anchorPower(AnalogFilterPrototype::BiquadPrototype& section, double f4) {
    if (std::fabs(float(f4)) <= kEpsilon) f4 = kPi;
    return section.getMagnitude(f4);
}

} // namespace

std::uint32_t fitMatchedBiquad(AnalogFilterPrototype::BiquadPrototype& section, double f1, double f2,
                               double f3, BiquadCoefficients& out, double f4) {
    const PreparedFit fit(section, f1, f2, f3);
    return fit.solve(anchorPower(section, f4), out);
}

namespace {
// A set's numerator and denominator powers as quadratics in phi = 4 sin^2(w/2) (see
// polynomialPower); the default is the pass-through's.
struct PowerQuadratics {
    double n0 = 1, n1 = 0, n2 = 0, d0 = 1, d1 = 0, d2 = 0;
    PowerQuadratics() = default;
    explicit PowerQuadratics(const BiquadCoefficients& s) {
        const double sn = s.b0 + s.b1 + s.b2, sd = 1 + s.a1 + s.a2;
        n0 = sn * sn;
        n1 = -(s.b1 * (s.b0 + s.b2) + 4 * s.b0 * s.b2);
        n2 = s.b0 * s.b2;
        d0 = sd * sd;
        d1 = -(s.a1 * (1 + s.a2) + 4 * s.a2);
        d2 = s.a2;
    }
    // A zero on the unit circle may round below 0.
    double numerator(double phi) const { return std::max(0.0, n0 + phi * (n1 + phi * n2)); }
    double denominator(double phi) const { return d0 + phi * (d1 + phi * d2); }
};

// A band's numerator and denominator powers at phi: the products of its sections' (q, count of them).
void powersAt(const PowerQuadratics* q, std::int32_t count, double phi, double& num, double& den) {
    num = den = 1;
    for (std::int32_t k = 0; k < count; ++k) {
        num *= q[k].numerator(phi);
        den *= q[k].denominator(phi);
    }
}

// An analog section's numerator and denominator powers at x = w^2 (its power coefficients p).
double analogNumerator(const double* p, double x) { return (p[0] * x + p[1]) * x + p[2]; }
double analogDenominator(const double* p, double x) { return (p[3] * x + p[4]) * x + p[5]; }

// The upper edge of the band over w0: sqrt(b^2 + 1) + b, b = 0.5 / q.
double bandEdge(const AnalogFilterPrototype& prototype) {
    const double b = 0.5 / double(prototype.getQ());
    return std::sqrt(b * b + 1) + b;
}
} // namespace

bool isUsableBiquad(const BiquadCoefficients& set) {
    // Both roots of z^2 + a1 z + a2 inside the unit circle, with a margin far below any real design
    // (a 10 Hz section at 192 kHz with a Q of 28 keeps 1 - a2 near 1e-5) that rejects the fits whose
    // poles sit on the circle up to rounding. This fails for a1 or a2 not finite as well.
    constexpr double kMargin = 1e-12;
    const double a1 = set.a1, a2 = set.a2;
    if (!(std::fabs(a2) < 1 - kMargin && std::fabs(a1) < 1 + a2 - kMargin)) return false;
    for (const double v : {set.b0, set.b1, set.b2})
        if (!std::isfinite(v)) return false;
    return set.b0 != 0 || set.b1 != 0 || set.b2 != 0;
}

namespace {

// phi = 4 sin^2(w/2) at the angle w of a complex root pair of c0 z^2 + c1 z + c2; false for real
// roots, which make no resonance or notch of their own.
bool rootPhi(double c0, double c1, double c2, double& phi) {
    if (!(c0 != 0) || !(c1 * c1 < 4 * c0 * c2)) return false;
    phi = 2 + c1 / std::sqrt(c0 * c2);
    return true;
}

// Powers the band may span: [min(1, G), max(1, G)] for Bells and shelves (G its power gain), both
// directions of the gain for the tilt, at most 1 for the other shapes.
void bandPowerRange(const AnalogFilterPrototype& prototype, double& lo, double& hi) {
    const double g = double(prototype.getGain()) * prototype.getGain();
    switch (prototype.getShape()) {
    case AnalogFilterPrototype::Bell:
    case AnalogFilterPrototype::LowShelf:
    case AnalogFilterPrototype::HighShelf:
        lo = std::min(1.0, g);
        hi = std::max(1.0, g);
        break;
    case AnalogFilterPrototype::TiltShelf:
        hi = std::max(g, 1 / g);
        lo = 1 / hi;
        break;
    default:
        lo = 0;
        hi = 1;
    }
}

// A narrow pole/zero pair (near the unit circle) dips or peaks by about (1 - rz) / (1 - rp) at its
// frequency, its analog section by Re(zero) / Re(pole). False when the two differ by more than
// 0.25 dB: the fit has moved its zeros against its poles.
bool keepsPairDepth(const AnalogFilterPrototype::BiquadPrototype& s, const BiquadCoefficients& set) {
    const double an = s.b1 * s.a2, ad = s.b2 * s.a1; // analog ratio an / ad
    if (!(an > 0 && ad > 0 && set.b0 != 0)) return true;
    const double z2 = set.b2 / set.b0, p2 = set.a2;
    if (!(z2 > 0.81 && p2 > 0.81)) return true; // broad pairs: no narrow dip or peak
    // 1 - sqrt(x) = (1 - x) (1/2 + (1 - x) / 8) to within 0.5 % for x > 0.81.
    const double dz = 1 - z2, dp = 1 - p2;
    const double dn = dz * (4 + dz), dd = dp * (4 + dp); // digital ratio dn / dd, dd > 0
    constexpr double kRatio = 1.0292005272160417;      // 0.25 dB
    return dn * ad <= kRatio * an * dd && kRatio * dn * ad >= an * dd;
}

// Whatever their fits reported, bands that reach this frequency are checked at the top of the band,
constexpr double kScreenTopAbove = 0.25 * kPi;
// bands that reach this one at every section (their sections crowd Nyquist),
constexpr double kScreenAllAbove = 0.3 * kPi;
// Bells from this w0 on also just below w0,
constexpr double kScreenSkirtAbove = 0.45 * kPi;
// and bands below this w0 at every section (their sets hang on the last digits of the coefficients).
constexpr double kScreenAllBelow = 0.003;
// How far (as a power ratio) the digital band may leave its range at a checked point: 0.45 dB.
constexpr double kScreenTolerance = 1.109174815262401;
// From this Q on a band is narrow: a crowded Bell's skirt is checked in steps of its width, a refit
// densely around w0.
constexpr double kNarrowQ = 4;
// The steps of a narrow crowded Bell's skirt.
constexpr std::int32_t kScreenSkirtSteps = 16;
// The most points the screen checks: two roots of each section, the steps around w0 and below it,
// the skirt's steps, the tops, the top octave (and one more, for pairs).
constexpr std::int32_t kScreenMaxPoints = 2 * AnalogFilterPrototype::kMaxSections + 9 + 16 + kScreenSkirtSteps + 2 + 6 + 1;

} // namespace

bool isFaithfulBand(AnalogFilterPrototype& prototype, const BiquadCoefficients* sets, std::uint32_t suspects,
                    double top) {
    const std::int32_t count = prototype.getSectionCount();
    const std::uint32_t inexact = count > 0 ? suspects & ((2u << (count - 1)) - 1) : 0;
    const double c = prototype.getPowerScale();
    const std::int32_t shape = prototype.getShape();
    const bool bandShape = shape == AnalogFilterPrototype::Bell || shape == AnalogFilterPrototype::BandPass ||
                           shape == AnalogFilterPrototype::Notch;
    // Whether the top of the band reaches w: its upper edge c (sqrt(b^2 + 1) + b), b = 0.5 / q, for
    // the band shapes (wide ones reach far above w0), else w0; without the root, for c > 0:
    // c (sqrt(b^2 + 1) + b) >= w is 2 w c b >= w^2 - c^2.
    auto reaches = [&](double w) {
        if (c >= w) return true;
        return bandShape && c > 0 && w * c / double(prototype.getQ()) >= w * w - c * c;
    };
    // A Low Cut passes everything above it: its sections may rise at the top of the band from far below.
    const bool high = shape == AnalogFilterPrototype::LowCut || reaches(kScreenTopAbove);
    const bool low = c < kScreenAllBelow, crowded = high && reaches(kScreenAllAbove);
    if (crowded || low) suspects = ~0u;
    if (count <= 0 || (inexact == 0 && !high && !low)) return true;
    double lo = 0, hi = 1;
    bandPowerRange(prototype, lo, hi);
    const double loT = lo / kScreenTolerance, hiT = hi * kScreenTolerance;
    // The points checked, gathered first and judged two at a time (the result does not depend on
    // their order): the analog band is evaluated only where the digital one leaves the range.
    double phis[kScreenMaxPoints];
    std::int32_t n = 0;
    // Narrow dips and peaks: the pole and zero frequencies of the suspect sections.
    for (std::int32_t k = 0; k < count; ++k) {
        if (!(suspects >> k & 1)) continue;
        const BiquadCoefficients& s = sets[k];
        if (rootPhi(s.b0, s.b1, s.b2, phis[n])) ++n;
        if (rootPhi(1, s.a1, s.a2, phis[n])) ++n;
    }
    const bool bell = shape == AnalogFilterPrototype::Bell;
    if (inexact != 0 || low || (crowded && bell)) {
        const double sh = std::sin(c / 2);
        const double phiC = 4 * sh * sh;
        // Broad errors of inexact fits and of bands near DC: half-octave steps over two octaves each side of w0 (in phi,
        // which grows as w^2 at low frequencies).
        if (inexact != 0 || low)
            for (double r : {0.0625, 0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0}) {
                if (r * phiC >= 4) break;
                phis[n++] = r * phiC;
            }
        // Just below the frequency of a Bell near Nyquist or near DC, where its sections bend away
        // from the band.
        if (((crowded && c >= kScreenSkirtAbove) || low) && bell && count > 1) {
            for (double r : {0.6, 0.65, 0.7, 0.75, 0.8, 0.825, 0.85, 0.875, 0.9, 0.92, 0.94, 0.96, 0.97, 0.98, 0.985, 0.99})
                phis[n++] = r * phiC;
            // A narrow one's skirt within four widths of w0, in quarter widths.
            if (crowded && prototype.getQ() >= kNarrowQ) {
                const double step = std::pow(bandEdge(prototype), -0.25);
                double w = c;
                for (std::int32_t i = 0; i < kScreenSkirtSteps; ++i) {
                    w *= step;
                    const double h = std::sin(w / 2);
                    phis[n++] = 4 * h * h;
                }
            }
        }
    }
    // The top of the band (w = 0.907 pi, 20 kHz at 44.1 kHz).
    if (high) phis[n++] = 3.9152432919152447;
    // And the top of the audible band at higher rates.
    if (high && top < kAudibleTop) {
        const double sh = std::sin(top / 2);
        phis[n++] = 4 * sh * sh;
    }
    // A Notch or High Cut centred near or above the top leaves its dip or edge to the frequencies
    // above it and may rise over the top octave, between the points above.
    if ((shape == AnalogFilterPrototype::Notch || shape == AnalogFilterPrototype::HighCut) && c >= 0.9 * top)
        for (double r : {0.8, 0.85, 0.9, 0.93, 0.96, 0.99}) phis[n++] = phiAt(r * top);
    if (n == 0) return true;
    // The sets' power quadratics, each coefficient in both lanes.
    struct Pair {
        __m128d n0, n1, n2, d0, d1, d2;
    };
    Pair quadratics[AnalogFilterPrototype::kMaxSections];
    for (std::int32_t k = 0; k < count; ++k) {
        const PowerQuadratics q(sets[k]);
        quadratics[k] = {_mm_set1_pd(q.n0), _mm_set1_pd(q.n1), _mm_set1_pd(q.n2),
                         _mm_set1_pd(q.d0), _mm_set1_pd(q.d1), _mm_set1_pd(q.d2)};
    }
    // Where the analog band itself leaves the range (resonant shelves and cuts) it sets the bound.
    auto inAnalogRange = [&](double phi, double num, double den) {
        const double digital = num / den;
        const double analog = prototype.getMagnitude(2 * std::asin(std::min(1.0, std::sqrt(phi) / 2)));
        return digital <= std::max(hi, analog) * kScreenTolerance &&
               digital * kScreenTolerance >= std::min(lo, analog);
    };
    if (n & 1) phis[n] = phis[n - 1];
    const __m128d zero = _mm_setzero_pd(), upper = _mm_set1_pd(hiT), lower = _mm_set1_pd(loT);
    for (std::int32_t i = 0; i < n; i += 2) {
        // PowerQuadratics::numerator and denominator in each lane, multiplied over the sections.
        const __m128d phi = _mm_loadu_pd(phis + i);
        __m128d num = _mm_set1_pd(1), den = num;
        for (std::int32_t k = 0; k < count; ++k) {
            const Pair& q = quadratics[k];
            const __m128d sn = _mm_add_pd(q.n0, _mm_mul_pd(phi, _mm_add_pd(q.n1, _mm_mul_pd(phi, q.n2))));
            num = _mm_mul_pd(num, _mm_max_pd(sn, zero)); // max(0, x): 0 for NaN and -0 as well
            den = _mm_mul_pd(den, _mm_add_pd(q.d0, _mm_mul_pd(phi, _mm_add_pd(q.d1, _mm_mul_pd(phi, q.d2)))));
        }
        const std::int32_t in = _mm_movemask_pd(
            _mm_and_pd(_mm_cmple_pd(num, _mm_mul_pd(upper, den)), _mm_cmpge_pd(num, _mm_mul_pd(lower, den))));
        if (in == 3) continue;
        double nums[2], dens[2];
        _mm_storeu_pd(nums, num);
        _mm_storeu_pd(dens, den);
        for (std::int32_t j = 0; j < 2 && i + j < n; ++j)
            if (!(in >> j & 1) && !inAnalogRange(phis[i + j], nums[j], dens[j])) return false;
    }
    return true;
}

std::int32_t designBilinearBiquads(AnalogFilterPrototype& prototype, BiquadCoefficients* sets) {
    std::int32_t fallbacks = 0;
    const double c = prototype.getPowerScale();
    // Exact at the band's frequency (or near Nyquist for bands above it).
    const double wp = std::min(c, 0.9 * kPi);
    const double K = wp / std::tan(wp / 2);
    for (std::int32_t k = 0; k < prototype.getSectionCount(); ++k) {
        const auto& s = prototype.getSection(k);
        BiquadCoefficients& out = sets[k];
        double n[3], d[3];
        if (s.isSecondOrder()) {
            // N(s) = b2 s^2 + b1 c s + b0 c^2 with s = K (1 - z^-1) / (1 + z^-1).
            auto map = [&](double c2, double c1, double c0, double* r) {
                const double q2 = c2 * K * K, q1 = c1 * c * K, q0 = c0 * c * c;
                r[0] = q2 + q1 + q0;
                r[1] = 2 * (q0 - q2);
                r[2] = q2 - q1 + q0;
            };
            map(s.b2, s.b1, s.b0, n);
            map(s.a2, s.a1, s.a0, d);
        } else {
            auto map = [&](double c1, double c0, double* r) {
                r[0] = c1 * K + c0 * c;
                r[1] = c0 * c - c1 * K;
                r[2] = 0;
            };
            map(s.b1, s.b0, n);
            map(s.a1, s.a0, d);
        }
        const BiquadCoefficients set{n[0] / d[0], n[1] / d[0], n[2] / d[0], d[1] / d[0], d[2] / d[0]};
        if (isUsableBiquad(set)) {
            out = set;
        } else {
            ++fallbacks;
            out = kBiquadPassThrough;
        }
    }
    return fallbacks;
}

namespace {

// designMatchedSections, keeping each section's prepared fit in fits when given.
std::int32_t designSections(AnalogFilterPrototype& prototype, BiquadCoefficients* sets, std::uint32_t* suspects,
                            PreparedFit* fits) {
    std::int32_t fallbacks = 0;
    std::uint32_t inexact = 0;
    // Fits that may leave the band's range: a clipped term may put the zeros of a gain shape on the
    // unit circle (the cuts want them there); a floored resonance term still meets DC, f1 and f2,
    // which keeps cuts and shelves in shape but not always a band around w0.
    using P = AnalogFilterPrototype;
    const std::int32_t shape = prototype.getShape();
    std::uint32_t suspectFits = 0;
    if (shape == P::Bell || shape == P::LowShelf || shape == P::HighShelf || shape == P::TiltShelf)
        suspectFits |= kFitClipped | kFitSingular;
    if (shape == P::Bell || shape == P::BandPass || shape == P::Notch) suspectFits |= kFitFloored;
    // Within 1.5 dB of unity the pole/zero pairs of a Bell's sections nearly cancel.
    const float g = prototype.getGain();
    const bool nearUnity = shape == P::Bell && g > 0.84139514f && g < 1.1885022f;
    const BandMatch band(prototype);
    HalfTangents tangents;
    for (std::int32_t k = 0; k < prototype.getSectionCount(); ++k) {
        BiquadCoefficients& out = sets[k];
        BiquadCoefficients fitted;
        auto& section = prototype.getSection(k);
        const MatchFrequencies f = matchFrequencies(band, section);
        PreparedFit local;
        PreparedFit& fit = fits ? fits[k] : local;
        // A first-order section meets kFirstOrderPoints (below every limit).
        if (section.isSecondOrder())
            fit = PreparedFit(section, f.f1, f.f2, f.f3, tangents.at(0, f.f1), tangents.at(1, f.f2),
                              tangents.at(2, f.f3));
        else
            fit = PreparedFit(section, f.f1, f.f2, f.f3, HalfTangents::firstOrderAt(0), HalfTangents::firstOrderAt(1),
                              HalfTangents::firstOrderAt(2));
        const std::uint32_t why = fit.solve(anchorPower(section, f.f4), fitted) & suspectFits;
        if (why != 0 || (nearUnity && !keepsPairDepth(section, fitted))) inexact |= 1u << k;
        if (isUsableBiquad(fitted)) {
            out = fitted;
            continue;
        }
        ++fallbacks;
        // The set held before may come from an unrelated design (a jump of the band's controls):
        // it stays only while it describes this section better than a pass-through does.
        if (!isUsableBiquad(out) ||
            !(worstDeviation(section, f, out) < worstDeviation(section, f, kBiquadPassThrough)))
            out = kBiquadPassThrough;
    }
    if (suspects) *suspects = inexact;
    return fallbacks;
}

} // namespace

std::int32_t designMatchedSections(AnalogFilterPrototype& prototype, BiquadCoefficients* sets,
                                   std::uint32_t* suspects) {
    return designSections(prototype, sets, suspects, nullptr);
}

namespace {

// Where two designs of a band are compared: the audible band (from 0.0013, 20 Hz at 96 kHz, up to
// the top given) in half-octave steps and its top octave in eighth-octave steps, around w0 in steps
// of the band's width and at the narrow dips and peaks of the sections.
constexpr double kCompareBottom = 0.0013;
constexpr std::int32_t kCompareGrid = 23;
constexpr std::int32_t kCompareMax = kCompareGrid + 11 + 11 + 3 * AnalogFilterPrototype::kMaxSections + 3;
// Below this analog power (-24 dB) the level itself no longer counts, only a digital band above it.
constexpr double kCompareFloor = 0.003981071705534973;
// The comparison starts at w0 / (this edge^2): four octaves below the band's edge taken twice.
constexpr double kCompareBelowBand = 16;

// The points: w^2 for the analog band and phi = 4 sin^2(w/2) for the digital ones, both of the same
// w; where a point lies needs only a few digits, so w comes from the short series above.
struct ComparePoints {
    explicit ComparePoints(double top) : top(top) {}
    const double top;
    std::int32_t n = 0, audible = 0; // points from audible on lie above the top
    double x[kCompareMax], phi[kCompareMax];
    void add(double w, bool above = false) {
        if (!(w >= kCompareBottom && w >= 0.001 * top && (w <= top || above))) return;
        x[n] = w * w;
        phi[n++] = phiAt(w);
    }
    void addPhi(double p) { add(angleAt(p)); }
};

// The half-octave steps up to the highest top.
struct CompareGrid {
    double w[kCompareGrid], x[kCompareGrid], phi[kCompareGrid];
    CompareGrid() {
        for (std::int32_t i = 0; i < kCompareGrid; ++i) {
            w[i] = kCompareBottom * std::pow(kAudibleTop / kCompareBottom, double(i) / (kCompareGrid - 1));
            const double sh = std::sin(w[i] / 2);
            x[i] = w[i] * w[i];
            phi[i] = 4 * sh * sh;
        }
    }
};
const CompareGrid compareGrid;

// Products of the sections' numerator and denominator powers of a digital design at the points.
void digitalPowers(const BiquadCoefficients* sets, std::int32_t count, const ComparePoints& at, double* num,
                   double* den) {
    for (std::int32_t i = 0; i < at.n; ++i) num[i] = den[i] = 1;
    for (std::int32_t k = 0; k < count; ++k) {
        const PowerQuadratics q(sets[k]);
        for (std::int32_t i = 0; i < at.n; ++i) {
            num[i] *= q.numerator(at.phi[i]);
            den[i] *= q.denominator(at.phi[i]);
        }
    }
}

// How far a design lies from the analog band and outside the band's range, as power ratios kept
// without a division each: the largest and smallest ratio to the analog band (or to the floor), the
// largest ratio to the upper bound and the smallest to the lower one.
struct Standing {
    double over = 1, under = 1, up = 1, down = 1;
    // d: the design's power; inverse: 1 / the analog power; upper, lower: 1 / the bounds.
    void add(double d, double inverse, bool audible, double upper, double lower) {
        near(d, inverse, audible);
        up = std::max(up, d * std::min(upper, inverse));
        down = std::min(down, d * std::max(lower, inverse));
    }
    // The distance alone.
    void near(double d, double inverse, bool audible) {
        const double q = d * (audible ? inverse : 1 / kCompareFloor);
        over = std::max(over, q);
        if (audible) under = std::min(under, q);
    }
    double distance() const { return std::max(over, 1 / under); }
    double excursion() const { return std::max(up, 1 / down); }
};

// A band that failed the screen, at the points where its designs are compared: the analog band,
// the range it may span, and the sections' digital powers of a design.
class BandComparison {
public:
    BandComparison(AnalogFilterPrototype& prototype, const BiquadCoefficients* matched,
                   const BiquadCoefficients* robust, double top)
        : count(prototype.getSectionCount()), at(top) {
        // From 20 Hz at the band's rate (top / 1000 is 20 Hz wherever top is 20 kHz), or from far
        // below the band, where every design meets the analog band's level at DC.
        const double c = prototype.getPowerScale();
        const double edge = bandEdge(prototype);
        const double from = std::max(0.001 * top, c / (kCompareBelowBand * edge * edge));
        for (std::int32_t i = 0; i < kCompareGrid && compareGrid.w[i] < top; ++i) {
            if (compareGrid.w[i] < from) continue;
            at.x[at.n] = compareGrid.x[i];
            at.phi[at.n++] = compareGrid.phi[i];
        }
        // Eighth-octave steps over the top octave, where the two designs part most.
        for (double r : {1.0, 0.993, 0.978, 0.958, 0.917, 0.841, 0.771, 0.707, 0.648, 0.595, 0.545}) at.add(r * top);
        // edge^t for t = 0, +-1/8, +-1/4, +-1/2, +-1, +-2.
        const double e2 = std::sqrt(edge), e4 = std::sqrt(e2), e8 = std::sqrt(e4);
        at.add(c);
        for (double e : {e8, e4, e2, edge, edge * edge}) {
            at.add(c * e);
            at.add(c / e);
        }
        for (std::int32_t k = 0; k < count; ++k) {
            const BiquadCoefficients& s = matched[k];
            double phi = 0;
            if (rootPhi(s.b0, s.b1, s.b2, phi)) at.addPhi(phi);
            if (rootPhi(1, s.a1, s.a2, phi)) at.addPhi(phi);
            // The robust sections' resonances, where their narrowed peaks sit.
            if (rootPhi(1, robust[k].a1, robust[k].a2, phi)) at.addPhi(phi);
        }
        // A band above Nyquist: the robust design maps the analog band's tail into the frequencies
        // between the top and Nyquist. It may not rise there by 3 dB and more over the analog band and
        // over the analog band's largest power in the audible band (up to 0.99 pi).
        at.audible = at.n;
        const double last = 0.99 * kPi;
        if (top < last && c >= kPi) {
            const double step = std::cbrt(last / top);
            at.add(top * step, true);
            at.add(top * step * step, true);
            at.add(last, true);
        }
        for (std::int32_t i = 0; i < at.n; ++i) an[i] = ad[i] = 1;
        for (std::int32_t k = 0; k < count; ++k) {
            const double* p = prototype.getSection(k).getPowerCoefficients();
            for (std::int32_t i = 0; i < at.n; ++i) {
                an[i] *= analogNumerator(p, at.x[i]);
                ad[i] *= analogDenominator(p, at.x[i]);
            }
        }
        double lo = 0, hi = 1;
        bandPowerRange(prototype, lo, hi);
        // Over the range the analog band itself reaches; no lower bound for a zero one.
        upper = 1 / hi;
        lower = lo > 0 ? 1 / lo : kHuge;
        least = 1 / kCompareFloor; // 1 / the analog band's largest power over the audible band
        for (std::int32_t i = 0; i < at.n; ++i) inverse[i] = ad[i] / std::max(an[i], 1e-300);
        for (std::int32_t i = 0; i < at.audible; ++i) least = std::min(least, inverse[i]);
        // The range the analog band spans over the audible band (resonant cuts and shelves peak above 0 dB).
        spanUpper = std::min(upper, least);
        spanLower = lower;
        if (lo > 0)
            for (std::int32_t i = 0; i < at.audible; ++i) spanLower = std::max(spanLower, inverse[i]);
    }

    const ComparePoints& points() const { return at; }
    std::int32_t sections() const { return count; }

    // The largest level difference from the analog band (a power ratio, as Standing::distance) of a
    // design (its powers num / den at the points) over the audible band, or at the points below phi = below.
    double distance(const double* num, const double* den, double below = kHuge) const {
        Standing s;
        for (std::int32_t i = 0; i < at.audible; ++i)
            if (at.phi[i] < below) s.near(std::max(num[i] / den[i], 1e-300), inverse[i], inverse[i] < 1 / kCompareFloor);
        return s.distance();
    }

    // The matched design's (mn, md) standings: against the band's range (m) and against the range
    // the analog band spans (kept).
    void standMatched(const double* mn, const double* md, Standing& m, Standing& kept) const {
        for (std::int32_t i = 0; i < at.audible; ++i) {
            const double v = inverse[i];
            const bool audible = v < 1 / kCompareFloor;
            const double dm = std::max(mn[i] / md[i], 1e-300);
            m.add(dm, v, audible, upper, lower);
            kept.up = std::max(kept.up, dm * std::min(spanUpper, v));
            kept.down = std::min(kept.down, dm * std::max(spanLower, v));
        }
        // The same distance from the analog band.
        kept.over = std::max(kept.over, m.over);
        kept.under = std::min(kept.under, m.under);
    }

    const std::int32_t count;
    ComparePoints at;
    double an[kCompareMax], ad[kCompareMax];
    double inverse[kCompareMax]; // 1 / the analog power
    double upper = 1, lower = 1, least = 1, spanUpper = 1, spanLower = 1;
};

// Whether the robust design should replace the matched one of a band that failed the screen: when
// it leaves the band's range less and is no farther from the analog band, or when both leave the
// range and it is the closer one. Judged point by point from the top down, where the robust design
// parts from the analog band most, and given up at the first point that rules it out.
bool robustIsBetter(const BandComparison& cmp, const Standing& m, const BiquadCoefficients* robust) {
    PowerQuadratics q[AnalogFilterPrototype::kMaxSections];
    const std::int32_t count = cmp.sections();
    for (std::int32_t k = 0; k < count; ++k) q[k] = PowerQuadratics(robust[k]);
    const ComparePoints& at = cmp.points();
    const double farthest = m.distance(), nearest = 1 / farthest;
    Standing r;
    for (std::int32_t i = at.n - 1; i >= 0; --i) {
        double num, den;
        powersAt(q, count, at.phi[i], num, den);
        if (i >= at.audible) {
            if (!(num / den * std::min(cmp.ad[i] / cmp.an[i], cmp.least) <= 2)) return false;
            continue;
        }
        const double v = cmp.inverse[i];
        r.add(std::max(num / den, 1e-300), v, v < 1 / kCompareFloor, cmp.upper, cmp.lower);
        if (!(r.over <= farthest && r.under >= nearest)) return false;
    }
    return r.excursion() < m.excursion() || m.excursion() > kScreenTolerance;
}

// How far (a power ratio) a design lies from the analog band at phi (1 outside the audible band):
// the level difference above the floor, below it how far the design rises above the floor.
double distanceAt(AnalogFilterPrototype& prototype, const BiquadCoefficients* sets, double phi, double top) {
    const double w = angleAt(phi);
    if (!(w >= kCompareBottom && w <= top)) return 1;
    const std::int32_t count = prototype.getSectionCount();
    PowerQuadratics q[AnalogFilterPrototype::kMaxSections];
    for (std::int32_t k = 0; k < count; ++k) q[k] = PowerQuadratics(sets[k]);
    double num, den;
    powersAt(q, count, phi, num, den);
    const double digital = std::max(num / den, 1e-300), analog = prototype.getMagnitude(w);
    if (!(analog >= kCompareFloor)) return std::max(1.0, digital / kCompareFloor);
    return std::max(digital / analog, analog / digital);
}

// How much farther (0.1 dB) from the analog band than the matched sets a refit may lie below the
// part it is judged on,
constexpr double kRefineBelow = 1.0232929922807541;
// or at most this far (0.5 dB) from it there.
constexpr double kRefineBelowFloor = 1.1220184543019633;
// A design this far from the analog band (1 dB) is refined as well.
constexpr double kRefineDistance = 1.2589254117941673;
// How far (0.3 dB) a refit may take a band outside its range when it was inside.
constexpr double kRefineReach = 1.0715193052376064;
// Refits are judged from this fraction of the top up (or from the lower edge of the band, down to
// kRefineLowest): they part from the matched sets near the top.
constexpr double kRefineBottom = 0.35;
constexpr double kRefineLowest = 0.15;

// Refits, section by section, a matched design that leaves the range the analog band spans or lies
// far from it. A section's candidates: its match points with the anchor moved to the top of the
// audible band (the analog power just above, at or just below it becomes the power at Nyquist); the
// same with the band's errors at the section's match points taken in (what the other sections miss
// there this one makes up); the robust design's section; a flat section at its level at DC; and
// least-squares fits of the section to what the band needs of it over the part judged and to its
// analog section alone. A candidate is kept when it brings the band closer to its range and to the
// analog band (its score) without taking it farther from the analog band than the given distance.
// Each is judged at its own pole and zero frequencies as well, which join the points once it is
// kept. sets holds the matched design and receives the refined one.
class Refiner {
public:
    // Room for the points of the comparison, the analog extremes and the steps around w0 (16), the
    // third-octave steps (18) and the roots of three refits kept per section (points past it are
    // left out).
    static constexpr std::int32_t kMaxPoints = kCompareMax + 16 + 18 + 6 * AnalogFilterPrototype::kMaxSections;

    Refiner(AnalogFilterPrototype& prototype, const BandComparison& cmp, const PreparedFit* fits,
            BiquadCoefficients* sets, const BiquadCoefficients* alt = nullptr)
        : prototype(prototype), cmp(cmp), count(cmp.sections()), fits(fits), sets(sets), alt(alt) {
        const ComparePoints& at = cmp.points();
        // The points from there up are judged; below it a refit only keeps near the matched sets.
        const double c = prototype.getPowerScale(), edge = bandEdge(prototype);
        lowest = std::max(std::min(kRefineBottom * at.top, c / edge), kRefineLowest * at.top);
        const double sb = std::sin(0.5 * lowest);
        bottom = 4 * sb * sb;
        for (std::int32_t i = 0; i < at.n; ++i) {
            phi[n] = at.phi[i];
            inverse[n] = cmp.inverse[i];
            below[n] = !(at.phi[i] >= bottom);
            tail[n++] = i >= at.audible;
        }
        for (std::int32_t k = 0; k < count; ++k) {
            quad[k] = PowerQuadratics(sets[k]);
            evaluate(k, 0, n);
        }
        for (std::int32_t i = 0; i < n; ++i) {
            tailLimit[i] = 2.0;
            if (!tail[i]) continue;
            double num = 1, den = 1;
            for (std::int32_t k = 0; k < count; ++k) {
                num *= sn[k][i];
                den *= sd[k][i];
            }
            tailLimit[i] = std::max(2.0, num / den * std::min(inverse[i], cmp.least));
        }
        // The analog band's own peak (and for the gain shapes its dip) between the points where it
        // leaves the band's range (resonant bands), where refits may rise above it unseen.
        spanUpper = cmp.spanUpper;
        spanLower = cmp.spanLower;
        std::int32_t high = -1, low = -1;
        double highInverse = 0, lowInverse = 0;
        // (Only where the analog band leaves the range: least is the inverse of its largest power,
        // spanLower of its smallest.)
        const bool leaves = cmp.least < cmp.upper || (cmp.lower < kHuge && cmp.spanLower > cmp.lower);
        for (std::int32_t i = 0; leaves && i < at.audible; ++i) {
            const double v = cmp.inverse[i];
            if (high < 0 || v < highInverse) high = i, highInverse = v;
            if (low < 0 || v > lowInverse) low = i, lowInverse = v;
        }
        if (high >= 0 && highInverse < cmp.upper)
            spanUpper = std::min(spanUpper, 1 / extreme(std::sqrt(at.x[high]), 1));
        if (low >= 0 && cmp.lower < kHuge && lowInverse > cmp.lower)
            spanLower = std::max(spanLower, 1 / extreme(std::sqrt(at.x[low]), -1));
        // Between the steps around w0, where the ripples of steep narrow bands lie.
        const double e2 = std::sqrt(edge), e4 = std::sqrt(e2), e8 = std::sqrt(e4), e16 = std::sqrt(e8);
        // edge^t for t = 1/16, 3/16, 3/8, 5/8, 3/4, 7/8, 3/2.
        const double e8e8 = e8 * e8;
        for (double d : {e16, e16 * e16 * e16, e8e8 * e8, e8e8 * e8e8 * e8, e4 * e4 * e4, e8e8 * e8e8 * e8e8 * e8,
                         edge * e2}) {
            for (double w : {c * d, c / d}) {
                if (!(w >= lowest && w <= at.top)) continue;
                addPoint(phiAt(w), w);
            }
        }
        // Third-octave steps over the part judged, between the points above.
        for (double w = at.top * 0.89089871814033930; w >= lowest; w *= 0.79370052598409979) {
            addPoint(phiAt(w), w);
        }
    }

    // How a design stands: distance and excursion (against the span) weighed together.
    static double score(const Standing& s) {
        const double e = std::max(s.excursion(), kScreenTolerance) / kScreenTolerance;
        return s.distance() * e * e * e;
    }

    // Refines the sets; false when no refit was kept or the refits do not hold (see holds), true
    // when sets holds the refined design. matched: the matched sets, mn, md: their powers at the
    // comparison's points, farthest: how far they lie from the analog band. A refit that lowers the
    // score early may bar a better one later: the anchors alone are tried over every section first,
    // then every candidate.
    bool refine(double farthest, const BiquadCoefficients* matched, const double* mn, const double* md) {
        belowLimit = std::max(kRefineBelow * cmp.distance(mn, md, bottom), kRefineBelowFloor);
        if (!passes(farthest)) return false;
        if (holds(matched)) return true;
        // One refitted section may be what breaks them (a refit that parts from the band below the
        // part judged): each is undone in turn, the last first, and the others kept where they still
        // score below the matched sets and hold.
        std::int32_t refitted = 0;
        for (std::int32_t k = 0; k < count; ++k) refitted += !(sets[k] == matched[k]);
        for (std::int32_t k = count - 1; k >= 0 && refitted > 1; --k) {
            if (sets[k] == matched[k]) continue;
            const BiquadCoefficients refit = sets[k];
            setSection(k, matched[k]);
            if (scoresBelow(matchedScore) && holds(matched)) return true;
            setSection(k, refit);
        }
        return false;
    }

    // A narrow band parts from the analog band within a few widths of w0, between the points: there,
    // in steps of a twelfth of its width over two widths each side, the refitted sets may lie no more
    // than 0.1 dB farther from the analog band than the matched ones.
    bool narrowHolds(const BiquadCoefficients* matched) const {
        const double top = cmp.points().top;
        if (!(prototype.getQ() >= kNarrowQ)) return true;
        PowerQuadratics qm[AnalogFilterPrototype::kMaxSections];
        for (std::int32_t k = 0; k < count; ++k) qm[k] = PowerQuadratics(matched[k]);
        const double c = prototype.getPowerScale(), step = std::pow(bandEdge(prototype), 1.0 / 12);
        Standing m, r;
        double w = c;
        for (std::int32_t i = 0; i < 24; ++i) w /= step;
        for (std::int32_t i = 0; i <= 48; ++i, w *= step) {
            if (!(w >= 0.001 * top && w <= top)) continue;
            const double p = phiAt(w), x = w * w;
            double an = 1, ad = 1, mn = 1, md = 1, rn = 1, rd = 1;
            for (std::int32_t k = 0; k < count; ++k) {
                const double* a = prototype.getSection(k).getPowerCoefficients();
                an *= analogNumerator(a, x);
                ad *= analogDenominator(a, x);
                mn *= qm[k].numerator(p);
                md *= qm[k].denominator(p);
                rn *= quad[k].numerator(p);
                rd *= quad[k].denominator(p);
            }
            const double inverse = ad / std::max(an, 1e-300 * ad);
            const bool audible = inverse < 1 / kCompareFloor;
            m.near(std::max(mn / md, 1e-300), inverse, audible);
            r.near(std::max(rn / rd, 1e-300), inverse, audible);
        }
        return r.distance() <= kRefineBelow * m.distance();
    }

    // Whether the refitted sets hold over the whole comparison: no farther from the analog band than
    // the refits were allowed to go; below the part they were judged on, where the matched sets are
    // left to hold the band, no more than 0.1 dB farther than those (or 0.5 dB from the analog
    // band); and at the roots of the refitted sections, which may lie below that part.
    bool holds(const BiquadCoefficients* matched) const {
        const double top = cmp.points().top;
        double fn[kCompareMax], fd[kCompareMax];
        digitalPowers(sets, count, cmp.points(), fn, fd);
        if (!(cmp.distance(fn, fd) <= allowed)) return false;
        if (!(cmp.distance(fn, fd, bottom) <= belowLimit)) return false;
        if (!narrowHolds(matched)) return false;
        for (std::int32_t k = 0; k < count; ++k) {
            const BiquadCoefficients& s = sets[k];
            const BiquadCoefficients& o = matched[k];
            if (s == o) continue;
            double phi = 0;
            if (rootPhi(s.b0, s.b1, s.b2, phi) && !(distanceAt(prototype, sets, phi, top) <= allowed)) return false;
            if (rootPhi(1, s.a1, s.a2, phi) && !(distanceAt(prototype, sets, phi, top) <= allowed)) return false;
        }
        return true;
    }

private:
    // True when a refit was kept.
    bool passes(double farthest) {
        double on[kMaxPoints], od[kMaxPoints], cn[kMaxPoints], cd[kMaxPoints];
        bandPowers();
        Standing best;
        standing(nullptr, cn, cd, tn, td, 0, n, kHuge, kHuge, 0, kHuge, best);
        double bestScore = score(best);
        matchedScore = bestScore;
        farthest = std::max(farthest, best.distance());
        allowed = farthest;
        bool ok = false;
        // Done once the band is inside its span and near the analog band.
        auto done = [&] { return ok && best.excursion() <= kScreenTolerance && best.distance() <= kRefineDistance; };
        for (std::int32_t pass = 0; pass < 2 && !done(); ++pass) {
          for (std::int32_t k = 0; k < count && !done(); ++k) {
            others(k, on, od);
            bool kept = false;
            correctedFor = -1;
            for (std::int32_t c = 0; c < (pass == 0 ? kCorrected : kCandidates); ++c) {
                if (kept && done()) break;
                BiquadCoefficients set;
                if (!candidate(k, c, set) || !isUsableBiquad(set)) continue;
                // At the points first, then at its own roots.
                // Never farther out of the range than the design so far on either side, nor than
                // 0.3 dB (a margin for peaks between the points).
                const double up = std::max(best.up, kRefineReach), down = std::min(best.down, 1 / kRefineReach);
                Standing s;
                if (!standing(&set, cn, cd, on, od, 0, n, farthest, up, down, bestScore, s)) continue;
                const std::int32_t before = n;
                addRoots(set, k, on, od);
                if (standing(&set, cn, cd, on, od, before, n, farthest, up, down, bestScore, s)) {
                    best = s;
                    bestScore = score(s);
                    ok = kept = true;
                    sets[k] = set;
                    quad[k] = PowerQuadratics(set);
                    std::copy(cn, cn + n, sn[k]);
                    std::copy(cd, cd + n, sd[k]);
                } else {
                    n = before;
                }
            }
            if (kept)
                for (std::int32_t i = 0; i < n; ++i) {
                    tn[i] = on[i] * sn[k][i];
                    td[i] = od[i] * sd[k][i];
                }
          }
        }
        return ok;
    }

    // Section k set to s, with its powers at the points.
    void setSection(std::int32_t k, const BiquadCoefficients& s) {
        sets[k] = s;
        quad[k] = PowerQuadratics(s);
        evaluate(k, 0, n);
    }
    // Whether the sets as they are score below bound at the points judged, within the distance allowed.
    bool scoresBelow(double bound) {
        bandPowers();
        Standing s;
        return standing(nullptr, tn, td, tn, td, 0, n, allowed, kHuge, 0, bound, s);
    }
    double matchedScore = kHuge; // the matched sets' score
    // The band's powers tn, td at the points: the products of its sections'.
    void bandPowers() {
        for (std::int32_t i = 0; i < n; ++i) tn[i] = td[i] = 1;
        for (std::int32_t j = 0; j < count; ++j)
            for (std::int32_t i = 0; i < n; ++i) {
                tn[i] *= sn[j][i];
                td[i] *= sd[j][i];
            }
    }

    // A section's candidates: the anchor at 1.05, 1 and 0.95 x the top (kAnchors on), the same with
    // the band's errors taken in (kCorrected on), the robust section, a flat one and the
    // least-squares fits to what the band needs of it and to the analog section alone (last: tried
    // earlier, they may settle a band that a later one brings closer).
    enum : std::int32_t {
        kAnchors = 0,
        kCorrected = 3,
        kRobust = 6,
        kFlat = 7,
        kFitted = 8,
        kFittedAlone = 9,
        kCandidates = 10
    };
    // Candidate c of section k in set; false when there is none.
    bool candidate(std::int32_t k, std::int32_t c, BiquadCoefficients& set) {
        const double top = cmp.points().top;
        const double a = c % 3 == 0 ? 1.05 * top : c % 3 == 1 ? top : 0.95 * top;
        auto& section = prototype.getSection(k);
        if (c == kRobust) {
            if (!alt) return false;
            set = alt[k];
        } else if (c == kFitted || c == kFittedAlone) {
            if (!fitted(k, c == kFittedAlone, set)) return false;
        } else if (c == kFlat) {
            set = BiquadCoefficients{std::sqrt(fits[k].P0), 0, 0, 0, 0}; // the section's own level at DC
        } else if (c < kCorrected) {
            fits[k].solve(section.getMagnitude(a), set);
        } else {
            // What the other sections miss at this section's match points, this one makes up.
            if (correctedFor != k) {
                correctionsFor(k);
                correctedFor = k;
            }
            PreparedFit g = fits[k];
            g.P0 *= ratio[0];
            g.P1 *= ratio[1];
            g.P2 *= ratio[2];
            g.P3 *= ratio[3];
            g.solve(section.getMagnitude(a) * nyquistRatio(k, a), set);
        }
        return true;
    }

    // Section k fitted by weighted least squares to what the band needs of it: its power N / D,
    // N and D quadratics in phi (D(0) = 1, N(0) the section's level at DC), taken to T = the analog
    // band over the other sections (alone: over the other analog sections, T the analog section's
    // own power) at the points of the part judged and, below it, at the comparison's points
    // (weighed four times: the passes do not see them). The error N - T D is weighed as the band's
    // relative error (over the analog band or the floor, whichever is higher, and over D): D first
    // the section's own, then (not alone) the first fit's. The quadratics are factored into a
    // biquad with its zeros and poles inside the unit circle.
    bool fitted(std::int32_t k, bool alone, BiquadCoefficients& set) const {
        constexpr std::int32_t kMax = kMaxPoints + kCompareMax;
        double p[kMax], t[kMax], v[kMax];
        std::int32_t m = 0;
        const double* own = prototype.getSection(k).getPowerCoefficients();
        // A point at phi = at, x = w^2 (used alone), the other sections' power there others.
        auto add = [&](double at, double x, double inverseAnalog, double weight, double others) {
            if (alone) others = analogDenominator(own, x) / (inverseAnalog * analogNumerator(own, x));
            if (!(others > 1e-300 && others < 1e300) || m >= kMax) return;
            p[m] = at;
            t[m] = 1 / (inverseAnalog * others);
            v[m++] = weight * others * std::min(inverseAnalog, 1 / kCompareFloor);
        };
        for (std::int32_t i = 0; i < n; ++i) {
            if (tail[i] || below[i]) continue; // those below are taken from the comparison
            double on = 1, od = 1, x = 0;
            if (alone) {
                const double w = angleAt(phi[i]);
                x = w * w;
            } else {
                for (std::int32_t j = 0; j < count; ++j)
                    if (j != k) {
                        on *= sn[j][i];
                        od *= sd[j][i];
                    }
            }
            add(phi[i], x, inverse[i], 1, on / od);
        }
        const ComparePoints& at = cmp.points();
        for (std::int32_t i = 0; i < at.audible; ++i) {
            if (!(at.phi[i] < bottom)) continue;
            double on = 1, od = 1;
            if (!alone)
                for (std::int32_t j = 0; j < count; ++j)
                    if (j != k) {
                        on *= quad[j].numerator(at.phi[i]);
                        od *= quad[j].denominator(at.phi[i]);
                    }
            add(at.phi[i], at.x[i], cmp.inverse[i], 4, on / od);
        }
        if (m < 4) return false;
        const double n0 = fits[k].P0;
        PowerQuadratics q = quad[k];
        double x[4] = {};
        for (std::int32_t pass = 0; pass < (alone ? 1 : 2); ++pass) {
            // Normal equations of the rows w (phi, phi^2, -T phi, -T phi^2) . x = w (T - n0).
            double a[4][5] = {};
            for (std::int32_t i = 0; i < m; ++i) {
                const double den = q.denominator(p[i]);
                if (!(den > 0)) return false;
                const double w = v[i] / den, f = p[i];
                const double r[4] = {w * f, w * f * f, -w * t[i] * f, -w * t[i] * f * f};
                const double b = w * (t[i] - n0);
                for (std::int32_t u = 0; u < 4; ++u) {
                    for (std::int32_t c = u; c < 4; ++c) a[u][c] += r[u] * r[c];
                    a[u][4] += r[u] * b;
                }
            }
            for (std::int32_t u = 0; u < 4; ++u)
                for (std::int32_t c = 0; c < u; ++c) a[u][c] = a[c][u];
            if (!solveNormal(a, x)) return false;
            q.n0 = n0;
            q.n1 = x[0];
            q.n2 = x[1];
            q.d0 = 1;
            q.d1 = x[2];
            q.d2 = x[3];
        }
        double b[3], d[3];
        if (!factorPower(q.n0, q.n1, q.n2, b) || !factorPower(1, q.d1, q.d2, d) || !(d[0] > 0)) return false;
        set = BiquadCoefficients{b[0] / d[0], b[1] / d[0], b[2] / d[0], d[1] / d[0], d[2] / d[0]};
        return true;
    }
    // Gaussian elimination with partial pivoting of the 4 x 4 system a | a[.][4]; false when singular.
    static bool solveNormal(double (&a)[4][5], double (&x)[4]) {
        for (std::int32_t c = 0; c < 4; ++c) {
            std::int32_t pivot = c;
            for (std::int32_t r = c + 1; r < 4; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
            if (!(std::fabs(a[pivot][c]) > 1e-300)) return false;
            if (pivot != c)
                for (std::int32_t u = 0; u < 5; ++u) std::swap(a[c][u], a[pivot][u]);
            for (std::int32_t r = c + 1; r < 4; ++r) {
                const double f = a[r][c] / a[c][c];
                for (std::int32_t u = c; u < 5; ++u) a[r][u] -= f * a[c][u];
            }
        }
        for (std::int32_t c = 3; c >= 0; --c) {
            double s = a[c][4];
            for (std::int32_t u = c + 1; u < 4; ++u) s -= a[c][u] * x[u];
            x[c] = s / a[c][c];
            if (!std::isfinite(x[c])) return false;
        }
        return true;
    }
    // c0 + c1 z^-1 + c2 z^-2 (c0 >= |c2|, its value at z = 1 and -1 not negative) whose power is
    // q0 + q1 phi + q2 phi^2 (see polynomialPower); false when the quadratic is negative at DC or
    // Nyquist or has no such factor.
    static bool factorPower(double q0, double q1, double q2, double* c) {
        const double atNyquist = q0 + 4 * q1 + 16 * q2;
        if (!(q0 >= 0 && atNyquist >= 0)) return false;
        const double s0 = std::sqrt(q0), s4 = std::sqrt(atNyquist);
        const double w = 0.5 * (s0 + s4), disc = w * w - 4 * q2;
        if (!(disc >= 0) || !(w > 0)) return false;
        c[0] = 0.5 * (w + std::sqrt(disc));
        c[1] = 0.5 * (s0 - s4);
        c[2] = q2 / c[0];
        return true;
    }

    // ratio[q]: the analog band over the digital one without section k, at the section's match points
    // (DC, f1, f2, f3) where the band is heard (above the floor, in the part judged), else 1.
    void correctionsFor(std::int32_t k) {
        const PreparedFit& g = fits[k];
        const double ws[4] = {0, g.w1, g.w2, g.w3};
        const double us[4] = {0, g.u1, g.u2, g.u3};
        const double own[4] = {g.P0, g.P1, g.P2, g.P3};
        for (int q = 0; q < 4; ++q) {
            ratio[q] = 1;
            if (!(ws[q] >= lowest)) continue; // DC and the points below the part judged
            const double p = 4 * us[q] / (1 + us[q]), x = ws[q] * ws[q];
            double an = 1, ad = 1, dn = 1, dd = 1;
            for (std::int32_t j = 0; j < count; ++j) {
                if (j == k) continue;
                const double* c = prototype.getSection(j).getPowerCoefficients();
                an *= analogNumerator(c, x);
                ad *= analogDenominator(c, x);
                dn *= quad[j].numerator(p);
                dd *= quad[j].denominator(p);
            }
            if (an * own[q] >= kCompareFloor * ad && dn > 1e-300 && ad > 0) ratio[q] = an * dd / (ad * dn);
        }
    }
    // The same at Nyquist for the anchor a: the analog band there over the digital one at Nyquist.
    double nyquistRatio(std::int32_t k, double a) {
        double ao = 1, dn = 1, dd = 1;
        for (std::int32_t j = 0; j < count; ++j) {
            if (j == k) continue;
            const BiquadCoefficients& t = sets[j];
            const double sn = t.b0 - t.b1 + t.b2, sd = 1 - t.a1 + t.a2; // the powers at Nyquist
            ao *= prototype.getSection(j).getMagnitude(a);
            dn *= sn * sn;
            dd *= sd * sd;
        }
        return ao * prototype.getSection(k).getMagnitude(a) >= kCompareFloor && dn > 1e-300 ? ao * dd / dn : 1;
    }
    double ratio[4] = {1, 1, 1, 1};
    std::int32_t correctedFor = -1; // the section ratio is for

    // The analog band's largest (sign 1) or smallest (-1) power within a fifth of an octave of w,
    // by golden sections; the point found joins the points.
    double extreme(double w, double sign) {
        const double top = cmp.points().top;
        double a = std::max(w * 0.87, kCompareBottom), b = std::min(w * 1.15, top);
        constexpr double kGolden = 0.6180339887498949;
        double c = b - kGolden * (b - a), d = a + kGolden * (b - a);
        double pc = sign * prototype.getMagnitude(c), pd = sign * prototype.getMagnitude(d);
        for (std::int32_t i = 0; i < 14; ++i) {
            if (pc > pd) {
                b = d;
                d = c;
                pd = pc;
                c = b - kGolden * (b - a);
                pc = sign * prototype.getMagnitude(c);
            } else {
                a = c;
                c = d;
                pc = pd;
                d = a + kGolden * (b - a);
                pd = sign * prototype.getMagnitude(d);
            }
        }
        const double at = pc > pd ? c : d;
        const double sh = std::sin(at / 2);
        addPoint(4 * sh * sh);
        return std::max(sign * std::max(pc, pd), 1e-300);
    }
    // A point at phi inside the audible band, with every section's powers.
    void addPoint(double p) { addPoint(p, angleAt(p)); }
    // The same at w (phi = p).
    void addPoint(double p, double w) {
        if (n >= kMaxPoints || !(p >= bottom)) return;
        if (!(w >= kCompareBottom && w <= cmp.points().top)) return;
        phi[n] = p;
        tail[n] = below[n] = false;
        tailLimit[n] = 2;
        // The analog band's power as the product of its sections' quadratics in w^2.
        const double x = w * w;
        double an = 1, ad = 1;
        for (std::int32_t j = 0; j < count; ++j) {
            const double* c = prototype.getSection(j).getPowerCoefficients();
            an *= analogNumerator(c, x);
            ad *= analogDenominator(c, x);
        }
        inverse[n] = ad / std::max(an, 1e-300 * ad);
        for (std::int32_t j = 0; j < count; ++j) evaluate(j, n, n + 1);
        ++n;
    }
    // Section k's powers at the points from .. to.
    void evaluate(std::int32_t k, std::int32_t from, std::int32_t to) {
        const PowerQuadratics& q = quad[k];
        for (std::int32_t i = from; i < to; ++i) {
            sn[k][i] = q.numerator(phi[i]);
            sd[k][i] = q.denominator(phi[i]);
        }
    }
    // The same, with the band's powers and the others' (all but k) there.
    void addPoint(double p, std::int32_t k, double* on, double* od) {
        const std::int32_t i = n;
        addPoint(p);
        if (n == i) return;
        on[i] = od[i] = 1;
        for (std::int32_t j = 0; j < count; ++j) {
            if (j == k) continue;
            on[i] *= sn[j][i];
            od[i] *= sd[j][i];
        }
        tn[i] = on[i] * sn[k][i];
        td[i] = od[i] * sd[k][i];
    }
    void addRoots(const BiquadCoefficients& s, std::int32_t k, double* on, double* od) {
        double p = 0;
        if (rootPhi(s.b0, s.b1, s.b2, p)) addPoint(p, k, on, od);
        if (rootPhi(1, s.a1, s.a2, p)) addPoint(p, k, on, od);
    }
    // The powers of every section but k: the band's without section k's (directly where that is 0).
    void others(std::int32_t k, double* on, double* od) const {
        for (std::int32_t i = 0; i < n; ++i) {
            if (sn[k][i] > 1e-200) {
                on[i] = tn[i] / sn[k][i];
                od[i] = td[i] / sd[k][i];
                continue;
            }
            on[i] = od[i] = 1;
            for (std::int32_t j = 0; j < count; ++j)
                if (j != k) {
                    on[i] *= sn[j][i];
                    od[i] *= sd[j][i];
                }
        }
    }
    // The band made of the others' powers (on, od) and set (none: the others alone) at the points
    // from .. to, the set's powers there in cn, cd, added to s. True when it stays below the tail
    // bound, lies no farther from the analog band than farthest and scores below bound; stops at the
    // first point that rules it out, from the top down (where refits part).
    bool standing(const BiquadCoefficients* set, double* cn, double* cd, const double* on, const double* od, std::int32_t from,
                  std::int32_t to, double farthest, double up, double down, double bound, Standing& s) const {
        const PowerQuadratics q = set ? PowerQuadratics(*set) : PowerQuadratics();
        const double nearest = 1 / farthest;
        // The standing only grows with the points seen, so the set is evaluated point by point and
        // dropped as soon as a point rules it out (the score every fourth point).
        for (std::int32_t i = to - 1; i >= from; --i) {
            double d;
            if (set) {
                cn[i] = q.numerator(phi[i]);
                cd[i] = q.denominator(phi[i]);
                d = std::max(on[i] * cn[i] / (od[i] * cd[i]), 1e-300);
            } else {
                d = std::max(on[i] / od[i], 1e-300);
            }
            if (tail[i]) {
                if (!(d * std::min(inverse[i], cmp.least) <= tailLimit[i])) return false;
                continue;
            }
            const bool audible = inverse[i] < 1 / kCompareFloor;
            if (below[i]) {
                const double ratio = d * (audible ? inverse[i] : 1 / kCompareFloor);
                if (!(ratio <= belowLimit && (!audible || ratio * belowLimit >= 1))) return false;
                continue;
            }
            s.add(d, inverse[i], audible, spanUpper, spanLower);
            // Down to 3 dB below the floor a refit keeps within the distance as well, so that a
            // point just under the floor does not hide one that parts from the analog band there.
            if (!audible && inverse[i] < 2 / kCompareFloor) {
                const double ratio = d * inverse[i];
                if (!(ratio <= farthest && ratio >= nearest)) return false;
            }
            if (!(s.over <= farthest && s.under >= nearest && s.up <= up && s.down >= down)) return false;
            if ((i & 3) == 0 && !(score(s) < bound)) return false;
        }
        return score(s) < bound;
    }

    AnalogFilterPrototype& prototype;
    const BandComparison& cmp;
    const std::int32_t count;
    const PreparedFit* const fits;
    BiquadCoefficients* const sets;
    const BiquadCoefficients* const alt; // the robust design's sets, tried section by section
    std::int32_t n = 0;
    double phi[kMaxPoints], inverse[kMaxPoints];
    bool tail[kMaxPoints], below[kMaxPoints]; // above the top; below the part judged
    double sn[AnalogFilterPrototype::kMaxSections][kMaxPoints], sd[AnalogFilterPrototype::kMaxSections][kMaxPoints];
    double tn[kMaxPoints], td[kMaxPoints]; // the band's powers
    PowerQuadratics quad[AnalogFilterPrototype::kMaxSections]; // each section's powers
    double tailLimit[kMaxPoints];           // above the top: 3 dB over the analog band, or the matched rise
    double spanUpper = 1, spanLower = 1;    // 1 / the bounds of the range the analog band spans
    double bottom = 0;                      // phi of the lowest point judged
    double lowest = 0;                      // its w

public:
    double allowed = 1; // how far from the analog band the refits were allowed
    double belowLimit = kRefineBelowFloor; // how far below the part judged (see holds)
};

} // namespace

std::int32_t designMatchedBiquads(AnalogFilterPrototype& prototype, BiquadCoefficients* sets, bool* robust,
                                  double top) {
    top = std::min(top, kAudibleTop);
    std::uint32_t suspects = 0;
    PreparedFit fits[AnalogFilterPrototype::kMaxSections];
    const std::int32_t matchedFallbacks = designSections(prototype, sets, &suspects, fits);
    std::int32_t fallbacks = matchedFallbacks;
    bool replaced = false;
    if (!isFaithfulBand(prototype, sets, suspects, top)) {
        const std::int32_t count = prototype.getSectionCount();
        BiquadCoefficients matched[AnalogFilterPrototype::kMaxSections];
        std::copy(sets, sets + count, matched);
        BiquadCoefficients bilinear[AnalogFilterPrototype::kMaxSections];
        const std::int32_t robustFallbacks = designBilinearBiquads(prototype, bilinear);
        const BandComparison cmp(prototype, matched, bilinear, top);
        double mn[kCompareMax], md[kCompareMax];
        digitalPowers(matched, count, cmp.points(), mn, md);
        Standing m, kept;
        cmp.standMatched(mn, md, m, kept);
        if (robustIsBetter(cmp, m, bilinear)) {
            std::copy(bilinear, bilinear + count, sets);
            fallbacks = robustFallbacks;
            replaced = true;
        }
        // A matched design kept that leaves the range the analog band spans or lies far from the
        // analog band: refit its sections.
        if (!replaced && (kept.excursion() > kScreenTolerance || kept.distance() > kRefineDistance)) {
            Refiner refiner(prototype, cmp, fits, matched, bilinear);
            if (refiner.refine(m.distance(), sets, mn, md)) {
                std::copy(matched, matched + count, sets);
                replaced = true;
            }
        }
    }
    if (robust) *robust = replaced;
    return fallbacks;
}

} // namespace dsp
