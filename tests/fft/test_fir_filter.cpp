// The four-wide FIR against direct convolution in double precision and its scalar reference.
#include "dsp/AlignedArray.h"
#include "dsp/fft/FirFilter.h"
#include "tests/support/KernelBlocks.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace dsp;

namespace {

using namespace kerneltest;

// Direct convolution in double precision with zero history.
std::vector<double> directFir(const std::vector<float>& x, const std::vector<float>& h) {
    std::vector<double> y(x.size(), 0.0);
    // The bound j <= i leaves out taps that would reach before the first sample, which equals a
    // history of zeros. With three taps, y[1] is h[0]*x[1] + h[1]*x[0].
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t j = 0; j < h.size() && j <= i; ++j) y[i] += double(h[j]) * x[i - j];
    return y;
}

TEST(FirFilter, FirFilterAllAlignmentsAgainstDirectConvolution) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (std::int32_t taps : {1, 3, 4, 7, 16}) {
        const std::int32_t t4 = roundUp4(taps);
        AlignedArray<float> h(t4);
        std::vector<float> hv(taps);
        for (std::int32_t j = 0; j < taps; ++j) h[j] = hv[j] = u(rng);
        for (std::int32_t count : kCounts) {
            // Input: t4 + 4 history slots (zero) then the block, at every offset 0..3.
            std::vector<float> x(count);
            for (auto& v : x) v = u(rng);
            const auto ref = directFir(x, hv);
            std::vector<float> scalarOut(count);
            for (std::int32_t inOff = 0; inOff < 4; ++inOff) {
                for (std::int32_t outOff = 0; outOff < 4; ++outOff) {
                    // For 7 taps and a count of 5 this is 8 + 8 + 8 + 8 = 32 floats. The block
                    // starts at index 12 to 15, so at least 12 slots precede it and 12 follow it.
                    AlignedArray<float> inBuf(t4 + 8 + roundUp4(count) + 8);
                    AlignedArray<float> outBuf(roundUp4(count) + 16);
                    for (std::int32_t i = 0; i < outBuf.size(); ++i) outBuf[i] = kCanary;
                    // t4 + 4 is a multiple of four, so inOff alone decides where the block sits
                    // within a group of four.
                    float* in = inBuf.data() + t4 + 4 + inOff;
                    for (std::int32_t i = 0; i < count; ++i) in[i] = x[i];
                    float* out = outBuf.data() + 4 + outOff;
                    firFilter(in, out, count, h.data(), taps);
                    firFilterScalar(in, scalarOut.data(), count, h.data(), taps);
                    for (std::int32_t i = 0; i < count; ++i) {
                        // Both checks use tolerances rather than equal bits, because a float sum
                        // depends on the order in which its products are added.
                        EXPECT_NEAR(out[i], ref[i], 1e-5) << taps << " " << count << " " << inOff << outOff;
                        EXPECT_NEAR(out[i], scalarOut[i], 1e-6);
                    }
                    // Nothing before the output, nothing past its padded end.
                    for (std::int32_t i = 0; i < 4 + outOff; ++i) EXPECT_TRUE(sameBits(outBuf[i], kCanary));
                    // Only with both offsets at zero may the kernel fill its last group. A count
                    // of 5 then allows 8 written floats, while at other offsets index 5 must still
                    // hold the canary.
                    const std::int32_t padded = (inOff == 0 && outOff == 0) ? roundUp4(count) : count;
                    for (std::int32_t i = 4 + outOff + padded; i < outBuf.size(); ++i)
                        EXPECT_TRUE(sameBits(outBuf[i], kCanary)) << i;
                }
            }
        }
    }
}

} // namespace
