/*
 * Filters a block through one recursive second-order section in double precision, taking a fresh
 * coefficient set at each run boundary while the delayed inputs and outputs carry on across it.
 * The mono entry forwards to the scalar loop, and the stereo one performs the same operations in
 * the same order on two lanes. History is loaded from the state arrays once, kept in locals for
 * the whole block and stored once at the end.
 */
#include "dsp/BiquadRunKernels.h"

#include <emmintrin.h>

namespace dsp {

void biquadRunScalar(const float* input, float* output, double* state, const double* coefficients,
                     std::int32_t stride, const std::uint32_t* runLengths, std::int32_t runCount) {
    double x1 = state[0], x2 = state[1], y1 = state[2], y2 = state[3];
    std::int64_t pos = 0;
    for (std::int32_t r = 0; r < runCount; ++r) {
        const double* c = coefficients + std::int64_t(r) * stride;
        const double b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
        // Positions go on from the previous run: lengths 3 and 5 end at 3 and 8, and a zero length
        // passes straight to the next set.
        const std::int64_t end = pos + runLengths[r];
        for (; pos < end; ++pos) {
            const double x = input[pos];
            double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // Doubles near 1e-16 are about 1.2e-32 apart, so a y smaller than half of that is
            // rounded away and leaves exact zero, while y = 1 comes back unchanged. Floating-point
            // options that reassociate sums would cancel the pair.
            y = (y + 1e-16) - 1e-16;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            output[pos] = float(y);
        }
    }
    state[0] = x1;
    state[1] = x2;
    state[2] = y1;
    state[3] = y2;
}

void biquadRun(const float* input, float* output, double* state, const double* coefficients,
               std::int32_t stride, const std::uint32_t* runLengths, std::int32_t runCount) {
    // A single recursive channel has no four-wide form: the scalar double path is the fast one.
    biquadRunScalar(input, output, state, coefficients, stride, runLengths, runCount);
}

void biquadRunStereo(const float* input0, const float* input1, float* output0, float* output1,
                     double* state0, double* state1, const double* coefficients,
                     std::int32_t stride, const std::uint32_t* runLengths, std::int32_t runCount) {
    // lanes: [channel 0, channel 1]
    __m128d x1 = _mm_set_pd(state1[0], state0[0]);
    __m128d x2 = _mm_set_pd(state1[1], state0[1]);
    __m128d y1 = _mm_set_pd(state1[2], state0[2]);
    __m128d y2 = _mm_set_pd(state1[3], state0[3]);
    const __m128d tiny = _mm_set1_pd(1e-16);
    std::int64_t pos = 0;
    for (std::int32_t r = 0; r < runCount; ++r) {
        const double* c = coefficients + std::int64_t(r) * stride;
        const __m128d b0 = _mm_set1_pd(c[0]), b1 = _mm_set1_pd(c[1]), b2 = _mm_set1_pd(c[2]);
        const __m128d a1 = _mm_set1_pd(c[3]), a2 = _mm_set1_pd(c[4]);
        const std::int64_t end = pos + runLengths[r];
        for (; pos < end; ++pos) {
            const __m128d x = _mm_set_pd(double(input1[pos]), double(input0[pos]));
            __m128d y = _mm_add_pd(_mm_mul_pd(b0, x), _mm_mul_pd(b1, x1));
            y = _mm_add_pd(y, _mm_mul_pd(b2, x2));
            y = _mm_sub_pd(y, _mm_mul_pd(a1, y1));
            y = _mm_sub_pd(y, _mm_mul_pd(a2, y2));
            y = _mm_sub_pd(_mm_add_pd(y, tiny), tiny);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            const __m128 f = _mm_cvtpd_ps(y);  // [channel 0, channel 1, 0, 0]
            _mm_store_ss(output0 + pos, f);
            // 0x55 copies element 1 to the bottom, the one element a single store writes.
            _mm_store_ss(output1 + pos, _mm_shuffle_ps(f, f, 0x55));
        }
    }
    _mm_storel_pd(state0 + 0, x1);
    _mm_storeh_pd(state1 + 0, x1);
    _mm_storel_pd(state0 + 1, x2);
    _mm_storeh_pd(state1 + 1, x2);
    _mm_storel_pd(state0 + 2, y1);
    _mm_storeh_pd(state1 + 2, y1);
    _mm_storel_pd(state0 + 3, y2);
    _mm_storeh_pd(state1 + 3, y2);
}

} // namespace dsp
