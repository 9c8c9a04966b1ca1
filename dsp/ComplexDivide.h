// Complex quotient by Smith's scaling: one real division per component and no library call (the
// strict library division and hypot are far slower). Within a few ulps of the strict quotient for
// finite operands; a zero divisor gives non-finite values, as the strict one does.
#pragma once
#include <cmath>
#include <complex>

#include <emmintrin.h>

namespace dsp {

inline std::complex<double> divideComplex(std::complex<double> n, std::complex<double> d) {
    const double c = d.real(), e = d.imag();
    if (std::fabs(c) >= std::fabs(e)) {
        const double r = e / c;
        const double s = c + e * r;
        return {(n.real() + n.imag() * r) / s, (n.imag() - n.real() * r) / s};
    }
    const double r = c / e;
    const double s = c * r + e;
    return {(n.real() * r + n.imag()) / s, (n.imag() * r - n.real()) / s};
}

// Two quotients (nr + i ni) / (c + i e) at once with each lane's scalar bits: the branch of
// divideComplex is chosen per lane by selecting operands (sums are taken in either order, which
// IEEE addition does not tell apart), so each lane still pays three divisions.
inline void divideComplex2(__m128d nr, __m128d ni, __m128d c, __m128d e, __m128d& qr, __m128d& qi) {
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d first = _mm_cmpge_pd(_mm_andnot_pd(sign, c), _mm_andnot_pd(sign, e));
    const auto pick = [first](__m128d a, __m128d b) { return _mm_or_pd(_mm_and_pd(first, a), _mm_andnot_pd(first, b)); };
    const __m128d p = pick(c, e), q = pick(e, c);
    const __m128d r = _mm_div_pd(q, p);             // e / c, or c / e
    const __m128d s = _mm_add_pd(p, _mm_mul_pd(q, r)); // c + e r, or e + c r
    const __m128d re = _mm_add_pd(pick(nr, ni), _mm_mul_pd(pick(ni, nr), r));
    const __m128d im = pick(_mm_sub_pd(ni, _mm_mul_pd(nr, r)), _mm_sub_pd(_mm_mul_pd(ni, r), nr));
    qr = _mm_div_pd(re, s);
    qi = _mm_div_pd(im, s);
}

} // namespace dsp
