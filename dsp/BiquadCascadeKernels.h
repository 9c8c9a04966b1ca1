// Whole-cascade biquad runs: several direct-form-I sections over one block in a single pass.
//
// The sections run as a wavefront: section k works on sample t - k while section 0 works on sample
// t, so the independent recursions of the sections overlap and hide each other's latency. Each
// section-sample does exactly the arithmetic of biquadRun (BiquadRunKernels.h), in the same order,
// and a section's output is rounded to float before the next section reads it, so the results
// (output and states) are bit-identical to running biquadRun section after section.
//
// states:       four doubles per section (x1, x2, y1, y2), sections in a row.
// coefficients: run j, section k uses coefficients[j * stride + k] (stride: sets per run).
// runLengths:   runCount run lengths in samples (zero-length runs are allowed and skipped).
// input may equal output. No alignment is needed and exactly the samples of the runs are written.
// sections outside 1..8 do nothing. [audio]: no allocation, no locks.
#pragma once
#include <cstdint>

#include "dsp/BiquadCoefficients.h"

namespace dsp {

void biquadCascadeRun(const float* input, float* output, double* states, std::int32_t sections,
                      const BiquadCoefficients* coefficients, std::int32_t stride, const std::uint32_t* runLengths,
                      std::int32_t runCount);

// Two channels with shared coefficients; one SSE2 double pair carries the two channels' values.
void biquadCascadeRunStereo(const float* input0, const float* input1, float* output0, float* output1,
                            double* states0, double* states1, std::int32_t sections,
                            const BiquadCoefficients* coefficients, std::int32_t stride,
                            const std::uint32_t* runLengths, std::int32_t runCount);

// A stereo cascade over one run of `frames` samples whose sections before the last also store their outputs where taps0[k] / taps1[k] point
// (both null: not stored; a section's two taps are both null or both set): several filters in a row run as one wavefront, each still writing its own
// output, bit-identical to running them one after another. Up to biquadChainMaxSections() sections;
// more do nothing. Section k's coefficients are the set at sets[k], its states the four at
// states0[k] and states1[k] (x1, x2, y1, y2 per channel), read before and written after the run,
// wherever their owners keep them. Runs the table in force (KernelTable.h).
void biquadChainRunStereo(const float* input0, const float* input1, float* output0, float* output1,
                          double* const* states0, double* const* states1, std::int32_t sections,
                          const BiquadCoefficients* const* sets, std::uint32_t frames, float* const* taps0,
                          float* const* taps1);
std::int32_t biquadChainMaxSections();

// The same on one register width each (two-lane SSE2, AVX2, AVX-512), with the most sections each
// runs; call a wide one only where the CPU has it (kernelTableFor).
inline constexpr std::int32_t biquadChainMaxSections128 = 8;
inline constexpr std::int32_t biquadChainMaxSections256 = 24;
inline constexpr std::int32_t biquadChainMaxSections512 = 24;
inline constexpr std::int32_t kChainSections512 = biquadChainMaxSections512;  // the most of any width
void biquadChainRunStereo128(const float* input0, const float* input1, float* output0, float* output1,
                             double* const* states0, double* const* states1, std::int32_t sections,
                             const BiquadCoefficients* const* sets, std::uint32_t frames, float* const* taps0,
                             float* const* taps1);
void biquadChainRunStereo256(const float* input0, const float* input1, float* output0, float* output1,
                             double* const* states0, double* const* states1, std::int32_t sections,
                             const BiquadCoefficients* const* sets, std::uint32_t frames, float* const* taps0,
                             float* const* taps1);
void biquadChainRunStereo512(const float* input0, const float* input1, float* output0, float* output1,
                             double* const* states0, double* const* states1, std::int32_t sections,
                             const BiquadCoefficients* const* sets, std::uint32_t frames, float* const* taps0,
                             float* const* taps1);

} // namespace dsp
