// Built with AVX2 enabled and called only where the CPU has it.
#include "dsp/fft/BinProductsAvx2.h"

#include "dsp/fft/BinProductsBody.h"

namespace dsp {

std::int32_t multiplyBinsRowAvx2(const float* a, const float* const* b, float* const* out, std::int32_t n,
                                 std::int32_t half, std::int32_t j0, std::int32_t j1) {
    return binProductsRow<Avx2Registers, false>(a, b, out, n, half, j0, j1);
}

std::int32_t multiplyAddBinsRowAvx2(const float* a, const float* const* b, float* const* out, std::int32_t n,
                                    std::int32_t half, std::int32_t j0, std::int32_t j1) {
    return binProductsRow<Avx2Registers, true>(a, b, out, n, half, j0, j1);
}

} // namespace dsp
