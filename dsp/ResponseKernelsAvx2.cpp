// The response kernels on four bins per 256-bit register. Built with AVX2 enabled and called only
// after the CPU has been checked: it includes nothing but the intrinsics and keeps its helpers in
// an unnamed namespace. Each lane does the two-bin loop's operations in its order (no fused ones).
#include "dsp/ResponseKernelsWide.h"

#include <immintrin.h>

#define ORVELLA_INLINE inline __attribute__((always_inline))

namespace {

// divideComplex per lane: the branch chosen by selecting operands.
ORVELLA_INLINE void divide4(__m256d nr, __m256d ni, __m256d c, __m256d e, __m256d& qr, __m256d& qi) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d first = _mm256_cmp_pd(_mm256_andnot_pd(sign, c), _mm256_andnot_pd(sign, e), _CMP_GE_OS);
    const auto pick = [first](__m256d a, __m256d b) {
        return _mm256_or_pd(_mm256_and_pd(first, a), _mm256_andnot_pd(first, b));
    };
    const __m256d p = pick(c, e), q = pick(e, c);
    const __m256d r = _mm256_div_pd(q, p);
    const __m256d s = _mm256_add_pd(p, _mm256_mul_pd(q, r));
    const __m256d re = _mm256_add_pd(pick(nr, ni), _mm256_mul_pd(pick(ni, nr), r));
    const __m256d im = pick(_mm256_sub_pd(ni, _mm256_mul_pd(nr, r)), _mm256_sub_pd(_mm256_mul_pd(ni, r), nr));
    qr = _mm256_div_pd(re, s);
    qi = _mm256_div_pd(im, s);
}

} // namespace

std::int32_t biquadResponsesAvx2(const double* sets, std::int32_t count, const double* cosW, const double* sinW,
                                 double* hr, double* hi, std::int32_t m) {
    const std::int32_t end = m & ~3;
    if (end <= 0) return 0;
    const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd(), sign = _mm256_set1_pd(-0.0);
    for (std::int32_t k = 0; k < count; ++k) {
        const double* c = sets + 5 * k;
        const __m256d c0 = _mm256_set1_pd(c[0]), c1 = _mm256_set1_pd(c[1]), c2 = _mm256_set1_pd(c[2]);
        const __m256d c3 = _mm256_set1_pd(c[3]), c4 = _mm256_set1_pd(c[4]);
        for (std::int32_t i = 0; i < end; i += 4) {
            const __m256d z1r = _mm256_loadu_pd(cosW + i), z1i = _mm256_xor_pd(_mm256_loadu_pd(sinW + i), sign);
            const __m256d z2r = _mm256_sub_pd(_mm256_mul_pd(z1r, z1r), _mm256_mul_pd(z1i, z1i));
            const __m256d z2i = _mm256_add_pd(_mm256_mul_pd(z1r, z1i), _mm256_mul_pd(z1i, z1r));
            const __m256d dr = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(z1r, c3), one), _mm256_mul_pd(z2r, c4));
            const __m256d di = _mm256_add_pd(_mm256_mul_pd(z1i, c3), _mm256_mul_pd(z2i, c4));
            const __m256d skip =
                _mm256_and_pd(_mm256_cmp_pd(dr, zero, _CMP_EQ_OQ), _mm256_cmp_pd(di, zero, _CMP_EQ_OQ));
            if (_mm256_movemask_pd(skip) == 15) continue;
            const __m256d nr = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(z1r, c1), c0), _mm256_mul_pd(z2r, c2));
            const __m256d ni = _mm256_add_pd(_mm256_mul_pd(z1i, c1), _mm256_mul_pd(z2i, c2));
            __m256d qr, qi;
            divide4(nr, ni, dr, di, qr, qi);
            const __m256d a = _mm256_loadu_pd(hr + i), b = _mm256_loadu_pd(hi + i);
            const __m256d ur = _mm256_sub_pd(_mm256_mul_pd(a, qr), _mm256_mul_pd(b, qi));
            const __m256d ui = _mm256_add_pd(_mm256_mul_pd(a, qi), _mm256_mul_pd(b, qr));
            _mm256_storeu_pd(hr + i, _mm256_blendv_pd(ur, a, skip));
            _mm256_storeu_pd(hi + i, _mm256_blendv_pd(ui, b, skip));
        }
    }
    return end;
}

std::int32_t analogResponsesAvx2(const double* sections, std::int32_t count, const float* omegas, double* hr,
                                 double* hi, std::int32_t m) {
    const std::int32_t end = m & ~3;
    if (end <= 0) return 0;
    for (std::int32_t k = 0; k < count; ++k) {
        const double* p = sections + 7 * k;
        const __m256d vs = _mm256_set1_pd(p[0]);
        const __m256d b0 = _mm256_set1_pd(p[1]), b1 = _mm256_set1_pd(p[2]), b2 = _mm256_set1_pd(p[3]);
        const __m256d a0 = _mm256_set1_pd(p[4]), a1 = _mm256_set1_pd(p[5]), a2 = _mm256_set1_pd(p[6]);
        for (std::int32_t i = 0; i < end; i += 4) {
            const __m256d v = _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(omegas + i)), vs);
            const __m256d nr = _mm256_sub_pd(b0, _mm256_mul_pd(_mm256_mul_pd(b2, v), v)), ni = _mm256_mul_pd(b1, v);
            const __m256d dr = _mm256_sub_pd(a0, _mm256_mul_pd(_mm256_mul_pd(a2, v), v)), di = _mm256_mul_pd(a1, v);
            __m256d qr, qi;
            divide4(nr, ni, dr, di, qr, qi);
            const __m256d a = _mm256_loadu_pd(hr + i), b = _mm256_loadu_pd(hi + i);
            _mm256_storeu_pd(hr + i, _mm256_sub_pd(_mm256_mul_pd(a, qr), _mm256_mul_pd(b, qi)));
            _mm256_storeu_pd(hi + i, _mm256_add_pd(_mm256_mul_pd(a, qi), _mm256_mul_pd(b, qr)));
        }
    }
    return end;
}

std::int32_t multiplyResponsesAvx2(double* re, double* im, const float* h, std::int32_t n) {
    // Real parts to the low half, imaginary parts to the high half.
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256 hv = _mm256_permutevar8x32_ps(_mm256_loadu_ps(h + 2 * i), order);
        const __m256d u = _mm256_cvtps_pd(_mm256_castps256_ps128(hv));
        const __m256d v = _mm256_cvtps_pd(_mm256_extractf128_ps(hv, 1));
        const __m256d x = _mm256_loadu_pd(re + i), y = _mm256_loadu_pd(im + i);
        const __m256d pr = _mm256_sub_pd(_mm256_mul_pd(x, u), _mm256_mul_pd(y, v));
        const __m256d pi = _mm256_add_pd(_mm256_mul_pd(x, v), _mm256_mul_pd(y, u));
        if (_mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(pr, pr, _CMP_UNORD_Q), _mm256_cmp_pd(pi, pi, _CMP_UNORD_Q))))
            break;
        _mm256_storeu_pd(re + i, pr);
        _mm256_storeu_pd(im + i, pi);
    }
    return i;
}

std::int32_t powerResponsesAvx2(float* out, const float* w, std::int32_t count, const double* p) {
    const std::int32_t end = count & ~7;
    const __m256 p0 = _mm256_set1_ps(float(p[0])), p1 = _mm256_set1_ps(float(p[1])), p2 = _mm256_set1_ps(float(p[2]));
    const __m256 p3 = _mm256_set1_ps(float(p[3])), p4 = _mm256_set1_ps(float(p[4])), p5 = _mm256_set1_ps(float(p[5]));
    for (std::int32_t i = 0; i < end; i += 8) {
        const __m256 v = _mm256_loadu_ps(w + i);
        const __m256 w2 = _mm256_mul_ps(v, v);
        const __m256 w4 = _mm256_mul_ps(w2, w2);
        const __m256 num = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(p0, w4), _mm256_mul_ps(p1, w2)), p2);
        const __m256 den = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(p3, w4), _mm256_mul_ps(p4, w2)), p5);
        _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_loadu_ps(out + i), _mm256_div_ps(num, den)));
    }
    return end;
}
