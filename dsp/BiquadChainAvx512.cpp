// The stereo chain wavefront on 512-bit registers. Built with AVX-512 enabled and only called after
// the CPU has been checked, so it includes nothing but the intrinsics and keeps every helper in an
// unnamed namespace.
//
// Register m holds sections 4m .. 4m + 3, one per 128-bit lane, each lane [channel 0, channel 1].
// Section k works on sample t - 2k at step t: lane j of register m on s - 2j where s = t - 8m, and
// its input is what the section before made two steps earlier (the lane below, or lane 3 of the
// register before). Every value goes through exactly the arithmetic of the two-lane kernel, in the
// same order (no fused operations), so the results are bit-identical to it.
//
// A section without a sample at a step (before its first or after its last) keeps its histories as
// they are. It is idle for an even number of steps at each end, so the two history slots, which
// alternate with the step's parity, are where the next sample and the final read look for them.
#include "dsp/BiquadChainWide.h"

#include <immintrin.h>

#include <utility>

namespace dsp {

#define ORVELLA_INLINE inline __attribute__((always_inline))

namespace {

ORVELLA_INLINE __m512d roundToFloat(__m512d v) { return _mm512_cvtps_pd(_mm512_cvtpd_ps(v)); }

// lastOnly: no section but the last stores its output.
template <int P, bool lastOnly>
struct Chain512 {
    const float* in0;
    const float* in1;
    // Per section where its output goes; null: nowhere (also the lanes past the last section).
    float* out0[4 * P];
    float* out1[4 * P];
    long long n;
    int lastLane;  // the last section's lane in register P - 1
    __m512d c[P][5];
    // Slot q holds the values of two samples ago at a step of parity q, slot q ^ 1 the last ones.
    __m512d xh[P][2], yh[P][2];

    template <int j>
    ORVELLA_INLINE void store(int k, long long s, __m256 f) {
        if (!out0[k]) return;
        const __m128 h = j < 2 ? _mm256_castps256_ps128(f) : _mm256_extractf128_ps(f, 1);
        constexpr int e = 2 * (j & 1);
        float* a = out0[k] + s - 2 * j;
        float* b = out1[k] + s - 2 * j;
        if constexpr (e == 0)
            _mm_store_ss(a, h);
        else
            _mm_store_ss(a, _mm_movehl_ps(h, h));
        _mm_store_ss(b, _mm_shuffle_ps(h, h, e + 1));
    }

    // Register m's step at step t, parity q; mask: its lanes with a sample (two bits per lane), or
    // all of them (full).
    template <int m, int q, bool full>
    ORVELLA_INLINE void section(long long t, __mmask8 mask) {
        const long long s = t - 8 * m;
        __m512d x;
        if constexpr (m == 0) {
            __m128d v = _mm_setzero_pd();
            if (full || s < n) v = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(in0 + s), _mm_load_ss(in1 + s)));
            const __m512i from1 = _mm512_castpd_si512(yh[0][q]);
            x = _mm512_insertf64x2(_mm512_castsi512_pd(_mm512_alignr_epi64(from1, from1, 6)), v, 0);
        } else {
            x = _mm512_castsi512_pd(
                _mm512_alignr_epi64(_mm512_castpd_si512(yh[m][q]), _mm512_castpd_si512(yh[m - 1][q]), 6));
        }
        x = roundToFloat(x);
        const __m512d x1 = xh[m][q ^ 1], x2 = xh[m][q], y1 = yh[m][q ^ 1], y2 = yh[m][q];
        __m512d y = _mm512_add_pd(_mm512_mul_pd(c[m][0], x), _mm512_mul_pd(c[m][1], x1));
        y = _mm512_add_pd(y, _mm512_mul_pd(c[m][2], x2));
        y = _mm512_sub_pd(y, _mm512_mul_pd(c[m][3], y1));
        y = _mm512_sub_pd(y, _mm512_mul_pd(c[m][4], y2));
        const __m512d tiny = _mm512_set1_pd(1e-16);
        y = _mm512_sub_pd(_mm512_add_pd(y, tiny), tiny);
        if constexpr (full) {
            xh[m][q] = x;
            yh[m][q] = y;
        } else {
            xh[m][q] = _mm512_mask_mov_pd(x2, mask, x);
            yh[m][q] = _mm512_mask_mov_pd(y2, mask, y);
        }
        if constexpr (lastOnly) {
            if constexpr (m == P - 1) {
                if (!full && !(mask & (3u << (2 * lastLane)))) return;
                const __m256 f = _mm512_cvtpd_ps(y);
                switch (lastLane) {
                case 0: store<0>(4 * m, s, f); break;
                case 1: store<1>(4 * m + 1, s, f); break;
                case 2: store<2>(4 * m + 2, s, f); break;
                default: store<3>(4 * m + 3, s, f); break;
                }
            }
        } else {
            const __m256 f = _mm512_cvtpd_ps(y);
            if (full || (mask & 0x03)) store<0>(4 * m, s, f);
            if (full || (mask & 0x0C)) store<1>(4 * m + 1, s, f);
            if (full || (mask & 0x30)) store<2>(4 * m + 2, s, f);
            if (full || (mask & 0xC0)) store<3>(4 * m + 3, s, f);
        }
    }

    // Registers run from the last to the first, so that the outputs of two steps before are read
    // before this step replaces them.
    template <int q, int... i>
    ORVELLA_INLINE void fullSteps(long long t, std::integer_sequence<int, i...>) {
        (section<P - 1 - i, q, true>(t, 0xFF), ...);
    }

    // Lanes j of register m with 0 <= s - 2j < n, s = t - 8m: j from ceil((s - n + 1) / 2) to s / 2.
    ORVELLA_INLINE __mmask8 activeLanes(long long s) const {
        if (s < 0 || s - 6 >= n) return 0;
        const long long hi = s >= 6 ? 3 : s >> 1;
        const long long d = s - n + 1;
        const long long lo = d <= 0 ? 0 : (d + 1) >> 1;
        if (lo > hi) return 0;
        return __mmask8((0xFFu >> (6 - 2 * hi)) & (0xFFu << (2 * lo)));
    }

    template <int m, int q>
    ORVELLA_INLINE void guardedSection(long long t) {
        const __mmask8 mask = activeLanes(t - 8 * m);
        if (mask == 0xFF)
            section<m, q, true>(t, mask);
        else if (mask != 0)
            section<m, q, false>(t, mask);
    }
    template <int q, int... i>
    ORVELLA_INLINE void guardedSteps(long long t, std::integer_sequence<int, i...>) {
        (guardedSection<P - 1 - i, q>(t), ...);
    }
    template <int q>
    ORVELLA_INLINE void guarded(long long t) {
        guardedSteps<q>(t, std::make_integer_sequence<int, P>());
    }
};

template <int P, bool lastOnly>
void run512(const float* input0, const float* input1, double* states0, double* states1, int K, const double* sets,
            long long n, float* const* outputs0, float* const* outputs1) {
    Chain512<P, lastOnly> e;
    e.in0 = input0;
    e.in1 = input1;
    e.n = n;
    e.lastLane = (K - 1) & 3;
    for (int m = 0; m < P; ++m) {
        double x1[8], x2[8], y1[8], y2[8], cs[5][8];
        for (int j = 0; j < 4; ++j) {
            const int k = 4 * m + j;
            const bool real = k < K;
            for (int ch = 0; ch < 2; ++ch) {
                const double* st = (ch == 0 ? states0 : states1) + 4 * k;
                x1[2 * j + ch] = real ? st[0] : 0.0;
                x2[2 * j + ch] = real ? st[1] : 0.0;
                y1[2 * j + ch] = real ? st[2] : 0.0;
                y2[2 * j + ch] = real ? st[3] : 0.0;
                for (int i = 0; i < 5; ++i) cs[i][2 * j + ch] = real ? sets[5 * k + i] : 0.0;
            }
            e.out0[k] = real ? outputs0[k] : nullptr;
            e.out1[k] = real ? outputs1[k] : nullptr;
        }
        // Step 0 has parity 0: x1 in slot 1, x2 in slot 0.
        e.xh[m][1] = _mm512_loadu_pd(x1);
        e.xh[m][0] = _mm512_loadu_pd(x2);
        e.yh[m][1] = _mm512_loadu_pd(y1);
        e.yh[m][0] = _mm512_loadu_pd(y2);
        for (int i = 0; i < 5; ++i) e.c[m][i] = _mm512_loadu_pd(cs[i]);
    }

    const long long lead = 2 * (K - 1);
    const long long steps = n + lead;
    // Steps in pairs, so that each step's parity (which slot is which) is known at compile time.
    long long t = 0;
    const long long startEnd = lead < steps ? lead : steps;
    for (; t + 1 < startEnd; t += 2) {
        e.template guarded<0>(t);
        e.template guarded<1>(t + 1);
    }
    if (t < startEnd) {
        // An odd lead: one more guarded step, of even parity.
        e.template guarded<0>(t);
        ++t;
    }
    if (t < n && (t & 1)) {
        e.template fullSteps<1>(t, std::make_integer_sequence<int, P>());
        ++t;
    }
    for (; t + 1 < n; t += 2) {
        e.template fullSteps<0>(t, std::make_integer_sequence<int, P>());
        e.template fullSteps<1>(t + 1, std::make_integer_sequence<int, P>());
    }
    if (t < steps && (t & 1)) {
        e.template guarded<1>(t);
        ++t;
    }
    for (; t + 1 < steps; t += 2) {
        e.template guarded<0>(t);
        e.template guarded<1>(t + 1);
    }
    if (t < steps) {
        e.template guarded<0>(t);
        ++t;
    }

    // Every section has been idle an even number of steps: the next step's parity tells the slots.
    const int q = int(steps & 1);
    for (int m = 0; m < P; ++m) {
        double x1[8], x2[8], y1[8], y2[8];
        _mm512_storeu_pd(x1, e.xh[m][q ^ 1]);
        _mm512_storeu_pd(x2, e.xh[m][q]);
        _mm512_storeu_pd(y1, e.yh[m][q ^ 1]);
        _mm512_storeu_pd(y2, e.yh[m][q]);
        for (int j = 0; j < 4 && 4 * m + j < K; ++j)
            for (int ch = 0; ch < 2; ++ch) {
                double* st = (ch == 0 ? states0 : states1) + 4 * (4 * m + j);
                st[0] = x1[2 * j + ch];
                st[1] = x2[2 * j + ch];
                st[2] = y1[2 * j + ch];
                st[3] = y2[2 * j + ch];
            }
    }
}

} // namespace

void biquadChainRunStereoWide512(const float* input0, const float* input1, double* states0, double* states1,
                                 int sections, const double* coefficients, long long frames, float* const* outputs0,
                                 float* const* outputs1) {
    bool lastOnly = true;
    for (int k = 0; k + 1 < sections; ++k)
        if (outputs0[k] || outputs1[k]) lastOnly = false;
    switch ((sections + 3) / 4 * 2 + (lastOnly ? 1 : 0)) {
#define ORVELLA_WIDE(P)                                                                                      \
    case 2 * P:                                                                                              \
        run512<P, false>(input0, input1, states0, states1, sections, coefficients, frames, outputs0, outputs1); \
        break;                                                                                               \
    case 2 * P + 1:                                                                                          \
        run512<P, true>(input0, input1, states0, states1, sections, coefficients, frames, outputs0, outputs1); \
        break;
        ORVELLA_WIDE(1)
        ORVELLA_WIDE(2)
        ORVELLA_WIDE(3)
        ORVELLA_WIDE(4)
        ORVELLA_WIDE(5)
        ORVELLA_WIDE(6)
#undef ORVELLA_WIDE
    default: break;
    }
}

} // namespace dsp
