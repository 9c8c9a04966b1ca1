// The biquad runs against textbook direct form I in double precision, the transfer function and
// their scalar reference.
#include "dsp/BiquadRunKernels.h"
#include "tests/support/KernelBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

using namespace dsp;

namespace {

using namespace kerneltest;

// Textbook direct form I, double precision throughout (no denormal trick).
struct RefBiquad {
    // Coefficients are divided by a0, so the leading denominator term is an implied 1. a1 and a2
    // keep the denominator's sign: the recursion subtracts them, while magnitude() adds them.
    double b0, b1, b2, a1, a2;
};

// Peaking section (+9 dB at 1 kHz, Q 1.4, 48 kHz) and a low pass at 3 kHz.
RefBiquad peaking() {
    // The exponent is dB / 40, not dB / 20, because a enters both numerator and denominator and
    // the gain at f0 is a squared: 10^(9/40) is about 1.679, squared about 2.82, which is +9 dB.
    const double fs = 48000, f0 = 1000, q = 1.4, a = std::pow(10.0, 9.0 / 40.0);
    const double w = 2 * std::numbers::pi * f0 / fs, alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha / a;
    return {(1 + alpha * a) / a0, -2 * std::cos(w) / a0, (1 - alpha * a) / a0, -2 * std::cos(w) / a0,
            (1 - alpha / a) / a0};
}
RefBiquad lowPass() {
    const double fs = 48000, f0 = 3000, q = std::sqrt(0.5);
    const double w = 2 * std::numbers::pi * f0 / fs, alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    // The numerator sums to 4 times its first term, which equals 1 + a1 + a2, so the gain at DC is
    // exactly 1.
    return {(1 - std::cos(w)) / 2 / a0, (1 - std::cos(w)) / a0, (1 - std::cos(w)) / 2 / a0,
            -2 * std::cos(w) / a0, (1 - alpha) / a0};
}

double magnitude(const RefBiquad& c, double w) {
    // z1 is a delay of one sample at w radians per sample, hence the negative angle.
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    return std::abs((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2));
}

TEST(BiquadRunKernels, BiquadSteadyStateMatchesTransferFunction) {
    const RefBiquad c = peaking();
    const double coeffs[5] = {c.b0, c.b1, c.b2, c.a1, c.a2};
    const std::int32_t n = 48000;
    for (double f : {100.0, 1000.0, 5000.0}) {
        const double w = 2 * std::numbers::pi * f / 48000;
        std::vector<float> x(n), y(n);
        // The phase is computed in double and only the sine is rounded to float, so no phase error
        // builds up over the 48000 samples.
        for (std::int32_t i = 0; i < n; ++i) x[i] = float(std::sin(w * i));
        double state[4] = {0, 0, 0, 0};
        const std::uint32_t len = n;
        biquadRun(x.data(), y.data(), state, coeffs, 5, &len, 1);
        double peak = 0;
        // The first half second is skipped so that the start-up transient has died away. Samples
        // need not land on the crest of the sine, so the measured peak can sit slightly below the
        // true amplitude; the relative tolerance of 0.2% leaves room for that.
        for (std::int32_t i = n / 2; i < n; ++i) peak = std::max(peak, std::fabs(double(y[i])));
        EXPECT_NEAR(peak, magnitude(c, w), 2e-3 * magnitude(c, w)) << f;
    }
}

TEST(BiquadRunKernels, BiquadRunsSwitchCoefficientsAndKeepState) {
    const RefBiquad sets[2] = {peaking(), lowPass()};
    // Runs of 4, 7, 1, 20, 4 samples alternating between the two sets, with a stride of 10 doubles.
    const std::uint32_t runs[] = {4, 7, 1, 20, 4};
    const std::int32_t runCount = 5, stride = 10, n = 36;
    // Each row uses 5 of its 10 doubles. The rest stay at 99, so a kernel that steps by 5 instead
    // of by the stride computes with absurd coefficients and fails.
    std::vector<double> coeffs(stride * runCount, 99.0);
    for (std::int32_t r = 0; r < runCount; ++r) {
        const RefBiquad& c = sets[r % 2];
        const double v[5] = {c.b0, c.b1, c.b2, c.a1, c.a2};
        std::copy(v, v + 5, coeffs.begin() + r * stride);
    }
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x0(n), x1(n);
    for (std::int32_t i = 0; i < n; ++i) x0[i] = u(rng), x1[i] = u(rng);

    // Reference: the recursion per sample in plain double precision.
    auto reference = [&](const std::vector<float>& x, double s[4]) {
        // s holds the last two inputs, then the last two outputs, newest first. It is updated in
        // place, so the caller's array ends up as the expected final state. Neither s nor pos is
        // reset when the coefficients switch.
        std::vector<double> y(n);
        std::int32_t pos = 0;
        for (std::int32_t r = 0; r < runCount; ++r) {
            const RefBiquad& c = sets[r % 2];
            for (std::uint32_t k = 0; k < runs[r]; ++k, ++pos) {
                const double out = c.b0 * x[pos] + c.b1 * s[0] + c.b2 * s[1] - c.a1 * s[2] - c.a2 * s[3];
                // The older slots are filled first; in the other order both would receive the new
                // sample.
                s[1] = s[0], s[0] = x[pos], s[3] = s[2], s[2] = out;
                y[pos] = out;
            }
        }
        return y;
    };
    // Channel 0 starts with a non-zero history and channel 1 from silence, so swapped or shared
    // states show up.
    double r0[4] = {0.1, -0.2, 0.3, 0.05}, r1[4] = {0, 0, 0, 0};
    double s0[4], s1[4], m0[4];
    // These copies must come before the reference calls, which overwrite r0 and r1.
    std::copy(r0, r0 + 4, s0), std::copy(r1, r1 + 4, s1), std::copy(r0, r0 + 4, m0);
    const auto ref0 = reference(x0, r0), ref1 = reference(x1, r1);

    std::vector<float> y0(n), y1(n), mono(n);
    biquadRunStereo(x0.data(), x1.data(), y0.data(), y1.data(), s0, s1, coeffs.data(), stride, runs, runCount);
    biquadRun(x0.data(), mono.data(), m0, coeffs.data(), stride, runs, runCount);
    for (std::int32_t i = 0; i < n; ++i) {
        EXPECT_NEAR(y0[i], ref0[i], 1e-6);
        EXPECT_NEAR(y1[i], ref1[i], 1e-6);
        EXPECT_TRUE(sameBits(mono[i], y0[i])) << i;  // the stereo lanes do the mono arithmetic
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(s0[k], r0[k], 1e-6);
        EXPECT_NEAR(s1[k], r1[k], 1e-6);
        // Mono and stereo states must agree exactly, unlike the comparison with the reference,
        // which allows for rounding.
        EXPECT_EQ(s0[k], m0[k]);
    }

    // In place, and split into two calls: the state written back carries the second call on.
    std::vector<float> inPlace = x0;
    double p[4] = {0.1, -0.2, 0.3, 0.05};
    biquadRun(inPlace.data(), inPlace.data(), p, coeffs.data(), stride, runs, 2);
    // The first two runs cover 4 + 7 = 11 samples, so this call starts at sample 11 and
    // coefficient row 2, with the remaining 1 + 20 + 4 = 25 samples.
    biquadRun(inPlace.data() + 11, inPlace.data() + 11, p, coeffs.data() + 2 * stride, stride, runs + 2, 3);
    for (std::int32_t i = 0; i < n; ++i) EXPECT_TRUE(sameBits(inPlace[i], mono[i])) << i;
}

// The stereo kernel's lanes against the one-channel reference, for short counts at any offset (the
// biquad kernels need no alignment and write exactly the samples of their runs).
TEST(BiquadRunKernels, BiquadStereoMatchesScalarForShortCountsAtAnyOffset) {
    const RefBiquad c = peaking();
    const double coeffs[5] = {c.b0, c.b1, c.b2, c.a1, c.a2};
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (std::int32_t count : kCounts) {
        for (std::int32_t offset = 0; offset < 4; ++offset) {
            // With offsets up to 3, the 8 spare samples leave at least 5 canaries behind the
            // output, and offset of them in front.
            std::vector<float> x0(count + 8), x1(count + 8), y0(count + 8, kCanary), y1(count + 8, kCanary);
            std::vector<float> r0(count), r1(count);
            for (auto& v : x0) v = u(rng);
            for (auto& v : x1) v = u(rng);
            double s0[4] = {0.01, 0.02, -0.03, 0.04}, s1[4] = {0, 0, 0.5, -0.5};
            double m0[4], m1[4];
            std::copy(s0, s0 + 4, m0);
            std::copy(s1, s1 + 4, m1);
            const std::uint32_t len = std::uint32_t(count);
            biquadRunStereo(x0.data() + offset, x1.data() + offset, y0.data() + offset, y1.data() + offset, s0, s1,
                            coeffs, 5, &len, 1);
            // The scalar reference reads the same shifted input but writes from index 0, hence the
            // offset on only one side of the comparison below.
            biquadRunScalar(x0.data() + offset, r0.data(), m0, coeffs, 5, &len, 1);
            biquadRunScalar(x1.data() + offset, r1.data(), m1, coeffs, 5, &len, 1);
            for (std::int32_t i = 0; i < count; ++i) {
                EXPECT_TRUE(sameBits(y0[offset + i], r0[i])) << count << " " << offset << " " << i;
                EXPECT_TRUE(sameBits(y1[offset + i], r1[i])) << count << " " << offset << " " << i;
            }
            for (std::int32_t i = 0; i < std::int32_t(y0.size()); ++i) {
                if (i >= offset && i < offset + count) continue;
                EXPECT_TRUE(sameBits(y0[i], kCanary) && sameBits(y1[i], kCanary)) << i;
            }
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(s0[k] == m0[k] && s1[k] == m1[k]);
        }
    }
}

TEST(BiquadRunKernels, BiquadStateHoldsNoDenormalsAfterSilence) {
    const RefBiquad c = lowPass();
    const double coeffs[5] = {c.b0, c.b1, c.b2, c.a1, c.a2};
    // The low pass has poles of radius sqrt(a2), about 0.76, so a plain recursion would decay to
    // the subnormal range, below about 2.2e-308, after some 2600 samples. 200000 samples go far
    // past that.
    std::vector<float> x(200000, 0.0f), y(x.size());
    x[0] = 1.0f;
    double s0[4] = {0, 0, 0, 0}, s1[4] = {0, 0, 0, 0};
    const std::uint32_t len = std::uint32_t(x.size());
    // Both channels may share y because their inputs and starting states are equal, and the output
    // is not examined.
    biquadRunStereo(x.data(), x.data(), y.data(), y.data(), s0, s1, coeffs, 5, &len, 1);
    for (double v : s0) EXPECT_EQ(std::fpclassify(v) == FP_SUBNORMAL, false);
    // The offset trick leaves at most a few units of 1e-16's last place.
    EXPECT_LT(std::fabs(s0[2]), 1e-31);
    EXPECT_LT(std::fabs(s0[3]), 1e-31);
}

} // namespace
