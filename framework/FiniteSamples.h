// Host audio enters the processor through these: a sample that is not a finite number (its
// exponent bits all set: NaN or an infinity) becomes 0, and a finite one is bounded to
// +-kMaxSampleLevel (about +180 dBFS, beyond any real signal), so that no filter downstream
// overflows on it.
#pragma once
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

inline constexpr float kMaxSampleLevel = 1e9f;

inline float finiteOrZero(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if ((bits & 0x7F800000u) == 0x7F800000u) return 0.0f;
    return x > kMaxSampleLevel ? kMaxSampleLevel : (x < -kMaxSampleLevel ? -kMaxSampleLevel : x);
}

// finiteOrZero on four samples: the bound by min and max (the same result for finite values), then
// the non-finite lanes cleared.
inline __m128 finiteOrZero4(__m128 x) {
    const __m128 exponent = _mm_castsi128_ps(_mm_set1_epi32(0x7F800000));
    const __m128 nonFinite = _mm_castsi128_ps(
        _mm_cmpeq_epi32(_mm_castps_si128(_mm_and_ps(x, exponent)), _mm_castps_si128(exponent)));
    const __m128 bounded = _mm_max_ps(_mm_min_ps(x, _mm_set1_ps(kMaxSampleLevel)), _mm_set1_ps(-kMaxSampleLevel));
    return _mm_andnot_ps(nonFinite, bounded);
}

inline void copyFiniteSamples(const float* in, float* out, std::int32_t n) {
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + i, finiteOrZero4(_mm_loadu_ps(in + i)));
    for (; i < n; ++i) out[i] = finiteOrZero(in[i]);
}

inline void scrubNonFiniteSamples(float* samples, std::int32_t n) { copyFiniteSamples(samples, samples, n); }
