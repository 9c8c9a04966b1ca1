// Built with AVX-512 F enabled and called only where the CPU has it.
#include "dsp/fft/BinProductsAvx512.h"

#include <immintrin.h>

namespace {

template <bool Add>
std::int32_t product(const float* a, const float* b, float* out, std::int32_t half, std::int32_t j0,
                     std::int32_t j1) {
    std::int32_t j = j0;
    for (; j + 16 <= j1; j += 16) {
        const __m512 ar = _mm512_loadu_ps(a + j), ai = _mm512_loadu_ps(a + half + j);
        const __m512 br = _mm512_loadu_ps(b + j), bi = _mm512_loadu_ps(b + half + j);
        __m512 re = _mm512_sub_ps(_mm512_mul_ps(ar, br), _mm512_mul_ps(ai, bi));
        __m512 im = _mm512_add_ps(_mm512_mul_ps(ai, br), _mm512_mul_ps(ar, bi));
        if (Add) {
            re = _mm512_add_ps(_mm512_loadu_ps(out + j), re);
            im = _mm512_add_ps(_mm512_loadu_ps(out + half + j), im);
        }
        _mm512_storeu_ps(out + j, re);
        _mm512_storeu_ps(out + half + j, im);
    }
    return j;
}

template <bool Add>
std::int32_t rowProduct(const float* a, const float* const* b, float* const* out, std::int32_t n, std::int32_t half,
                        std::int32_t j0, std::int32_t j1) {
    std::int32_t j = j0;
    for (std::int32_t i = 0; i < n; ++i) j = product<Add>(a, b[i], out[i], half, j0, j1);
    return j;
}

} // namespace

std::int32_t multiplyBinsRowAvx512(const float* a, const float* const* b, float* const* out, std::int32_t n,
                                   std::int32_t half, std::int32_t j0, std::int32_t j1) {
    return rowProduct<false>(a, b, out, n, half, j0, j1);
}

std::int32_t multiplyAddBinsRowAvx512(const float* a, const float* const* b, float* const* out, std::int32_t n,
                                      std::int32_t half, std::int32_t j0, std::int32_t j1) {
    return rowProduct<true>(a, b, out, n, half, j0, j1);
}
