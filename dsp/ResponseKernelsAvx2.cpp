// The response kernels on four bins per 256-bit register (eight for the single-precision powers).
// Built with AVX2 enabled and called only after the CPU has been checked.
#include "dsp/ResponseKernelsWide.h"

#include "dsp/ResponseKernelsBody.h"

namespace dsp {

std::int32_t biquadResponsesAvx2(const double* sets, std::int32_t count, const double* cosW, const double* sinW,
                                 double* hr, double* hi, std::int32_t m) {
    return biquadResponsesOver<Avx2Registers>(sets, count, cosW, sinW, hr, hi, m);
}

std::int32_t analogResponsesAvx2(const double* sections, std::int32_t count, const float* omegas, double* hr,
                                 double* hi, std::int32_t m) {
    return analogResponsesOver<Avx2Registers>(sections, count, omegas, hr, hi, m);
}

std::int32_t multiplyResponsesAvx2(double* re, double* im, const float* h, std::int32_t n) {
    return multiplyResponsesOver<Avx2Registers>(re, im, h, n);
}

std::int32_t powerResponsesAvx2(float* out, const float* w, std::int32_t count, const double* p) {
    return powerResponsesOver<Avx2Registers>(out, w, count, p);
}

} // namespace dsp
