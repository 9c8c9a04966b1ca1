// The stereo chain wavefront on 256-bit registers. This file is built with AVX2 enabled and only
// called after the CPU has been checked, so it includes nothing but the intrinsics and keeps every
// helper in an unnamed namespace: no inline function of a shared header is compiled with AVX here.
//
// The chain runs in passes of up to 2P sections, each pass over the whole run before the next one
// starts, so that a pass's histories stay in registers from sample to sample. Register m of a pass
// holds sections 2m (low half) and 2m + 1 (high half), each half [channel 0, channel 1]. Section k
// works on sample t - 2k at step t, so the high half works on sample s - 2 where the low half works
// on s = t - 4m, and its input is what the low half made two steps before (likewise the low half's
// input is the high half of register m - 1). A pass's output goes to the chain's output, which the
// next pass reads in place: a pass reads each sample before it writes it.
//
// A section without a sample at a step (before its first or after its last) keeps its histories as
// they are; it is idle for an even number of steps at each end, so the two history slots, which
// alternate with the step's parity, are where the next sample and the final read look for them.
// Every value goes through exactly the arithmetic of the two-lane kernel, in the same order (no
// fused operations), so the results are bit-identical to it.
#include "dsp/BiquadChainWide.h"

#include <immintrin.h>

#include <utility>

#define ORVELLA_INLINE inline __attribute__((always_inline))

namespace {

ORVELLA_INLINE __m256d roundToFloat(__m256d v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }

// One pass: sections k0 .. k0 + K - 1 of the chain (K = 2P, or 2P - 1 with a dummy high half in the
// last register: zero coefficients and states, its results dropped).
// Taps: sections may store their outputs elsewhere too.
template <int P, bool Odd, bool Taps>
struct Pass {
    static constexpr int kLast = 2 * P - 1 - (Odd ? 1 : 0);  // the pass's last section
    const float* in0;
    const float* in1;
    // The pass's output (the last section's), where the next pass reads.
    float* pass0;
    float* pass1;
    // Per section where else its output goes; null: nowhere (the dummy's too).
    float* out0[2 * P];
    float* out1[2 * P];
    long long n;
    __m256d c[P][5];

    // Slot q of a register holds the values of two samples ago at a step of parity q, slot q ^ 1
    // the last ones; a step replaces slot q.
    __m256d xs[2][P], ys[2][P];

    // Half h's two channels of f to a and b at its sample (s, or s - 2 for the high half).
    template <int h>
    ORVELLA_INLINE static void store(float* a, float* b, long long s, __m128 f) {
        if constexpr (h == 0) {
            if (a) _mm_store_ss(a + s, f);
            if (b) _mm_store_ss(b + s, _mm_shuffle_ps(f, f, 0x55));
        } else {
            if (a) _mm_store_ss(a + s - 2, _mm_shuffle_ps(f, f, 0xAA));
            if (b) _mm_store_ss(b + s - 2, _mm_shuffle_ps(f, f, 0xFF));
        }
    }
    // Section k = 2m + h's output at this step.
    template <int m, int h>
    ORVELLA_INLINE void output(long long s, __m128 f) {
        constexpr int k = 2 * m + h;
        if constexpr (k == kLast) {
            store<h>(pass0, pass1, s, f);
            if constexpr (Taps)
                store<h>(out0[k] == pass0 ? nullptr : out0[k], out1[k] == pass1 ? nullptr : out1[k], s, f);
        } else if constexpr (Taps && k < kLast) {
            store<h>(out0[k], out1[k], s, f);
        }
    }

    // Register m at a step of parity q, its low half on sample s. Which halves have a sample there
    // (active0, active1; at least one) is given: constants where the caller knows them.
    template <int m, int q>
    ORVELLA_INLINE void section(long long s, const __m256d (&y2)[P], bool active0, bool active1) {
        __m256d x;
        if constexpr (m == 0) {
            __m128d v = _mm_setzero_pd();
            if (active0) v = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(in0 + s), _mm_load_ss(in1 + s)));
            x = _mm256_insertf128_pd(_mm256_castpd128_pd256(v), _mm256_castpd256_pd128(y2[0]), 1);
        } else {
            x = _mm256_permute2f128_pd(y2[m - 1], y2[m], 0x21);
        }
        x = roundToFloat(x);
        const __m256d x1 = xs[q ^ 1][m], x2 = xs[q][m], y1 = ys[q ^ 1][m];
        __m256d y = _mm256_add_pd(_mm256_mul_pd(c[m][0], x), _mm256_mul_pd(c[m][1], x1));
        y = _mm256_add_pd(y, _mm256_mul_pd(c[m][2], x2));
        y = _mm256_sub_pd(y, _mm256_mul_pd(c[m][3], y1));
        y = _mm256_sub_pd(y, _mm256_mul_pd(c[m][4], y2[m]));
        const __m256d tiny = _mm256_set1_pd(1e-16);
        y = _mm256_sub_pd(_mm256_add_pd(y, tiny), tiny);
        if (!active1) {
            // The idle half keeps its slot.
            xs[q][m] = _mm256_blend_pd(x, x2, 0xC);
            ys[q][m] = _mm256_blend_pd(y, y2[m], 0xC);
        } else if (!active0) {
            xs[q][m] = _mm256_blend_pd(x, x2, 0x3);
            ys[q][m] = _mm256_blend_pd(y, y2[m], 0x3);
        } else {
            xs[q][m] = x;
            ys[q][m] = y;
        }
        constexpr bool last = 2 * m + 1 >= kLast;
        if (last || (Taps && (out0[2 * m] || out1[2 * m] || out0[2 * m + 1] || out1[2 * m + 1]))) {
            const __m128 f = _mm256_cvtpd_ps(y);  // [2m ch 0, 2m ch 1, 2m+1 ch 0, 2m+1 ch 1]
            if (active0) output<m, 0>(s, f);
            if (active1) output<m, 1>(s, f);
        }
    }

    // Register m at step t, checking which halves have a sample.
    template <int m, int q>
    ORVELLA_INLINE void guardedSection(long long t, const __m256d (&y2)[P]) {
        const long long s = t - 4 * m;
        const bool active0 = s >= 0 && s < n, active1 = s >= 2 && s < n + 2;
        if (active0 && active1)
            section<m, q>(s, y2, true, true);
        else if (active0)
            section<m, q>(s, y2, true, false);
        else if (active1)
            section<m, q>(s, y2, false, true);
    }

    // Every register reads the outputs of two steps before (slot q) before any is replaced.
    template <int q, int... m>
    ORVELLA_INLINE void fullStep(long long t, std::integer_sequence<int, m...>) {
        const __m256d y2[P] = {ys[q][m]...};
        (section<m, q>(t - 4 * m, y2, true, true), ...);
    }
    template <int q, int... m>
    ORVELLA_INLINE void guardedStep(long long t, std::integer_sequence<int, m...>) {
        const __m256d y2[P] = {ys[q][m]...};
        (guardedSection<m, q>(t, y2), ...);
    }
    // Step t < lead of a run longer than lead: a register works from its first sample on.
    template <int t, int... m>
    ORVELLA_INLINE void startStep(std::integer_sequence<int, m...>) {
        const __m256d y2[P] = {ys[t & 1][m]...};
        ((t - 4 * m >= 0 ? section<m, t & 1>(t - 4 * m, y2, true, t - 4 * m >= 2) : void()), ...);
    }
    // Step n + j of such a run: a register works until its last sample.
    template <int j, int q, int... m>
    ORVELLA_INLINE void endStep(std::integer_sequence<int, m...>) {
        const __m256d y2[P] = {ys[q][m]...};
        ((j < 4 * m + 2 ? section<m, q>(n + j - 4 * m, y2, j < 4 * m, true) : void()), ...);
    }
    template <int... t>
    ORVELLA_INLINE void startSteps(std::integer_sequence<int, t...>) {
        (startStep<t>(std::make_integer_sequence<int, P>()), ...);
    }
    // odd: n is odd.
    template <bool odd, int... j>
    ORVELLA_INLINE void endSteps(std::integer_sequence<int, j...>) {
        (endStep<j, (j + (odd ? 1 : 0)) & 1>(std::make_integer_sequence<int, P>()), ...);
    }

    void run() {
        constexpr int lead = 2 * (2 * P - 1);
        constexpr auto registers = std::make_integer_sequence<int, P>();
        const long long steps = n + lead;
        if (n < lead + 2) {
            // Short: the ends overlap.
            for (long long t = 0; t < steps; ++t) {
                if (t & 1)
                    guardedStep<1>(t, registers);
                else
                    guardedStep<0>(t, registers);
            }
            return;
        }
        startSteps(std::make_integer_sequence<int, lead>());
        // lead is even: the full steps start at parity 0.
        long long t = lead;
        for (; t + 1 < n; t += 2) {
            fullStep<0>(t, registers);
            fullStep<1>(t + 1, registers);
        }
        if (t < n) fullStep<0>(t, registers);
        if (n & 1)
            endSteps<true>(std::make_integer_sequence<int, lead>());
        else
            endSteps<false>(std::make_integer_sequence<int, lead>());
    }
};

template <int P, bool Odd, bool Taps>
void runPass(const float* input0, const float* input1, float* pass0, float* pass1, double* const* states0,
             double* const* states1, const double* const* sets, long long n, float* const* outputs0,
             float* const* outputs1) {
    constexpr int K = 2 * P - (Odd ? 1 : 0);
    Pass<P, Odd, Taps> e;
    e.in0 = input0;
    e.in1 = input1;
    e.pass0 = pass0;
    e.pass1 = pass1;
    e.n = n;
    // Rows (a section's x1 x2 y1 y2 on one channel) to columns (one value of two sections on both
    // channels) and back: the same 4 x 4 transpose.
    auto transpose = [](__m256d& r0, __m256d& r1, __m256d& r2, __m256d& r3) {
        const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
        const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
        r0 = _mm256_permute2f128_pd(t0, t2, 0x20);
        r1 = _mm256_permute2f128_pd(t1, t3, 0x20);
        r2 = _mm256_permute2f128_pd(t0, t2, 0x31);
        r3 = _mm256_permute2f128_pd(t1, t3, 0x31);
    };
    for (int m = 0; m < P; ++m) {
        const int k0 = 2 * m, k1 = 2 * m + 1;
        const bool second = k1 < K;
        __m256d a = _mm256_loadu_pd(states0[k0]), b = _mm256_loadu_pd(states1[k0]);
        __m256d c = second ? _mm256_loadu_pd(states0[k1]) : _mm256_setzero_pd();
        __m256d d = second ? _mm256_loadu_pd(states1[k1]) : _mm256_setzero_pd();
        transpose(a, b, c, d);
        // Step 0 has parity 0: x1 in slot 1, x2 in slot 0.
        e.xs[1][m] = a;
        e.xs[0][m] = b;
        e.ys[1][m] = c;
        e.ys[0][m] = d;
        for (int i = 0; i < 5; ++i) {
            const __m128d lo = _mm_set1_pd(sets[k0][i]);
            const __m128d hi = second ? _mm_set1_pd(sets[k1][i]) : _mm_setzero_pd();
            e.c[m][i] = _mm256_insertf128_pd(_mm256_castpd128_pd256(lo), hi, 1);
        }
        e.out0[k0] = outputs0[k0];
        e.out1[k0] = outputs1[k0];
        e.out0[k1] = second ? outputs0[k1] : nullptr;
        e.out1[k1] = second ? outputs1[k1] : nullptr;
    }
    e.run();
    // Every section has been idle an even number of steps: the next step's parity tells the slots.
    const int q = int(n & 1);
    for (int m = 0; m < P; ++m) {
        const int k0 = 2 * m, k1 = 2 * m + 1;
        __m256d a = e.xs[q ^ 1][m], b = e.xs[q][m], c = e.ys[q ^ 1][m], d = e.ys[q][m];
        transpose(a, b, c, d);
        _mm256_storeu_pd(states0[k0], a);
        _mm256_storeu_pd(states1[k0], b);
        if (k1 < K) {
            _mm256_storeu_pd(states0[k1], c);
            _mm256_storeu_pd(states1[k1], d);
        }
    }
}

// Sections per pass: the histories of three registers, their new values and the products fit the
// sixteen registers.
constexpr int kPassRegisters = 3;

} // namespace

void biquadChainRunStereoWide(const float* input0, const float* input1, double* const* states0,
                              double* const* states1, int sections, const double* const* coefficients,
                              long long frames, float* const* outputs0, float* const* outputs1) {
    // Every pass writes where the chain's output goes; the next pass reads it there.
    float* const last0 = outputs0[sections - 1];
    float* const last1 = outputs1[sections - 1];
    for (int k0 = 0; k0 < sections;) {
        const int K = sections - k0 < 2 * kPassRegisters ? sections - k0 : 2 * kPassRegisters;
        const double* const* sets = coefficients + k0;
        double* const* s0 = states0 + k0;
        double* const* s1 = states1 + k0;
        float* const* o0 = outputs0 + k0;
        float* const* o1 = outputs1 + k0;
        // Taps: a section stores elsewhere than where the pass's output goes.
        bool taps = (o0[K - 1] && o0[K - 1] != last0) || (o1[K - 1] && o1[K - 1] != last1);
        for (int k = 0; k + 1 < K; ++k) taps = taps || o0[k] || o1[k];
        switch (2 * K + (taps ? 1 : 0)) {
#define ORVELLA_PASS(K)                                                                                        \
    case 2 * K:                                                                                                \
        runPass<(K + 1) / 2, (K & 1) != 0, false>(input0, input1, last0, last1, s0, s1, sets, frames, o0, o1); \
        break;                                                                                                 \
    case 2 * K + 1:                                                                                            \
        runPass<(K + 1) / 2, (K & 1) != 0, true>(input0, input1, last0, last1, s0, s1, sets, frames, o0, o1);  \
        break;
            ORVELLA_PASS(1)
            ORVELLA_PASS(2)
            ORVELLA_PASS(3)
            ORVELLA_PASS(4)
            ORVELLA_PASS(5)
            ORVELLA_PASS(6)
#undef ORVELLA_PASS
        default: break;
        }
        input0 = last0;
        input1 = last1;
        k0 += K;
    }
}
