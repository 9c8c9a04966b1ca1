#include "dsp/BiquadCascadeKernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <utility>

#include "dsp/BiquadChainWide.h"
#include "dsp/BiquadRunKernels.h"
#include "dsp/KernelTable.h"

namespace dsp {

#define ORVELLA_INLINE inline __attribute__((always_inline))

namespace {

constexpr std::int32_t kRing = 32;  // more than the samples in flight; a power of two

// Follows the runs as section 0 enters each sample. Bit i of the step result is set when sample
// t - i opens a run.
struct RunTracker {
    const std::uint32_t* lengths;
    std::int32_t run = -1;
    std::int64_t nextStart = 0;
    std::uint32_t starts = 0;
    std::int32_t runOf[kRing] = {};  // run index of sample s at s & (kRing - 1)

    explicit RunTracker(const std::uint32_t* runLengths) : lengths(runLengths) {}

    ORVELLA_INLINE std::uint32_t step(std::int64_t t, std::int64_t n, std::uint32_t sectionMask) {
        starts <<= 1;
        if (t < n) {
            if (t >= nextStart) {
                // Zero-length runs are passed over; t < n keeps the index inside the list.
                do {
                    ++run;
                    nextStart += lengths[run];
                } while (t >= nextStart);
                starts |= 1;
            }
            runOf[t & (kRing - 1)] = run;
        }
        return starts & sectionMask;
    }
    std::int32_t runAt(std::int64_t sample) const { return runOf[sample & (kRing - 1)]; }
};

std::int64_t totalLength(const std::uint32_t* runLengths, std::int32_t runCount) {
    std::int64_t n = 0;
    for (std::int32_t r = 0; r < runCount; ++r) n += runLengths[r];
    return n;
}

ORVELLA_INLINE __m128d roundToFloat(__m128d v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }

// Steps t = 0 .. n + L (K - 1) - 1 of the wavefront, in which section k works on sample t - L k;
// only the first and last L (K - 1) steps check which sections have a sample to work on. The state
// histories swap roles between even and odd steps instead of being copied, so every step comes in
// an even and an odd form.
// Fixed: one run whose sets the engine holds already, so no run tracking at all.
template <std::int32_t K, std::int32_t L, bool Fixed = false, typename Engine>
ORVELLA_INLINE void runWavefront(Engine& e, const BiquadCoefficients* coefficients, std::int32_t stride,
                                 const std::uint32_t* runLengths, std::int64_t n) {
    constexpr std::uint32_t all = [] {
        std::uint32_t m = 0;
        for (std::int32_t k = 0; k < K; ++k) m |= 1u << (L * k);
        return m;
    }();
    constexpr std::int64_t lead = L * (K - 1);
    RunTracker runs(runLengths);
    auto refresh = [&](std::uint32_t bits, std::int64_t t) {
        while (bits) {
            const std::int32_t i = std::countr_zero(bits);
            bits &= bits - 1;
            e.setCoefficients(i / L, coefficients[std::int64_t(runs.runAt(t - i)) * stride + i / L]);
        }
    };
    auto track = [&](std::int64_t t) {
        if constexpr (!Fixed)
            if (const std::uint32_t bits = runs.step(t, n, all)) refresh(bits, t);
    };
    auto guarded = [&](std::int64_t t) {
        track(t);
        if (t & 1)
            e.template step<true, 1>(t);
        else
            e.template step<true, 0>(t);
    };
    const std::int64_t steps = n + lead;
    std::int64_t t = 0;
    // The histories live in memory from step to step: held in registers across steps they would
    // not fit and be shuffled between spill slots.
    auto settle = [&e] { asm volatile("" : : "r"(&e) : "memory"); };
    for (const std::int64_t end = std::min<std::int64_t>(lead, steps); t < end; ++t) guarded(t);
    if (t < n && (t & 1)) {
        track(t);
        e.template step<false, 1>(t);
        ++t;
    }
    for (; t + 1 < n; t += 2) {
        track(t);
        e.template step<false, 0>(t);
        settle();
        track(t + 1);
        e.template step<false, 1>(t + 1);
        settle();
    }
    for (; t < steps; ++t) guarded(t);
}

// ---- two channels: one register per section, lanes [channel 0, channel 1] -----------------------
//
// Section k at step t works on sample s = t - 2k. With q = s & 1 (the step's parity), x1 and x2 are
// xh[k][q ^ 1] and xh[k][q]; the new x replaces x2 (likewise for y). The lag of two samples per
// section gives the chain from one section's output to the next section's input two steps.

template <std::int32_t K, bool Taps = false>
struct StereoCascade {
    const float* in0;
    const float* in1;
    float* out0;
    float* out1;
    // With Taps: where sections before the last also store their (rounded) outputs; null: nowhere.
    float* tap0[K] = {};
    float* tap1[K] = {};
    std::int64_t n;
    __m128d c[K][5];  // the coefficients in force per section, in both lanes
    __m128d xh[K][2], yh[K][2];

    void setCoefficients(std::int32_t k, const BiquadCoefficients& set) {
        const double* v = flatCoefficients(&set);
        for (std::int32_t i = 0; i < kBiquadCoefficients; ++i) c[k][i] = _mm_set1_pd(v[i]);
    }

    // Sections run from the last to the first: slot q of section k - 1 still holds its output for
    // sample s, the input of section k, which section k - 1 replaces at this step.
    template <std::int32_t k, bool guard, std::int32_t parity>
    ORVELLA_INLINE void section(std::int64_t t) {
        const std::int64_t s = t - 2 * k;
        if (guard && (s < 0 || s >= n)) return;
        constexpr std::int32_t q = parity & 1;
        __m128d x;
        if constexpr (k == 0)
            x = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(in0 + s), _mm_load_ss(in1 + s)));
        else
            x = roundToFloat(yh[k - 1][q]);
        __m128d y = _mm_add_pd(_mm_mul_pd(c[k][0], x), _mm_mul_pd(c[k][1], xh[k][q ^ 1]));
        y = _mm_add_pd(y, _mm_mul_pd(c[k][2], xh[k][q]));
        y = _mm_sub_pd(y, _mm_mul_pd(c[k][3], yh[k][q ^ 1]));
        y = _mm_sub_pd(y, _mm_mul_pd(c[k][4], yh[k][q]));
        const __m128d tiny = _mm_set1_pd(1e-16);
        y = _mm_sub_pd(_mm_add_pd(y, tiny), tiny);
        xh[k][q] = x;
        yh[k][q] = y;
        if constexpr (Taps && k < K - 1) {
            if (tap0[k]) {
                const __m128 f = _mm_cvtpd_ps(y);
                _mm_store_ss(tap0[k] + s, f);
                _mm_store_ss(tap1[k] + s, _mm_shuffle_ps(f, f, 0x55));
            }
        }
        if constexpr (k == K - 1) {
            const __m128 f = _mm_cvtpd_ps(y);
            _mm_store_ss(out0 + s, f);
            _mm_store_ss(out1 + s, _mm_shuffle_ps(f, f, 0x55));
        }
    }

    template <bool guard, std::int32_t parity, std::int32_t... i>
    ORVELLA_INLINE void stepAll(std::int64_t t, std::integer_sequence<std::int32_t, i...>) {
        (section<K - 1 - i, guard, parity>(t), ...);
    }
    template <bool guard, std::int32_t parity>
    ORVELLA_INLINE void step(std::int64_t t) {
        stepAll<guard, parity>(t, std::make_integer_sequence<std::int32_t, K>());
    }
};

template <std::int32_t K, bool Taps = false>
void runStereo(const float* input0, const float* input1, float* output0, float* output1, double* states0,
               double* states1, const BiquadCoefficients* coefficients, std::int32_t stride,
               const std::uint32_t* runLengths, std::int64_t n, float* const* taps0 = nullptr,
               float* const* taps1 = nullptr) {
    StereoCascade<K, Taps> e;
    if constexpr (Taps)
        for (std::int32_t k = 0; k + 1 < K; ++k) {
            e.tap0[k] = taps0[k];
            e.tap1[k] = taps1[k];
        }
    e.in0 = input0;
    e.in1 = input1;
    e.out0 = output0;
    e.out1 = output1;
    e.n = n;
    // Sample 0 has q = 0: x1 in slot 1, x2 in slot 0.
    for (std::int32_t k = 0; k < K; ++k) {
        const double* a = states0 + 4 * k;
        const double* b = states1 + 4 * k;
        e.xh[k][1] = _mm_set_pd(b[0], a[0]);
        e.xh[k][0] = _mm_set_pd(b[1], a[1]);
        e.yh[k][1] = _mm_set_pd(b[2], a[2]);
        e.yh[k][0] = _mm_set_pd(b[3], a[3]);
    }
    if constexpr (Taps) {
        // One run (the chain runs): the sets are in force from the start.
        for (std::int32_t k = 0; k < K; ++k) e.setCoefficients(k, coefficients[k]);
        runWavefront<K, 2, true>(e, coefficients, stride, runLengths, n);
    } else {
        runWavefront<K, 2>(e, coefficients, stride, runLengths, n);
    }
    // Every section has worked on samples 0 .. n - 1: the next one, n, finds x1 in slot (n & 1) ^ 1.
    const std::int32_t q = std::int32_t(n & 1);
    for (std::int32_t k = 0; k < K; ++k) {
        double* a = states0 + 4 * k;
        double* b = states1 + 4 * k;
        _mm_storel_pd(a + 0, e.xh[k][q ^ 1]);
        _mm_storeh_pd(b + 0, e.xh[k][q ^ 1]);
        _mm_storel_pd(a + 1, e.xh[k][q]);
        _mm_storeh_pd(b + 1, e.xh[k][q]);
        _mm_storel_pd(a + 2, e.yh[k][q ^ 1]);
        _mm_storeh_pd(b + 2, e.yh[k][q ^ 1]);
        _mm_storel_pd(a + 3, e.yh[k][q]);
        _mm_storeh_pd(b + 3, e.yh[k][q]);
    }
}

// ---- one channel: two sections per register, lanes [section 2m, section 2m + 1] --------------------
//
// Section k works on sample t - 2k at step t, so pair m works on sample s = t - 4m in lane 0 and
// s - 2 in lane 1, and a section's input is the output its predecessor made two steps before (y2):
// lane 1 reads lane 0 of the same register, and with a lag of two steps that dependency does not
// slow the recursion. Both lanes follow the step's parity q = t & 1 (x1 in xh[m][q ^ 1], x2 in
// xh[m][q]); a lane without a sample at a step swaps its two slots, which keeps its values where the
// next step looks. With an odd section count the last pair's lane 1 runs a dummy section (zero
// coefficients) whose results are dropped.

constexpr double kZeroSet[5] = {};

template <std::int32_t K>
struct MonoCascade {
    static constexpr std::int32_t P = (K + 1) / 2;
    const float* in;
    float* out;
    std::int64_t n;
    __m128d c[P][5];
    __m128d xh[P][2], yh[P][2];

    // Whole registers are stored: a register loaded right after a store of half of it would wait.
    void setCoefficients(std::int32_t k, const BiquadCoefficients& set) {
        __m128d* v = c[k >> 1];
        const double* from = flatCoefficients(&set);
        if (k & 1)
            for (std::int32_t i = 0; i < kBiquadCoefficients; ++i) v[i] = _mm_loadh_pd(v[i], from + i);
        else
            for (std::int32_t i = 0; i < kBiquadCoefficients; ++i) v[i] = _mm_loadl_pd(v[i], from + i);
    }

    // Pairs run from the last to the first, so that y2 of pair m - 1 (lane 1) and of pair m (lane 0)
    // are read before this step replaces them.
    template <std::int32_t m, bool guard, std::int32_t q>
    ORVELLA_INLINE void pair(std::int64_t t) {
        const std::int64_t s = t - 4 * m;
        bool active0 = true, active1 = true;
        if constexpr (guard) {
            active0 = s >= 0 && s < n;
            active1 = s >= 2 && s < n + 2;
            if (!active0 && !active1) {
                std::swap(xh[m][0], xh[m][1]);
                std::swap(yh[m][0], yh[m][1]);
                return;
            }
        }
        // Inputs: the predecessors' outputs of two steps before. Near the block's end a predecessor
        // may have had no sample at the last step; its slots swapped, and that output is its y1.
        __m128d from1 = yh[m][q];
        if (guard && s - 1 >= n) from1 = yh[m][q ^ 1];
        __m128d x;
        if constexpr (m == 0) {
            const __m128d r = roundToFloat(_mm_unpacklo_pd(from1, from1));
            const __m128 v = active0 ? _mm_load_ss(in + s) : _mm_setzero_ps();
            x = _mm_move_sd(r, _mm_cvtss_sd(r, v));
        } else {
            __m128d from0 = yh[m - 1][q];
            if (guard && s + 1 >= n) from0 = yh[m - 1][q ^ 1];
            x = roundToFloat(_mm_shuffle_pd(from0, from1, 1));
        }
        const __m128d x1 = xh[m][q ^ 1], x2 = xh[m][q], y1 = yh[m][q ^ 1], y2 = yh[m][q];
        __m128d y = _mm_add_pd(_mm_mul_pd(c[m][0], x), _mm_mul_pd(c[m][1], x1));
        y = _mm_add_pd(y, _mm_mul_pd(c[m][2], x2));
        y = _mm_sub_pd(y, _mm_mul_pd(c[m][3], y1));
        y = _mm_sub_pd(y, _mm_mul_pd(c[m][4], y2));
        const __m128d tiny = _mm_set1_pd(1e-16);
        y = _mm_sub_pd(_mm_add_pd(y, tiny), tiny);
        if (guard && !(active0 && active1)) {
            // The lane without a sample swaps its slots; the other one advances.
            const __m128d idle = active0 ? _mm_castsi128_pd(_mm_set_epi64x(-1, 0))
                                         : _mm_castsi128_pd(_mm_set_epi64x(0, -1));
            auto pick = [idle](__m128d ifIdle, __m128d ifActive) {
                return _mm_or_pd(_mm_and_pd(idle, ifIdle), _mm_andnot_pd(idle, ifActive));
            };
            xh[m][q] = pick(x1, x);
            xh[m][q ^ 1] = pick(x2, x1);
            yh[m][q] = pick(y1, y);
            yh[m][q ^ 1] = pick(y2, y1);
        } else {
            xh[m][q] = x;
            yh[m][q] = y;
        }
        if constexpr (m == P - 1) {
            constexpr std::int32_t lane = (K - 1) & 1;
            if (!guard || (lane == 0 ? active0 : active1)) {
                const __m128d last = lane == 0 ? y : _mm_unpackhi_pd(y, y);
                _mm_store_ss(out + s - 2 * lane, _mm_cvtsd_ss(_mm_setzero_ps(), last));
            }
        }
    }

    template <bool guard, std::int32_t q, std::int32_t... i>
    ORVELLA_INLINE void stepAll(std::int64_t t, std::integer_sequence<std::int32_t, i...>) {
        (pair<P - 1 - i, guard, q>(t), ...);
    }
    template <bool guard, std::int32_t q>
    ORVELLA_INLINE void step(std::int64_t t) {
        stepAll<guard, q>(t, std::make_integer_sequence<std::int32_t, P>());
    }
};

template <std::int32_t K>
void runMono(const float* input, float* output, double* states, const BiquadCoefficients* coefficients,
             std::int32_t stride, const std::uint32_t* runLengths, std::int64_t n) {
    MonoCascade<K> e;
    e.in = input;
    e.out = output;
    e.n = n;
    constexpr std::int32_t P = MonoCascade<K>::P;
    // Step 0 has q = 0: x1 in slot 1, x2 in slot 0, for both lanes.
    for (std::int32_t m = 0; m < P; ++m) {
        const double* a = states + 8 * m;
        const double* b = 2 * m + 1 < K ? a + 4 : kZeroSet;
        e.xh[m][1] = _mm_set_pd(b[0], a[0]);
        e.xh[m][0] = _mm_set_pd(b[1], a[1]);
        e.yh[m][1] = _mm_set_pd(b[2], a[2]);
        e.yh[m][0] = _mm_set_pd(b[3], a[3]);
        for (std::int32_t i = 0; i < 5; ++i) e.c[m][i] = _mm_setzero_pd();
    }
    runWavefront<K, 2>(e, coefficients, stride, runLengths, n);
    // Every pair has been stepped n + 2 (K - 1) times: the next step's parity tells the slots.
    const std::int32_t q = std::int32_t((n + 2 * (K - 1)) & 1);
    for (std::int32_t m = 0; m < P; ++m) {
        double* a = states + 8 * m;
        _mm_storel_pd(a + 0, e.xh[m][q ^ 1]);
        _mm_storel_pd(a + 1, e.xh[m][q]);
        _mm_storel_pd(a + 2, e.yh[m][q ^ 1]);
        _mm_storel_pd(a + 3, e.yh[m][q]);
        if (2 * m + 1 < K) {
            _mm_storeh_pd(a + 4, e.xh[m][q ^ 1]);
            _mm_storeh_pd(a + 5, e.xh[m][q]);
            _mm_storeh_pd(a + 6, e.yh[m][q ^ 1]);
            _mm_storeh_pd(a + 7, e.yh[m][q]);
        }
    }
}

} // namespace

void biquadCascadeRun(const float* input, float* output, double* states, std::int32_t sections,
                      const BiquadCoefficients* coefficients, std::int32_t stride, const std::uint32_t* runLengths,
                      std::int32_t runCount) {
    const std::int64_t n = totalLength(runLengths, runCount);
    if (n == 0) return;
    switch (sections) {
    case 1:
        biquadRun(input, output, states, flatCoefficients(coefficients), kBiquadCoefficients * stride, runLengths,
                  runCount);
        break;
    case 2: runMono<2>(input, output, states, coefficients, stride, runLengths, n); break;
    case 3: runMono<3>(input, output, states, coefficients, stride, runLengths, n); break;
    case 4: runMono<4>(input, output, states, coefficients, stride, runLengths, n); break;
    case 5: runMono<5>(input, output, states, coefficients, stride, runLengths, n); break;
    case 6: runMono<6>(input, output, states, coefficients, stride, runLengths, n); break;
    case 7: runMono<7>(input, output, states, coefficients, stride, runLengths, n); break;
    case 8: runMono<8>(input, output, states, coefficients, stride, runLengths, n); break;
    default: break;
    }
}

void biquadCascadeRunStereo(const float* input0, const float* input1, float* output0, float* output1,
                            double* states0, double* states1, std::int32_t sections,
                            const BiquadCoefficients* coefficients, std::int32_t stride,
                            const std::uint32_t* runLengths, std::int32_t runCount) {
    const std::int64_t n = totalLength(runLengths, runCount);
    if (n == 0) return;
#define ORVELLA_STEREO(K)                                                                             \
    case K:                                                                                           \
        runStereo<K>(input0, input1, output0, output1, states0, states1, coefficients, stride,        \
                     runLengths, n);                                                                  \
        break;
    switch (sections) {
    case 1:
        biquadRunStereo(input0, input1, output0, output1, states0, states1, flatCoefficients(coefficients),
                        kBiquadCoefficients * stride, runLengths, runCount);
        break;
        ORVELLA_STEREO(2)
        ORVELLA_STEREO(3)
        ORVELLA_STEREO(4)
        ORVELLA_STEREO(5)
        ORVELLA_STEREO(6)
        ORVELLA_STEREO(7)
        ORVELLA_STEREO(8)
    default: break;
    }
#undef ORVELLA_STEREO
}

namespace {

// The taps with the output behind the last section, as the wide cores take them.
struct ChainOutputs {
    float* at0[kChainSections512];
    float* at1[kChainSections512];
    ChainOutputs(std::int32_t sections, float* output0, float* output1, float* const* taps0, float* const* taps1) {
        for (std::int32_t k = 0; k + 1 < sections; ++k) {
            at0[k] = taps0[k];
            at1[k] = taps1[k];
        }
        at0[sections - 1] = output0;
        at1[sections - 1] = output1;
    }
};

// Each section's coefficients as the wide cores (built for other instruction sets, so they see
// plain doubles only) take them.
struct ChainSets {
    const double* at[kChainSections512];
    ChainSets(std::int32_t sections, const BiquadCoefficients* const* sets) {
        for (std::int32_t k = 0; k < sections; ++k) at[k] = flatCoefficients(sets[k]);
    }
};

// The sections' coefficients and states in rows, for the cores that take them so.
struct ChainRows {
    BiquadCoefficients sets[kChainSections512];
    double states0[4 * kChainSections512];
    double states1[4 * kChainSections512];
    ChainRows(std::int32_t sections, double* const* s0, double* const* s1, const BiquadCoefficients* const* c) {
        for (std::int32_t k = 0; k < sections; ++k) {
            sets[k] = *c[k];
            for (std::int32_t i = 0; i < 4; ++i) {
                states0[4 * k + i] = s0[k][i];
                states1[4 * k + i] = s1[k][i];
            }
        }
    }
    void giveBack(std::int32_t sections, double* const* s0, double* const* s1) const {
        for (std::int32_t k = 0; k < sections; ++k)
            for (std::int32_t i = 0; i < 4; ++i) {
                s0[k][i] = states0[4 * k + i];
                s1[k][i] = states1[4 * k + i];
            }
    }
};

} // namespace

std::int32_t biquadChainMaxSections() { return kernels().chainMaxSections; }

void biquadChainRunStereo(const float* input0, const float* input1, float* output0, float* output1,
                          double* const* states0, double* const* states1, std::int32_t sections,
                          const BiquadCoefficients* const* sets, std::uint32_t frames, float* const* taps0,
                          float* const* taps1) {
    kernels().chainStereo(input0, input1, output0, output1, states0, states1, sections, sets, frames, taps0, taps1);
}

void biquadChainRunStereo256(const float* input0, const float* input1, float* output0, float* output1,
                             double* const* states0, double* const* states1, std::int32_t sections,
                             const BiquadCoefficients* const* sets, std::uint32_t frames, float* const* taps0,
                             float* const* taps1) {
    if (frames == 0 || sections < 1 || sections > biquadChainMaxSections256) return;
    if (sections == 1) {
        biquadChainRunStereo128(input0, input1, output0, output1, states0, states1, sections, sets, frames, taps0,
                                taps1);
        return;
    }
    const ChainOutputs o(sections, output0, output1, taps0, taps1);
    const ChainSets c(sections, sets);
    biquadChainRunStereoWide(input0, input1, states0, states1, sections, c.at, frames, o.at0, o.at1);
}

void biquadChainRunStereo512(const float* input0, const float* input1, float* output0, float* output1,
                             double* const* states0, double* const* states1, std::int32_t sections,
                             const BiquadCoefficients* const* sets, std::uint32_t frames, float* const* taps0,
                             float* const* taps1) {
    if (frames == 0 || sections < 1 || sections > biquadChainMaxSections512) return;
    if (sections == 1) {
        biquadChainRunStereo128(input0, input1, output0, output1, states0, states1, sections, sets, frames, taps0,
                                taps1);
        return;
    }
    const ChainOutputs o(sections, output0, output1, taps0, taps1);
    ChainRows rows(sections, states0, states1, sets);
    biquadChainRunStereoWide512(input0, input1, rows.states0, rows.states1, sections, flatCoefficients(rows.sets),
                                frames, o.at0, o.at1);
    rows.giveBack(sections, states0, states1);
}

void biquadChainRunStereo128(const float* input0, const float* input1, float* output0, float* output1,
                             double* const* states0, double* const* states1, std::int32_t sections,
                             const BiquadCoefficients* const* sets, std::uint32_t frames, float* const* taps0,
                             float* const* taps1) {
    if (frames == 0 || sections < 1 || sections > biquadChainMaxSections128) return;
    ChainRows rows(sections, states0, states1, sets);
    const BiquadCoefficients* coefficients = rows.sets;
    double* const s0 = rows.states0;
    double* const s1 = rows.states1;
    const std::uint32_t runLengths[1] = {frames};
    const std::int32_t stride = sections;
#define ORVELLA_CHAIN(K)                                                                              \
    case K:                                                                                           \
        runStereo<K, true>(input0, input1, output0, output1, s0, s1, coefficients, stride,  \
                           runLengths, frames, taps0, taps1);                                         \
        break;
    switch (sections) {
    case 1:
        biquadRunStereo(input0, input1, output0, output1, s0, s1, flatCoefficients(coefficients),
                        kBiquadCoefficients * stride, runLengths, 1);
        break;
        ORVELLA_CHAIN(2)
        ORVELLA_CHAIN(3)
        ORVELLA_CHAIN(4)
        ORVELLA_CHAIN(5)
        ORVELLA_CHAIN(6)
        ORVELLA_CHAIN(7)
        ORVELLA_CHAIN(8)
    default: break;
    }
#undef ORVELLA_CHAIN
    rows.giveBack(sections, states0, states1);
}

} // namespace dsp
