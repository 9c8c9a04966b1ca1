#include "dsp/ResponseKernels.h"

#include "dsp/CpuFeatures.h"
#include "dsp/ResponseKernelsWide.h"

#include <emmintrin.h>

namespace {

// Two doubles per 128 bits.
std::int32_t& kernelWidth() {
    static std::int32_t width = cpuVectorBits() / 64;
    return width;
}

} // namespace

std::int32_t responseKernelWidth() { return kernelWidth(); }

std::int32_t responseUseKernelWidth(std::int32_t width) {
    kernelWidth() = cpuVectorBitsAtMost(width * 64) / 64;
    return kernelWidth();
}

std::int32_t biquadResponsesWide(const double* sets, std::int32_t count, const double* cosW, const double* sinW,
                                 double* hr, double* hi, std::int32_t m) {
    switch (kernelWidth()) {
    case 8: return biquadResponsesAvx512(sets, count, cosW, sinW, hr, hi, m);
    case 4: return biquadResponsesAvx2(sets, count, cosW, sinW, hr, hi, m);
    default: return 0;
    }
}

std::int32_t analogResponsesWide(const double* sections, std::int32_t count, const float* omegas, double* hr,
                                 double* hi, std::int32_t m) {
    switch (kernelWidth()) {
    case 8: return analogResponsesAvx512(sections, count, omegas, hr, hi, m);
    case 4: return analogResponsesAvx2(sections, count, omegas, hr, hi, m);
    default: return 0;
    }
}

std::int32_t powerResponsesWide(float* out, const float* w, std::int32_t count, const double* p) {
    switch (kernelWidth()) {
    case 8: return powerResponsesAvx512(out, w, count, p);
    case 4: return powerResponsesAvx2(out, w, count, p);
    default: return 0;
    }
}

void multiplyResponses(double* re, double* im, const std::complex<float>* h, std::int32_t n) {
    const float* hf = reinterpret_cast<const float*>(h);
    std::int32_t i = 0;
    if (kernelWidth() == 8) i = multiplyResponsesAvx512(re, im, hf, n);
    else if (kernelWidth() == 4) i = multiplyResponsesAvx2(re, im, hf, n);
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
