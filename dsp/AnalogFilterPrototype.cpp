/*
 * Turns a shape, order, Q and gain into a cascade of analog sections and evaluates that cascade. A
 * design places Butterworth poles as records, expands each record into polynomial coefficients,
 * applies the Q to the first pair and then maps the low-pass to its high-pass or band form, where
 * one second-order section becomes two. Evaluation multiplies over the sections below
 * sectionCount. The complex path applies responseScale on the fly, while the power path reads
 * cached coefficients with powerScale already in them, so a change of coefficients or scale must
 * mark that cache stale.
 */
#include "dsp/AnalogFilterPrototype.h"

#include "dsp/ComplexDivide.h"
#include "dsp/ResponseKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>

namespace dsp {

namespace {

// A gain closer to 1 than this skips the root in computePoles.
constexpr float kEpsilon = 1.1920929e-7f;
// Marks a zero at infinity, which setFromPoleZero turns into a constant numerator.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool significant(double v) { return AnalogFilterPrototype::isSignificant(v); }

// The four-wide kernel on the aligned whole groups of four, the scalar one on the rest, so that
// callers' arrays need neither alignment nor padding.
void multiplyPower(const float* frequencies, float* out, std::int32_t count, const double* p) {
    // The OR has a low bit set if either address does, so both arrays must start on a 16-byte
    // boundary for the vector path.
    const bool aligned = ((reinterpret_cast<std::uintptr_t>(frequencies) |
                           reinterpret_cast<std::uintptr_t>(out)) & 15) == 0;
    // With count 10, aligned arrays give 8 here and leave 2 to the scalar kernel; unaligned ones
    // give 0 and leave all 10 to it.
    const std::int32_t vector = aligned ? count & ~3 : 0;
    // The widest registers first (whole registers keep the rest aligned).
    const std::int32_t wide = vector > 0 ? powerResponsesWide(out, frequencies, vector, p) : 0;
    // The kernels multiply into out, so the three ranges must not overlap: an element visited
    // twice would take the section's power twice.
    if (vector > wide) multiplyByPowerResponse(out + wide, frequencies + wide, vector - wide, p);
    if (count > vector)
        multiplyByPowerResponseScalar(out + vector, frequencies + vector, count - vector, p);
}

// sin and cos of the pole angles (2k + 1) pi / 2n of every order n, taken once instead of on every
// redesign. Computed at run time by the same library calls as before: a value folded at compile
// time may differ in the last bit.
struct PoleAngles {
    // One more than the highest order, so that n indexes its row directly; row 0 is not filled.
    static constexpr std::int32_t kOrders = AnalogFilterPrototype::kMaxOrder + 1;
    static constexpr std::int32_t kSections = AnalogFilterPrototype::kMaxSections;
    double sines[kOrders][kSections];
    double cosines[kOrders][kSections];
    PoleAngles() {
        volatile double pi = std::numbers::pi; // keeps the angles from being folded
        for (std::int32_t n = 1; n < kOrders; ++n)
            for (std::int32_t k = 0; k < kSections; ++k) {
                // For n = 3 the angles are pi/6 and pi/2, with sines 0.5 and 1: a conjugate pair,
                // then the real pole. computePoles reads just the first n / 2 + (n & 1) columns of
                // a row.
                const double theta = (2 * k + 1) * pi / (2 * n);
                sines[n][k] = std::sin(theta);
                cosines[n][k] = std::cos(theta);
            }
    }
};

// The table is built on the first call, which therefore pays for all the sines and cosines.
const PoleAngles& poleAngles() {
    static const PoleAngles angles;
    return angles;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// AnalogFilterPrototypeBase

void AnalogFilterPrototypeBase::getMagnitudes(const float* frequencies, float* out, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) out[i] = float(getMagnitude(frequencies[i]));
}

// Goes through getResponse, so responseScale applies here, while the section's override works from
// powerScale. The two agree when one scale is the reciprocal of the other.
double AnalogFilterPrototypeBase::getMagnitude(double w) { return std::norm(getResponse(w)); }

void AnalogFilterPrototypeBase::setScaling(double a, double b) {
    powerScale = a;
    responseScale = b;
}

// ---------------------------------------------------------------------------------------------
// AnalogFilterPrototype::BiquadPrototype

std::complex<double> AnalogFilterPrototype::BiquadPrototype::getResponse(double w) const {
    // With s = jv, s^2 is -v^2: the even terms form the real part and the s term the imaginary
    // part.
    const double v = w * responseScale;
    const std::complex<double> n(b0 - b2 * v * v, b1 * v);
    const std::complex<double> d(a0 - a2 * v * v, a1 * v);
    return divideComplex(n, d);
}

void AnalogFilterPrototype::BiquadPrototype::getMagnitudes(const float* frequencies, float* out,
                                                           std::int32_t count) {
    // multiplyPower multiplies into out, so it has to start from ones.
    std::fill(out, out + count, 1.0f);
    multiplyPower(frequencies, out, count, getPowerCoefficients());
}

void AnalogFilterPrototype::BiquadPrototype::setScaling(double a, double b) {
    powerScale = a;
    responseScale = b;
    powerValid = false;
}

// A root with a significant imaginary part stands for itself and its conjugate, a real one for
// itself alone. The damping is left as it was.
void AnalogFilterPrototype::BiquadPrototype::setFromPoleZero(std::complex<double> pole,
                                                             std::complex<double> zero, double gain,
                                                             std::int32_t splitFlag) {
    auto fromRoot = [](std::complex<double> r, double& c2, double& c1, double& c0) {
        // Tested first, and on the real part alone, so a root at infinity must carry the infinity
        // there. Going on would put infinities into the coefficients.
        if (std::isinf(r.real())) {
            c2 = 0;
            c1 = 0;
            c0 = 1;
        } else if (significant(r.imag())) {
            // (s - r)(s - conj r): the root -0.7071 + 0.7071i gives s^2 + 1.4142 s + 1.
            c2 = 1;
            c1 = -2 * r.real();
            c0 = std::norm(r);
        } else {
            // The plain factor s - r: root -1 gives s + 1, and root 0 gives s, which the band
            // transform relies on for its zeros at the origin.
            c2 = 0;
            c1 = 1;
            c0 = -r.real();
        }
    };
    fromRoot(zero, b2, b1, b0);
    b2 *= gain;
    b1 *= gain;
    b0 *= gain;
    fromRoot(pole, a2, a1, a0);
    split = splitFlag;
    powerValid = false;
}

// Scales the damping terms by 0.7071 / q, so q = 0.7071 leaves the section practically unchanged.
// With q = 2 the ratio is 0.3536 and an a1 of 1.4142 becomes 0.5, which is 1 / q. The floor keeps
// a1 positive, and with it the poles in the left half-plane, at very high q.
void AnalogFilterPrototype::BiquadPrototype::applyQ(float q) {
    constexpr float kFloor = 0.035355339f;
    const float r = 0.70710678f / q;
    damping = std::max(r * damping, kFloor);
    // An all-pole section has b1 = 0 and must keep it; without the test the floor would give it a
    // numerator s term.
    if (significant(b1)) b1 = std::max(double(r) * b1, double(kFloor));
    a1 = std::max(double(r) * a1, double(kFloor));
    powerValid = false;
}

void AnalogFilterPrototype::BiquadPrototype::transform(std::int32_t cls, double w, BiquadPrototype* partner) {
    transform(cls, w, partner, isSecondOrder());
}

// Class 3 runs both steps, inversion first. w is the relative bandwidth and matters to the band
// step alone. partner receives the second half of a split section; with a null partner that half
// is dropped.
void AnalogFilterPrototype::BiquadPrototype::transform(std::int32_t cls, double w, BiquadPrototype* partner,
                                                       bool second) {
    // Replacing s by 1/s and multiplying through by the highest power of s reverses the
    // coefficients, so the pair to swap depends on the order: 1 / (s + 1) becomes s / (s + 1).
    if (cls == 1 || cls == 3) {
        if (second) {
            std::swap(b2, b0);
            std::swap(a2, a0);
        } else {
            std::swap(b1, b0);
            std::swap(a1, a0);
        }
    }
    if (cls == 2 || cls == 3) {
        if (!second) {
            // Multiplying b1 (s^2 + 1) / (w s) + b0 by s gives (b1 / w) s^2 + b0 s + b1 / w, so a
            // first-order section still fits in one. For w = 0.5, 1 / (s + 1) becomes s / (2 s^2 +
            // s + 2), which is 1 at s = j. The old b0 and a0 are saved because the next
            // assignments overwrite them.
            const double nb1 = b0, na1 = a0;
            b2 = b0 = b1 / w;
            b1 = nb1;
            a2 = a0 = a1 / w;
            a1 = na1;
            split = -1;
        } else {
            // (s^2 + 1) / (w s) turns each quadratic into a quartic, factored into two quadratics.
            auto roots = [w](double c2, double c1, double c0, std::complex<double>& r1,
                             std::complex<double>& r2) {
                // Completing the square splits the quadratic into two conjugate halves; one of
                // them becomes r s^2 + B s + r = 0 after the substitution. Its two roots go to
                // different sections, and their conjugates come from setFromPoleZero. c2 must be
                // positive; the max keeps the square root real when c0 falls below h * h.
                const double r = std::sqrt(c2);
                const double h = c1 / (2 * r);
                const std::complex<double> B(h * w, std::sqrt(std::max(0.0, c0 - h * h)) * w);
                solveComplexQuadratic(r, B, r, r1, r2);
            };
            std::complex<double> p1, p2, z1, z2;
            roots(a2, a1, a0, p1, p2);
            double g1 = 1, g2 = 1;
            if (significant(b2)) {
                roots(b2, b1, b0, z1, z2);
            } else {
                // A constant numerator b0 becomes b0 w^2 s^2, so each half gets one zero at the
                // origin. The product g1 * g2 is b0 w^2, and the ratio of the pole real parts
                // shares it out so that both halves peak at the same height.
                z1 = z2 = 0;
                const double ratio = p1.real() / p2.real();
                g1 = std::sqrt(b0 * ratio) * w;
                g2 = std::sqrt(b0 / ratio) * w;
            }
            setFromPoleZero(p1, z1, g1, 0);
            if (partner) partner->setFromPoleZero(p2, z2, g2, 1);
        }
    }
    powerValid = false;
    if (partner) partner->powerValid = false;
}

void solveComplexQuadratic(double a, std::complex<double> b, double c, std::complex<double>& root1,
                           std::complex<double>& root2) {
    // Written out in real arithmetic: this runs on every band redesign.
    const double br = b.real(), bi = b.imag();
    // The discriminant b^2 - 4ac; 4ac is real, so it does not enter di.
    const double dr = br * br - bi * bi - 4 * a * c;
    const double di = 2 * br * bi;
    const double m = std::sqrt(dr * dr + di * di);
    // Half-angle form of the complex square root. Rounding can leave m just below |dr|, and the
    // max stops that from becoming a NaN. For a = c = 1 and b = 0, dr = -4 and m = 4 give sr = 0
    // and si = 2, hence the roots j and -j.
    const double sr = std::sqrt(std::max(0.0, (m + dr) / 2));
    const double si = std::copysign(std::sqrt(std::max(0.0, (m - dr) / 2)), di);
    const double inv = 1 / (2 * a);
    root1 = {(-br + sr) * inv, (-bi + si) * inv};
    root2 = {(-br - sr) * inv, (-bi - si) * inv};
}

// ---------------------------------------------------------------------------------------------
// AnalogFilterPrototype

std::int32_t AnalogFilterPrototype::transformClass(std::int32_t shape) {
    // Indexed by shape; anything outside 0 to 10 counts as class 0. Classes 2 and 3 must stay on
    // the shapes isBandShape accepts, because design halves the order by that test but splits
    // sections by class.
    static constexpr std::int32_t table[11] = {0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 0};
    return shape >= 0 && shape <= 10 ? table[shape] : 0;
}

AnalogFilterPrototype::AnalogFilterPrototype(std::int32_t shape, std::int32_t order, float q, float gain,
                                             float q2) {
    design(shape, order, q, gain, q2);
}

// Writes one record per conjugate pair, and for odd n the real pole last: n = 5 gives 3 records.
// It reads shape and gain from the members, so design stores those first.
void AnalogFilterPrototype::computePoles(std::int32_t n) {
    const std::int32_t count = std::min(n / 2 + (n & 1), kMaxSections);
    const bool gainShape = isGainShape(shape);
    // Only the gain shapes place zeros by the gain.
    const double g = gain;
    double gs = g;
    // Zeros move out by gs and poles in by gs, so n of each give gs^(2n) = gain at s = 0. With n =
    // 2 and gain 4, gs is 1.4142 and the squared radii are 2 and 0.5, a ratio of 4. The tilt
    // squares the gain, and its record gains multiply to 1 / gain, leaving gain at one end and 1 /
    // gain at the other.
    if (gainShape && std::fabs(gain - 1.0f) > kEpsilon)
        gs = std::pow(shape == TiltShelf ? g * g : g, 0.5 / n);
    const PoleAngles& angles = poleAngles();
    for (std::int32_t k = 0; k < count; ++k) {
        PoleZero& r = records[k];
        const double sinTheta = angles.sines[n][k];
        // The poles lie on the left half of the unit circle. k = 0 has the smallest sine, so it is
        // the least damped pair, the one design gives the Q.
        r.poleRe = -sinTheta;
        r.poleIm = angles.cosines[n][k];
        // The computed cosine of pi/2 is not exactly zero, so the real pole is written out.
        if ((n & 1) && k == count - 1) {
            r.poleRe = -1;
            r.poleIm = 0;
        }
        r.zeroRe = kInfinity;
        r.zeroIm = 0;
        r.gain = 1;
        sections[k].damping = float(sinTheta);
        if (gainShape) {
            // The zeros are taken from the unit-circle pole, so this must come before the pole is
            // divided by gs.
            r.zeroRe = gs * r.poleRe;
            r.zeroIm = gs * r.poleIm;
            r.poleRe /= gs;
            r.poleIm /= gs;
            if (shape == TiltShelf) r.gain = significant(r.poleIm) ? 1 / (gs * gs) : 1 / gs;
        }
    }
    // sectionCount starts equal to the record count and grows in design as sections split.
    recordCount = count;
    sectionCount = count;
}

// Built as one body, its calls inline: on every redesign they cost more than the work they do.
__attribute__((flatten)) void AnalogFilterPrototype::design(std::int32_t shape_, std::int32_t order_, float q_,
                                                            float gain_, float q2_) {
    // Untrusted values are brought into the range the design is defined for.
    auto clampOr = [](float v, float lo, float hi, float fallback) {
        // std::clamp would let a NaN through. Infinities take the fallback too, not the nearest
        // limit.
        if (!std::isfinite(v)) return fallback;
        return std::clamp(v, lo, hi);
    };
    q_ = clampOr(q_, 1e-4f, 1e4f, 0.70710678f);
    q2_ = clampOr(q2_, 1e-4f, 1e4f, 0.70710678f);
    gain_ = clampOr(gain_, 1e-9f, 1e9f, 1.0f);
    const bool band = isBandShape(shape_);
    // A band shape halves its order; below 2 it would have no poles at all.
    order_ = std::clamp(order_, band ? 2 : 1, kMaxOrder);

    // Stored even when the design below is skipped, so the getters report the latest values in
    // range.
    shape = shape_;
    order = order_;
    q = q_;
    gain = gain_;
    q2 = q2_;
    Designed& d = designed;
    // Only the gain shapes take the gain, only the band shapes q2.
    if (d.valid && d.shape == shape_ && d.order == order_ && d.q == q_ && (d.gain == gain_ || !isGainShape(shape_)) &&
        (d.q2 == q2_ || !band)) {
        // The sections and records are the last design's already: only a design writes them.
        for (std::int32_t j = 0; j < sectionCount; ++j) sections[j].setScaling(powerScale, responseScale);
        // The scales may have changed though the design has not, which is why they were passed on
        // before leaving.
        return;
    }
    const double w = 1.0 / q_;
    // The band transform doubles the order again: a band of order 8 designs n = 4, two pairs that
    // split into four sections. An odd band order rounds down.
    const std::int32_t n = band ? order_ / 2 : order_;
    // For a band shape q already sets the width through w, so the first pair takes q2 instead.
    const float firstQ = band ? q2_ : q_;

    computePoles(n);
    // The sections below the count take their damping from their poles and their split in the loop below.
    resetSectionsFrom(sectionCount);

    const std::int32_t cls = transformClass(shape);
    std::int32_t k = 0;
    // i walks the records and k the sections, which run ahead after each split. Band order 6 gives
    // n = 3: record 0 fills sections 0 and 1, and the real pole in record 1 fills section 2.
    // sectionCount grows inside the loop.
    for (std::int32_t i = 0; i < recordCount && k < sectionCount; ++i) {
        BiquadPrototype& s = sections[k];
        const PoleZero& r = records[i];
        // A record moved past its own position (behind a split) keeps its own pole's damping.
        if (k != i) s.damping = float(poleAngles().sines[n][i]);
        s.setFromPoleZero({r.poleRe, r.poleIm}, {r.zeroRe, r.zeroIm}, r.gain, -1);
        const bool second = s.isSecondOrder(); // applyQ keeps it
        // Must precede the transform, as applyQ works on the low-pass pair. A first-order section
        // has no Q to set.
        if (k == 0 && second) s.applyQ(firstQ);
        BiquadPrototype* partner = nullptr;
        if (second && (cls == 2 || cls == 3) && sectionCount < kMaxSections) {
            partner = &sections[k + 1];
            ++sectionCount;
        }
        s.transform(cls, w, partner, second);
        k += partner ? 2 : 1;
    }
    // These are the values after clamping, so two out-of-range inputs that clamp to the same value
    // count as the same design.
    d.valid = true;
    d.shape = shape_;
    d.order = order_;
    d.q = q_;
    d.gain = gain_;
    d.q2 = q2_;
    touched = std::max(touched, sectionCount);
    for (std::int32_t j = 0; j < sectionCount; ++j) sections[j].setScaling(powerScale, responseScale);
}

__attribute__((flatten)) void AnalogFilterPrototype::design(std::int32_t shape_, std::int32_t order_, float q_,
                                                            float gain_, float q2_, double a, double b) {
    // Set before the design, which hands the members to the sections at its end on either path.
    powerScale = a;
    responseScale = b;
    design(shape_, order_, q_, gain_, q2_);
}

void AnalogFilterPrototype::resetSectionsFrom(std::int32_t first) {
    // Coefficients are left alone, so sections from sectionCount on may hold an older design's.
    // With touched 8 and first 2, sections 2 to 7 are reset and touched drops to 2.
    for (std::int32_t k = first; k < touched; ++k) {
        sections[k].damping = 0.70710678f;
        sections[k].split = -1;
    }
    touched = std::min(first, touched);
}

std::complex<double> AnalogFilterPrototype::getResponse(double w) const {
    // Starts from unity, so without a design the response is 1.
    std::complex<double> h(1, 0);
    for (std::int32_t k = 0; k < sectionCount; ++k) h *= sections[k].getResponse(w);
    return h;
}

void AnalogFilterPrototype::getResponses(const float* omegas, std::complex<float>* out, std::int32_t n) const {
    // Works in blocks held on the stack; the running product stays in double and is narrowed once,
    // after the last section.
    constexpr std::int32_t kChunk = 32;
    double hr[kChunk], hi[kChunk];
    // The wide kernels' view of the sections.
    double coefficients[7 * kMaxSections];
    for (std::int32_t k = 0; k < sectionCount; ++k) {
        const BiquadPrototype& p = sections[k];
        double* c = coefficients + 7 * k;
        c[0] = p.getResponseScale();
        c[1] = p.b0;
        c[2] = p.b1;
        c[3] = p.b2;
        c[4] = p.a0;
        c[5] = p.a1;
        c[6] = p.a2;
    }
    for (std::int32_t start = 0; start < n; start += kChunk) {
        const std::int32_t m = std::min(kChunk, n - start);
        for (std::int32_t i = 0; i < m; ++i) {
            hr[i] = 1.0;
            hi[i] = 0.0;
        }
        // The first wide bins of the block come back with all sections multiplied in, so the loops
        // below start after them for every section.
        const std::int32_t wide = analogResponsesWide(coefficients, sectionCount, omegas + start, hr, hi, m);
        for (std::int32_t k = 0; k < sectionCount; ++k) {
            const BiquadPrototype& p = sections[k];
            const double scale = p.getResponseScale();
            std::int32_t i = wide;
            // Two bins per register, each lane with the scalar loop's operations.
            const __m128d vs = _mm_set1_pd(scale);
            const __m128d b0 = _mm_set1_pd(p.b0), b1 = _mm_set1_pd(p.b1), b2 = _mm_set1_pd(p.b2);
            const __m128d a0 = _mm_set1_pd(p.a0), a1 = _mm_set1_pd(p.a1), a2 = _mm_set1_pd(p.a2);
            for (; i + 2 <= m; i += 2) {
                // Two floats at any float alignment (a double load would need eight bytes).
                const __m128 w = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(omegas + start + i)));
                const __m128d v = _mm_mul_pd(_mm_cvtps_pd(w), vs);
                const __m128d nr = _mm_sub_pd(b0, _mm_mul_pd(_mm_mul_pd(b2, v), v)), ni = _mm_mul_pd(b1, v);
                const __m128d dr = _mm_sub_pd(a0, _mm_mul_pd(_mm_mul_pd(a2, v), v)), di = _mm_mul_pd(a1, v);
                __m128d qr, qi;
                divideComplex2(nr, ni, dr, di, qr, qi);
                // Both parts are loaded before either is stored, because each new part needs both
                // old ones.
                const __m128d a = _mm_loadu_pd(hr + i), b = _mm_loadu_pd(hi + i);
                _mm_storeu_pd(hr + i, _mm_sub_pd(_mm_mul_pd(a, qr), _mm_mul_pd(b, qi)));
                _mm_storeu_pd(hi + i, _mm_add_pd(_mm_mul_pd(a, qi), _mm_mul_pd(b, qr)));
            }
            // Takes the odd last bin of a block. The local q is this section's quotient and hides
            // the member of that name.
            for (; i < m; ++i) {
                const double v = double(omegas[start + i]) * scale;
                const std::complex<double> q =
                    divideComplex({p.b0 - p.b2 * v * v, p.b1 * v}, {p.a0 - p.a2 * v * v, p.a1 * v});
                const double a = hr[i], b = hi[i];
                hr[i] = a * q.real() - b * q.imag();
                hi[i] = a * q.imag() + b * q.real();
            }
        }
        for (std::int32_t i = 0; i < m; ++i) out[start + i] = std::complex<float>(float(hr[i]), float(hi[i]));
    }
}

// Not const, since reading a section's power may refill its cache.
double AnalogFilterPrototype::getMagnitude(double w) {
    double p = 1.0;
    for (std::int32_t k = 0; k < sectionCount; ++k) p *= sections[k].getMagnitude(w);
    return p;
}

void AnalogFilterPrototype::getMagnitudes(const float* frequencies, float* out, std::int32_t count) {
    std::fill(out, out + count, 1.0f);
    for (std::int32_t k = 0; k < sectionCount; ++k)
        multiplyPower(frequencies, out, count, sections[k].getPowerCoefficients());
}

void AnalogFilterPrototype::setScaling(double a, double b) {
    powerScale = a;
    responseScale = b;
    // Sections beyond the count keep their old scales until a design brings them into use and
    // passes these on.
    for (std::int32_t k = 0; k < sectionCount; ++k) sections[k].setScaling(a, b);
}

} // namespace dsp
