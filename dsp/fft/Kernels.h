// Four-wide kernels shared by the DSP library: FIR and biquad runs, a vector logarithm with decibel
// conversion and the analog power-response product.
//
// Blocks live in 16-byte aligned storage (AlignedArray). Unless a comment says otherwise a kernel
// rounds its count up to a multiple of four and may read and write up to three values past it, so
// buffers are sized for whole groups of four. Every kernel is [audio]-safe: no allocation, no locks.
//
// The *Scalar functions are the one-value-at-a-time references of the same arithmetic; they need no
// alignment and touch exactly `count` values.
#pragma once
#include <cstdint>

namespace dsp {

// ---- FIR ------------------------------------------------------------------------------------------

// output[i] = sum over j < taps of coefficients[j] * input[i - j], for i < count.
// The history input[-1], input[-2], ... is read from the memory just before the block, so the caller
// keeps at least `taps` rounded up to four values there. Taps are taken four at a time: the
// coefficients must be readable, and zero, up to the next multiple of four.
// Falls back to firFilterScalar when the input or the output is not 16-byte aligned.
void firFilter(const float* input, float* output, std::int32_t count, const float* coefficients,
               std::int32_t taps);
void firFilterScalar(const float* input, float* output, std::int32_t count,
                     const float* coefficients, std::int32_t taps);

// ---- Biquad runs ----------------------------------------------------------------------------------
//
// One direct-form-I section in double precision:
//   y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, then y = (y + 1e-16) - 1e-16 (drops denormal values).
// state:        x1, x2, y1, y2 (four doubles), read at the start and written back at the end.
// coefficients: run j uses the five doubles b0, b1, b2, a1, a2 at coefficients + j * stride.
// runLengths:   runCount run lengths in samples; the runs follow each other through the block.
// input may equal output (in place). No alignment is needed and exactly the samples of the runs are
// written.
void biquadRun(const float* input, float* output, double* state, const double* coefficients,
               std::int32_t stride, const std::uint32_t* runLengths, std::int32_t runCount);

// Two channels with shared coefficients: one SSE2 double pair carries the two channels' values.
void biquadRunStereo(const float* input0, const float* input1, float* output0, float* output1,
                     double* state0, double* state1, const double* coefficients,
                     std::int32_t stride, const std::uint32_t* runLengths, std::int32_t runCount);

// The sample-by-sample reference of both (same arithmetic, same order).
void biquadRunScalar(const float* input, float* output, double* state, const double* coefficients,
                     std::int32_t stride, const std::uint32_t* runLengths, std::int32_t runCount);

// ---- Logarithm and decibels -----------------------------------------------------------------------

// Natural logarithm by a polynomial approximation; values <= 0 (and NaN) give a NaN, +inf gives +inf.
void logVector(const float* input, float* output, std::int32_t count);
float logScalar(float x);

// output[i] = max(8.685889 * ln(max(|input[i]|, 1e-10)), -180). In place is allowed.
void linearToDecibels(const float* input, float* output, std::int32_t count);
float linearToDecibelsScalar(float x);

// ---- Analog power response ------------------------------------------------------------------------

// output[i] *= (p0 w^4 + p1 w^2 + p2) / (p3 w^4 + p4 w^2 + p5) with w = frequencies[i]; the six
// polynomial coefficients come in double precision and are used in single.
void multiplyByPowerResponse(float* output, const float* frequencies, std::int32_t count,
                             const double* p);
void multiplyByPowerResponseScalar(float* output, const float* frequencies, std::int32_t count,
                                   const double* p);

} // namespace dsp
