// The response kernels on eight bins per 512-bit register (sixteen for the single-precision
// powers). Built with AVX-512 F and DQ enabled and called only after the CPU has been checked.
#include "dsp/ResponseKernelsWide.h"

#include "dsp/ResponseKernelsBody.h"

namespace dsp {

std::int32_t biquadResponsesAvx512(const double* sets, std::int32_t count, const double* cosW, const double* sinW,
                                   double* hr, double* hi, std::int32_t m) {
    return biquadResponsesOver<Avx512Registers>(sets, count, cosW, sinW, hr, hi, m);
}

std::int32_t analogResponsesAvx512(const double* sections, std::int32_t count, const float* omegas, double* hr,
                                 double* hi, std::int32_t m) {
    return analogResponsesOver<Avx512Registers>(sections, count, omegas, hr, hi, m);
}

std::int32_t multiplyResponsesAvx512(double* re, double* im, const float* h, std::int32_t n) {
    return multiplyResponsesOver<Avx512Registers>(re, im, h, n);
}

std::int32_t powerResponsesAvx512(float* out, const float* w, std::int32_t count, const double* p) {
    return powerResponsesOver<Avx512Registers>(out, w, count, p);
}

} // namespace dsp
