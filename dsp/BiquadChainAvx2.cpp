// The stereo chain wavefront on 256-bit registers. This file is built with AVX2 enabled and only
// called after the CPU has been checked, so it includes nothing but the intrinsics and keeps every
// helper in an unnamed namespace: no inline function of a shared header is compiled with AVX here.
//
// Register m holds sections 2m (low half) and 2m + 1 (high half), each half [channel 0, channel 1].
// Section k works on sample t - 2k at step t, so the high half works on sample s - 2 where the low
// half works on s = t - 4m, and its input is what the low half made two steps before: the same
// arrangement as the one-channel pair cascade, with a channel pair in each lane. Every value goes
// through exactly the arithmetic of the two-lane kernel, in the same order (no fused operations),
// so the results are bit-identical to it.
#include "dsp/BiquadChainWide.h"

#include <immintrin.h>

#include <utility>

#define ORVELLA_INLINE inline __attribute__((always_inline))

namespace {

ORVELLA_INLINE __m256d roundToFloat(__m256d v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }

ORVELLA_INLINE void swapValues(__m256d& a, __m256d& b) {
    const __m256d t = a;
    a = b;
    b = t;
}

template <int K>
struct WideChain {
    static constexpr int P = (K + 1) / 2;
    const float* in0;
    const float* in1;
    // Per section where its output goes (the last section's is the output); null: nowhere.
    float* out0[2 * P];
    float* out1[2 * P];
    long long n;
    __m256d c[P][5];
    __m256d xh[P][2], yh[P][2];

    template <int h>
    ORVELLA_INLINE void store(int k, long long s, __m256d y) {
        if (!out0[k]) return;
        const __m128 f = _mm256_cvtpd_ps(y);  // [2m ch 0, 2m ch 1, 2m+1 ch 0, 2m+1 ch 1]
        if constexpr (h == 0) {
            _mm_store_ss(out0[k] + s, f);
            _mm_store_ss(out1[k] + s, _mm_shuffle_ps(f, f, 0x55));
        } else {
            _mm_store_ss(out0[k] + s - 2, _mm_shuffle_ps(f, f, 0xAA));
            _mm_store_ss(out1[k] + s - 2, _mm_shuffle_ps(f, f, 0xFF));
        }
    }

    // Registers run from the last to the first, so that the outputs of two steps before (high
    // half of m - 1, low half of m) are read before this step replaces them. A half without a
    // sample at a step swaps its two slots, which keeps its values where the next step looks.
    template <int m, bool guard, int q>
    ORVELLA_INLINE void pair(long long t) {
        const long long s = t - 4 * m;
        if constexpr (guard)
            section<m, true, q>(s, s >= 0 && s < n, s >= 2 && s < n + 2, s - 1 >= n, s + 1 >= n);
        else
            section<m, false, q>(s, true, true, false, false);
    }

    // One register's step at sample s. Which halves have a sample (active0, active1) and whether
    // the predecessors had none at the last step (late1: this register's low half, late0: the
    // register before's high half) are given: at the block's ends callers pass constants.
    template <int m, bool guard, int q>
    ORVELLA_INLINE void section(long long s, bool active0, bool active1, bool late1, bool late0) {
        if (guard && !active0 && !active1) {
            swapValues(xh[m][0], xh[m][1]);
            swapValues(yh[m][0], yh[m][1]);
            return;
        }
        // Near the block's end a predecessor may have had no sample at the last step; its slots
        // swapped, and that output is its y1.
        __m256d from1 = yh[m][q];
        if (guard && late1) from1 = yh[m][q ^ 1];
        __m256d x;
        if constexpr (m == 0) {
            const __m128d v = active0 ? _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(in0 + s), _mm_load_ss(in1 + s)))
                                      : _mm_setzero_pd();
            x = _mm256_insertf128_pd(_mm256_castpd128_pd256(v), _mm256_castpd256_pd128(from1), 1);
        } else {
            __m256d from0 = yh[m - 1][q];
            if (guard && late0) from0 = yh[m - 1][q ^ 1];
            x = _mm256_permute2f128_pd(from0, from1, 0x21);
        }
        x = roundToFloat(x);
        const __m256d x1 = xh[m][q ^ 1], x2 = xh[m][q], y1 = yh[m][q ^ 1], y2 = yh[m][q];
        __m256d y = _mm256_add_pd(_mm256_mul_pd(c[m][0], x), _mm256_mul_pd(c[m][1], x1));
        y = _mm256_add_pd(y, _mm256_mul_pd(c[m][2], x2));
        y = _mm256_sub_pd(y, _mm256_mul_pd(c[m][3], y1));
        y = _mm256_sub_pd(y, _mm256_mul_pd(c[m][4], y2));
        const __m256d tiny = _mm256_set1_pd(1e-16);
        y = _mm256_sub_pd(_mm256_add_pd(y, tiny), tiny);
        if (guard && !(active0 && active1)) {
            // Blend masks pick the idle half from the first operand's slot values.
            if (active0) {
                xh[m][q] = _mm256_blend_pd(x, x1, 0xC);
                xh[m][q ^ 1] = _mm256_blend_pd(x1, x2, 0xC);
                yh[m][q] = _mm256_blend_pd(y, y1, 0xC);
                yh[m][q ^ 1] = _mm256_blend_pd(y1, y2, 0xC);
            } else {
                xh[m][q] = _mm256_blend_pd(x, x1, 0x3);
                xh[m][q ^ 1] = _mm256_blend_pd(x1, x2, 0x3);
                yh[m][q] = _mm256_blend_pd(y, y1, 0x3);
                yh[m][q ^ 1] = _mm256_blend_pd(y1, y2, 0x3);
            }
        } else {
            xh[m][q] = x;
            yh[m][q] = y;
        }
        if (!guard || active0) store<0>(2 * m, s, y);
        if constexpr (2 * m + 1 < K)
            if (!guard || active1) store<1>(2 * m + 1, s, y);
    }

    template <bool guard, int q, int... i>
    ORVELLA_INLINE void stepAll(long long t, std::integer_sequence<int, i...>) {
        (pair<P - 1 - i, guard, q>(t), ...);
    }
    template <bool guard, int q>
    ORVELLA_INLINE void step(long long t) {
        stepAll<guard, q>(t, std::make_integer_sequence<int, P>());
    }

    // The first 2 (K - 1) steps of a block of more than 2 (K - 1) + 1 samples, each register's
    // halves known at compile time. A register without a sample yet is left alone: it would swap
    // its slots an even number of times before its first sample (4m steps).
    template <int t, int... m>
    ORVELLA_INLINE void startStep(std::integer_sequence<int, m...>) {
        ((t - 4 * (P - 1 - m) >= 0
              ? section<P - 1 - m, true, t & 1>(t - 4 * (P - 1 - m), true, t - 4 * (P - 1 - m) >= 2, false, false)
              : void()),
         ...);
    }
    template <int... t>
    ORVELLA_INLINE void startSteps(std::integer_sequence<int, t...>) {
        (startStep<t>(std::make_integer_sequence<int, P>()), ...);
    }

    // The last 2 (K - 1) steps, t = n + j, of such a block; odd: n is odd. A register past its
    // last sample is left alone too: it would swap an even number of times to the end, and the one
    // read of it afterwards (its successor's last sample, one step later) finds the value it made
    // in its own slot instead of the swapped one.
    template <int j, bool odd, int... i>
    ORVELLA_INLINE void endStep(std::integer_sequence<int, i...>) {
        constexpr int q = (j + (odd ? 1 : 0)) & 1;
        ((j - 4 * (P - 1 - i) < 2 ? section<P - 1 - i, true, q>(n + j - 4 * (P - 1 - i), j - 4 * (P - 1 - i) < 0,
                                                                 true, j - 4 * (P - 1 - i) - 1 >= 0, false)
                                  : void()),
         ...);
    }
    template <bool odd, int... j>
    ORVELLA_INLINE void endSteps(std::integer_sequence<int, j...>) {
        (endStep<j, odd>(std::make_integer_sequence<int, P>()), ...);
    }
};

template <int K>
void runWide(const float* input0, const float* input1, double* states0, double* states1, const double* sets,
             long long n, float* const* outputs0, float* const* outputs1) {
    WideChain<K> e;
    constexpr int P = WideChain<K>::P;
    e.in0 = input0;
    e.in1 = input1;
    e.n = n;
    const double zeros[5] = {};
    for (int m = 0; m < P; ++m) {
        const int k0 = 2 * m, k1 = 2 * m + 1;
        const bool second = k1 < K;
        const double* a0 = states0 + 4 * k0;
        const double* a1 = states1 + 4 * k0;
        const double* b0 = second ? states0 + 4 * k1 : zeros;
        const double* b1 = second ? states1 + 4 * k1 : zeros;
        // Step 0 has parity 0: x1 in slot 1, x2 in slot 0, for both halves.
        e.xh[m][1] = _mm256_set_pd(b1[0], b0[0], a1[0], a0[0]);
        e.xh[m][0] = _mm256_set_pd(b1[1], b0[1], a1[1], a0[1]);
        e.yh[m][1] = _mm256_set_pd(b1[2], b0[2], a1[2], a0[2]);
        e.yh[m][0] = _mm256_set_pd(b1[3], b0[3], a1[3], a0[3]);
        const double* c0 = sets + 5 * k0;
        const double* c1 = second ? sets + 5 * k1 : zeros;
        for (int i = 0; i < 5; ++i) e.c[m][i] = _mm256_set_pd(c1[i], c1[i], c0[i], c0[i]);
        e.out0[k0] = outputs0[k0];
        e.out1[k0] = outputs1[k0];
        e.out0[k1] = second ? outputs0[k1] : nullptr;
        e.out1[k1] = second ? outputs1[k1] : nullptr;
    }

    constexpr long long lead = 2 * (K - 1);
    const long long steps = n + lead;
    auto guarded = [&e](long long t) {
        if (t & 1)
            e.template step<true, 1>(t);
        else
            e.template step<true, 0>(t);
    };
    // The histories live in memory from step to step: held in registers across steps they would
    // not fit and be shuffled between spill slots.
    auto settle = [&e] { asm volatile("" : : "r"(&e) : "memory"); };
    long long t = 0;
    // Long enough that no sample of a block's start is near its end: both ends with constant halves.
    const bool known = n >= lead + 2;
    if (known) {
        e.startSteps(std::make_integer_sequence<int, int(lead)>());
        t = lead;
    }
    for (const long long end = lead < steps ? lead : steps; t < end; ++t) guarded(t);
    if (t < n && (t & 1)) {
        e.template step<false, 1>(t);
        ++t;
    }
    for (; t + 1 < n; t += 2) {
        e.template step<false, 0>(t);
        settle();
        e.template step<false, 1>(t + 1);
        settle();
    }
    if (known) {
        for (; t < n; ++t) guarded(t);
        if (n & 1)
            e.template endSteps<true>(std::make_integer_sequence<int, int(lead)>());
        else
            e.template endSteps<false>(std::make_integer_sequence<int, int(lead)>());
        t = steps;
    }
    for (; t < steps; ++t) guarded(t);

    // Every register has been stepped n + 2 (K - 1) times: the next step's parity tells the slots.
    const int q = int(n & 1);
    for (int m = 0; m < P; ++m) {
        double x1[4], x2[4], y1[4], y2[4];
        _mm256_storeu_pd(x1, e.xh[m][q ^ 1]);
        _mm256_storeu_pd(x2, e.xh[m][q]);
        _mm256_storeu_pd(y1, e.yh[m][q ^ 1]);
        _mm256_storeu_pd(y2, e.yh[m][q]);
        for (int h = 0; h < 2 && 2 * m + h < K; ++h) {
            double* a = states0 + 4 * (2 * m + h);
            double* b = states1 + 4 * (2 * m + h);
            a[0] = x1[2 * h];
            a[1] = x2[2 * h];
            a[2] = y1[2 * h];
            a[3] = y2[2 * h];
            b[0] = x1[2 * h + 1];
            b[1] = x2[2 * h + 1];
            b[2] = y1[2 * h + 1];
            b[3] = y2[2 * h + 1];
        }
    }
}

} // namespace

void biquadChainRunStereoWide(const float* input0, const float* input1, double* states0, double* states1,
                              int sections, const double* coefficients, long long frames, float* const* outputs0,
                              float* const* outputs1) {
    switch (sections) {
#define ORVELLA_WIDE(K)                                                                                      \
    case K: runWide<K>(input0, input1, states0, states1, coefficients, frames, outputs0, outputs1); break;
        ORVELLA_WIDE(2)
        ORVELLA_WIDE(3)
        ORVELLA_WIDE(4)
        ORVELLA_WIDE(5)
        ORVELLA_WIDE(6)
        ORVELLA_WIDE(7)
        ORVELLA_WIDE(8)
        ORVELLA_WIDE(9)
        ORVELLA_WIDE(10)
        ORVELLA_WIDE(11)
        ORVELLA_WIDE(12)
        ORVELLA_WIDE(13)
        ORVELLA_WIDE(14)
        ORVELLA_WIDE(15)
        ORVELLA_WIDE(16)
#undef ORVELLA_WIDE
    default: break;
    }
}
