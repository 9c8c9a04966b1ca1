// Host audio enters the processor through these, and the processor's output leaves through
// them: a sample that is not a finite number (its exponent bits all set: NaN or an infinity)
// becomes 0, and a finite one is bounded to +-kMaxSampleLevel (about +180 dBFS, beyond any real
// signal), so that no filter downstream, ours or the host's, overflows on it.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace framework {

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

// Magnitudes compared as bit patterns: NaN and the infinities lie above the bound's.
inline constexpr std::int32_t kMaxSampleLevelBits = std::bit_cast<std::int32_t>(kMaxSampleLevel);

inline bool outOfRange(float x) {
    std::int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7FFFFFFF) > kMaxSampleLevelBits;
}

// All ones in the lanes that copyFiniteSamples would change.
inline __m128i outOfRange4(__m128 x) {
    return _mm_cmpgt_epi32(_mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7FFFFFFF)),
                           _mm_set1_epi32(kMaxSampleLevelBits));
}

// True when every sample is already what copyFiniteSamples would make of it: one read-only pass.
inline bool samplesInRange(const float* samples, std::int32_t n) {
    __m128i over = _mm_setzero_si128();
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4) over = _mm_or_si128(over, outOfRange4(_mm_loadu_ps(samples + i)));
    if (_mm_movemask_epi8(over) != 0) return false;
    for (; i < n; ++i)
        if (outOfRange(samples[i])) return false;
    return true;
}

// A plain copy (the ranges must not overlap) that also tells what samplesInRange(out, n) would,
// in the same pass.
inline bool copyCheckingRange(const float* in, float* out, std::int32_t n) {
    __m128i over = _mm_setzero_si128();
    std::int32_t i = 0;
    // Sixteen at a time, the comparisons gathered in one mask that is tested at the end.
    for (; i + 16 <= n; i += 16) {
        const __m128 a = _mm_loadu_ps(in + i), b = _mm_loadu_ps(in + i + 4);
        const __m128 c = _mm_loadu_ps(in + i + 8), d = _mm_loadu_ps(in + i + 12);
        _mm_storeu_ps(out + i, a);
        _mm_storeu_ps(out + i + 4, b);
        _mm_storeu_ps(out + i + 8, c);
        _mm_storeu_ps(out + i + 12, d);
        over = _mm_or_si128(over, _mm_or_si128(_mm_or_si128(outOfRange4(a), outOfRange4(b)),
                                               _mm_or_si128(outOfRange4(c), outOfRange4(d))));
    }
    for (; i + 4 <= n; i += 4) {
        const __m128 x = _mm_loadu_ps(in + i);
        _mm_storeu_ps(out + i, x);
        over = _mm_or_si128(over, outOfRange4(x));
    }
    bool inRange = _mm_movemask_epi8(over) == 0;
    for (; i < n; ++i) {
        inRange = inRange && !outOfRange(in[i]);
        out[i] = in[i];
    }
    return inRange;
}

// scrubNonFiniteSamples that tells whether any sample was not a finite number.
inline bool scrubAndReportNonFinite(float* samples, std::int32_t n) {
    bool nonFinite = false;
    for (std::int32_t i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        nonFinite = nonFinite || (bits & 0x7F800000u) == 0x7F800000u;
        samples[i] = finiteOrZero(samples[i]);
    }
    return nonFinite;
}

} // namespace framework
