/*
 * Computes an FIR as a sum of delayed inputs weighted by coefficients. firFilter produces four
 * outputs per outer round with SSE and hands unaligned buffers to the scalar loop. Both read
 * inputs before the current one, so output must not overwrite samples still needed as history.
 */
#include "dsp/fft/FirFilter.h"

#include <emmintrin.h>

#include <cstdint>

namespace dsp {

namespace {

bool aligned16(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0; }

std::int32_t roundUp4(std::int32_t n) { return (n + 3) & ~3; }

} // namespace

void firFilterScalar(const float* input, float* output, std::int32_t count, const float* coefficients,
                     std::int32_t taps) {
    for (std::int32_t i = 0; i < count; ++i) {
        float acc = 0.0f;
        for (std::int32_t j = 0; j < taps; ++j) acc += coefficients[j] * input[i - j];
        output[i] = acc;
    }
}

void firFilter(const float* input, float* output, std::int32_t count, const float* coefficients,
               std::int32_t taps) {
    if (!aligned16(input) || !aligned16(output)) {
        firFilterScalar(input, output, count, coefficients, taps);
        return;
    }
    // A count of 5 gives n = 8, so outputs 5 to 7 are written too.
    const std::int32_t n = roundUp4(count);
    const std::int32_t t4 = roundUp4(taps);
    for (std::int32_t i = 0; i < n; i += 4) {
        __m128 acc = _mm_setzero_ps();
        const float* x = input + i;
        for (std::int32_t j = 0; j < t4; j += 4) {
            const __m128 h = _mm_loadu_ps(coefficients + j);
            // lanes: outputs i .. i+3; tap j + k reads x[i - j - k .. i - j - k + 3]
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_shuffle_ps(h, h, 0x00), _mm_loadu_ps(x - j)));
            // The shuffle repeats tap j + 1 in all four lanes; at i = 4, j = 0 it weighs
            // input[3..6] for outputs 4..7.
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_shuffle_ps(h, h, 0x55), _mm_loadu_ps(x - j - 1)));
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_shuffle_ps(h, h, 0xAA), _mm_loadu_ps(x - j - 2)));
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_shuffle_ps(h, h, 0xFF), _mm_loadu_ps(x - j - 3)));
        }
        // This store faults on an unaligned address; steps of four floats keep output + i aligned.
        _mm_store_ps(output + i, acc);
    }
}

} // namespace dsp
