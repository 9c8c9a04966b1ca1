// The eight-wide runs of the spectrum products (multiplySpectra, multiplyAddSpectra and their row
// form): for each of n spectra pairs (a, b[i]) in turn, the complex bins j0 .. of half-complex spectra
// of `half` pairs into out[i], 8 at a time, each bin with the operations of the four-wide loop.
// Returns the first bin left for the caller (j0 plus a multiple of 8, at most j1; j0 when n is 0).
// Only for CPUs with AVX2; the callers choose.
#pragma once
#include <cstdint>

namespace dsp {

std::int32_t multiplyBinsRowAvx2(const float* a, const float* const* b, float* const* out, std::int32_t n,
                                 std::int32_t half, std::int32_t j0, std::int32_t j1);
std::int32_t multiplyAddBinsRowAvx2(const float* a, const float* const* b, float* const* out, std::int32_t n,
                                    std::int32_t half, std::int32_t j0, std::int32_t j1);

} // namespace dsp
