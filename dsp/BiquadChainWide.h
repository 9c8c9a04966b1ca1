// The stereo chain wavefront on wide registers: two sections per register (AVX2) or four (AVX-512).
// Call each only where the CPU has it (kernelTableFor); results are bit-identical to the
// two-lane kernel.
#pragma once

namespace dsp {

// outputs0[k] / outputs1[k]: where section k stores its output (null: nowhere; the last section's
// never null); sets[k], states0[k], states1[k]: its coefficients and states; sections 1..24.
void biquadChainRunStereoWide(const float* input0, const float* input1, double* const* states0,
                              double* const* states1, int sections, const double* const* sets, long long frames,
                              float* const* outputs0, float* const* outputs1);
// Four sections per register, with the states (four doubles per section) and coefficients (five) in
// rows; sections 1..24.
void biquadChainRunStereoWide512(const float* input0, const float* input1, double* states0, double* states1,
                                 int sections, const double* coefficients, long long frames, float* const* outputs0,
                                 float* const* outputs1);

} // namespace dsp
