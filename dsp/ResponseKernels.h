// Wide runs of the frequency response loops, from the kernel table in force (KernelTable.h): 2 bins
// per register (SSE2, the callers' own loops), 4 (AVX2) or 8 (AVX-512). Every width gives each bin
// the same bits.
#pragma once
#include <complex>
#include <cstdint>

#include "dsp/BiquadCoefficients.h"

namespace dsp {

// The product over the biquad sections multiplied into (hr, hi) on the first bins of m; returns how
// many bins it did (0 at width 2).
std::int32_t biquadResponsesWide(const BiquadCoefficients* sets, std::int32_t count, const double* cosW,
                                 const double* sinW, double* hr, double* hi, std::int32_t m);
// The same for analog sections (response scale, b0 b1 b2 a0 a1 a2 each) at angular frequencies.
std::int32_t analogResponsesWide(const double* sections, std::int32_t count, const float* omegas, double* hr,
                                 double* hi, std::int32_t m);
// out[i] *= the power N(w^2) / D(w^2) (p: N4 N2 N0 D4 D2 D0) in single precision, with the
// operations of multiplyByPowerResponse (below), on the first bins of count; returns how many it did
// (0 at width 2).
std::int32_t powerResponsesWide(float* out, const float* w, std::int32_t count, const double* p);

// The analog power-response product: output[i] *= (p0 w^4 + p1 w^2 + p2) / (p3 w^4 + p4 w^2 + p5) with
// w = frequencies[i]; the six polynomial coefficients come in double precision and are used in single.
// Four at a time on 16-byte aligned storage (AlignedArray): the count is rounded up to a multiple of
// four and up to three values past it may be read and written.
void multiplyByPowerResponse(float* output, const float* frequencies, std::int32_t count,
                             const double* p);
// The one-value-at-a-time reference of the same arithmetic: no alignment, exactly `count` values.
void multiplyByPowerResponseScalar(float* output, const float* frequencies, std::int32_t count,
                                   const double* p);

// (re, im)[i] *= h[i] in double precision, as std::complex<double> multiplies finite values.
void multiplyResponses(double* re, double* im, const std::complex<float>* h, std::int32_t n);

} // namespace dsp
