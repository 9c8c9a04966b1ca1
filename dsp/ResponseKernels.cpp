/*
 * Multiplies filter frequency responses into buffers that already hold values, so successive calls
 * build up a product. The three wide entry points only forward to the kernel table and hand back
 * its count of finished bins; their caller must carry on from that index. multiplyResponses does
 * the carrying on itself, passing one index through three stages: the table's kernel, a two-bin
 * SSE2 loop, then std::complex one bin at a time.
 */
#include "dsp/ResponseKernels.h"

#include "dsp/KernelTable.h"

#include <emmintrin.h>

namespace dsp {

std::int32_t biquadResponsesWide(const BiquadCoefficients* sets, std::int32_t count, const double* cosW,
                                 const double* sinW, double* hr, double* hi, std::int32_t m) {
    return kernels().biquadResponses(flatCoefficients(sets), count, cosW, sinW, hr, hi, m);
}

std::int32_t analogResponsesWide(const double* sections, std::int32_t count, const float* omegas, double* hr,
                                 double* hi, std::int32_t m) {
    return kernels().analogResponses(sections, count, omegas, hr, hi, m);
}

std::int32_t powerResponsesWide(float* out, const float* w, std::int32_t count, const double* p) {
    return kernels().powerResponses(out, w, count, p);
}

void multiplyByPowerResponseScalar(float* output, const float* frequencies, std::int32_t count,
                                   const double* p) {
    const float p0 = float(p[0]), p1 = float(p[1]), p2 = float(p[2]);
    const float p3 = float(p[3]), p4 = float(p[4]), p5 = float(p[5]);
    for (std::int32_t i = 0; i < count; ++i) {
        const float w2 = frequencies[i] * frequencies[i];
        const float w4 = w2 * w2;
        // Sums are grouped as in the four-lane loop, since a different grouping could round
        // differently. With p = {0, 0, 1, 0, 1, 1} and a frequency of 2, w2 is 4, num is 1 and den
        // is 5, so the output is scaled by 0.2.
        const float num = (p0 * w4 + p1 * w2) + p2;
        const float den = (p3 * w4 + p4 * w2) + p5;
        output[i] = output[i] * (num / den);
    }
}

void multiplyByPowerResponse(float* output, const float* frequencies, std::int32_t count,
                             const double* p) {
    const __m128 p0 = _mm_set1_ps(float(p[0])), p1 = _mm_set1_ps(float(p[1])),
                 p2 = _mm_set1_ps(float(p[2]));
    const __m128 p3 = _mm_set1_ps(float(p[3])), p4 = _mm_set1_ps(float(p[4])),
                 p5 = _mm_set1_ps(float(p[5]));
    for (std::int32_t i = 0; i < count; i += 4) {
        // The aligned load faults on an address that is not a multiple of 16. With count 5 the
        // loop runs at i = 0 and 4 and so touches values 0 to 7.
        const __m128 w = _mm_load_ps(frequencies + i);
        const __m128 w2 = _mm_mul_ps(w, w);
        const __m128 w4 = _mm_mul_ps(w2, w2);
        const __m128 num = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p0, w4), _mm_mul_ps(p1, w2)), p2);
        const __m128 den = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p3, w4), _mm_mul_ps(p4, w2)), p5);
        _mm_store_ps(output + i, _mm_mul_ps(_mm_load_ps(output + i), _mm_div_ps(num, den)));
    }
}

void multiplyResponses(double* re, double* im, const std::complex<float>* h, std::int32_t n) {
    const float* hf = reinterpret_cast<const float*>(h);
    // The kernel may stop short of its last full register when it meets a NaN product, so i is a
    // resume point and not simply n rounded down. With n = 11 and four clean bins per register, it
    // does 8, the pair loop does 8 and 9, and the last loop does 10.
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
        // Leaving before the stores keeps this pair's inputs intact for the loop below, which then
        // takes every remaining bin, not just this pair.
        if (_mm_movemask_pd(_mm_and_pd(_mm_cmpunord_pd(pr, pr), _mm_cmpunord_pd(pi, pi))) != 0) break;
        _mm_storeu_pd(re + i, pr);
        _mm_storeu_pd(im + i, pi);
    }
    for (; i < n; ++i) {
        // Both parts are read before either is written, because each result needs the old re and
        // im.
        const double x = re[i], y = im[i];
        const double u = h[i].real(), v = h[i].imag();
        const std::complex<double> p = std::complex<double>(x, y) * std::complex<double>(u, v);
        re[i] = p.real();
        im[i] = p.imag();
    }
}

} // namespace dsp
