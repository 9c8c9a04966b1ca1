// The transform passes of FFT and the half-complex spectrum products.
//
// Every pass reads one buffer and writes another (never in place) over an element range
// [begin, end) of its stage, both multiples of 8. Splitting a stage into ranges gives bit-identical
// results to one call, whatever the split.
//
// A forward stage s >= 3 joins pairs of half-complex blocks E, O of 2q values (q = 2^(s-1)) into one
// block X of 4q values: X_k = E_k + W^k O_k, W = e^(-i pi / 2q). Within a block the work comes in
// groups of four bins k = 4g .. 4g+3 that each own 16 elements of the range: the first 8 are the
// outputs X_k, the second 8 the mirrored X_(2q-k).
#pragma once
#include <cstdint>

namespace dsp {

// Forward stage 1: block p of four outputs from x[r], x[r + L/4], x[r + L/2], x[r + 3L/4] with
// r = index[4p]. Range over output elements.
void fftFirstPass(const float* in, float* out, const std::int32_t* index, std::int32_t length,
                  std::int32_t begin, std::int32_t end);
// Stages 1 and 2 of a whole transform in one pass (L >= 32): the results of fftFirstPass then
// fftSecondPass over [0, L), in `out`.
void fftFirstTwoPasses(const float* in, float* out, const std::int32_t* index, std::int32_t length);
// Stages 1, 2 and 3 of a whole transform in one pass (L >= 64; twiddles of stage 3).
void fftFirstThreePasses(const float* in, float* out, const std::int32_t* index, std::int32_t length,
                         const float* twiddles);
// Forward stage 2: 4-blocks into 8-blocks.
void fftSecondPass(const float* in, float* out, std::int32_t begin, std::int32_t end);
// Forward stage s >= 3 for quarter-block size q (twiddles of that stage).
void fftPass(const float* in, float* out, const float* twiddles, std::int32_t q, std::int32_t begin,
             std::int32_t end);

// Forward stages s and s+1 (quarter-block size q of stage s) in one sweep over the whole 8q-blocks of
// [begin, end): the results of fftPass for q and then for 2q over that range, in `out`.
// mirroredNext: FFT::mirroredTwiddles of stage s+1.
void fftTwoPasses(const float* in, float* out, const float* twiddles, const float* nextTwiddles,
                  const float* mirroredNext, std::int32_t q, std::int32_t begin, std::int32_t end);

// Inverse of fftPass: each X block gives back 2E and 2O.
void ifftPass(const float* in, float* out, const float* twiddles, std::int32_t q, std::int32_t begin,
              std::int32_t end);
// Inverse stages s+1 and then s (q: quarter-block size of stage s, q >= 8) in one sweep over the whole
// 8q-blocks of [begin, end): the results of ifftPass for 2q and then for q. twiddles: stage s;
// nextTwiddles and mirroredNext: stage s+1 (FFT::twiddles, FFT::mirroredTwiddles).
void ifftTwoPasses(const float* in, float* out, const float* twiddles, const float* nextTwiddles,
                   const float* mirroredNext, std::int32_t q, std::int32_t begin, std::int32_t end);
// Inverse of stage 2.
void ifftSecondPass(const float* in, float* out, std::int32_t begin, std::int32_t end);
// Inverse stages 2 and 1 of a whole transform in one pass (L >= 32), results in natural order.
void ifftLastTwoPasses(const float* in, float* out, const std::int32_t* index, std::int32_t length);
// Inverse of stage 1, each result written to its bit-reversed position. [begin, end) counts
// elements of the pass: outputs begin / 4 .. end / 4 - 1 of each quarter (multiples of 8 apart from
// the ends of the pass).
void ifftLastPass(const float* in, float* out, const std::int32_t* index, std::int32_t length,
                  std::int32_t begin, std::int32_t end);

// out = a x b for two half-complex spectra of length L, over the bins of the element range
// [first, first + count): bins [first/2, (first + count)/2), both ends rounded down to four. When the
// range starts at bin 0, DC and Nyquist get their real products. out may be a or b.
void multiplySpectra(const float* a, const float* b, float* out, std::int32_t length,
                     std::int32_t first, std::int32_t count);
// out += a x b over the same ranges.
void multiplyAddSpectra(const float* a, const float* b, float* out, std::int32_t length,
                        std::int32_t first, std::int32_t count);
// For i = 0 .. n-1: multiplyAddSpectra (accumulate) or multiplySpectra of a and b[i] into out[i] over
// the same range, with the same results as those calls one after another. No out[i] may be a or any
// b[k], nor another out[k].
void multiplySpectraRow(const float* a, const float* const* b, float* const* out, std::int32_t n,
                        std::int32_t length, std::int32_t first, std::int32_t count, bool accumulate);

} // namespace dsp
