// Vector maths over blocks of floats: a natural logarithm by polynomial and the decibel conversion
// built on it.
//
// logVector works on whole groups of four in 16-byte aligned storage (AlignedArray): it rounds its
// count up to a multiple of four and may read and write up to three values past it.
// linearToDecibels needs no alignment and touches exactly `count` values. Both are [audio]-safe: no
// allocation, no locks.
//
// The *Scalar functions are the one-value-at-a-time references of the same arithmetic; they need no
// alignment.
#pragma once
#include <cstdint>

namespace dsp {

// Natural logarithm by a polynomial approximation; values <= 0 (and NaN) give a NaN, +inf gives +inf.
void logVector(const float* input, float* output, std::int32_t count);
float logScalar(float x);

// output[i] = max(8.685889 * ln(max(|input[i]|, 1e-10)), -180). In place is allowed.
void linearToDecibels(const float* input, float* output, std::int32_t count);
float linearToDecibelsScalar(float x);

} // namespace dsp
