#include "dsp/ResponseKernels.h"

#include "dsp/KernelTable.h"

#include <emmintrin.h>

namespace dsp {

std::int32_t biquadResponsesWide(const double* sets, std::int32_t count, const double* cosW, const double* sinW,
                                 double* hr, double* hi, std::int32_t m) {
    return kernels().biquadResponses(sets, count, cosW, sinW, hr, hi, m);
}

std::int32_t analogResponsesWide(const double* sections, std::int32_t count, const float* omegas, double* hr,
                                 double* hi, std::int32_t m) {
    return kernels().analogResponses(sections, count, omegas, hr, hi, m);
}

std::int32_t powerResponsesWide(float* out, const float* w, std::int32_t count, const double* p) {
    return kernels().powerResponses(out, w, count, p);
}

void multiplyResponses(double* re, double* im, const std::complex<float>* h, std::int32_t n) {
    const float* hf = reinterpret_cast<const float*>(h);
    std::int32_t i = kernels().multiplyResponses(re, im, hf, n);
    // Two products per register: (x u - y v, x v + y u), as std::complex<double> computes them;
    // a pair where a product is NaN in both parts goes through std::complex (its recovery of
    // infinities).
    for (; i + 2 <= n; i += 2) {
        const __m128 hv = _mm_loadu_ps(hf + 2 * i);
        const __m128d u = _mm_cvtps_pd(_mm_shuffle_ps(hv, hv, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128d v = _mm_cvtps_pd(_mm_shuffle_ps(hv, hv, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128d x = _mm_loadu_pd(re + i), y = _mm_loadu_pd(im + i);
        const __m128d pr = _mm_sub_pd(_mm_mul_pd(x, u), _mm_mul_pd(y, v));
        const __m128d pi = _mm_add_pd(_mm_mul_pd(x, v), _mm_mul_pd(y, u));
        if (_mm_movemask_pd(_mm_and_pd(_mm_cmpunord_pd(pr, pr), _mm_cmpunord_pd(pi, pi))) != 0) break;
        _mm_storeu_pd(re + i, pr);
        _mm_storeu_pd(im + i, pi);
    }
    for (; i < n; ++i) {
        const double x = re[i], y = im[i];
        const double u = h[i].real(), v = h[i].imag();
        const std::complex<double> p = std::complex<double>(x, y) * std::complex<double>(u, v);
        re[i] = p.real();
        im[i] = p.imag();
    }
}

} // namespace dsp
