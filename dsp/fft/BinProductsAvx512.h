// The sixteen-wide run of the spectrum products: like the eight-wide one (BinProductsAvx2.h), sixteen
// bins per step, each bin with the operations of the four-wide loop. Returns the first bin it left
// for the caller (j0 plus a multiple of 16, at most j1). Only for CPUs with AVX-512 F; the callers
// choose.
#pragma once
#include <cstdint>

std::int32_t multiplyBinsAvx512(const float* a, const float* b, float* out, std::int32_t half, std::int32_t j0,
                                std::int32_t j1);
std::int32_t multiplyAddBinsAvx512(const float* a, const float* b, float* out, std::int32_t half,
                                   std::int32_t j0, std::int32_t j1);
// The same run for each of n spectra pairs (a, b[i]) into out[i], in turn; returns the first bin left.
std::int32_t multiplyBinsRowAvx512(const float* a, const float* const* b, float* const* out, std::int32_t n,
                              std::int32_t half, std::int32_t j0, std::int32_t j1);
std::int32_t multiplyAddBinsRowAvx512(const float* a, const float* const* b, float* const* out, std::int32_t n,
                                 std::int32_t half, std::int32_t j0, std::int32_t j1);
