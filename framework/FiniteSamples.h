// Host audio enters the processor through these: a sample that is not a finite number (its
// exponent bits all set: NaN or an infinity) becomes 0, and a finite one is bounded to
// +-kMaxSampleLevel (about +180 dBFS, beyond any real signal), so that no filter downstream
// overflows on it.
#pragma once
#include <cstdint>
#include <cstring>

inline constexpr float kMaxSampleLevel = 1e9f;

inline float finiteOrZero(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if ((bits & 0x7F800000u) == 0x7F800000u) return 0.0f;
    return x > kMaxSampleLevel ? kMaxSampleLevel : (x < -kMaxSampleLevel ? -kMaxSampleLevel : x);
}

inline void copyFiniteSamples(const float* in, float* out, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) out[i] = finiteOrZero(in[i]);
}

inline void scrubNonFiniteSamples(float* samples, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) samples[i] = finiteOrZero(samples[i]);
}
