// Analog (s-plane) filter prototypes: Butterworth-based cascades of up to eight second-order sections
// normalised to a characteristic frequency of 1 rad/s.
//
// A section is H(s) = (b2 s^2 + b1 s + b0) / (a2 s^2 + a1 s + a0). Two scales map the caller's
// frequency unit onto the prototype: getResponse evaluates H(j w b), the power operations evaluate
// |H(j w / a)|^2. Callers set a = w0 and b = 1 / w0, w0 being the band frequency in their unit.
//
// Everything here is allocation-free and may run on the audio thread.
#pragma once
#include <cmath>
#include <complex>
#include <cstdint>
#include <emmintrin.h>
#include <utility>

namespace dsp {

class AnalogFilterPrototypeBase {
public:
    virtual ~AnalogFilterPrototypeBase() = default;

    // Complex response at w (response scale applied).
    virtual std::complex<double> getResponse(double w) const = 0;
    // Squared magnitude (power) at each of count frequencies (power scale applied).
    virtual void getMagnitudes(const float* frequencies, float* out, std::int32_t count);
    // Squared magnitude (power) at one frequency; the base computes |getResponse|^2.
    virtual double getMagnitude(double w);
    // a: power scale, b: response scale.
    virtual void setScaling(double a, double b);

    double getPowerScale() const { return powerScale; }
    double getResponseScale() const { return responseScale; }

protected:
    double responseScale = 1.0;
    double powerScale = 1.0;
};

class AnalogFilterPrototype final : public AnalogFilterPrototypeBase {
public:
    enum Shape : std::int32_t {
        HighCut = 0,
        LowShelf = 2,
        LowCut = 3,
        HighShelf = 5,
        TiltShelf = 6,
        Bell = 7,
        BandPass = 8,
        Notch = 9,
    };

    static constexpr std::int32_t kMaxSections = 8;
    static constexpr std::int32_t kMaxOrder = 16;

    // Frequency transform applied after the low-pass design: 0 none, 1 s -> 1/s,
    // 2 s -> (s^2 + 1) / (w s), 3 both (band-stop).
    static std::int32_t transformClass(std::int32_t shape);
    static bool isGainShape(std::int32_t shape) {
        return shape == LowShelf || shape == HighShelf || shape == TiltShelf || shape == Bell;
    }
    static bool isBandShape(std::int32_t shape) { return shape == Bell || shape == BandPass || shape == Notch; }
    // Whether a coefficient counts as non-zero (in single precision).
    static bool isSignificant(double v) { return std::fabs(float(v)) > 1.1920929e-7f; }

    struct PoleZero {
        double poleRe = 0, poleIm = 0;
        double zeroRe = 0, zeroIm = 0;
        double gain = 1;
    };

    // One analog section with cached power coefficients. The small members are inline: the
    // matched design calls them many times per section on every redesign.
    class BiquadPrototype final : public AnalogFilterPrototypeBase {
    public:
        std::complex<double> getResponse(double w) const override;
        void getMagnitudes(const float* frequencies, float* out, std::int32_t count) override;
        double getMagnitude(double w) override {
            const double* p = getPowerCoefficients();
            const double w2 = w * w;
            const double w4 = w2 * w2;
            return (p[0] * w4 + p[1] * w2 + p[2]) / (p[3] * w4 + p[4] * w2 + p[5]);
        }
        void setScaling(double a, double b) override;
        // getMagnitude at two frequencies at once, each with the same operations (and bits).
        void getMagnitudePair(double wa, double wb, double& pa, double& pb) {
            const double* p = getPowerCoefficients();
            const __m128d w = _mm_set_pd(wb, wa);
            const __m128d w2 = _mm_mul_pd(w, w);
            const __m128d w4 = _mm_mul_pd(w2, w2);
            const __m128d n = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(p[0]), w4), _mm_mul_pd(_mm_set1_pd(p[1]), w2)),
                                         _mm_set1_pd(p[2]));
            const __m128d d = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(p[3]), w4), _mm_mul_pd(_mm_set1_pd(p[4]), w2)),
                                         _mm_set1_pd(p[5]));
            const __m128d r = _mm_div_pd(n, d);
            pa = _mm_cvtsd_f64(r);
            pb = _mm_cvtsd_f64(_mm_unpackhi_pd(r, r));
        }

        bool isSecondOrder() const { return isSignificant(b2) || isSignificant(a2); }
        void updatePowerCoefficients();
        // Power coefficients N4, N2, N0, D4, D2, D0 (recomputed when stale).
        const double* getPowerCoefficients() {
            if (!powerValid) updatePowerCoefficients();
            return power;
        }
        // Positive frequencies of the power's maxima/minima, ascending; returns how many (0..2).
        std::int32_t findExtremumFrequencies(double& f1, double& f2);

        void setFromPoleZero(std::complex<double> pole, std::complex<double> zero, double gain,
                             std::int32_t splitFlag);
        void applyQ(float q);
        void transform(std::int32_t transformClass, double w, BiquadPrototype* partner);

        // Damping of the section's pole (sin theta), scaled by applyQ.
        float getDamping() const { return damping; }
        void setDamping(float d) { damping = d; }
        // -1 not split; 0 and 1 for the two halves of a split band section.
        std::int32_t getSplitFlag() const { return split; }

        // s-plane coefficients, numerator b2 b1 b0, denominator a2 a1 a0.
        double b2 = 0, b1 = 0, b0 = 0;
        double a2 = 0, a1 = 0, a0 = 0;

    private:
        friend class AnalogFilterPrototype;
        // transform with isSecondOrder() at hand.
        void transform(std::int32_t transformClass, double w, BiquadPrototype* partner, bool second);
        bool powerValid = false;
        double power[6] = {0, 0, 0, 0, 0, 0};
        std::int32_t split = -1;
        float damping = 0.70710678f;
    };

    AnalogFilterPrototype() = default;
    AnalogFilterPrototype(std::int32_t shape, std::int32_t order, float q, float gain, float q2);

    // Designs the prototype. gain is linear, q the band's Q (1/q is the relative bandwidth of the
    // band shapes), q2 the Q of a band shape's first section. Bad input is brought into range:
    // order to [1, 16] (band shapes to at least 2), gain to [1e-9, 1e9], q to [1e-4, 1e4]. The same
    // input as the last design's, or one that differs only in a gain or q2 the shape does not take,
    // keeps the sections as they came out (a band whose frequency alone moves keeps its normalised
    // prototype).
    void design(std::int32_t shape, std::int32_t order, float q, float gain, float q2);
    // design, then setScaling(a, b), in one pass over the sections.
    void design(std::int32_t shape, std::int32_t order, float q, float gain, float q2, double a, double b);

    std::complex<double> getResponse(double w) const override;
    // getResponse at n angular frequencies, in single precision, computed bin-parallel.
    void getResponses(const float* omegas, std::complex<float>* out, std::int32_t n) const;
    void getMagnitudes(const float* frequencies, float* out, std::int32_t count) override;
    double getMagnitude(double w) override;
    void setScaling(double a, double b) override;

    std::int32_t getSectionCount() const { return sectionCount; }
    // Callers read a section and may scale it or fill its power cache; only a design changes its
    // coefficients, damping and split.
    BiquadPrototype& getSection(std::int32_t k) { return sections[k]; }
    const BiquadPrototype& getSection(std::int32_t k) const { return sections[k]; }
    const PoleZero& getPoleZero(std::int32_t i) const { return records[i]; }
    std::int32_t getShape() const { return shape; }
    std::int32_t getOrder() const { return order; }
    float getQ() const { return q; }
    float getQ2() const { return q2; }
    float getGain() const { return gain; }

private:
    void computePoles(std::int32_t n);
    // The sections from first on as a design leaves those it does not use (damping and split as
    // constructed); those from touched on are so already.
    void resetSectionsFrom(std::int32_t first);
    std::int32_t touched = 0;

    // The last design's input (after bringing it into range).
    struct Designed {
        bool valid = false;
        std::int32_t shape = 0, order = 0;
        float q = 0, gain = 0, q2 = 0;
    };
    Designed designed;

    float q2 = 0.70710678f;
    BiquadPrototype sections[kMaxSections];
    float gain = 1.0f;
    std::int32_t sectionCount = 0;
    std::int32_t order = 0;
    PoleZero records[kMaxSections];
    std::int32_t recordCount = 0;
    float q = 0.70710678f;
    std::int32_t shape = -1;
};

// Inline: the matched design takes every section's power and extrema on every redesign.
inline void AnalogFilterPrototype::BiquadPrototype::updatePowerCoefficients() {
    const double c = powerScale;
    const double c2 = c * c;
    if (isSecondOrder()) {
        power[0] = b2 * b2;
        power[1] = (b1 * b1 - 2 * b0 * b2) * c2;
        power[2] = (b0 * c2) * (b0 * c2);
        power[3] = a2 * a2;
        power[4] = (a1 * a1 - 2 * a0 * a2) * c2;
        power[5] = (a0 * c2) * (a0 * c2);
    } else {
        power[0] = 0;
        power[1] = b1 * b1;
        power[2] = b0 * b0 * c2;
        power[3] = 0;
        power[4] = a1 * a1;
        power[5] = a0 * a0 * c2;
    }
    powerValid = true;
}

inline std::int32_t AnalogFilterPrototype::BiquadPrototype::findExtremumFrequencies(double& f1, double& f2) {
    if (!isSecondOrder()) return 0;
    const double* p = getPowerCoefficients();
    const double n4 = p[0], n2 = p[1], n0 = p[2], d4 = p[3], d2 = p[4], d0 = p[5];
    const double A = n4 * d2 - n2 * d4;
    const double B = 2 * (n4 * d0 - n0 * d4);
    const double C = n2 * d0 - n0 * d2;

    double found[2];
    std::int32_t count = 0;
    if (A == 0) {
        // B w^2 + C = 0; no solution when B vanishes.
        if (B == 0) return 0;
        const double x = -C / B;
        if (x > 0 && std::isfinite(x)) found[count++] = std::sqrt(x);
    } else {
        const double disc = B * B - 4 * A * C;
        if (!(disc >= 0)) return 0;
        const double s = std::sqrt(disc);
        const double roots[2] = {(-B + s) / (2 * A), (-B - s) / (2 * A)};
        for (double x : roots)
            if (x > 0 && std::isfinite(x)) found[count++] = std::sqrt(x);
    }
    if (count == 0) return 0;
    if (count == 2 && found[1] < found[0]) std::swap(found[0], found[1]);
    f1 = found[0];
    if (count == 2) f2 = found[1];
    return count;
}

// Roots of a x^2 + b x + c with real a, c and complex b: (-b + s) / 2a and (-b - s) / 2a,
// s the principal square root of b^2 - 4ac.
void solveComplexQuadratic(double a, std::complex<double> b, double c, std::complex<double>& root1,
                           std::complex<double>& root2);

} // namespace dsp
