/*
 * Does the numeric inner loops of filtering, decibel conversion and power-response shaping,
 * largely in SSE2 registers, beside scalar forms of the same arithmetic. Filter history belongs to
 * the caller: the FIR finds it in memory before the block, while the biquads load it from a state
 * array and store it back, so blocks must arrive in time order. Decibel conversion clamps the
 * magnitude, takes the logarithm and clamps again. The vector and scalar logarithms share
 * constants and order of operations, so a change to one has to be made in the other.
 */
#include "dsp/fft/Kernels.h"

#include <emmintrin.h>

#include <cstring>
#include <limits>

namespace dsp {

namespace {

bool aligned16(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0; }

// Adding 3 and clearing the low two bits gives 5 -> 8, while 8 stays 8 and 0 stays 0.
std::int32_t roundUp4(std::int32_t n) { return (n + 3) & ~3; }

float maxf(float a, float b) { return a > b ? a : b; }  // same NaN rule as maxps: b when unordered

// ---- logarithm constants (a minimax polynomial of ln(1 + x) on [sqrt(0.5) - 1, sqrt(2) - 1]) ----
constexpr float kSqrtHalf = 0.707106781186547524f;
// Highest power first, for Horner evaluation. The result is later multiplied by t^3, so kLogP0
// belongs to t^11 and kLogP8, close to 1/3, to t^3; the terms t and -t^2/2 are added separately.
constexpr float kLogP0 = 7.0376836292e-2f;
constexpr float kLogP1 = -1.1514610310e-1f;
constexpr float kLogP2 = 1.1676998740e-1f;
constexpr float kLogP3 = -1.2420140846e-1f;
constexpr float kLogP4 = 1.4249322787e-1f;
constexpr float kLogP5 = -1.6668057665e-1f;
constexpr float kLogP6 = 2.0000714765e-1f;
constexpr float kLogP7 = -2.4999993993e-1f;
constexpr float kLogP8 = 3.3333331174e-1f;
// kLn2High is 355/512, short enough that its product with any exponent here is exact in a float;
// kLn2Low then restores the rest of ln 2.
constexpr float kLn2Low = -2.12194440e-4f;  // ln 2 = kLn2High + kLn2Low
constexpr float kLn2High = 0.693359375f;
constexpr float kSmallestNormal = 1.17549435e-38f;
// Lifts even the smallest denormal, 2^-149, to 2^-124, which is a normal number; the -25 exponent
// offset undoes it.
constexpr float kDenormalScale = 33554432.0f;  // 2^25
constexpr float kDbPerNeper = 8.685889f;
// The logarithm of this input is about -200 dB, below kDbFloor, so the input clamp keeps zero out
// of the logarithm and the output clamp sets the visible floor.
constexpr float kDbFloorInput = 1e-10f;
constexpr float kDbFloor = -180.0f;

// Copying the bytes avoids the undefined behaviour of reading a float through an integer pointer.
inline std::uint32_t bitsOf(float x) {
    std::uint32_t u;
    std::memcpy(&u, &x, 4);
    return u;
}
inline float floatOf(std::uint32_t u) {
    float x;
    std::memcpy(&x, &u, 4);
    return x;
}

// Splits x into m * 2^e and returns ln(m) + e * ln 2. Lanes cannot branch apart, so each special
// case is computed for all four and selected by mask. For x = 8 the exponent field is 130, giving
// e = 4 and m = 0.5; m is below sqrt(0.5), so e becomes 3 and t = 0, leaving 3 ln 2 = 2.079.
inline __m128 logFour(__m128 x) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 valid = _mm_cmpgt_ps(x, zero);  // false for x <= 0 and for NaN
    const __m128 infinite = _mm_cmpeq_ps(x, _mm_set1_ps(std::numeric_limits<float>::infinity()));
    // Denormal inputs are scaled into the normal range first.
    const __m128 tiny = _mm_cmplt_ps(x, _mm_set1_ps(kSmallestNormal));
    // Negative lanes count as tiny too and get scaled; their result is replaced by NaN at the end.
    x = _mm_or_ps(_mm_andnot_ps(tiny, x), _mm_and_ps(tiny, _mm_mul_ps(x, _mm_set1_ps(kDenormalScale))));
    const __m128 eOffset = _mm_and_ps(tiny, _mm_set1_ps(-25.0f));

    const __m128i bits = _mm_castps_si128(x);
    // The bias is 126 rather than 127 because the mantissa is placed in [0.5, 1) below, not in [1,
    // 2).
    __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(126)));
    e = _mm_add_ps(e, eOffset);
    __m128 m = _mm_castsi128_ps(
        _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF)), _mm_set1_epi32(0x3F000000)));
    const __m128 low = _mm_cmplt_ps(m, _mm_set1_ps(kSqrtHalf));  // m in [0.5, sqrt 0.5): use 2m, e - 1
    e = _mm_sub_ps(e, _mm_and_ps(low, _mm_set1_ps(1.0f)));
    // Gives 2m - 1 in the low lanes and m - 1 in the others, so t stays within the polynomial's
    // interval.
    const __m128 t = _mm_add_ps(_mm_sub_ps(m, _mm_set1_ps(1.0f)), _mm_and_ps(low, m));

    const __m128 z = _mm_mul_ps(t, t);
    __m128 y = _mm_set1_ps(kLogP0);
    y = _mm_add_ps(_mm_mul_ps(y, t), _mm_set1_ps(kLogP1));
    y = _mm_add_ps(_mm_mul_ps(y, t), _mm_set1_ps(kLogP2));
    y = _mm_add_ps(_mm_mul_ps(y, t), _mm_set1_ps(kLogP3));
    y = _mm_add_ps(_mm_mul_ps(y, t), _mm_set1_ps(kLogP4));
    y = _mm_add_ps(_mm_mul_ps(y, t), _mm_set1_ps(kLogP5));
    y = _mm_add_ps(_mm_mul_ps(y, t), _mm_set1_ps(kLogP6));
    y = _mm_add_ps(_mm_mul_ps(y, t), _mm_set1_ps(kLogP7));
    y = _mm_add_ps(_mm_mul_ps(y, t), _mm_set1_ps(kLogP8));
    y = _mm_mul_ps(_mm_mul_ps(y, t), z);
    // The small corrections are summed before t and the large exponent term comes last, which
    // keeps rounding loss low.
    y = _mm_add_ps(y, _mm_mul_ps(e, _mm_set1_ps(kLn2Low)));
    y = _mm_sub_ps(y, _mm_mul_ps(z, _mm_set1_ps(0.5f)));
    __m128 r = _mm_add_ps(t, y);
    r = _mm_add_ps(r, _mm_mul_ps(e, _mm_set1_ps(kLn2High)));

    // Infinity would otherwise decode as 2^128 and come out as about 88.7.
    r = _mm_or_ps(_mm_andnot_ps(infinite, r), _mm_and_ps(infinite, x));
    const __m128 nan = _mm_set1_ps(std::numeric_limits<float>::quiet_NaN());
    return _mm_or_ps(_mm_and_ps(valid, r), _mm_andnot_ps(valid, nan));
}

} // namespace

// ---- FIR ------------------------------------------------------------------------------------------

void firFilterScalar(const float* input, float* output, std::int32_t count, const float* coefficients,
                     std::int32_t taps) {
    // Sample 0 already reaches back to input[-(taps - 1)]. The output must not overlap the input,
    // since later samples still read earlier inputs.
    for (std::int32_t i = 0; i < count; ++i) {
        float acc = 0.0f;
        for (std::int32_t j = 0; j < taps; ++j) acc += coefficients[j] * input[i - j];
        output[i] = acc;
    }
}

void firFilter(const float* input, float* output, std::int32_t count, const float* coefficients,
               std::int32_t taps) {
    // The store below requires a 16-byte aligned address. The fallback also writes exactly count
    // values, without the rounding up of the vector path.
    if (!aligned16(input) || !aligned16(output)) {
        firFilterScalar(input, output, count, coefficients, taps);
        return;
    }
    const std::int32_t n = roundUp4(count);
    const std::int32_t t4 = roundUp4(taps);
    // Works on four outputs at once: each coefficient is broadcast to all lanes and multiplied by
    // the input window shifted back by its tap index. With count = 6 and taps = 5, eight outputs
    // are written and eight coefficients read, and the oldest sample touched is input[-7].
    for (std::int32_t i = 0; i < n; i += 4) {
        __m128 acc = _mm_setzero_ps();
        const float* x = input + i;
        for (std::int32_t j = 0; j < t4; j += 4) {
            const __m128 h = _mm_loadu_ps(coefficients + j);
            // lanes: outputs i .. i+3; tap j + k reads x[i - j - k .. i - j - k + 3]
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_shuffle_ps(h, h, 0x00), _mm_loadu_ps(x - j)));
            // Every further tap starts one sample earlier, so these addresses cannot all be
            // aligned and need unaligned loads.
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_shuffle_ps(h, h, 0x55), _mm_loadu_ps(x - j - 1)));
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_shuffle_ps(h, h, 0xAA), _mm_loadu_ps(x - j - 2)));
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_shuffle_ps(h, h, 0xFF), _mm_loadu_ps(x - j - 3)));
        }
        _mm_store_ps(output + i, acc);
    }
}

// ---- Biquad runs ----------------------------------------------------------------------------------

void biquadRunScalar(const float* input, float* output, double* state, const double* coefficients,
                     std::int32_t stride, const std::uint32_t* runLengths, std::int32_t runCount) {
    // The history lives in locals across all runs, so a coefficient change does not reset the
    // filter.
    double x1 = state[0], x2 = state[1], y1 = state[2], y2 = state[3];
    std::int64_t pos = 0;
    for (std::int32_t r = 0; r < runCount; ++r) {
        // The stride counts doubles, not bytes; a stride of 0 applies the same five coefficients
        // to every run.
        const double* c = coefficients + std::int64_t(r) * stride;
        const double b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
        // Run lengths 3 and 5 filter samples 0..2 with the first set and 3..7 with the second. A
        // length of 0 skips its set.
        const std::int64_t end = pos + runLengths[r];
        for (; pos < end; ++pos) {
            const double x = input[pos];
            double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // Near 1e-16 a double resolves about 1e-32, so a y of 1e-40 vanishes in the sum and
            // leaves exactly 0. A decaying tail thus ends instead of lingering in slow denormals.
            // This relies on the compiler not simplifying the expression.
            y = (y + 1e-16) - 1e-16;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            // Only the output is narrowed to float; the feedback keeps the double value.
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
    // _mm_set_pd takes the high lane first, hence channel 1 before channel 0.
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
            // Both inputs are read before either output is written, which is what makes in-place
            // use work.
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
            // _mm_store_ss writes only the lowest lane, so channel 1 is first copied down into it.
            _mm_store_ss(output1 + pos, _mm_shuffle_ps(f, f, 0x55));
        }
    }
    // The low half goes back to channel 0 and the high half to channel 1, in the order x1, x2, y1,
    // y2.
    _mm_storel_pd(state0 + 0, x1);
    _mm_storeh_pd(state1 + 0, x1);
    _mm_storel_pd(state0 + 1, x2);
    _mm_storeh_pd(state1 + 1, x2);
    _mm_storel_pd(state0 + 2, y1);
    _mm_storeh_pd(state1 + 2, y1);
    _mm_storel_pd(state0 + 3, y2);
    _mm_storeh_pd(state1 + 3, y2);
}

// ---- Logarithm and decibels -----------------------------------------------------------------------

float logScalar(float x) {
    // Written as a negated comparison so that NaN is caught along with zero and negatives.
    if (!(x > 0.0f)) return std::numeric_limits<float>::quiet_NaN();
    if (x == std::numeric_limits<float>::infinity()) return x;
    float eOffset = 0.0f;
    if (x < kSmallestNormal) {
        x = x * kDenormalScale;
        eOffset = -25.0f;
    }
    // For x = 10 the exponent field is 130, so e = 4 and m = 0.625. That is below sqrt(0.5), so e
    // = 3 and t = 0.25, and the result is ln 1.25 + 3 ln 2 = 2.303.
    const std::uint32_t bits = bitsOf(x);
    float e = float(std::int32_t(bits >> 23) - 126);
    e = e + eOffset;
    const float m = floatOf((bits & 0x007FFFFFu) | 0x3F000000u);
    float t;
    if (m < kSqrtHalf) {
        e = e - 1.0f;
        t = (m - 1.0f) + m;
    } else {
        // The added zero mirrors the masked-out term of logFour.
        t = (m - 1.0f) + 0.0f;
    }
    const float z = t * t;
    float y = kLogP0;
    y = y * t + kLogP1;
    y = y * t + kLogP2;
    y = y * t + kLogP3;
    y = y * t + kLogP4;
    y = y * t + kLogP5;
    y = y * t + kLogP6;
    y = y * t + kLogP7;
    y = y * t + kLogP8;
    y = (y * t) * z;
    y = y + e * kLn2Low;
    y = y - z * 0.5f;
    float r = t + y;
    r = r + e * kLn2High;
    return r;
}

// Both arrays must be 16-byte aligned, and a count of 5 reads and writes eight values.
void logVector(const float* input, float* output, std::int32_t count) {
    for (std::int32_t i = 0; i < count; i += 4) _mm_store_ps(output + i, logFour(_mm_load_ps(input + i)));
}

float linearToDecibelsScalar(float x) {
    // Clearing the sign bit gives the magnitude. The argument order of maxf matters next: a NaN
    // input is replaced by the floor input and ends at -180 dB.
    const float a = floatOf(bitsOf(x) & 0x7FFFFFFFu);
    return maxf(kDbPerNeper * logScalar(maxf(a, kDbFloorInput)), kDbFloor);
}

void linearToDecibels(const float* input, float* output, std::int32_t count) {
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 floorIn = _mm_set1_ps(kDbFloorInput);
    const __m128 scale = _mm_set1_ps(kDbPerNeper);
    const __m128 floorOut = _mm_set1_ps(kDbFloor);
    // Groups of four, then the rest one by one: nothing past count is read or written, and the
    // arrays need no particular alignment.
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // _mm_max_ps returns its second operand when one is NaN, so the floor has to stay second
        // to match the scalar tail.
        const __m128 a = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(input + i), absMask), floorIn);
        _mm_storeu_ps(output + i, _mm_max_ps(_mm_mul_ps(scale, logFour(a)), floorOut));
    }
    for (; i < count; ++i)
        output[i] = linearToDecibelsScalar(input[i]);
}

// ---- Analog power response ------------------------------------------------------------------------

void multiplyByPowerResponseScalar(float* output, const float* frequencies, std::int32_t count,
                                   const double* p) {
    const float p0 = float(p[0]), p1 = float(p[1]), p2 = float(p[2]);
    const float p3 = float(p[3]), p4 = float(p[4]), p5 = float(p[5]);
    for (std::int32_t i = 0; i < count; ++i) {
        // Only even powers of w occur, so its sign has no effect. For w = 2 the numerator is 16 p0
        // + 4 p1 + p2.
        const float w2 = frequencies[i] * frequencies[i];
        const float w4 = w2 * w2;
        const float num = (p0 * w4 + p1 * w2) + p2;
        const float den = (p3 * w4 + p4 * w2) + p5;
        // The quotient is used unchecked, so p3, p4 and p5 have to keep the denominator away from
        // zero.
        output[i] = output[i] * (num / den);
    }
}

void multiplyByPowerResponse(float* output, const float* frequencies, std::int32_t count,
                             const double* p) {
    const __m128 p0 = _mm_set1_ps(float(p[0])), p1 = _mm_set1_ps(float(p[1])),
                 p2 = _mm_set1_ps(float(p[2]));
    const __m128 p3 = _mm_set1_ps(float(p[3])), p4 = _mm_set1_ps(float(p[4])),
                 p5 = _mm_set1_ps(float(p[5]));
    // Needs both arrays 16-byte aligned. Padding values past count are multiplied too.
    for (std::int32_t i = 0; i < count; i += 4) {
        const __m128 w = _mm_load_ps(frequencies + i);
        const __m128 w2 = _mm_mul_ps(w, w);
        const __m128 w4 = _mm_mul_ps(w2, w2);
        const __m128 num = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p0, w4), _mm_mul_ps(p1, w2)), p2);
        const __m128 den = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p3, w4), _mm_mul_ps(p4, w2)), p5);
        _mm_store_ps(output + i, _mm_mul_ps(_mm_load_ps(output + i), _mm_div_ps(num, den)));
    }
}

} // namespace dsp
