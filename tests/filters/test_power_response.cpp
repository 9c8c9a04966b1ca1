// The four-wide analog power-response product against its scalar reference and the rational
// function in double precision.
#include "dsp/ResponseKernels.h"
#include "tests/support/KernelBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dsp;

namespace {

using namespace kerneltest;

TEST(PowerResponse, FourWideMatchesScalarAndRationalFunction) {
    // |H(jw)|^2 of a second-order low pass 1 / (s^2 + sqrt2 s + 1): 1 / (w^4 + 0 w^2 + 1).
    const double p[6] = {0.0, 0.0, 1.0, 1.0, 0.0, 1.0};
    // A shelf rising from 1/4 at w = 0 towards 4 / 1 at high w, with all six coefficients nonzero.
    const double shelf[6] = {4.0, 2.5, 1.0, 1.0, 1.5, 4.0};
    for (const double* q : {p, shelf}) {
        for (std::int32_t count : kCounts) {
            Block f(count), out(count);
            // The inputs are filled up to the next multiple of four, so a count of 5 prepares 8
            // values and a last group of four reads defined data. Only the first `count` results
            // are compared.
            std::vector<float> ref(roundUp4(count));
            for (std::int32_t i = 0; i < roundUp4(count); ++i) {
                f.data[i] = 0.05f * float(i * i) + 0.01f;
                // The kernel multiplies into what `out` already holds. Starting values that differ
                // from bin to bin reveal a result that overwrites them or lands in the wrong
                // place.
                out.data[i] = 0.5f + 0.1f * float(i);
                ref[i] = out.data[i];
            }
            multiplyByPowerResponse(out.data.data(), f.data.data(), count, q);
            multiplyByPowerResponseScalar(ref.data(), f.data.data(), count, q);
            for (std::int32_t i = 0; i < count; ++i) {
                EXPECT_TRUE(sameBits(out.data[i], ref[i]));
                const double w = f.data[i], w2 = w * w, w4 = w2 * w2;
                const double expect = (0.5 + 0.1 * i) * (q[0] * w4 + q[1] * w2 + q[2]) / (q[3] * w4 + q[4] * w2 + q[5]);
                // The relative part allows for single-precision rounding.
                EXPECT_NEAR(out.data[i], expect, 1e-6 * std::fabs(expect) + 1e-30);
            }
            EXPECT_TRUE(out.canariesIntact());
        }
    }
}

} // namespace
