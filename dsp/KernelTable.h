// The wide kernels' entry points, one table per register width, filled once from what the CPU has.
// Every table gives the same bits; tests call each width's entries by name (kernelTableFor) and
// compare them with the narrowest, and the engine calls the table in force (kernels()).
#pragma once
#include <cstdint>

#include "dsp/BiquadCoefficients.h"

namespace dsp {

struct KernelTable {
    // Register width in bits: 128 (SSE2), 256 (AVX2) or 512 (AVX-512).
    int bits;

    // The stereo biquad chain (see biquadChainRunStereo) and the most sections it runs in one pass.
    std::int32_t chainMaxSections;
    void (*chainStereo)(const float* input0, const float* input1, float* output0, float* output1,
                        double* const* states0, double* const* states1, std::int32_t sections,
                        const BiquadCoefficients* const* sets, std::uint32_t frames, float* const* taps0,
                        float* const* taps1);

    // The wide runs of the response kernels (see ResponseKernelsWide.h): each returns how many bins
    // from the start it did (0 in the 128-bit table), the caller's two-bin loop doing the rest; the
    // biquad sets as plain doubles (flatCoefficients), the way the cores for wider registers read them.
    std::int32_t (*biquadResponses)(const double* sets, std::int32_t count, const double* cosW, const double* sinW,
                                    double* hr, double* hi, std::int32_t m);
    std::int32_t (*analogResponses)(const double* sections, std::int32_t count, const float* omegas, double* hr,
                                    double* hi, std::int32_t m);
    std::int32_t (*powerResponses)(float* out, const float* w, std::int32_t count, const double* p);
    std::int32_t (*multiplyResponses)(double* re, double* im, const float* h, std::int32_t n);

    // The wide runs of the spectrum products over bins j0 .. j1 of each pair (see BinProductsAvx2.h):
    // the first bin left for the caller's four-wide loop (j0 in the 128-bit table).
    std::int32_t (*multiplyBinsRow)(const float* a, const float* const* b, float* const* out, std::int32_t n,
                                    std::int32_t half, std::int32_t j0, std::int32_t j1);
    std::int32_t (*multiplyAddBinsRow)(const float* a, const float* const* b, float* const* out, std::int32_t n,
                                       std::int32_t half, std::int32_t j0, std::int32_t j1);
};

// The table of the widest registers the CPU has of at most `bits` (the 128-bit one at least).
const KernelTable& kernelTableFor(int bits);

// The table in force: the CPU's widest unless useKernelTable chose a narrower one.
const KernelTable& kernels();

// Puts kernelTableFor(bits) in force and returns it. For benchmarks (before any audio runs) and
// for tests of code above the kernels, which restore the previous table afterwards.
const KernelTable& useKernelTable(int bits);

} // namespace dsp
