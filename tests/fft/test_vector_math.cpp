// The vector logarithm and decibel conversion against their scalar references and the library's
// double-precision logarithm.
#include "dsp/AlignedArray.h"
#include "dsp/VectorMath.h"
#include "tests/support/KernelBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using namespace dsp;

namespace {

using namespace kerneltest;

TEST(VectorMath, LogVectorMatchesScalarAndLibraryLog) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> expo(-40.0f, 40.0f);
    for (std::int32_t count : kCounts) {
        Block in(count), out(count);
        // Exponents run from -20 to 20 after the halving, so each input is a positive, normal
        // float. The values past count, up to roundUp4(count), are filled as well, so a kernel
        // working in groups of four meets ordinary numbers there.
        for (std::int32_t i = 0; i < roundUp4(count); ++i) in.data[i] = std::pow(10.0f, expo(rng) * 0.5f);
        logVector(in.data.data(), out.data.data(), count);
        for (std::int32_t i = 0; i < count; ++i) {
            const float x = in.data[i];
            EXPECT_TRUE(sameBits(out.data[i], logScalar(x))) << "count " << count << " i " << i;
            // The bound is absolute near log 0 and relative further out: for x = 1e20 the log is
            // about 46.05 and the tolerance 9.2e-6, a little over two float steps at that size.
            EXPECT_NEAR(out.data[i], std::log(double(x)), 2e-7 * std::max(1.0, std::fabs(std::log(double(x)))))
                << x;
        }
        EXPECT_TRUE(out.canariesIntact()) << count;
    }
}

TEST(VectorMath, LogSpecialValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denormal = 1e-40f;
    AlignedArray<float> in(8), out(8);
    const float values[8] = {0.0f, -1.0f, nan, inf, denormal, 1.0f, std::numbers::e_v<float>, 0.5f};
    for (int i = 0; i < 8; ++i) in[i] = values[i];
    logVector(in.data(), out.data(), 8);
    // NaN results may differ in sign or payload between the two forms, so a pair of NaNs passes
    // without equal bits.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(sameBits(out[i], logScalar(values[i])) || (std::isnan(out[i]) && std::isnan(logScalar(values[i])))) << i;
    // Zero gives NaN like a negative input, not the minus infinity of std::log.
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_TRUE(std::isnan(out[2]));
    EXPECT_EQ(out[3], inf);
    // 1e-40 lies below the smallest normal float, so a kernel that took it for zero would return
    // NaN here instead of about -92.1.
    EXPECT_NEAR(out[4], std::log(1e-40), 1e-4);
    EXPECT_EQ(out[5], 0.0f);
    EXPECT_NEAR(out[6], 1.0f, 1e-7);
    EXPECT_NEAR(out[7], -std::numbers::ln2_v<float>, 1e-7);
}

TEST(VectorMath, LinearToDecibels) {
    struct Case {
        float in;
        float db;
    };
    // The result has a floor of -180 dB, the level of 1e-9: 1e-12 would be -240 dB but is held
    // there, as are zero and NaN, while 2e-9 lies just above it. The sign is dropped, so -1 gives
    // 0 dB.
    const Case cases[] = {{0.0f, -180.0f}, {1.0f, 0.0f}, {-1.0f, 0.0f}, {10.0f, 20.0f}, {0.5f, -6.0206f},
                          {1e-12f, -180.0f}, {1e-9f, -180.0f}, {2e-9f, -173.979f},
                          {std::numeric_limits<float>::quiet_NaN(), -180.0f}};
    const std::int32_t n = std::int32_t(std::size(cases));
    Block in(n), out(n);
    for (std::int32_t i = 0; i < n; ++i) in.data[i] = cases[i].in;
    linearToDecibels(in.data.data(), out.data.data(), n);
    for (std::int32_t i = 0; i < n; ++i) {
        EXPECT_NEAR(out.data[i], cases[i].db, 2e-3) << cases[i].in;
        EXPECT_TRUE(sameBits(out.data[i], linearToDecibelsScalar(cases[i].in))) << i;
    }
    EXPECT_TRUE(out.canariesIntact());

    std::mt19937 rng(3);
    // Magnitudes from 1e-9 to 1e3 stay out of the clamped range, so the plain 20 log10 formula can
    // serve as reference.
    std::uniform_real_distribution<float> mag(-9.0f, 3.0f);
    for (std::int32_t count : kCounts) {
        Block a(count), b(count);
        for (std::int32_t i = 0; i < roundUp4(count); ++i) a.data[i] = (i % 2 ? -1.0f : 1.0f) * std::pow(10.0f, mag(rng));
        linearToDecibels(a.data.data(), b.data.data(), count);
        for (std::int32_t i = 0; i < count; ++i) {
            EXPECT_TRUE(sameBits(b.data[i], linearToDecibelsScalar(a.data[i])));
            EXPECT_NEAR(b.data[i], 20.0 * std::log10(std::fabs(double(a.data[i]))), 1e-4);
        }
        EXPECT_TRUE(b.canariesIntact());
        // This overwrites the inputs, so it has to follow the checks that read them; b keeps the
        // out-of-place result for comparison.
        linearToDecibels(a.data.data(), a.data.data(), count);  // in place
        for (std::int32_t i = 0; i < count; ++i) EXPECT_TRUE(sameBits(a.data[i], b.data[i]));
    }
}

} // namespace

// Arrays of exactly count values, unaligned and not padded (as a display's per-column table):
// nothing past them is touched, and every value matches the scalar form.
TEST(VectorMath, LinearToDecibelsOnUnpaddedArrays) {
    // No count is a multiple of four; the remainders are 1, 3, 1, 2 and 3, so each possible tail
    // length occurs.
    for (std::int32_t count : {1, 3, 5, 822, 1171}) {
        std::vector<float> storage(static_cast<size_t>(count) + 1);
        // Starting one float in moves the data four bytes off the allocation's own alignment.
        float* data = storage.data() + 1;
        for (std::int32_t i = 0; i < count; ++i) data[i] = 0.001f * float(i + 1);
        std::vector<float> out(static_cast<size_t>(count));
        linearToDecibels(data, out.data(), count);
        for (std::int32_t i = 0; i < count; ++i) EXPECT_TRUE(sameBits(out[size_t(i)], linearToDecibelsScalar(data[i])));
    }
}
