// The wide spectrum products (see BinProductsAvx2.h), written once over a register width R
// (WideRegisters.h); included only by the files that instantiate them, each built for its
// instruction set. Each bin gets the four-wide loop's operations.
#pragma once
#include <cstdint>

#include "dsp/WideRegisters.h"

namespace dsp {

namespace {

template <class R, bool Add>
std::int32_t binProducts(const float* a, const float* b, float* out, std::int32_t half, std::int32_t j0,
                         std::int32_t j1) {
    using F = typename R::F;
    constexpr std::int32_t w = R::floats;
    std::int32_t j = j0;
    for (; j + w <= j1; j += w) {
        const F ar = R::loadf(a + j), ai = R::loadf(a + half + j);
        const F br = R::loadf(b + j), bi = R::loadf(b + half + j);
        F re = R::subf(R::mulf(ar, br), R::mulf(ai, bi));
        F im = R::addf(R::mulf(ai, br), R::mulf(ar, bi));
        if (Add) {
            re = R::addf(R::loadf(out + j), re);
            im = R::addf(R::loadf(out + half + j), im);
        }
        R::storef(out + j, re);
        R::storef(out + half + j, im);
    }
    return j;
}

template <class R, bool Add>
std::int32_t binProductsRow(const float* a, const float* const* b, float* const* out, std::int32_t n,
                            std::int32_t half, std::int32_t j0, std::int32_t j1) {
    std::int32_t j = j0;
    for (std::int32_t i = 0; i < n; ++i) j = binProducts<R, Add>(a, b[i], out[i], half, j0, j1);
    return j;
}

} // namespace

} // namespace dsp
