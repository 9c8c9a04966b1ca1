// Host audio enters the processor through these: a sample that is not a finite number (its
// exponent bits all set: NaN or an infinity) becomes 0.
#pragma once
#include <cstdint>
#include <cstring>

inline float finiteOrZero(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7F800000u) == 0x7F800000u ? 0.0f : x;
}

inline void copyFiniteSamples(const float* in, float* out, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) out[i] = finiteOrZero(in[i]);
}

inline void scrubNonFiniteSamples(float* samples, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) samples[i] = finiteOrZero(samples[i]);
}
