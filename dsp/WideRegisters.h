// The register operations the wide kernels are written with, one struct per register width, so that
// each kernel is written once and instantiated per instruction set. Include only from a file built
// for that instruction set (see orvella_wide_sources in CMakeLists.txt) and only after the
// intrinsics: everything here has internal linkage, so no function compiled with wide instructions
// is shared with a file built without them.
#pragma once
#include <immintrin.h>

namespace dsp {

#define ORVELLA_WIDE_INLINE inline __attribute__((always_inline))

namespace {

#ifdef __AVX2__
// Four doubles or eight floats per register; lane masks are registers of all-ones lanes.
struct Avx2Registers {
    using D = __m256d;
    using F = __m256;
    using Mask = __m256d;
    static constexpr int doubles = 4;
    static constexpr int floats = 8;

    static ORVELLA_WIDE_INLINE D load(const double* p) { return _mm256_loadu_pd(p); }
    static ORVELLA_WIDE_INLINE void store(double* p, D v) { _mm256_storeu_pd(p, v); }
    static ORVELLA_WIDE_INLINE D set1(double v) { return _mm256_set1_pd(v); }
    static ORVELLA_WIDE_INLINE D zero() { return _mm256_setzero_pd(); }
    static ORVELLA_WIDE_INLINE D add(D a, D b) { return _mm256_add_pd(a, b); }
    static ORVELLA_WIDE_INLINE D sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static ORVELLA_WIDE_INLINE D mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static ORVELLA_WIDE_INLINE D div(D a, D b) { return _mm256_div_pd(a, b); }
    static ORVELLA_WIDE_INLINE D negate(D a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
    static ORVELLA_WIDE_INLINE D abs(D a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
    static ORVELLA_WIDE_INLINE Mask greaterOrEqual(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GE_OS); }
    static ORVELLA_WIDE_INLINE Mask equal(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static ORVELLA_WIDE_INLINE Mask isNaN(D a) { return _mm256_cmp_pd(a, a, _CMP_UNORD_Q); }
    static ORVELLA_WIDE_INLINE Mask both(Mask a, Mask b) { return _mm256_and_pd(a, b); }
    static ORVELLA_WIDE_INLINE bool all(Mask m) { return _mm256_movemask_pd(m) == 15; }
    static ORVELLA_WIDE_INLINE bool any(Mask m) { return _mm256_movemask_pd(m) != 0; }
    // m ? a : b per lane.
    static ORVELLA_WIDE_INLINE D select(Mask m, D a, D b) { return _mm256_blendv_pd(b, a, m); }
    // One double per float of p.
    static ORVELLA_WIDE_INLINE D loadFloats(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    // Interleaved pairs (u0 v0 u1 v1 ...) of floats at p, widened: u and v.
    static ORVELLA_WIDE_INLINE void loadPairs(const float* p, D& u, D& v) {
        const __m256 h = _mm256_permutevar8x32_ps(_mm256_loadu_ps(p), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
        u = _mm256_cvtps_pd(_mm256_castps256_ps128(h));
        v = _mm256_cvtps_pd(_mm256_extractf128_ps(h, 1));
    }

    static ORVELLA_WIDE_INLINE F loadf(const float* p) { return _mm256_loadu_ps(p); }
    static ORVELLA_WIDE_INLINE void storef(float* p, F v) { _mm256_storeu_ps(p, v); }
    static ORVELLA_WIDE_INLINE F set1f(float v) { return _mm256_set1_ps(v); }
    static ORVELLA_WIDE_INLINE F addf(F a, F b) { return _mm256_add_ps(a, b); }
    static ORVELLA_WIDE_INLINE F subf(F a, F b) { return _mm256_sub_ps(a, b); }
    static ORVELLA_WIDE_INLINE F mulf(F a, F b) { return _mm256_mul_ps(a, b); }
    static ORVELLA_WIDE_INLINE F divf(F a, F b) { return _mm256_div_ps(a, b); }
};
#endif

#if defined(__AVX512F__) && defined(__AVX512DQ__)
// Eight doubles or sixteen floats per register; lane masks are mask registers.
struct Avx512Registers {
    using D = __m512d;
    using F = __m512;
    using Mask = __mmask8;
    static constexpr int doubles = 8;
    static constexpr int floats = 16;

    static ORVELLA_WIDE_INLINE D load(const double* p) { return _mm512_loadu_pd(p); }
    static ORVELLA_WIDE_INLINE void store(double* p, D v) { _mm512_storeu_pd(p, v); }
    static ORVELLA_WIDE_INLINE D set1(double v) { return _mm512_set1_pd(v); }
    static ORVELLA_WIDE_INLINE D zero() { return _mm512_setzero_pd(); }
    static ORVELLA_WIDE_INLINE D add(D a, D b) { return _mm512_add_pd(a, b); }
    static ORVELLA_WIDE_INLINE D sub(D a, D b) { return _mm512_sub_pd(a, b); }
    static ORVELLA_WIDE_INLINE D mul(D a, D b) { return _mm512_mul_pd(a, b); }
    static ORVELLA_WIDE_INLINE D div(D a, D b) { return _mm512_div_pd(a, b); }
    static ORVELLA_WIDE_INLINE D negate(D a) { return _mm512_xor_pd(a, _mm512_set1_pd(-0.0)); }
    static ORVELLA_WIDE_INLINE D abs(D a) { return _mm512_abs_pd(a); }
    static ORVELLA_WIDE_INLINE Mask greaterOrEqual(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OS); }
    static ORVELLA_WIDE_INLINE Mask equal(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    static ORVELLA_WIDE_INLINE Mask isNaN(D a) { return _mm512_cmp_pd_mask(a, a, _CMP_UNORD_Q); }
    static ORVELLA_WIDE_INLINE Mask both(Mask a, Mask b) { return Mask(a & b); }
    static ORVELLA_WIDE_INLINE bool all(Mask m) { return m == 0xFF; }
    static ORVELLA_WIDE_INLINE bool any(Mask m) { return m != 0; }
    static ORVELLA_WIDE_INLINE D select(Mask m, D a, D b) { return _mm512_mask_blend_pd(m, b, a); }
    static ORVELLA_WIDE_INLINE D loadFloats(const float* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
    static ORVELLA_WIDE_INLINE void loadPairs(const float* p, D& u, D& v) {
        const __m512i order = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
        const __m512d h = _mm512_castps_pd(_mm512_permutexvar_ps(order, _mm512_loadu_ps(p)));
        u = _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_castpd512_pd256(h)));
        v = _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(h, 1)));
    }

    static ORVELLA_WIDE_INLINE F loadf(const float* p) { return _mm512_loadu_ps(p); }
    static ORVELLA_WIDE_INLINE void storef(float* p, F v) { _mm512_storeu_ps(p, v); }
    static ORVELLA_WIDE_INLINE F set1f(float v) { return _mm512_set1_ps(v); }
    static ORVELLA_WIDE_INLINE F addf(F a, F b) { return _mm512_add_ps(a, b); }
    static ORVELLA_WIDE_INLINE F subf(F a, F b) { return _mm512_sub_ps(a, b); }
    static ORVELLA_WIDE_INLINE F mulf(F a, F b) { return _mm512_mul_ps(a, b); }
    static ORVELLA_WIDE_INLINE F divf(F a, F b) { return _mm512_div_ps(a, b); }
};
#endif

} // namespace

} // namespace dsp
