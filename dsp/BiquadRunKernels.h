// Biquad runs: one direct-form-I section over a block whose coefficients change from run to run.
// The whole-cascade forms (BiquadCascadeKernels.h) do this arithmetic section after section.
//
// One section in double precision:
//   y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, then y = (y + 1e-16) - 1e-16 (drops denormal values).
// state:        x1, x2, y1, y2 (four doubles), read at the start and written back at the end.
// coefficients: run j uses the five doubles b0, b1, b2, a1, a2 at coefficients + j * stride.
// runLengths:   runCount run lengths in samples; the runs follow each other through the block.
// input may equal output (in place). No alignment is needed and exactly the samples of the runs are
// written. [audio]: no allocation, no locks.
#pragma once
#include <cstdint>

namespace dsp {

void biquadRun(const float* input, float* output, double* state, const double* coefficients,
               std::int32_t stride, const std::uint32_t* runLengths, std::int32_t runCount);

// Two channels with shared coefficients: one SSE2 double pair carries the two channels' values.
void biquadRunStereo(const float* input0, const float* input1, float* output0, float* output1,
                     double* state0, double* state1, const double* coefficients,
                     std::int32_t stride, const std::uint32_t* runLengths, std::int32_t runCount);

// The sample-by-sample reference of both (same arithmetic, same order).
void biquadRunScalar(const float* input, float* output, double* state, const double* coefficients,
                     std::int32_t stride, const std::uint32_t* runLengths, std::int32_t runCount);

} // namespace dsp
