// The wide runs of the response kernels (see ResponseKernels.h), one set per instruction set. Each
// bin gets exactly the operations of the two-bin loop, in the same order; each returns how many
// bins from the start it did, the caller doing the rest. Only for CPUs that have the instructions.
#pragma once
#include <cstdint>

namespace dsp {

// Every section of `sets` (five values b0 b1 b2 a1 a2 each) multiplied into (hr, hi) at the bins
// given by their cosines and sines, on the bins below m rounded down to a whole register.
std::int32_t biquadResponsesAvx2(const double* sets, std::int32_t count, const double* cosW, const double* sinW,
                                 double* hr, double* hi, std::int32_t m);
std::int32_t biquadResponsesAvx512(const double* sets, std::int32_t count, const double* cosW, const double* sinW,
                                   double* hr, double* hi, std::int32_t m);
// The same for analog sections (seven values each: response scale, b0 b1 b2 a0 a1 a2) at the
// angular frequencies `omegas`.
std::int32_t analogResponsesAvx2(const double* sections, std::int32_t count, const float* omegas, double* hr,
                                 double* hi, std::int32_t m);
std::int32_t analogResponsesAvx512(const double* sections, std::int32_t count, const float* omegas, double* hr,
                                   double* hi, std::int32_t m);
// (re, im)[i] *= h[i] (h interleaved single-precision pairs), stopping before the first register
// with a product that is NaN in both parts.
std::int32_t multiplyResponsesAvx2(double* re, double* im, const float* h, std::int32_t n);
std::int32_t multiplyResponsesAvx512(double* re, double* im, const float* h, std::int32_t n);
// out[i] *= N(w^2) / D(w^2) in single precision (p: N4 N2 N0 D4 D2 D0 of the power), on the bins
// below count rounded down to a whole register; out and w 16-byte aligned.
std::int32_t powerResponsesAvx2(float* out, const float* w, std::int32_t count, const double* p);
std::int32_t powerResponsesAvx512(float* out, const float* w, std::int32_t count, const double* p);

} // namespace dsp
