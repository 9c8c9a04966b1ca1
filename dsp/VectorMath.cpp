/*
 * Computes natural logarithms and decibel levels of floats, four at a time with SSE2 or singly.
 * Both logarithm paths split a value into a power of two and a mantissa near 1, evaluate a
 * polynomial on the mantissa, and add the exponent times ln 2. The decibel functions take the
 * magnitude, raise it to a small floor, call the logarithm, then scale and clamp. Vector and
 * scalar versions mirror each other step by step, and linearToDecibels mixes them within one
 * array, so a change to one must be made in the other.
 */
#include "dsp/VectorMath.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace dsp {

namespace {

float maxf(float a, float b) { return a > b ? a : b; }  // same NaN rule as maxps: b when unordered

// ---- logarithm constants (a minimax polynomial of ln(1 + x) on [sqrt(0.5) - 1, sqrt(2) - 1]) ----
constexpr float kSqrtHalf = 0.707106781186547524f;
// Listed from the highest power down, the order in which the Horner steps use them.
constexpr float kLogP0 = 7.0376836292e-2f;
constexpr float kLogP1 = -1.1514610310e-1f;
constexpr float kLogP2 = 1.1676998740e-1f;
constexpr float kLogP3 = -1.2420140846e-1f;
constexpr float kLogP4 = 1.4249322787e-1f;
constexpr float kLogP5 = -1.6668057665e-1f;
constexpr float kLogP6 = 2.0000714765e-1f;
constexpr float kLogP7 = -2.4999993993e-1f;
constexpr float kLogP8 = 3.3333331174e-1f;
constexpr float kLn2Low = -2.12194440e-4f;  // ln 2 = kLn2High + kLn2Low
// This is 355/512, which needs only 9 significant bits, so its product with a small whole exponent
// is exact in a float. The low part carries the correction.
constexpr float kLn2High = 0.693359375f;
constexpr float kSmallestNormal = 1.17549435e-38f;
// Large enough for the smallest denormal: 2^-149 becomes 2^-124, which is normal. The -25 exponent
// offset undoes the scaling.
constexpr float kDenormalScale = 33554432.0f;  // 2^25
constexpr float kDbPerNeper = 8.685889f;
// The input floor alone would give about -200 dB, so kDbFloor decides the lowest output, reached
// at magnitudes of about 1e-9 and below.
constexpr float kDbFloorInput = 1e-10f;
constexpr float kDbFloor = -180.0f;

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

inline __m128 logFour(__m128 x) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 valid = _mm_cmpgt_ps(x, zero);  // false for x <= 0 and for NaN
    const __m128 infinite = _mm_cmpeq_ps(x, _mm_set1_ps(std::numeric_limits<float>::infinity()));
    // Denormal inputs are scaled into the normal range first.
    const __m128 tiny = _mm_cmplt_ps(x, _mm_set1_ps(kSmallestNormal));
    // Negative lanes also count as tiny and go on to produce meaningless values, which the valid
    // mask replaces at the end.
    x = _mm_or_ps(_mm_andnot_ps(tiny, x), _mm_and_ps(tiny, _mm_mul_ps(x, _mm_set1_ps(kDenormalScale))));
    const __m128 eOffset = _mm_and_ps(tiny, _mm_set1_ps(-25.0f));

    const __m128i bits = _mm_castps_si128(x);
    // Subtracting 126 instead of the usual bias of 127 matches a mantissa placed in [0.5, 1). For
    // x = 10 the field is 130, so e = 4 and m = 0.625; that is below sqrt 0.5, so e becomes 3 and
    // t = 2m - 1 = 0.25, and ln 10 = 3 ln 2 + ln 1.25.
    __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(126)));
    e = _mm_add_ps(e, eOffset);
    __m128 m = _mm_castsi128_ps(
        _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF)), _mm_set1_epi32(0x3F000000)));
    const __m128 low = _mm_cmplt_ps(m, _mm_set1_ps(kSqrtHalf));  // m in [0.5, sqrt 0.5): use 2m, e - 1
    e = _mm_sub_ps(e, _mm_and_ps(low, _mm_set1_ps(1.0f)));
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
    // From here the sum is t - z/2 + t^3 P(t) plus the exponent part. Small terms are added first
    // and the large e * kLn2High last, so that their low bits are not lost early.
    y = _mm_mul_ps(_mm_mul_ps(y, t), z);
    y = _mm_add_ps(y, _mm_mul_ps(e, _mm_set1_ps(kLn2Low)));
    y = _mm_sub_ps(y, _mm_mul_ps(z, _mm_set1_ps(0.5f)));
    __m128 r = _mm_add_ps(t, y);
    r = _mm_add_ps(r, _mm_mul_ps(e, _mm_set1_ps(kLn2High)));

    // Infinity would otherwise decode as an ordinary number with exponent field 255 and give a
    // finite logarithm.
    r = _mm_or_ps(_mm_andnot_ps(infinite, r), _mm_and_ps(infinite, x));
    const __m128 nan = _mm_set1_ps(std::numeric_limits<float>::quiet_NaN());
    return _mm_or_ps(_mm_and_ps(valid, r), _mm_andnot_ps(valid, nan));
}

} // namespace

float logScalar(float x) {
    // Written as a negated comparison so that NaN is caught too; x <= 0 would let it through.
    if (!(x > 0.0f)) return std::numeric_limits<float>::quiet_NaN();
    if (x == std::numeric_limits<float>::infinity()) return x;
    float eOffset = 0.0f;
    if (x < kSmallestNormal) {
        x = x * kDenormalScale;
        eOffset = -25.0f;
    }
    const std::uint32_t bits = bitsOf(x);
    float e = float(std::int32_t(bits >> 23) - 126);
    e = e + eOffset;
    const float m = floatOf((bits & 0x007FFFFFu) | 0x3F000000u);
    float t;
    if (m < kSqrtHalf) {
        e = e - 1.0f;
        t = (m - 1.0f) + m;
    } else {
        // Adding zero mirrors the vector code, where the masked m is zero in these lanes.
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

void logVector(const float* input, float* output, std::int32_t count) {
    for (std::int32_t i = 0; i < count; i += 4) _mm_store_ps(output + i, logFour(_mm_load_ps(input + i)));
}

float linearToDecibelsScalar(float x) {
    const float a = floatOf(bitsOf(x) & 0x7FFFFFFFu);
    // maxf returns its second argument when unordered, so the floor must come second: a NaN input
    // becomes kDbFloorInput and ends as -180, the same result as for 0.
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
        // _mm_max_ps also returns its second operand for a NaN, so swapping the operands would let
        // NaN through to the output.
        const __m128 a = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(input + i), absMask), floorIn);
        _mm_storeu_ps(output + i, _mm_max_ps(_mm_mul_ps(scale, logFour(a)), floorOut));
    }
    // With count 10, the groups cover 0 to 7 and this loop does 8 and 9.
    for (; i < count; ++i)
        output[i] = linearToDecibelsScalar(input[i]);
}

} // namespace dsp
