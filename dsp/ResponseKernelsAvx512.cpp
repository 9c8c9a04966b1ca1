// The response kernels on eight bins per 512-bit register. Built with AVX-512 F and DQ enabled and
// called only after the CPU has been checked: it includes nothing but the intrinsics and keeps its
// helpers in an unnamed namespace. Each lane does the two-bin loop's operations in its order (no
// fused ones); masks take the place of the two-bin loop's bitwise selections.
#include "dsp/ResponseKernelsWide.h"

#include <immintrin.h>

#define ORVELLA_INLINE inline __attribute__((always_inline))

namespace {

// divideComplex per lane: the branch chosen by selecting operands.
ORVELLA_INLINE void divide8(__m512d nr, __m512d ni, __m512d c, __m512d e, __m512d& qr, __m512d& qi) {
    const __mmask8 first = _mm512_cmp_pd_mask(_mm512_abs_pd(c), _mm512_abs_pd(e), _CMP_GE_OS);
    const auto pick = [first](__m512d a, __m512d b) { return _mm512_mask_blend_pd(first, b, a); };
    const __m512d p = pick(c, e), q = pick(e, c);
    const __m512d r = _mm512_div_pd(q, p);
    const __m512d s = _mm512_add_pd(p, _mm512_mul_pd(q, r));
    const __m512d re = _mm512_add_pd(pick(nr, ni), _mm512_mul_pd(pick(ni, nr), r));
    const __m512d im = pick(_mm512_sub_pd(ni, _mm512_mul_pd(nr, r)), _mm512_sub_pd(_mm512_mul_pd(ni, r), nr));
    qr = _mm512_div_pd(re, s);
    qi = _mm512_div_pd(im, s);
}

} // namespace

std::int32_t biquadResponsesAvx512(const double* sets, std::int32_t count, const double* cosW, const double* sinW,
                                   double* hr, double* hi, std::int32_t m) {
    const std::int32_t end = m & ~7;
    if (end <= 0) return 0;
    const __m512d one = _mm512_set1_pd(1.0), zero = _mm512_setzero_pd(), sign = _mm512_set1_pd(-0.0);
    for (std::int32_t k = 0; k < count; ++k) {
        const double* c = sets + 5 * k;
        const __m512d c0 = _mm512_set1_pd(c[0]), c1 = _mm512_set1_pd(c[1]), c2 = _mm512_set1_pd(c[2]);
        const __m512d c3 = _mm512_set1_pd(c[3]), c4 = _mm512_set1_pd(c[4]);
        for (std::int32_t i = 0; i < end; i += 8) {
            const __m512d z1r = _mm512_loadu_pd(cosW + i), z1i = _mm512_xor_pd(_mm512_loadu_pd(sinW + i), sign);
            const __m512d z2r = _mm512_sub_pd(_mm512_mul_pd(z1r, z1r), _mm512_mul_pd(z1i, z1i));
            const __m512d z2i = _mm512_add_pd(_mm512_mul_pd(z1r, z1i), _mm512_mul_pd(z1i, z1r));
            const __m512d dr = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(z1r, c3), one), _mm512_mul_pd(z2r, c4));
            const __m512d di = _mm512_add_pd(_mm512_mul_pd(z1i, c3), _mm512_mul_pd(z2i, c4));
            const __mmask8 skip = _mm512_cmp_pd_mask(dr, zero, _CMP_EQ_OQ) & _mm512_cmp_pd_mask(di, zero, _CMP_EQ_OQ);
            if (skip == 0xFF) continue;
            const __m512d nr = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(z1r, c1), c0), _mm512_mul_pd(z2r, c2));
            const __m512d ni = _mm512_add_pd(_mm512_mul_pd(z1i, c1), _mm512_mul_pd(z2i, c2));
            __m512d qr, qi;
            divide8(nr, ni, dr, di, qr, qi);
            const __m512d a = _mm512_loadu_pd(hr + i), b = _mm512_loadu_pd(hi + i);
            const __m512d ur = _mm512_sub_pd(_mm512_mul_pd(a, qr), _mm512_mul_pd(b, qi));
            const __m512d ui = _mm512_add_pd(_mm512_mul_pd(a, qi), _mm512_mul_pd(b, qr));
            _mm512_storeu_pd(hr + i, _mm512_mask_blend_pd(skip, ur, a));
            _mm512_storeu_pd(hi + i, _mm512_mask_blend_pd(skip, ui, b));
        }
    }
    return end;
}

std::int32_t analogResponsesAvx512(const double* sections, std::int32_t count, const float* omegas, double* hr,
                                   double* hi, std::int32_t m) {
    const std::int32_t end = m & ~7;
    if (end <= 0) return 0;
    for (std::int32_t k = 0; k < count; ++k) {
        const double* p = sections + 7 * k;
        const __m512d vs = _mm512_set1_pd(p[0]);
        const __m512d b0 = _mm512_set1_pd(p[1]), b1 = _mm512_set1_pd(p[2]), b2 = _mm512_set1_pd(p[3]);
        const __m512d a0 = _mm512_set1_pd(p[4]), a1 = _mm512_set1_pd(p[5]), a2 = _mm512_set1_pd(p[6]);
        for (std::int32_t i = 0; i < end; i += 8) {
            const __m512d v = _mm512_mul_pd(_mm512_cvtps_pd(_mm256_loadu_ps(omegas + i)), vs);
            const __m512d nr = _mm512_sub_pd(b0, _mm512_mul_pd(_mm512_mul_pd(b2, v), v)), ni = _mm512_mul_pd(b1, v);
            const __m512d dr = _mm512_sub_pd(a0, _mm512_mul_pd(_mm512_mul_pd(a2, v), v)), di = _mm512_mul_pd(a1, v);
            __m512d qr, qi;
            divide8(nr, ni, dr, di, qr, qi);
            const __m512d a = _mm512_loadu_pd(hr + i), b = _mm512_loadu_pd(hi + i);
            _mm512_storeu_pd(hr + i, _mm512_sub_pd(_mm512_mul_pd(a, qr), _mm512_mul_pd(b, qi)));
            _mm512_storeu_pd(hi + i, _mm512_add_pd(_mm512_mul_pd(a, qi), _mm512_mul_pd(b, qr)));
        }
    }
    return end;
}

std::int32_t multiplyResponsesAvx512(double* re, double* im, const float* h, std::int32_t n) {
    // Real parts to the low half, imaginary parts to the high half.
    const __m512i order = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d hv = _mm512_castps_pd(_mm512_permutexvar_ps(order, _mm512_loadu_ps(h + 2 * i)));
        const __m512d u = _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_castpd512_pd256(hv)));
        const __m512d v = _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(hv, 1)));
        const __m512d x = _mm512_loadu_pd(re + i), y = _mm512_loadu_pd(im + i);
        const __m512d pr = _mm512_sub_pd(_mm512_mul_pd(x, u), _mm512_mul_pd(y, v));
        const __m512d pi = _mm512_add_pd(_mm512_mul_pd(x, v), _mm512_mul_pd(y, u));
        if (_mm512_cmp_pd_mask(pr, pr, _CMP_UNORD_Q) & _mm512_cmp_pd_mask(pi, pi, _CMP_UNORD_Q)) break;
        _mm512_storeu_pd(re + i, pr);
        _mm512_storeu_pd(im + i, pi);
    }
    return i;
}

std::int32_t powerResponsesAvx512(float* out, const float* w, std::int32_t count, const double* p) {
    const std::int32_t end = count & ~15;
    const __m512 p0 = _mm512_set1_ps(float(p[0])), p1 = _mm512_set1_ps(float(p[1])), p2 = _mm512_set1_ps(float(p[2]));
    const __m512 p3 = _mm512_set1_ps(float(p[3])), p4 = _mm512_set1_ps(float(p[4])), p5 = _mm512_set1_ps(float(p[5]));
    for (std::int32_t i = 0; i < end; i += 16) {
        const __m512 v = _mm512_loadu_ps(w + i);
        const __m512 w2 = _mm512_mul_ps(v, v);
        const __m512 w4 = _mm512_mul_ps(w2, w2);
        const __m512 num = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(p0, w4), _mm512_mul_ps(p1, w2)), p2);
        const __m512 den = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(p3, w4), _mm512_mul_ps(p4, w2)), p5);
        _mm512_storeu_ps(out + i, _mm512_mul_ps(_mm512_loadu_ps(out + i), _mm512_div_ps(num, den)));
    }
    return end;
}
