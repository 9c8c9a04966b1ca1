// Direct-form FIR over a block, four outputs at a time: the direct part of the convolver and the
// analyser's smoothing. [audio]: no allocation, no locks.
#pragma once
#include <cstdint>

namespace dsp {

// output[i] = sum over j < taps of coefficients[j] * input[i - j], for i < count.
// The history input[-1], input[-2], ... is read from the memory just before the block, so the caller
// keeps at least `taps` rounded up to four values there. Taps are taken four at a time: the
// coefficients must be readable, and zero, up to the next multiple of four.
// With input and output 16-byte aligned (AlignedArray), the count is rounded up to a multiple of four
// and up to three values past it may be read and written; otherwise it falls back to
// firFilterScalar.
void firFilter(const float* input, float* output, std::int32_t count, const float* coefficients,
               std::int32_t taps);
// The one-output-at-a-time reference: no alignment needed, exactly `count` outputs written.
void firFilterScalar(const float* input, float* output, std::int32_t count,
                     const float* coefficients, std::int32_t taps);

} // namespace dsp
