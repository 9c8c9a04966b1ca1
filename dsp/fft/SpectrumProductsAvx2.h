// Eight-wide forms of multiplySpectra and multiplyAddSpectra (same contract and results); only for
// CPUs with AVX2: call through those two, which choose.
#pragma once
#include <cstdint>

void multiplySpectraAvx2(const float* a, const float* b, float* out, std::int32_t length, std::int32_t first,
                         std::int32_t count);
void multiplyAddSpectraAvx2(const float* a, const float* b, float* out, std::int32_t length, std::int32_t first,
                            std::int32_t count);
