// The stereo chain wavefront on 256-bit registers. This file is built with AVX2 enabled and only
// called after the CPU has been checked, so it includes nothing but the intrinsics and keeps every
// helper in an unnamed namespace: no inline function of a shared header is compiled with AVX here.
//
// The chain runs in passes of up to 2P sections over runs of at most kRun samples, each pass over
// the whole run before the next one starts, so that a pass's histories stay in registers from
// sample to sample. Register m of a pass holds section m (low half) and section P + m (high half),
// each half [channel 0, channel 1]. Section m works on sample t - 2m at step t and section P + m on
// sample t - 2m - D: each register's input is what the register before made two steps earlier,
// whole, and the first register's high half reads the last register's low half's outputs through
// memory, four steps after they were made. No register waits on its own outputs of two steps
// before (a high half fed by its own low half would make it): the waits through the section
// inputs go round all registers and D steps.
//
// A section without a sample at a step (before its first or after its last) keeps its histories as
// they are; it is idle for an even number of steps at each end, so the two history slots, which
// alternate with the step's parity, are where the next sample and the final read look for them.
// Every value goes through exactly the arithmetic of the two-lane kernel, in the same order (no
// fused operations), so the results are bit-identical to it.
#include "dsp/BiquadChainWide.h"

#include <immintrin.h>

#include <utility>

namespace dsp {

#define ORVELLA_INLINE inline __attribute__((always_inline))

namespace {

ORVELLA_INLINE __m256d roundToFloat(__m256d v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }

// Samples per run of the passes (the values handed from the low halves to the high halves are kept
// for a run).
constexpr long long kRun = 256;

// One pass: sections 0 .. K - 1 of its part of the chain, K up to 2P (the lanes of sections K ..
// 2P - 1 run with zero coefficients and states, their results dropped).
// Taps: sections may store their outputs elsewhere than the pass's output.
template <int P, int K, bool Taps>
struct Pass {
    static constexpr int D = 2 * P + 2;            // lag of the high halves behind the low halves
    static constexpr int kLead = D + 2 * (P - 1);  // lag of the last lane
    const float* in0;
    const float* in1;
    // The pass's output (section K - 1's).
    float* pass0;
    float* pass1;
    // Section P - 1's outputs (channel 0, channel 1) where section P reads them.
    double* handOver;
    // Per section where else its output goes; null: nowhere.
    float* out0[2 * P];
    float* out1[2 * P];
    long long n;
    __m256d c[P][5];

    // Slot q of a register holds the values of two samples ago at a step of parity q, slot q ^ 1
    // the last ones; a step replaces slot q.
    __m256d xs[2][P], ys[2][P];

    // Half h's two channels of f to a and b at sample s.
    template <int h>
    ORVELLA_INLINE static void store(float* a, float* b, long long s, __m128 f) {
        if constexpr (h == 0) {
            if (a) _mm_store_ss(a + s, f);
            if (b) _mm_store_ss(b + s, _mm_shuffle_ps(f, f, 0x55));
        } else {
            if (a) _mm_store_ss(a + s, _mm_shuffle_ps(f, f, 0xAA));
            if (b) _mm_store_ss(b + s, _mm_shuffle_ps(f, f, 0xFF));
        }
    }
    // Section k's output at sample s, from half h of f.
    template <int k, int h>
    ORVELLA_INLINE void output(long long s, __m128 f) {
        if constexpr (k == K - 1) {
            store<h>(pass0, pass1, s, f);
            if constexpr (Taps)
                store<h>(out0[k] == pass0 ? nullptr : out0[k], out1[k] == pass1 ? nullptr : out1[k], s, f);
        } else if constexpr (Taps && k < K - 1) {
            store<h>(out0[k], out1[k], s, f);
        }
    }

    // Register m at a step of parity q, its low half on sample s, its high half on s - D. Which
    // halves have a sample there (active0, active1; at least one) is given: constants where the
    // caller knows them.
    template <int m, int q>
    ORVELLA_INLINE void section(long long s, const __m256d (&y2)[P], bool active0, bool active1) {
        constexpr int k0 = m, k1 = P + m;
        __m256d x;
        if constexpr (m == 0) {
            __m128d lo = _mm_setzero_pd(), hi = _mm_setzero_pd();
            if (active0) lo = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(in0 + s), _mm_load_ss(in1 + s)));
            if constexpr (K > P)
                if (active1) hi = _mm_load_pd(handOver + 2 * (s - D));
            x = _mm256_insertf128_pd(_mm256_castpd128_pd256(lo), hi, 1);
        } else {
            x = y2[m - 1];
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
        if constexpr (k0 == P - 1 && K > P)
            if (active0) _mm_store_pd(handOver + 2 * s, _mm256_castpd256_pd128(y));
        constexpr bool last0 = k0 == K - 1, last1 = k1 == K - 1;
        constexpr bool real1 = k1 < K;
        const bool tapped = Taps && (out0[k0] || out1[k0] || (real1 && (out0[k1] || out1[k1])));
        if (last0 || last1 || tapped) {
            const __m128 f = _mm256_cvtpd_ps(y);  // [k0 ch 0, k0 ch 1, k1 ch 0, k1 ch 1]
            if (active0) output<k0, 0>(s, f);
            if constexpr (real1)
                if (active1) output<k1, 1>(s - D, f);
        }
    }

    // Register m at step t, checking which halves have a sample.
    template <int m, int q>
    ORVELLA_INLINE void guardedSection(long long t, const __m256d (&y2)[P]) {
        const long long s = t - 2 * m;
        const bool active0 = s >= 0 && s < n, active1 = s >= D && s < n + D;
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
        (section<m, q>(t - 2 * m, y2, true, true), ...);
    }
    template <int q, int... m>
    ORVELLA_INLINE void guardedStep(long long t, std::integer_sequence<int, m...>) {
        const __m256d y2[P] = {ys[q][m]...};
        (guardedSection<m, q>(t, y2), ...);
    }
    // Step t < kLead of a run of at least kLead samples: a half works from its first sample on.
    template <int t, int... m>
    ORVELLA_INLINE void startStep(std::integer_sequence<int, m...>) {
        const __m256d y2[P] = {ys[t & 1][m]...};
        ((t - 2 * m >= 0 ? section<m, t & 1>(t - 2 * m, y2, true, t - 2 * m >= D) : void()), ...);
    }
    // Step n + j of such a run: a half works until its last sample.
    template <int j, int q, int... m>
    ORVELLA_INLINE void endStep(std::integer_sequence<int, m...>) {
        const __m256d y2[P] = {ys[q][m]...};
        ((j < 2 * m + D ? section<m, q>(n + j - 2 * m, y2, j < 2 * m, true) : void()), ...);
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
        constexpr auto registers = std::make_integer_sequence<int, P>();
        const long long steps = n + kLead;
        if (n < kLead) {
            // Short: the ends overlap.
            for (long long t = 0; t < steps; ++t) {
                if (t & 1)
                    guardedStep<1>(t, registers);
                else
                    guardedStep<0>(t, registers);
            }
            return;
        }
        startSteps(std::make_integer_sequence<int, kLead>());
        // kLead is even: the full steps start at parity 0.
        long long t = kLead;
        for (; t + 1 < n; t += 2) {
            fullStep<0>(t, registers);
            fullStep<1>(t + 1, registers);
        }
        if (t < n) fullStep<0>(t, registers);
        if (n & 1)
            endSteps<true>(std::make_integer_sequence<int, kLead>());
        else
            endSteps<false>(std::make_integer_sequence<int, kLead>());
    }
};

// A pass over n samples; the float pointers are at the run's first sample, the taps `offset`
// samples before it.
template <int P, int K, bool Taps>
void runPass(const float* input0, const float* input1, float* pass0, float* pass1, double* handOver,
             double* const* states0, double* const* states1, const double* const* sets, long long n,
             float* const* outputs0, float* const* outputs1, long long offset) {
    Pass<P, K, Taps> e;
    e.in0 = input0;
    e.in1 = input1;
    e.pass0 = pass0;
    e.pass1 = pass1;
    e.handOver = handOver;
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
    auto at = [offset](float* p) { return p ? p + offset : nullptr; };
    for (int m = 0; m < P; ++m) {
        const int k0 = m, k1 = P + m;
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
        e.out0[k0] = at(outputs0[k0]);
        e.out1[k0] = at(outputs1[k0]);
        e.out0[k1] = second ? at(outputs0[k1]) : nullptr;
        e.out1[k1] = second ? at(outputs1[k1]) : nullptr;
    }
    e.run();
    // Every lane has been idle an even number of steps: the next step's parity tells the slots.
    const int q = int(n & 1);
    for (int m = 0; m < P; ++m) {
        const int k0 = m, k1 = P + m;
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
constexpr int kPassSections = 2 * kPassRegisters;

using PassFunction = void (*)(const float*, const float*, float*, float*, double*, double* const*, double* const*,
                              const double* const*, long long, float* const*, float* const*, long long);

// [K - 1][taps]: as few registers as K sections need.
template <int... k>
constexpr auto passTable(std::integer_sequence<int, k...>) {
    struct Table {
        PassFunction f[sizeof...(k)][2];
    } t{};
    ((t.f[k][0] = runPass<(k + 2) / 2, k + 1, false>, t.f[k][1] = runPass<(k + 2) / 2, k + 1, true>), ...);
    return t;
}
constexpr auto kPasses = passTable(std::make_integer_sequence<int, kPassSections>());

} // namespace

void biquadChainRunStereoWide(const float* input0, const float* input1, double* const* states0,
                              double* const* states1, int sections, const double* const* coefficients,
                              long long frames, float* const* outputs0, float* const* outputs1) {
    // Every pass writes where the chain's output goes; the next pass reads it there, in place (a
    // pass reads each sample before it writes it).
    float* const last0 = outputs0[sections - 1];
    float* const last1 = outputs1[sections - 1];
    alignas(16) double handOver[2 * kRun];
    for (long long start = 0; start < frames; start += kRun) {
        const long long n = frames - start < kRun ? frames - start : kRun;
        const float* from0 = input0 + start;
        const float* from1 = input1 + start;
        for (int k0 = 0; k0 < sections;) {
            const int K = sections - k0 < kPassSections ? sections - k0 : kPassSections;
            float* const* o0 = outputs0 + k0;
            float* const* o1 = outputs1 + k0;
            // Taps: a section stores elsewhere than where the chain's output goes.
            bool taps = (o0[K - 1] && o0[K - 1] != last0) || (o1[K - 1] && o1[K - 1] != last1);
            for (int k = 0; k + 1 < K; ++k) taps = taps || o0[k] || o1[k];
            kPasses.f[K - 1][taps ? 1 : 0](from0, from1, last0 + start, last1 + start, handOver, states0 + k0,
                                           states1 + k0, coefficients + k0, n, o0, o1, start);
            from0 = last0 + start;
            from1 = last1 + start;
            k0 += K;
        }
    }
}

} // namespace dsp
