// The spectrum products eight bins per register; called only where the CPU has AVX2 (this file is
// built with it). Each bin sees the operations of the four-wide loop, so the results are the same.
#include "dsp/fft/SpectrumProductsAvx2.h"

#include <immintrin.h>

namespace {

// Multiplies spectra stored as real parts in the first half and imaginary parts in the second. Bin
// 0 is special: its two slots hold the purely real DC and Nyquist values.
template <bool Add>
void product(const float* a, const float* b, float* out, std::int32_t length, std::int32_t first, std::int32_t count) {
    const std::int32_t half = length / 2;
    // Both ends round down alike, so consecutive ranges meet without gap or overlap. At length 16,
    // range 0..5 yields no bins and 6..15 yields bins 0..7.
    const std::int32_t j0 = (first / 2) & ~3;
    const std::int32_t j1 = ((first + count) / 2) & ~3;
    // Taken before the loop, which overwrites both slots with a complex product.
    const float dc = a[0] * b[0], nyquist = a[half] * b[half];
    const float oldDc = out[0], oldNyquist = out[half];
    std::int32_t j = j0;
    for (; j + 8 <= j1; j += 8) {
        // Unaligned loads, since j0 is only a multiple of four.
        const __m256 ar = _mm256_loadu_ps(a + j), ai = _mm256_loadu_ps(a + half + j);
        const __m256 br = _mm256_loadu_ps(b + j), bi = _mm256_loadu_ps(b + half + j);
        // Fusing multiply and subtract would change the rounding.
        __m256 re = _mm256_sub_ps(_mm256_mul_ps(ar, br), _mm256_mul_ps(ai, bi));
        __m256 im = _mm256_add_ps(_mm256_mul_ps(ai, br), _mm256_mul_ps(ar, bi));
        if (Add) {
            re = _mm256_add_ps(_mm256_loadu_ps(out + j), re);
            im = _mm256_add_ps(_mm256_loadu_ps(out + half + j), im);
        }
        _mm256_storeu_ps(out + j, re);
        _mm256_storeu_ps(out + half + j, im);
    }
    // Runs at most once, for four leftover bins, and needs 16-byte alignment.
    for (; j < j1; j += 4) {
        const __m128 ar = _mm_load_ps(a + j), ai = _mm_load_ps(a + half + j);
        const __m128 br = _mm_load_ps(b + j), bi = _mm_load_ps(b + half + j);
        __m128 re = _mm_sub_ps(_mm_mul_ps(ar, br), _mm_mul_ps(ai, bi));
        __m128 im = _mm_add_ps(_mm_mul_ps(ai, br), _mm_mul_ps(ar, bi));
        if (Add) {
            re = _mm_add_ps(_mm_load_ps(out + j), re);
            im = _mm_add_ps(_mm_load_ps(out + half + j), im);
        }
        _mm_store_ps(out + j, re);
        _mm_store_ps(out + half + j, im);
    }
    // Only the call that covered bin 0 repairs it, so accumulation adds DC and Nyquist once.
    if (j0 == 0 && j1 > 0) {
        out[0] = Add ? oldDc + dc : dc;
        out[half] = Add ? oldNyquist + nyquist : nyquist;
    }
}

} // namespace

void multiplySpectraAvx2(const float* a, const float* b, float* out, std::int32_t length, std::int32_t first,
                         std::int32_t count) {
    product<false>(a, b, out, length, first, count);
}

void multiplyAddSpectraAvx2(const float* a, const float* b, float* out, std::int32_t length, std::int32_t first,
                            std::int32_t count) {
    product<true>(a, b, out, length, first, count);
}
