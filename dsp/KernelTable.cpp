/*
 * Binds each register width to a set of kernel entry points and chooses among them by what the CPU
 * supports. A requested width is first lowered to one the processor has, which then selects one of
 * three constant tables. The table in force is a single shared pointer, set to the widest on first
 * use and replaced by useKernelTable. Entries report how far they got, so a caller's own loop can
 * finish the rest whichever table is active.
 */
#include "dsp/KernelTable.h"

#include "dsp/BiquadCascadeKernels.h"
#include "dsp/CpuFeatures.h"
#include "dsp/ResponseKernelsWide.h"
#include "dsp/fft/BinProductsAvx2.h"
#include "dsp/fft/BinProductsAvx512.h"

namespace dsp {

namespace {

std::int32_t noBiquadResponses(const double*, std::int32_t, const double*, const double*, double*, double*,
                               std::int32_t) {
    return 0;
}
std::int32_t noAnalogResponses(const double*, std::int32_t, const float*, double*, double*, std::int32_t) {
    return 0;
}
std::int32_t noPowerResponses(float*, const float*, std::int32_t, const double*) { return 0; }
std::int32_t noMultiplyResponses(double*, double*, const float*, std::int32_t) { return 0; }
std::int32_t noBins(const float*, const float* const*, float* const*, std::int32_t, std::int32_t, std::int32_t j0,
                    std::int32_t) {
    // The result is a bin index and not a count, so no progress means j0 here where the response
    // entries return 0.
    return j0;
}

template <bool Add>
std::int32_t bins256(const float* a, const float* const* b, float* const* out, std::int32_t n, std::int32_t half,
                     std::int32_t j0, std::int32_t j1) {
    if (j0 + 8 > j1) return j0;
    return Add ? multiplyAddBinsRowAvx2(a, b, out, n, half, j0, j1) : multiplyBinsRowAvx2(a, b, out, n, half, j0, j1);
}

// Sixteen bins per register, then eight for what is left.
template <bool Add>
std::int32_t bins512(const float* a, const float* const* b, float* const* out, std::int32_t n, std::int32_t half,
                     std::int32_t j0, std::int32_t j1) {
    std::int32_t j = j0;
    if (j + 16 <= j1)
        j = Add ? multiplyAddBinsRowAvx512(a, b, out, n, half, j, j1) : multiplyBinsRowAvx512(a, b, out, n, half, j, j1);
    // Also takes ranges too short for the wider row: 12 bins skip the sixteen-wide call and still
    // get one group of eight here, leaving four to the caller.
    return bins256<Add>(a, b, out, n, half, j, j1);
}

// Entries are matched to the fields by position. The last two share one type, so swapping them
// would compile and exchange plain and accumulating products.
constexpr KernelTable kTable128 = {128,
                                   biquadChainMaxSections128,
                                   biquadChainRunStereo128,
                                   noBiquadResponses,
                                   noAnalogResponses,
                                   noPowerResponses,
                                   noMultiplyResponses,
                                   noBins,
                                   noBins};

constexpr KernelTable kTable256 = {256,
                                   biquadChainMaxSections256,
                                   biquadChainRunStereo256,
                                   biquadResponsesAvx2,
                                   analogResponsesAvx2,
                                   powerResponsesAvx2,
                                   multiplyResponsesAvx2,
                                   bins256<false>,
                                   bins256<true>};

constexpr KernelTable kTable512 = {512,
                                   biquadChainMaxSections512,
                                   biquadChainRunStereo512,
                                   biquadResponsesAvx512,
                                   analogResponsesAvx512,
                                   powerResponsesAvx512,
                                   multiplyResponsesAvx512,
                                   bins512<false>,
                                   bins512<true>};

// Returns the pointer itself by reference so that useKernelTable can redirect it. Being a
// function-local static, it is set up on first call, even one made during static initialisation.
// It is not atomic, so switch tables only while no other thread reads it.
const KernelTable*& active() {
    static const KernelTable* table = &kernelTableFor(512);
    return table;
}

} // namespace

const KernelTable& kernelTableFor(int bits) {
    switch (cpuVectorBitsAtMost(bits)) {
    case 512: return kTable512;
    case 256: return kTable256;
    default: return kTable128;
    }
}

const KernelTable& kernels() { return *active(); }

const KernelTable& useKernelTable(int bits) {
    active() = &kernelTableFor(bits);
    return *active();
}

} // namespace dsp
