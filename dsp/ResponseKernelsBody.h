// The wide response kernels (see ResponseKernelsWide.h), written once over a register width R
// (WideRegisters.h); included only by the files that instantiate them, each built for its
// instruction set. Each lane does the two-bin loop's operations in its order (no fused ones).
#pragma once
#include <cstdint>

#include "dsp/WideRegisters.h"

namespace dsp {

namespace {

// divideComplex per lane: the branch chosen by selecting operands.
template <class R>
ORVELLA_WIDE_INLINE void divideLanes(typename R::D nr, typename R::D ni, typename R::D c, typename R::D e,
                                     typename R::D& qr, typename R::D& qi) {
    using D = typename R::D;
    // Smith's division: dividing by the larger of |c| and |e| keeps the ratio r at most 1 in size
    // and avoids forming c*c + e*e, which could overflow. For (1 + 2i) / (3 + 4i) the mask is
    // false, so p = 4, q = 3, r = 0.75 and s = 6.25, giving 2.75 / 6.25 = 0.44 and 0.5 / 6.25 =
    // 0.08. A NaN in c or e compares false and takes the second branch.
    const typename R::Mask first = R::greaterOrEqual(R::abs(c), R::abs(e));
    const auto pick = [first](D a, D b) { return R::select(first, a, b); };
    const D p = pick(c, e), q = pick(e, c);
    const D r = R::div(q, p);
    const D s = R::add(p, R::mul(q, r));
    const D re = R::add(pick(nr, ni), R::mul(pick(ni, nr), r));
    const D im = pick(R::sub(ni, R::mul(nr, r)), R::sub(R::mul(ni, r), nr));
    qr = R::div(re, s);
    qi = R::div(im, s);
}

template <class R>
std::int32_t biquadResponsesOver(const double* sets, std::int32_t count, const double* cosW, const double* sinW,
                                 double* hr, double* hi, std::int32_t m) {
    using D = typename R::D;
    constexpr std::int32_t w = R::doubles;
    // Clearing the low bits rounds down only because w is a power of two: with w = 4, m = 11 gives
    // 8 and m = 3 gives 0. A negative m stays negative and leaves at the next line.
    const std::int32_t end = m & ~(w - 1);
    if (end <= 0) return 0;
    const D one = R::set1(1.0), zero = R::zero();
    // Sections are the outer loop, so hr and hi carry the running product from one section to the
    // next and must hold a starting value on entry. With count 0 they stay as they are and end is
    // still returned.
    for (std::int32_t k = 0; k < count; ++k) {
        const double* c = sets + 5 * k;
        const D c0 = R::set1(c[0]), c1 = R::set1(c[1]), c2 = R::set1(c[2]), c3 = R::set1(c[3]), c4 = R::set1(c[4]);
        for (std::int32_t i = 0; i < end; i += w) {
            // z1 is cos - i sin, the unit delay at this bin, and z2 is its square, so no second
            // table of cosines and sines is needed.
            const D z1r = R::load(cosW + i), z1i = R::negate(R::load(sinW + i));
            const D z2r = R::sub(R::mul(z1r, z1r), R::mul(z1i, z1i));
            const D z2i = R::add(R::mul(z1r, z1i), R::mul(z1i, z1r));
            // The leading denominator coefficient is an implied 1, added to the real part only,
            // which is why a set has five values and not six.
            const D dr = R::add(R::add(R::mul(z1r, c3), one), R::mul(z2r, c4));
            const D di = R::add(R::mul(z1i, c3), R::mul(z2i, c4));
            // A bin whose denominator is exactly zero keeps its old value for this section. For
            // example c3 = -1, c4 = 0 at cosine 1 and sine 0 gives dr = -1 + 1 + 0 = 0 and di = 0.
            const typename R::Mask skip = R::both(R::equal(dr, zero), R::equal(di, zero));
            // This moves on to the next register of bins, not to the next section. In a mixed
            // register the division still runs in the skipped lanes, and the selects at the stores
            // discard what it gives there.
            if (R::all(skip)) continue;
            const D nr = R::add(R::add(R::mul(z1r, c1), c0), R::mul(z2r, c2));
            const D ni = R::add(R::mul(z1i, c1), R::mul(z2i, c2));
            D qr, qi;
            divideLanes<R>(nr, ni, dr, di, qr, qi);
            const D a = R::load(hr + i), b = R::load(hi + i);
            const D ur = R::sub(R::mul(a, qr), R::mul(b, qi));
            const D ui = R::add(R::mul(a, qi), R::mul(b, qr));
            R::store(hr + i, R::select(skip, a, ur));
            R::store(hi + i, R::select(skip, b, ui));
        }
    }
    return end;
}

template <class R>
std::int32_t analogResponsesOver(const double* sections, std::int32_t count, const float* omegas, double* hr,
                                 double* hi, std::int32_t m) {
    using D = typename R::D;
    constexpr std::int32_t w = R::doubles;
    const std::int32_t end = m & ~(w - 1);
    if (end <= 0) return 0;
    for (std::int32_t k = 0; k < count; ++k) {
        const double* p = sections + 7 * k;
        const D vs = R::set1(p[0]);
        const D b0 = R::set1(p[1]), b1 = R::set1(p[2]), b2 = R::set1(p[3]);
        const D a0 = R::set1(p[4]), a1 = R::set1(p[5]), a2 = R::set1(p[6]);
        for (std::int32_t i = 0; i < end; i += w) {
            const D v = R::mul(R::loadFloats(omegas + i), vs);
            // Putting s = iv into b0 + b1 s + b2 s^2 turns the square term negative and real: the
            // real part is b0 - b2 v^2 and the imaginary part b1 v. With b = {1, 2, 3} and v = 2
            // that is -11 + 4i. The denominator follows the same pattern.
            const D nr = R::sub(b0, R::mul(R::mul(b2, v), v)), ni = R::mul(b1, v);
            const D dr = R::sub(a0, R::mul(R::mul(a2, v), v)), di = R::mul(a1, v);
            D qr, qi;
            divideLanes<R>(nr, ni, dr, di, qr, qi);
            // Old values are loaded into a and b first, since the second store still needs the
            // real part that the first one overwrites.
            const D a = R::load(hr + i), b = R::load(hi + i);
            R::store(hr + i, R::sub(R::mul(a, qr), R::mul(b, qi)));
            R::store(hi + i, R::add(R::mul(a, qi), R::mul(b, qr)));
        }
    }
    return end;
}

template <class R>
std::int32_t multiplyResponsesOver(double* re, double* im, const float* h, std::int32_t n) {
    using D = typename R::D;
    constexpr std::int32_t w = R::doubles;
    std::int32_t i = 0;
    for (; i + w <= n; i += w) {
        D u, v;
        R::loadPairs(h + 2 * i, u, v);
        const D x = R::load(re + i), y = R::load(im + i);
        const D pr = R::sub(R::mul(x, u), R::mul(y, v));
        const D pi = R::add(R::mul(x, v), R::mul(y, u));
        // One such lane stops the whole run before anything in this register is stored. The
        // returned i then points at untouched inputs, which the caller can multiply again in its
        // own way.
        if (R::any(R::both(R::isNaN(pr), R::isNaN(pi)))) break;
        R::store(re + i, pr);
        R::store(im + i, pi);
    }
    return i;
}

template <class R>
std::int32_t powerResponsesOver(float* out, const float* w, std::int32_t count, const double* p) {
    using F = typename R::F;
    constexpr std::int32_t lanes = R::floats;
    // The remainder is left to the caller: a count of 20 gives 16 with either 8 or 16 lanes,
    // leaving 4 values.
    const std::int32_t end = count & ~(lanes - 1);
    // Coefficients are narrowed to float before any arithmetic, as in the scalar version; working
    // in double and narrowing later would change the result bits.
    const F p0 = R::set1f(float(p[0])), p1 = R::set1f(float(p[1])), p2 = R::set1f(float(p[2]));
    const F p3 = R::set1f(float(p[3])), p4 = R::set1f(float(p[4])), p5 = R::set1f(float(p[5]));
    for (std::int32_t i = 0; i < end; i += lanes) {
        const F v = R::loadf(w + i);
        const F w2 = R::mulf(v, v);
        const F w4 = R::mulf(w2, w2);
        const F num = R::addf(R::addf(R::mulf(p0, w4), R::mulf(p1, w2)), p2);
        const F den = R::addf(R::addf(R::mulf(p3, w4), R::mulf(p4, w2)), p5);
        R::storef(out + i, R::mulf(R::loadf(out + i), R::divf(num, den)));
    }
    return end;
}

} // namespace

} // namespace dsp
