// Built with AVX-512 F and DQ enabled and called only where the CPU has it.
#include "dsp/fft/BinProductsAvx512.h"

#include "dsp/fft/BinProductsBody.h"

namespace dsp {

std::int32_t multiplyBinsRowAvx512(const float* a, const float* const* b, float* const* out, std::int32_t n,
                                   std::int32_t half, std::int32_t j0, std::int32_t j1) {
    return binProductsRow<Avx512Registers, false>(a, b, out, n, half, j0, j1);
}

std::int32_t multiplyAddBinsRowAvx512(const float* a, const float* const* b, float* const* out, std::int32_t n,
                                      std::int32_t half, std::int32_t j0, std::int32_t j1) {
    return binProductsRow<Avx512Registers, true>(a, b, out, n, half, j0, j1);
}

} // namespace dsp
