#include "dsp/fft/FFTPasses.h"

#include "dsp/KernelTable.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace dsp {

namespace {

inline __m128 reverse(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }

// ---- stage 1 --------------------------------------------------------------------------------------

inline void firstBlock(const float* in, float* out, std::int32_t r, std::int32_t q) {
    const float a0 = in[r], a1 = in[r + q], a2 = in[r + 2 * q], a3 = in[r + 3 * q];
    const float s02 = a0 + a2, d02 = a0 - a2, s13 = a1 + a3, d13 = a1 - a3;
    out[0] = s02 + s13;
    out[1] = d02;
    out[2] = s02 - s13;
    out[3] = d13;
}

// Whole stage: four consecutive r at a time, so the loads are aligned vectors; lane j of each result
// belongs to the block whose index entry is r + j.
void firstPassWhole(const float* in, float* out, const std::int32_t* index, std::int32_t length) {
    const std::int32_t q = length / 4;
    // The block whose index entry is r (< L/4) starts at index[r]: bit reversal is its own inverse.
    for (std::int32_t r = 0; r < q; r += 4) {
        const __m128 a0 = _mm_load_ps(in + r), a1 = _mm_load_ps(in + r + q);
        const __m128 a2 = _mm_load_ps(in + r + 2 * q), a3 = _mm_load_ps(in + r + 3 * q);
        const __m128 s02 = _mm_add_ps(a0, a2), d02 = _mm_sub_ps(a0, a2);
        const __m128 s13 = _mm_add_ps(a1, a3), d13 = _mm_sub_ps(a1, a3);
        __m128 y0 = _mm_add_ps(s02, s13), y1 = d02, y2 = _mm_sub_ps(s02, s13), y3 = d13;
        _MM_TRANSPOSE4_PS(y0, y1, y2, y3);  // y_j = the four outputs of the block of r + j
        _mm_store_ps(out + index[r + 0], y0);
        _mm_store_ps(out + index[r + 1], y1);
        _mm_store_ps(out + index[r + 2], y2);
        _mm_store_ps(out + index[r + 3], y3);
    }
}

// Stages 1 and 2 in lanes for the four r of one group: z[m] holds element m of the 8-blocks of
// r .. r+3 (the same arithmetic as firstBlock and secondBlock).
inline void firstTwoInLanes(const float* in, std::int32_t r, std::int32_t q, std::int32_t eighth, __m128 c,
                            __m128* z) {
    __m128 e0, e1, e2, e3, o0, o1, o2, o3;
    {
        const __m128 a0 = _mm_load_ps(in + r), a1 = _mm_load_ps(in + r + q);
        const __m128 a2 = _mm_load_ps(in + r + 2 * q), a3 = _mm_load_ps(in + r + 3 * q);
        const __m128 s02 = _mm_add_ps(a0, a2), s13 = _mm_add_ps(a1, a3);
        e0 = _mm_add_ps(s02, s13);
        e1 = _mm_sub_ps(a0, a2);
        e2 = _mm_sub_ps(s02, s13);
        e3 = _mm_sub_ps(a1, a3);
    }
    {
        const float* x = in + r + eighth;
        const __m128 a0 = _mm_load_ps(x), a1 = _mm_load_ps(x + q);
        const __m128 a2 = _mm_load_ps(x + 2 * q), a3 = _mm_load_ps(x + 3 * q);
        const __m128 s02 = _mm_add_ps(a0, a2), s13 = _mm_add_ps(a1, a3);
        o0 = _mm_add_ps(s02, s13);
        o1 = _mm_sub_ps(a0, a2);
        o2 = _mm_sub_ps(s02, s13);
        o3 = _mm_sub_ps(a1, a3);
    }
    const __m128 u = _mm_mul_ps(c, _mm_sub_ps(o1, o3)), v = _mm_mul_ps(c, _mm_add_ps(o1, o3));
    z[0] = _mm_add_ps(e0, o0);
    z[1] = _mm_add_ps(e1, u);
    z[2] = e2;
    z[3] = _mm_sub_ps(e1, u);
    z[4] = _mm_sub_ps(e0, o0);
    z[5] = _mm_add_ps(e3, v);
    z[6] = o2;
    z[7] = _mm_sub_ps(v, e3);
}

inline void storeTransposed(__m128 a, __m128 b, __m128 c, __m128 d, float* p0, float* p1, float* p2, float* p3) {
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_store_ps(p0, a);
    _mm_store_ps(p1, b);
    _mm_store_ps(p2, c);
    _mm_store_ps(p3, d);
}

// Stages 1 and 2 at once over the whole transform (L >= 32), the same arithmetic as the two passes.
// Four consecutive r (< L/8) give the four 4-blocks E in lanes and r + L/8 the matching blocks O; the
// 8-block of r + j lands at index[r + j].
void firstTwoPassesWhole(const float* in, float* out, const std::int32_t* index, std::int32_t length) {
    const std::int32_t q = length / 4, eighth = length / 8;
    const __m128 c = _mm_set1_ps(std::sqrt(2.0f) * 0.5f);
    for (std::int32_t r = 0; r < eighth; r += 4) {
        __m128 z[8];
        firstTwoInLanes(in, r, q, eighth, c, z);
        float* b0 = out + index[r];
        float* b1 = out + index[r + 1];
        float* b2 = out + index[r + 2];
        float* b3 = out + index[r + 3];
        storeTransposed(z[0], z[1], z[2], z[3], b0, b1, b2, b3);
        storeTransposed(z[4], z[5], z[6], z[7], b0 + 4, b1 + 4, b2 + 4, b3 + 4);
    }
}

// Stages 1, 2 and 3 at once over the whole transform (L >= 64). The 8-blocks of r (E) and of
// r + L/16 (O) join into the 16-blocks at index[r + j], with the arithmetic of forwardBlocks for q = 4.
// One group of four r for firstThreePassesWhole: `in` addresses x[r] with stream a (x[r + a L/16]) at
// in + a * stride.
inline void firstThreeGroup(const float* in, std::ptrdiff_t stride, float* b0, float* b1, float* b2, float* b3,
                            const __m128* sk, const __m128* ck) {
    const __m128 c = _mm_set1_ps(std::sqrt(2.0f) * 0.5f);
    __m128 e[8], o[8];
    // x[r + j L/4] is stream 4j, x[r + L/8 + j L/4] stream 4j + 2, and the O half is one stream on.
    firstTwoInLanes(in, 0, std::int32_t(4 * stride), std::int32_t(2 * stride), c, e);
    firstTwoInLanes(in + stride, 0, std::int32_t(4 * stride), std::int32_t(2 * stride), c, o);
    __m128 ta[4], tb[4];
    for (int k = 0; k < 4; ++k) {
        ta[k] = _mm_sub_ps(_mm_mul_ps(ck[k], o[k]), _mm_mul_ps(sk[k], o[4 + k]));
        tb[k] = _mm_add_ps(_mm_mul_ps(sk[k], o[k]), _mm_mul_ps(ck[k], o[4 + k]));
    }
    storeTransposed(_mm_add_ps(e[0], ta[0]), _mm_add_ps(e[1], ta[1]), _mm_add_ps(e[2], ta[2]),
                    _mm_add_ps(e[3], ta[3]), b0, b1, b2, b3);
    storeTransposed(e[4], _mm_sub_ps(e[3], ta[3]), _mm_sub_ps(e[2], ta[2]), _mm_sub_ps(e[1], ta[1]), b0 + 4,
                    b1 + 4, b2 + 4, b3 + 4);
    storeTransposed(_mm_sub_ps(e[0], ta[0]), _mm_add_ps(e[5], tb[1]), _mm_add_ps(e[6], tb[2]),
                    _mm_add_ps(e[7], tb[3]), b0 + 8, b1 + 8, b2 + 8, b3 + 8);
    storeTransposed(o[4], _mm_sub_ps(tb[3], e[7]), _mm_sub_ps(tb[2], e[6]), _mm_sub_ps(tb[1], e[5]), b0 + 12,
                    b1 + 12, b2 + 12, b3 + 12);
}

// Stages 1, 2 and 3 at once over the whole transform (L >= 64). The 8-blocks of r (E) and of
// r + L/16 (O) join into the 16-blocks at index[r + j], with the arithmetic of forwardBlocks for q = 4.
// The sixteen input streams lie L/16 apart; for long transforms their lines would evict each other, so
// each stream's next 16 values are first gathered into a small local tile.
void firstThreePassesWhole(const float* in, float* out, const std::int32_t* index, std::int32_t length,
                           const float* tw) {
    const std::int32_t sixteenth = length / 16;
    __m128 sk[4], ck[4];
    for (int k = 0; k < 4; ++k) {
        sk[k] = _mm_set1_ps(tw[k]);
        ck[k] = _mm_set1_ps(tw[4 + k]);
    }
    if (sixteenth < 1024 || sixteenth % 16 != 0) {
        for (std::int32_t r = 0; r < sixteenth; r += 4)
            firstThreeGroup(in + r, sixteenth, out + index[r], out + index[r + 1], out + index[r + 2],
                            out + index[r + 3], sk, ck);
        return;
    }
    alignas(16) float tile[16 * 16];
    for (std::int32_t r0 = 0; r0 < sixteenth; r0 += 16) {
        for (int a = 0; a < 16; ++a) {
            const float* src = in + r0 + std::ptrdiff_t(a) * sixteenth;
            float* dst = tile + 16 * a;
            _mm_store_ps(dst, _mm_load_ps(src));
            _mm_store_ps(dst + 4, _mm_load_ps(src + 4));
            _mm_store_ps(dst + 8, _mm_load_ps(src + 8));
            _mm_store_ps(dst + 12, _mm_load_ps(src + 12));
        }
        for (std::int32_t j = 0; j < 16; j += 4) {
            const std::int32_t r = r0 + j;
            firstThreeGroup(tile + j, 16, out + index[r], out + index[r + 1], out + index[r + 2],
                            out + index[r + 3], sk, ck);
        }
    }
}

// Inverse stages 2 and 1 at once over the whole transform (L >= 32): the 8-blocks at index[r + j]
// give 4L x[r + j + m q] (E half) and x[r + L/8 + j + m q] (O half), stored four at a time.
void lastTwoInversePassesWhole(const float* in, float* out, const std::int32_t* index, std::int32_t length) {
    const std::int32_t q = length / 4, eighth = length / 8;
    const __m128 c = _mm_set1_ps(std::sqrt(2.0f) * 0.5f);
    for (std::int32_t r = 0; r < eighth; r += 4) {
        const float* b0 = in + index[r];
        const float* b1 = in + index[r + 1];
        const float* b2 = in + index[r + 2];
        const float* b3 = in + index[r + 3];
        __m128 x0 = _mm_load_ps(b0), x1 = _mm_load_ps(b1), x2 = _mm_load_ps(b2), x3 = _mm_load_ps(b3);
        __m128 x4 = _mm_load_ps(b0 + 4), x5 = _mm_load_ps(b1 + 4), x6 = _mm_load_ps(b2 + 4),
               x7 = _mm_load_ps(b3 + 4);
        _MM_TRANSPOSE4_PS(x0, x1, x2, x3);  // x_m: element m of the four blocks
        _MM_TRANSPOSE4_PS(x4, x5, x6, x7);
        // inverse stage 2 (as inverseSecondBlock)
        const __m128 u = _mm_sub_ps(x1, x3), v = _mm_add_ps(x5, x7);
        const __m128 e0 = _mm_add_ps(x0, x4), e1 = _mm_add_ps(x1, x3), e2 = _mm_add_ps(x2, x2),
                     e3 = _mm_sub_ps(x5, x7);
        const __m128 o0 = _mm_sub_ps(x0, x4), o1 = _mm_mul_ps(c, _mm_add_ps(u, v)), o2 = _mm_add_ps(x6, x6),
                     o3 = _mm_mul_ps(c, _mm_sub_ps(v, u));
        // inverse stage 1 (as ifftLastPass) on both halves
        {
            const __m128 p = _mm_add_ps(e0, e2), m = _mm_sub_ps(e0, e2), d1 = _mm_add_ps(e1, e1),
                         d3 = _mm_add_ps(e3, e3);
            float* y = out + r;
            _mm_store_ps(y, _mm_add_ps(p, d1));
            _mm_store_ps(y + q, _mm_add_ps(m, d3));
            _mm_store_ps(y + 2 * q, _mm_sub_ps(p, d1));
            _mm_store_ps(y + 3 * q, _mm_sub_ps(m, d3));
        }
        {
            const __m128 p = _mm_add_ps(o0, o2), m = _mm_sub_ps(o0, o2), d1 = _mm_add_ps(o1, o1),
                         d3 = _mm_add_ps(o3, o3);
            float* y = out + r + eighth;
            _mm_store_ps(y, _mm_add_ps(p, d1));
            _mm_store_ps(y + q, _mm_add_ps(m, d3));
            _mm_store_ps(y + 2 * q, _mm_sub_ps(p, d1));
            _mm_store_ps(y + 3 * q, _mm_sub_ps(m, d3));
        }
    }
}

// ---- stage 2 --------------------------------------------------------------------------------------

inline void secondBlock(const float* in, float* out, float c) {
    const float e0 = in[0], e1 = in[1], e2 = in[2], e3 = in[3];
    const float o0 = in[4], o1 = in[5], o2 = in[6], o3 = in[7];
    const float u = c * (o1 - o3), v = c * (o1 + o3);
    out[0] = e0 + o0;
    out[1] = e1 + u;
    out[2] = e2;
    out[3] = e1 - u;
    out[4] = e0 - o0;
    out[5] = e3 + v;
    out[6] = o2;
    out[7] = v - e3;
}

inline void inverseSecondBlock(const float* in, float* out, float c) {
    const float x0 = in[0], x1 = in[1], x2 = in[2], x3 = in[3];
    const float x4 = in[4], x5 = in[5], x6 = in[6], x7 = in[7];
    const float u = x1 - x3, v = x5 + x7;
    out[0] = x0 + x4;
    out[1] = x1 + x3;
    out[2] = x2 + x2;
    out[3] = x5 - x7;
    out[4] = x0 - x4;
    out[5] = c * (u + v);
    out[6] = x6 + x6;
    out[7] = c * (v - u);
}

float halfSqrt2() { return std::sqrt(2.0f) * 0.5f; }

// ---- stages >= 3 ----------------------------------------------------------------------------------
//
// Block of 4q outputs X from E (2q values) and O (2q values), both half-complex:
//   E:  A_0 .. A_q at [0, q], B_1 .. B_q-1 at [q+1, 2q)   (so a vector at q + k holds B_k, with the
//       Nyquist A_q in lane 0 when k = 0)
// Group g (k = 4g .. 4g+3), first half: X_k: A at k, B at 2q + k (lane 0 of g = 0: A_2q).
//                          second half: X_(2q-k): A at 2q - k, B at 4q - k (k = 0 has no B); g = 0
//                          also writes X_q: A_q = E_q at q, B_q = O_q at 3q.

template <bool First, bool Second>
inline void forwardGroup(const float* E, const float* O, float* X, const float* tw, std::int32_t q,
                         std::int32_t g) {
    const std::int32_t k = 4 * g;
    const __m128 ea = _mm_load_ps(E + k), eb = _mm_load_ps(E + q + k);
    const __m128 oa = _mm_load_ps(O + k), ob = _mm_load_ps(O + q + k);
    const __m128 s = _mm_load_ps(tw + 2 * k), c = _mm_load_ps(tw + 2 * k + 4);
    const __m128 ta = _mm_sub_ps(_mm_mul_ps(c, oa), _mm_mul_ps(s, ob));
    const __m128 tb = _mm_add_ps(_mm_mul_ps(s, oa), _mm_mul_ps(c, ob));
    const __m128 ra = _mm_sub_ps(ea, ta);
    if (First) {
        __m128 xb = _mm_add_ps(eb, tb);
        if (g == 0) xb = _mm_move_ss(xb, ra);  // A_2q = E_0 - O_0
        _mm_store_ps(X + k, _mm_add_ps(ea, ta));
        _mm_store_ps(X + 2 * q + k, xb);
    }
    if (Second) {
        const __m128 ya = reverse(ra);                   // positions 2q-k-3 .. 2q-k
        const __m128 yb = reverse(_mm_sub_ps(tb, eb));   // positions 4q-k-3 .. 4q-k
        _mm_storeu_ps(X + 2 * q - k - 3, ya);
        if (g == 0) {
            _mm_storel_pi(reinterpret_cast<__m64*>(X + 4 * q - 3), yb);
            _mm_store_ss(X + 4 * q - 1, _mm_shuffle_ps(yb, yb, 0xAA));
            X[q] = E[q];
            X[3 * q] = O[q];
        } else {
            _mm_storeu_ps(X + 4 * q - k - 3, yb);
        }
    }
}

// Inverse: from X back to 2E (first half of the group) and 2O (second half).
template <bool First, bool Second>
inline void inverseGroup(const float* X, float* E, float* O, const float* tw, std::int32_t q,
                         std::int32_t g) {
    const std::int32_t k = 4 * g;
    const __m128 xa = _mm_load_ps(X + k), xb = _mm_load_ps(X + 2 * q + k);
    const __m128 ya = reverse(_mm_loadu_ps(X + 2 * q - k - 3));  // A of X_(2q-k)
    __m128 yb;                                                     // B of X_(2q-k)
    if (g == 0) {
        const __m128 v = _mm_load_ps(X + 4 * q - 4);  // lane 0 unused: k = 0 has no B
        yb = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 2, 3, 0));
    } else {
        yb = reverse(_mm_loadu_ps(X + 4 * q - k - 3));
    }
    if (First) {
        __m128 eb = _mm_sub_ps(xb, yb);
        if (g == 0) eb = _mm_move_ss(eb, _mm_set_ss(X[q] + X[q]));  // Nyquist of E
        _mm_store_ps(E + k, _mm_add_ps(xa, ya));
        _mm_store_ps(E + q + k, eb);
    }
    if (Second) {
        const __m128 da = _mm_sub_ps(xa, ya), db = _mm_add_ps(xb, yb);
        const __m128 s = _mm_load_ps(tw + 2 * k), c = _mm_load_ps(tw + 2 * k + 4);
        __m128 oa = _mm_add_ps(_mm_mul_ps(c, da), _mm_mul_ps(s, db));
        __m128 ob = _mm_sub_ps(_mm_mul_ps(c, db), _mm_mul_ps(s, da));
        if (g == 0) {
            oa = _mm_move_ss(oa, da);
            ob = _mm_move_ss(ob, _mm_set_ss(X[3 * q] + X[3 * q]));  // Nyquist of O
        }
        _mm_store_ps(O + k, oa);
        _mm_store_ps(O + q + k, ob);
    }
}

// Whole blocks, groups in order: the mirrored outputs of group g-1 are completed with lane 0 of group
// g, so every store is aligned. Same arithmetic as forwardGroup.
template <std::int32_t Q>
void forwardBlocks(const float* in, float* out, const float* tw, std::int32_t qRun, std::int32_t begin,
                   std::int32_t end) {
    const std::int32_t q = Q > 0 ? Q : qRun;  // Q > 0: unrolled for that block size
    const std::int32_t groups = q / 4;
    for (std::int32_t block = begin; block < end; block += 4 * q) {
        const float* E = in + block;
        const float* O = E + 2 * q;
        float* X = out + block;
        const __m128 eq = _mm_load_ps(E + q), oq = _mm_load_ps(O + q);  // lane 0: the Nyquist values
        __m128 prevA, prevB;
        {
            const __m128 ea = _mm_load_ps(E), oa = _mm_load_ps(O);
            const __m128 s = _mm_load_ps(tw), c = _mm_load_ps(tw + 4);
            const __m128 ta = _mm_sub_ps(_mm_mul_ps(c, oa), _mm_mul_ps(s, oq));
            const __m128 tb = _mm_add_ps(_mm_mul_ps(s, oa), _mm_mul_ps(c, oq));
            prevA = _mm_sub_ps(ea, ta);
            prevB = _mm_sub_ps(tb, eq);
            _mm_store_ps(X, _mm_add_ps(ea, ta));
            _mm_store_ps(X + 2 * q, _mm_move_ss(_mm_add_ps(eq, tb), prevA));  // A_2q = E_0 - O_0
        }
        for (std::int32_t g = 1; g < groups; ++g) {
            const std::int32_t k = 4 * g;
            const __m128 ea = _mm_load_ps(E + k), eb = _mm_load_ps(E + q + k);
            const __m128 oa = _mm_load_ps(O + k), ob = _mm_load_ps(O + q + k);
            const __m128 s = _mm_load_ps(tw + 2 * k), c = _mm_load_ps(tw + 2 * k + 4);
            const __m128 ta = _mm_sub_ps(_mm_mul_ps(c, oa), _mm_mul_ps(s, ob));
            const __m128 tb = _mm_add_ps(_mm_mul_ps(s, oa), _mm_mul_ps(c, ob));
            const __m128 ra = _mm_sub_ps(ea, ta), rb = _mm_sub_ps(tb, eb);
            _mm_store_ps(X + k, _mm_add_ps(ea, ta));
            _mm_store_ps(X + 2 * q + k, _mm_add_ps(eb, tb));
            // k = 4g .. 4g-3 mirrored: positions 2q-4g .. 2q-4g+3 (A) and 4q-4g .. (B)
            const __m128 ma = _mm_move_ss(prevA, ra), mb = _mm_move_ss(prevB, rb);
            _mm_store_ps(X + 2 * q - k, _mm_shuffle_ps(ma, ma, _MM_SHUFFLE(1, 2, 3, 0)));
            _mm_store_ps(X + 4 * q - k, _mm_shuffle_ps(mb, mb, _MM_SHUFFLE(1, 2, 3, 0)));
            prevA = ra;
            prevB = rb;
        }
        // The last mirrored slots start with X_q: A_q = E_q at q, B_q = O_q at 3q.
        const __m128 ma = _mm_move_ss(prevA, eq), mb = _mm_move_ss(prevB, oq);
        _mm_store_ps(X + q, _mm_shuffle_ps(ma, ma, _MM_SHUFFLE(1, 2, 3, 0)));
        _mm_store_ps(X + 3 * q, _mm_shuffle_ps(mb, mb, _MM_SHUFFLE(1, 2, 3, 0)));
    }
}

// Two forward stages s, s+1 over whole 8q-blocks in one sweep: sub-blocks E, O, E2, O2 of 2q values
// give X = join(E, O), X2 = join(E2, O2) in registers and then Z = join(X, X2). Per bin the arithmetic
// is that of forwardBlocks run twice, so the results are the same bits. Group g yields, with
// k = 4g .. 4g+3, the bins k and 4q - k of Z from the bins k of X, X2 and the bins 2q - k and
// 2q + k from their mirrored bins 2q - k; bin q comes from the four Nyquist values at the end.
inline __m128 rotateIn(__m128 prev, __m128 cur) {
    const __m128 m = _mm_move_ss(prev, cur);  // [cur0, prev1, prev2, prev3]
    return _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 2, 3, 0));  // [cur0, prev3, prev2, prev1]
}

inline void butterfly(__m128 ea, __m128 eb, __m128 oa, __m128 ob, __m128 s, __m128 c, __m128& xa,
                      __m128& xb, __m128& ra, __m128& rb) {
    const __m128 ta = _mm_sub_ps(_mm_mul_ps(c, oa), _mm_mul_ps(s, ob));
    const __m128 tb = _mm_add_ps(_mm_mul_ps(s, oa), _mm_mul_ps(c, ob));
    xa = _mm_add_ps(ea, ta);
    xb = _mm_add_ps(eb, tb);
    ra = _mm_sub_ps(ea, ta);
    rb = _mm_sub_ps(tb, eb);
}

// Q > 0: the block size is a compile-time constant (short blocks: unrolled, constant offsets).
template <std::int32_t Q>
void forwardTwoStageBlocks(const float* in, float* out, const float* tw0, const float* tw1, const float* twm,
                           std::int32_t qRun, std::int32_t begin, std::int32_t end) {
    const std::int32_t q = Q > 0 ? Q : qRun;
    const std::int32_t groups = q / 4;
    for (std::int32_t block = begin; block < end; block += 8 * q) {
        const float* E = in + block;
        const float* O = E + 2 * q;
        const float* E2 = E + 4 * q;
        const float* O2 = E + 6 * q;
        float* Z = out + block;
        // Carries: the previous group's lanes for the mirrored slots (kept in registers).
        __m128 p3, p4, p7, p8;
        {  // group 0: lane 0 holds the Nyquist values and the special bins 0, 2q, 4q
            const __m128 s0 = _mm_load_ps(tw0), c0 = _mm_load_ps(tw0 + 4);
            __m128 xa, xb, ra, rb, xa2, xb2, ra2, rb2;
            butterfly(_mm_load_ps(E), _mm_load_ps(E + q), _mm_load_ps(O), _mm_load_ps(O + q), s0, c0, xa, xb,
                      ra, rb);
            butterfly(_mm_load_ps(E2), _mm_load_ps(E2 + q), _mm_load_ps(O2), _mm_load_ps(O2 + q), s0, c0, xa2,
                      xb2, ra2, rb2);
            xb = _mm_move_ss(xb, ra);  // X's B slot at bin 0 holds its Nyquist A_2q
            xb2 = _mm_move_ss(xb2, ra2);
            __m128 za, zb;
            butterfly(xa, xb, xa2, xb2, _mm_load_ps(tw1), _mm_load_ps(tw1 + 4), za, zb, p3, p4);
            _mm_store_ps(Z, za);
            _mm_store_ps(Z + 4 * q, _mm_move_ss(zb, p3));  // A_4q
            __m128 va, vb;
            butterfly(ra, rb, ra2, rb2, _mm_load_ps(twm), _mm_load_ps(twm + 4), p7, p8, va, vb);
            _mm_store_ps(Z + 2 * q, _mm_move_ss(va, ra));  // bin 2q: the Nyquist values of X and X2
            _mm_store_ps(Z + 6 * q, _mm_move_ss(vb, ra2));
        }
        // Walking pointers and offsets in elements keep the addressing within the integer registers.
        const std::ptrdiff_t q1 = q, q2 = 2 * std::ptrdiff_t(q), q3 = 3 * std::ptrdiff_t(q), q4 = 4 * std::ptrdiff_t(q);
        const std::ptrdiff_t q5 = 5 * std::ptrdiff_t(q), q6 = 6 * std::ptrdiff_t(q), q7 = 7 * std::ptrdiff_t(q);
        const float* pe = E + 4;                 // E + k
        const float* t0 = tw0 + 8;               // stage s twiddles of group g
        const float* t1 = tw1 + 8;               // stage s+1 twiddles of bins k
        const float* tm = twm + 8;               // stage s+1 twiddles of bins 2q - 4g - j
        float* zf = Z + 4;                       // Z + k
        float* zb = Z + 2 * q - 4;               // Z + 2q - k
        for (std::int32_t g = 1; g < groups; ++g, pe += 4, t0 += 8, t1 += 8, tm += 8, zf += 4, zb -= 4) {
            const __m128 s0 = _mm_load_ps(t0), c0 = _mm_load_ps(t0 + 4);
            __m128 xa, xb, ra, rb, xa2, xb2, ra2, rb2;
            butterfly(_mm_load_ps(pe), _mm_load_ps(pe + q1), _mm_load_ps(pe + q2), _mm_load_ps(pe + q3), s0, c0,
                      xa, xb, ra, rb);
            butterfly(_mm_load_ps(pe + q4), _mm_load_ps(pe + q5), _mm_load_ps(pe + q6), _mm_load_ps(pe + q7), s0,
                      c0, xa2, xb2, ra2, rb2);
            {  // bins k and 4q - k
                __m128 za, zb2, wa, wb;
                butterfly(xa, xb, xa2, xb2, _mm_load_ps(t1), _mm_load_ps(t1 + 4), za, zb2, wa, wb);
                _mm_store_ps(zf, za);
                _mm_store_ps(zf + q4, zb2);
                _mm_store_ps(zb + q2, rotateIn(p3, wa));
                _mm_store_ps(zb + q6, rotateIn(p4, wb));
                p3 = wa;
                p4 = wb;
            }
            {  // bins 2q - k (lane j: 2q - 4g - j) and 2q + k, with the twiddles of those bins
                const __m128 sm = _mm_load_ps(tm), cm = _mm_load_ps(tm + 4);
                __m128 ya, yb, va, vb;
                butterfly(ra, rb, ra2, rb2, sm, cm, ya, yb, va, vb);
                _mm_store_ps(zf + q2, va);
                _mm_store_ps(zf + q6, vb);
                _mm_store_ps(zb, rotateIn(p7, ya));
                _mm_store_ps(zb + q4, rotateIn(p8, yb));
                p7 = ya;
                p8 = yb;
            }
        }
        // Bin q of Z (and 3q) from X_q = (E_q, O_q) and X2_q; its twiddle is lane 0 of group q/4.
        __m128 zqa, zqb, z3a, z3b;
        butterfly(_mm_load_ps(E + q), _mm_load_ps(O + q), _mm_load_ps(E2 + q), _mm_load_ps(O2 + q),
                  _mm_load_ps(tw1 + 2 * q), _mm_load_ps(tw1 + 2 * q + 4), zqa, zqb, z3a, z3b);
        _mm_store_ps(Z + 3 * q, rotateIn(p3, z3a));
        _mm_store_ps(Z + 7 * q, rotateIn(p4, z3b));
        _mm_store_ps(Z + q, rotateIn(p7, zqa));
        _mm_store_ps(Z + 5 * q, rotateIn(p8, zqb));
    }
}

// Inverse butterfly of one set of four bins: from X_m (xa, xb) and X_(2Q-m) (ya, yb) to 2E_m (ea, eb)
// and 2O_m (oa, ob); the arithmetic of inverseGroup.
inline void inverseButterfly(__m128 xa, __m128 xb, __m128 ya, __m128 yb, __m128 s, __m128 c, __m128& ea, __m128& eb,
                             __m128& da, __m128& oa, __m128& ob) {
    ea = _mm_add_ps(xa, ya);
    eb = _mm_sub_ps(xb, yb);
    da = _mm_sub_ps(xa, ya);
    const __m128 db = _mm_add_ps(xb, yb);
    oa = _mm_add_ps(_mm_mul_ps(c, da), _mm_mul_ps(s, db));
    ob = _mm_sub_ps(_mm_mul_ps(c, db), _mm_mul_ps(s, da));
}

inline __m128 lane0Twice(__m128 v) {  // lane 0: v0 + v0
    return _mm_add_ss(v, v);
}

// Two inverse stages S = s+1 and s over whole 8q-blocks in one sweep: Z (8q) gives X, X2 (4q each) in
// registers and then E, O, E2, O2 (2q each). Per bin the arithmetic is that of inverseBlocks for 2q
// and then for q, so the results are the same bits. tw1 and twm: stage s+1 twiddles and their mirrored
// copies; tw0: stage s.
template <std::int32_t Q>
void inverseTwoStageBlocks(const float* in, float* out, const float* tw0, const float* tw1, const float* twm,
                           std::int32_t qRun, std::int32_t begin, std::int32_t end) {
    const std::int32_t q = Q > 0 ? Q : qRun;
    const std::int32_t groups = q / 4;
    for (std::int32_t block = begin; block < end; block += 8 * q) {
        const float* Z = in + block;
        float* E = out + block;
        float* O = E + 2 * q;
        float* E2 = E + 4 * q;
        float* O2 = E + 6 * q;
        // Bin q of X and X2 (from Z bins q and 3q; lane 0): the Nyquist values of stage s.
        __m128 xqa, xqb, x2qa, x2qb;
        {
            __m128 da;
            inverseButterfly(_mm_load_ps(Z + q), _mm_load_ps(Z + 5 * q), _mm_load_ps(Z + 3 * q),
                             _mm_load_ps(Z + 7 * q), _mm_load_ps(tw1 + 2 * q), _mm_load_ps(tw1 + 2 * q + 4), xqa, xqb,
                             da, x2qa, x2qb);
        }
        for (std::int32_t g = 0; g < groups; ++g) {
            const std::int32_t k = 4 * g;
            const bool first = g == 0;
            // stage s+1 on bins k: X_k and X2_k
            __m128 xa, xb, x2a, x2b;
            {
                const __m128 za = _mm_load_ps(Z + k), zb = _mm_load_ps(Z + 4 * q + k);
                const __m128 ya = reverse(_mm_loadu_ps(Z + 4 * q - k - 3));
                __m128 yb;
                if (first) {
                    const __m128 v = _mm_load_ps(Z + 8 * q - 4);
                    yb = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 2, 3, 0));
                } else {
                    yb = reverse(_mm_loadu_ps(Z + 8 * q - k - 3));
                }
                __m128 da;
                inverseButterfly(za, zb, ya, yb, _mm_load_ps(tw1 + 2 * k), _mm_load_ps(tw1 + 2 * k + 4), xa, xb, da, x2a,
                                 x2b);
                if (first) {
                    xb = _mm_move_ss(xb, lane0Twice(_mm_load_ss(Z + 2 * q)));   // X's Nyquist
                    x2a = _mm_move_ss(x2a, da);
                    x2b = _mm_move_ss(x2b, lane0Twice(_mm_load_ss(Z + 6 * q)));  // X2's Nyquist
                }
            }
            // stage s+1 on bins 2q - k: X_(2q-k) and X2_(2q-k) (lane j: bin 2q - 4g - j)
            __m128 ya, yb, y2a, y2b;
            {
                const __m128 za = reverse(_mm_loadu_ps(Z + 2 * q - k - 3));
                const __m128 zb = reverse(_mm_loadu_ps(Z + 6 * q - k - 3));
                const __m128 wa = _mm_load_ps(Z + 2 * q + k), wb = _mm_load_ps(Z + 6 * q + k);
                __m128 da;
                inverseButterfly(za, zb, wa, wb, _mm_load_ps(twm + 2 * k), _mm_load_ps(twm + 2 * k + 4), ya, yb, da, y2a,
                                 y2b);
                if (first) {  // bin 2q is the Nyquist of X and X2
                    ya = _mm_move_ss(ya, xb);
                    y2a = _mm_move_ss(y2a, x2b);
                }
            }
            // stage s on bins k of both halves
            const __m128 s0 = _mm_load_ps(tw0 + 2 * k), c0 = _mm_load_ps(tw0 + 2 * k + 4);
            {
                __m128 ea, eb, da, oa, ob;
                inverseButterfly(xa, xb, ya, yb, s0, c0, ea, eb, da, oa, ob);
                if (first) {
                    eb = _mm_move_ss(eb, lane0Twice(xqa));
                    oa = _mm_move_ss(oa, da);
                    ob = _mm_move_ss(ob, lane0Twice(xqb));
                }
                _mm_store_ps(E + k, ea);
                _mm_store_ps(E + q + k, eb);
                _mm_store_ps(O + k, oa);
                _mm_store_ps(O + q + k, ob);
            }
            {
                __m128 ea, eb, da, oa, ob;
                inverseButterfly(x2a, x2b, y2a, y2b, s0, c0, ea, eb, da, oa, ob);
                if (first) {
                    eb = _mm_move_ss(eb, lane0Twice(x2qa));
                    oa = _mm_move_ss(oa, da);
                    ob = _mm_move_ss(ob, lane0Twice(x2qb));
                }
                _mm_store_ps(E2 + k, ea);
                _mm_store_ps(E2 + q + k, eb);
                _mm_store_ps(O2 + k, oa);
                _mm_store_ps(O2 + q + k, ob);
            }
        }
    }
}

// Whole blocks of the inverse pass, groups in order (same arithmetic as inverseGroup).
template <std::int32_t Q>
void inverseBlocks(const float* in, float* out, const float* tw, std::int32_t qRun, std::int32_t begin,
                   std::int32_t end) {
    const std::int32_t q = Q > 0 ? Q : qRun;  // Q > 0: unrolled for that block size
    const std::int32_t groups = q / 4;
    for (std::int32_t block = begin; block < end; block += 4 * q) {
        const float* X = in + block;
        float* E = out + block;
        float* O = E + 2 * q;
        inverseGroup<true, true>(X, E, O, tw, q, 0);
        for (std::int32_t g = 1; g < groups; ++g) {
            const std::int32_t k = 4 * g;
            const __m128 xa = _mm_load_ps(X + k), xb = _mm_load_ps(X + 2 * q + k);
            const __m128 ya = reverse(_mm_loadu_ps(X + 2 * q - k - 3));
            const __m128 yb = reverse(_mm_loadu_ps(X + 4 * q - k - 3));
            const __m128 da = _mm_sub_ps(xa, ya), db = _mm_add_ps(xb, yb);
            const __m128 s = _mm_load_ps(tw + 2 * k), c = _mm_load_ps(tw + 2 * k + 4);
            _mm_store_ps(E + k, _mm_add_ps(xa, ya));
            _mm_store_ps(E + q + k, _mm_sub_ps(xb, yb));
            _mm_store_ps(O + k, _mm_add_ps(_mm_mul_ps(c, da), _mm_mul_ps(s, db)));
            _mm_store_ps(O + q + k, _mm_sub_ps(_mm_mul_ps(c, db), _mm_mul_ps(s, da)));
        }
    }
}

// The whole-block kernels unrolled for the short blocks, the general loop from q = 256.
template <template <std::int32_t> class Kernel>
inline void dispatchBlocks(const float* in, float* out, const float* tw, std::int32_t q, std::int32_t b,
                           std::int32_t e) {
    switch (q) {
    case 4: Kernel<4>::run(in, out, tw, q, b, e); break;
    case 8: Kernel<8>::run(in, out, tw, q, b, e); break;
    case 16: Kernel<16>::run(in, out, tw, q, b, e); break;
    case 32: Kernel<32>::run(in, out, tw, q, b, e); break;
    case 64: Kernel<64>::run(in, out, tw, q, b, e); break;
    case 128: Kernel<128>::run(in, out, tw, q, b, e); break;
    default: Kernel<0>::run(in, out, tw, q, b, e);
    }
}

template <std::int32_t Q>
struct ForwardBlocks {
    static void run(const float* in, float* out, const float* tw, std::int32_t q, std::int32_t b, std::int32_t e) {
        forwardBlocks<Q>(in, out, tw, q, b, e);
    }
};

template <std::int32_t Q>
struct InverseBlocks {
    static void run(const float* in, float* out, const float* tw, std::int32_t q, std::int32_t b, std::int32_t e) {
        inverseBlocks<Q>(in, out, tw, q, b, e);
    }
};

// Splits a range into whole blocks (fast kernel) and partial blocks at its ends (group walker).
template <typename Whole, typename Part>
inline void splitBlocks(std::int32_t q, std::int32_t begin, std::int32_t end, Whole&& whole, Part&& part) {
    const std::int32_t blockSize = 4 * q;
    std::int32_t wholeBegin = (begin + blockSize - 1) & ~(blockSize - 1);
    std::int32_t wholeEnd = end & ~(blockSize - 1);
    if (wholeBegin >= wholeEnd) {
        part(begin, end);
        return;
    }
    if (begin < wholeBegin) part(begin, wholeBegin);
    whole(wholeBegin, wholeEnd);
    if (wholeEnd < end) part(wholeEnd, end);
}

// Walks an element range of a stage of 4q-blocks in 16-element groups, halves at the range ends.
template <typename Group>
inline void walkGroups(std::int32_t q, std::int32_t begin, std::int32_t end, Group&& group) {
    const std::int32_t blockSize = 4 * q;
    std::int32_t e = begin;
    while (e < end) {
        const std::int32_t block = e & ~(blockSize - 1);
        const std::int32_t blockEnd = block + blockSize < end ? block + blockSize : end;
        std::int32_t o = e - block;
        const std::int32_t oEnd = blockEnd - block;
        if (o & 8) {  // second half of a group
            group(block, o >> 4, false, true);
            o += 8;
        }
        for (; o + 16 <= oEnd; o += 16) group(block, o >> 4, true, true);
        if (o < oEnd) {  // first half of a group
            group(block, o >> 4, true, false);
            o += 8;
        }
        e = block + o;
    }
}

} // namespace

void fftFirstPass(const float* in, float* out, const std::int32_t* index, std::int32_t length,
                  std::int32_t begin, std::int32_t end) {
    if (begin == 0 && end == length && length >= 16) {
        firstPassWhole(in, out, index, length);
        return;
    }
    const std::int32_t q = length / 4;
    std::int32_t e = begin;
    // Four blocks at a time: gathered into lanes, then transposed into place.
    for (; e + 16 <= end; e += 16) {
        const std::int32_t r0 = index[e], r1 = index[e + 4], r2 = index[e + 8], r3 = index[e + 12];
        const __m128 a0 = _mm_set_ps(in[r3], in[r2], in[r1], in[r0]);
        const __m128 a1 = _mm_set_ps(in[r3 + q], in[r2 + q], in[r1 + q], in[r0 + q]);
        const __m128 a2 = _mm_set_ps(in[r3 + 2 * q], in[r2 + 2 * q], in[r1 + 2 * q], in[r0 + 2 * q]);
        const __m128 a3 = _mm_set_ps(in[r3 + 3 * q], in[r2 + 3 * q], in[r1 + 3 * q], in[r0 + 3 * q]);
        const __m128 s02 = _mm_add_ps(a0, a2), s13 = _mm_add_ps(a1, a3);
        __m128 y0 = _mm_add_ps(s02, s13), y1 = _mm_sub_ps(a0, a2), y2 = _mm_sub_ps(s02, s13), y3 = _mm_sub_ps(a1, a3);
        _MM_TRANSPOSE4_PS(y0, y1, y2, y3);
        _mm_store_ps(out + e, y0);
        _mm_store_ps(out + e + 4, y1);
        _mm_store_ps(out + e + 8, y2);
        _mm_store_ps(out + e + 12, y3);
    }
    for (; e < end; e += 4) firstBlock(in, out + e, index[e], q);
}

void fftFirstTwoPasses(const float* in, float* out, const std::int32_t* index, std::int32_t length) {
    firstTwoPassesWhole(in, out, index, length);
}

void fftFirstThreePasses(const float* in, float* out, const std::int32_t* index, std::int32_t length,
                         const float* twiddles) {
    firstThreePassesWhole(in, out, index, length, twiddles);
}

void ifftLastTwoPasses(const float* in, float* out, const std::int32_t* index, std::int32_t length) {
    lastTwoInversePassesWhole(in, out, index, length);
}

void fftSecondPass(const float* in, float* out, std::int32_t begin, std::int32_t end) {
    const float c = halfSqrt2();
    const __m128 cv = _mm_set1_ps(c);
    std::int32_t e = begin;
    for (; e + 32 <= end; e += 32) {  // four 8-blocks in lanes
        const float* x = in + e;
        __m128 e0 = _mm_load_ps(x), e1 = _mm_load_ps(x + 8), e2 = _mm_load_ps(x + 16), e3 = _mm_load_ps(x + 24);
        __m128 o0 = _mm_load_ps(x + 4), o1 = _mm_load_ps(x + 12), o2 = _mm_load_ps(x + 20), o3 = _mm_load_ps(x + 28);
        _MM_TRANSPOSE4_PS(e0, e1, e2, e3);
        _MM_TRANSPOSE4_PS(o0, o1, o2, o3);
        const __m128 u = _mm_mul_ps(cv, _mm_sub_ps(o1, o3)), v = _mm_mul_ps(cv, _mm_add_ps(o1, o3));
        __m128 z0 = _mm_add_ps(e0, o0), z1 = _mm_add_ps(e1, u), z2 = e2, z3 = _mm_sub_ps(e1, u);
        __m128 z4 = _mm_sub_ps(e0, o0), z5 = _mm_add_ps(e3, v), z6 = o2, z7 = _mm_sub_ps(v, e3);
        _MM_TRANSPOSE4_PS(z0, z1, z2, z3);
        _MM_TRANSPOSE4_PS(z4, z5, z6, z7);
        float* y = out + e;
        _mm_store_ps(y, z0);
        _mm_store_ps(y + 4, z4);
        _mm_store_ps(y + 8, z1);
        _mm_store_ps(y + 12, z5);
        _mm_store_ps(y + 16, z2);
        _mm_store_ps(y + 20, z6);
        _mm_store_ps(y + 24, z3);
        _mm_store_ps(y + 28, z7);
    }
    for (; e < end; e += 8) secondBlock(in + e, out + e, c);
}

void fftPass(const float* in, float* out, const float* twiddles, std::int32_t q, std::int32_t begin,
             std::int32_t end) {
    auto part = [&](std::int32_t b, std::int32_t e) {
        walkGroups(q, b, e, [&](std::int32_t block, std::int32_t g, bool first, bool second) {
            const float* E = in + block;
            const float* O = E + 2 * q;
            float* X = out + block;
            if (first && second)
                forwardGroup<true, true>(E, O, X, twiddles, q, g);
            else if (first)
                forwardGroup<true, false>(E, O, X, twiddles, q, g);
            else
                forwardGroup<false, true>(E, O, X, twiddles, q, g);
        });
    };
    splitBlocks(q, begin, end,
                [&](std::int32_t b, std::int32_t e) { dispatchBlocks<ForwardBlocks>(in, out, twiddles, q, b, e); },
                part);
}

void fftTwoPasses(const float* in, float* out, const float* twiddles, const float* nextTwiddles,
                  const float* mirroredNext, std::int32_t q, std::int32_t begin, std::int32_t end) {
    switch (q) {
    case 8:
        forwardTwoStageBlocks<8>(in, out, twiddles, nextTwiddles, mirroredNext, q, begin, end);
        break;
    case 16:
        forwardTwoStageBlocks<16>(in, out, twiddles, nextTwiddles, mirroredNext, q, begin, end);
        break;
    case 32:
        forwardTwoStageBlocks<32>(in, out, twiddles, nextTwiddles, mirroredNext, q, begin, end);
        break;
    case 64:
        forwardTwoStageBlocks<64>(in, out, twiddles, nextTwiddles, mirroredNext, q, begin, end);
        break;
    default:
        forwardTwoStageBlocks<0>(in, out, twiddles, nextTwiddles, mirroredNext, q, begin, end);
    }
}

void ifftTwoPasses(const float* in, float* out, const float* twiddles, const float* nextTwiddles,
                   const float* mirroredNext, std::int32_t q, std::int32_t begin, std::int32_t end) {
    switch (q) {
    case 8:
        inverseTwoStageBlocks<8>(in, out, twiddles, nextTwiddles, mirroredNext, q, begin, end);
        break;
    case 16:
        inverseTwoStageBlocks<16>(in, out, twiddles, nextTwiddles, mirroredNext, q, begin, end);
        break;
    case 32:
        inverseTwoStageBlocks<32>(in, out, twiddles, nextTwiddles, mirroredNext, q, begin, end);
        break;
    default:
        inverseTwoStageBlocks<0>(in, out, twiddles, nextTwiddles, mirroredNext, q, begin, end);
    }
}

void ifftPass(const float* in, float* out, const float* twiddles, std::int32_t q, std::int32_t begin,
              std::int32_t end) {
    auto part = [&](std::int32_t b, std::int32_t e) {
        walkGroups(q, b, e, [&](std::int32_t block, std::int32_t g, bool first, bool second) {
            const float* X = in + block;
            float* E = out + block;
            float* O = E + 2 * q;
            if (first && second)
                inverseGroup<true, true>(X, E, O, twiddles, q, g);
            else if (first)
                inverseGroup<true, false>(X, E, O, twiddles, q, g);
            else
                inverseGroup<false, true>(X, E, O, twiddles, q, g);
        });
    };
    splitBlocks(q, begin, end,
                [&](std::int32_t b, std::int32_t e) { dispatchBlocks<InverseBlocks>(in, out, twiddles, q, b, e); },
                part);
}

void ifftSecondPass(const float* in, float* out, std::int32_t begin, std::int32_t end) {
    const float c = halfSqrt2();
    const __m128 cv = _mm_set1_ps(c);
    std::int32_t e = begin;
    for (; e + 32 <= end; e += 32) {  // four 8-blocks in lanes
        const float* b = in + e;
        __m128 x0 = _mm_load_ps(b), x1 = _mm_load_ps(b + 8), x2 = _mm_load_ps(b + 16), x3 = _mm_load_ps(b + 24);
        __m128 x4 = _mm_load_ps(b + 4), x5 = _mm_load_ps(b + 12), x6 = _mm_load_ps(b + 20), x7 = _mm_load_ps(b + 28);
        _MM_TRANSPOSE4_PS(x0, x1, x2, x3);
        _MM_TRANSPOSE4_PS(x4, x5, x6, x7);
        const __m128 u = _mm_sub_ps(x1, x3), v = _mm_add_ps(x5, x7);
        __m128 e0 = _mm_add_ps(x0, x4), e1 = _mm_add_ps(x1, x3), e2 = _mm_add_ps(x2, x2), e3 = _mm_sub_ps(x5, x7);
        __m128 o0 = _mm_sub_ps(x0, x4), o1 = _mm_mul_ps(cv, _mm_add_ps(u, v)), o2 = _mm_add_ps(x6, x6),
               o3 = _mm_mul_ps(cv, _mm_sub_ps(v, u));
        _MM_TRANSPOSE4_PS(e0, e1, e2, e3);
        _MM_TRANSPOSE4_PS(o0, o1, o2, o3);
        float* y = out + e;
        _mm_store_ps(y, e0);
        _mm_store_ps(y + 4, o0);
        _mm_store_ps(y + 8, e1);
        _mm_store_ps(y + 12, o1);
        _mm_store_ps(y + 16, e2);
        _mm_store_ps(y + 20, o2);
        _mm_store_ps(y + 24, e3);
        _mm_store_ps(y + 28, o3);
    }
    for (; e < end; e += 8) inverseSecondBlock(in + e, out + e, c);
}

void ifftLastPass(const float* in, float* out, const std::int32_t* index, std::int32_t length,
                  std::int32_t begin, std::int32_t end) {
    // Walked in output order: element e = index[r] of the input lands at r, r + q, r + 2q and r + 3q
    // (the bit reversal is its own inverse), so the writes run in four sequential streams and the
    // reads gather whole groups of four. Elements begin .. end - 1 of the pass are outputs
    // begin / 4 .. end / 4 - 1 of each quarter.
    const std::int32_t q = length / 4;
    const std::int32_t rEnd = end / 4;
    std::int32_t r = begin / 4;
    for (; r + 4 <= rEnd; r += 4) {
        __m128 y0 = _mm_load_ps(in + index[r]), y1 = _mm_load_ps(in + index[r + 1]);
        __m128 y2 = _mm_load_ps(in + index[r + 2]), y3 = _mm_load_ps(in + index[r + 3]);
        _MM_TRANSPOSE4_PS(y0, y1, y2, y3);
        const __m128 p = _mm_add_ps(y0, y2), m = _mm_sub_ps(y0, y2), d1 = _mm_add_ps(y1, y1), d3 = _mm_add_ps(y3, y3);
        _mm_storeu_ps(out + r, _mm_add_ps(p, d1));
        _mm_storeu_ps(out + r + q, _mm_add_ps(m, d3));
        _mm_storeu_ps(out + r + 2 * q, _mm_sub_ps(p, d1));
        _mm_storeu_ps(out + r + 3 * q, _mm_sub_ps(m, d3));
    }
    for (; r < rEnd; ++r) {
        const float* y = in + index[r];
        const float p = y[0] + y[2], m = y[0] - y[2], d1 = y[1] + y[1], d3 = y[3] + y[3];
        out[r] = p + d1;
        out[r + q] = m + d3;
        out[r + 2 * q] = p - d1;
        out[r + 3 * q] = m - d3;
    }
}

// ---- spectrum products ----------------------------------------------------------------------------

namespace {

// The sixteen- and eight-wide runs the CPU has over bins j0 .. for each pair; returns the first bin
// left (the same for every pair).
template <bool Add>
inline std::int32_t wideBins(const float* a, const float* const* b, float* const* out, std::int32_t n,
                             std::int32_t half, std::int32_t j0, std::int32_t j1) {
    const KernelTable& k = kernels();
    return Add ? k.multiplyAddBinsRow(a, b, out, n, half, j0, j1) : k.multiplyBinsRow(a, b, out, n, half, j0, j1);
}

// Bins j .. j1 - 1 (j1 - j a multiple of 4), four per register.
template <bool Add>
inline void fourWideBins(const float* a, const float* b, float* out, std::int32_t half, std::int32_t j,
                         std::int32_t j1) {
    for (; j < j1; j += 4) {
        const __m128 ar = _mm_load_ps(a + j), ai = _mm_load_ps(a + half + j);
        const __m128 br = _mm_load_ps(b + j), bi = _mm_load_ps(b + half + j);
        __m128 re = _mm_sub_ps(_mm_mul_ps(ar, br), _mm_mul_ps(ai, bi));
        __m128 im = _mm_add_ps(_mm_mul_ps(ai, br), _mm_mul_ps(ar, bi));
        if (Add) {
            re = _mm_add_ps(_mm_load_ps(out + j), re);
            im = _mm_add_ps(_mm_load_ps(out + half + j), im);
        }
        _mm_store_ps(out + j, re);
        _mm_store_ps(out + half + j, im);
    }
}

template <bool Add>
void spectrumProduct(const float* a, const float* b, float* out, std::int32_t length, std::int32_t first,
                     std::int32_t count) {
    const std::int32_t half = length / 2;
    const std::int32_t j0 = (first / 2) & ~3;
    const std::int32_t j1 = ((first + count) / 2) & ~3;
    // DC and Nyquist are real: their products use the values before the loop touches them.
    const float dc = a[0] * b[0], nyquist = a[half] * b[half];
    const float oldDc = out[0], oldNyquist = out[half];
    std::int32_t j = j0;
    j = wideBins<Add>(a, &b, &out, 1, half, j, j1);
    fourWideBins<Add>(a, b, out, half, j, j1);
    if (j0 == 0 && j1 > 0) {
        out[0] = Add ? oldDc + dc : dc;
        out[half] = Add ? oldNyquist + nyquist : nyquist;
    }
}

// spectrumProduct for each pair (a, b[i]) into out[i]: the same operations per bin, each wide run
// over all pairs before the narrower runs finish the range.
template <bool Add>
void spectrumProductRow(const float* a, const float* const* b, float* const* out, std::int32_t n,
                        std::int32_t length, std::int32_t first, std::int32_t count) {
    const std::int32_t half = length / 2;
    const std::int32_t j0 = (first / 2) & ~3;
    const std::int32_t j1 = ((first + count) / 2) & ~3;
    const bool edges = j0 == 0 && j1 > 0;
    constexpr std::int32_t kPairs = 32;
    float oldDc[kPairs], oldNyquist[kPairs];
    for (std::int32_t i0 = 0; i0 < n; i0 += kPairs) {
        const std::int32_t m = std::min(n - i0, kPairs);
        const float* const* bs = b + i0;
        float* const* outs = out + i0;
        // DC and Nyquist are real: their products use the values before the runs touch them (a and
        // the b[i] are never written here).
        if (edges)
            for (std::int32_t i = 0; i < m; ++i) oldDc[i] = outs[i][0], oldNyquist[i] = outs[i][half];
        const std::int32_t j = wideBins<Add>(a, bs, outs, m, half, j0, j1);
        for (std::int32_t i = 0; i < m; ++i) {
            const float* bi = bs[i];
            float* o = outs[i];
            fourWideBins<Add>(a, bi, o, half, j, j1);
            if (edges) {
                const float dc = a[0] * bi[0], nyquist = a[half] * bi[half];
                o[0] = Add ? oldDc[i] + dc : dc;
                o[half] = Add ? oldNyquist[i] + nyquist : nyquist;
            }
        }
    }
}

} // namespace

void multiplySpectra(const float* a, const float* b, float* out, std::int32_t length, std::int32_t first,
                     std::int32_t count) {
    spectrumProduct<false>(a, b, out, length, first, count);
}

void multiplyAddSpectra(const float* a, const float* b, float* out, std::int32_t length,
                        std::int32_t first, std::int32_t count) {
    spectrumProduct<true>(a, b, out, length, first, count);
}

void multiplySpectraRow(const float* a, const float* const* b, float* const* out, std::int32_t n,
                        std::int32_t length, std::int32_t first, std::int32_t count, bool accumulate) {
    if (accumulate) spectrumProductRow<true>(a, b, out, n, length, first, count);
    else spectrumProductRow<false>(a, b, out, n, length, first, count);
}

} // namespace dsp
