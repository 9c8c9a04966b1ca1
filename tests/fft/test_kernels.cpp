// Four-wide kernels against their scalar references and against independent double-precision maths.
#include "dsp/AlignedArray.h"
#include "dsp/fft/Kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using namespace dsp;

namespace {

constexpr float kCanary = -12345.678f;
// Counts below one group of four, exactly one group, one sample past it, and four groups plus one,
// so both whole groups and remainders are exercised.
const std::int32_t kCounts[] = {1, 3, 4, 5, 17};

// Adding 3 and clearing the two low bits gives the next multiple of four: 5 becomes 8, 4 stays 4
// and 0 stays 0.
std::int32_t roundUp4(std::int32_t n) { return (n + 3) & ~3; }

// Stricter than ==, since +0 and -0 differ here. Two NaNs match only if their payloads are equal,
// so tests that expect NaN need a separate check.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A buffer with canaries after the whole groups of four that a kernel may touch.
struct Block {
    // A count of 5 gives 16 floats: indices 0 to 7 belong to the kernel and 8 to 15 hold canaries.
    // The slots below the canaries are left for the test to fill.
    explicit Block(std::int32_t count) : count(count), data(roundUp4(count) + 8) {
        for (std::int32_t i = roundUp4(count); i < data.size(); ++i) data[i] = kCanary;
    }
    // The scan starts at the rounded count, so a kernel may overwrite the padding of its last
    // group without failing here.
    bool canariesIntact() const {
        for (std::int32_t i = roundUp4(count); i < data.size(); ++i)
            if (!sameBits(data[i], kCanary)) return false;
        return true;
    }
    std::int32_t count;
    AlignedArray<float> data;
};

TEST(Kernels, LogVectorMatchesScalarAndLibraryLog) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> expo(-40.0f, 40.0f);
    for (std::int32_t count : kCounts) {
        Block in(count), out(count);
        // The padding gets valid inputs too, because the kernel may process the whole last group.
        // The halved exponent keeps values between 1e-20 and 1e20, well inside the normal float
        // range.
        for (std::int32_t i = 0; i < roundUp4(count); ++i) in.data[i] = std::pow(10.0f, expo(rng) * 0.5f);
        logVector(in.data.data(), out.data.data(), count);
        for (std::int32_t i = 0; i < count; ++i) {
            const float x = in.data[i];
            EXPECT_TRUE(sameBits(out.data[i], logScalar(x))) << "count " << count << " i " << i;
            // The bound is relative while |ln x| exceeds 1 and absolute below that, because the
            // logarithm passes through zero at x = 1 and a purely relative bound would shrink to
            // nothing there.
            EXPECT_NEAR(out.data[i], std::log(double(x)), 2e-7 * std::max(1.0, std::fabs(std::log(double(x)))))
                << x;
        }
        EXPECT_TRUE(out.canariesIntact()) << count;
    }
}

TEST(Kernels, LogSpecialValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denormal = 1e-40f;
    AlignedArray<float> in(8), out(8);
    const float values[8] = {0.0f, -1.0f, nan, inf, denormal, 1.0f, std::numbers::e_v<float>, 0.5f};
    for (int i = 0; i < 8; ++i) in[i] = values[i];
    logVector(in.data(), out.data(), 8);
    // NaN results are accepted by kind, as the vector and scalar forms may produce different
    // payloads. Other results must agree bit for bit.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(sameBits(out[i], logScalar(values[i])) || (std::isnan(out[i]) && std::isnan(logScalar(values[i])))) << i;
    // The kernel's contract for zero is NaN, unlike std::log, which returns minus infinity.
    // Callers that can pass zero have to handle it themselves.
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_TRUE(std::isnan(out[2]));
    EXPECT_EQ(out[3], inf);
    // 1e-40 lies below the smallest normal float, where values are about 1.4e-45 apart. The stored
    // input can therefore be off by some 7e-6 relative, which calls for a wider bound than for the
    // normal inputs.
    EXPECT_NEAR(out[4], std::log(1e-40), 1e-4);
    EXPECT_EQ(out[5], 0.0f);
    EXPECT_NEAR(out[6], 1.0f, 1e-7);
    EXPECT_NEAR(out[7], -std::numbers::ln2_v<float>, 1e-7);
}

TEST(Kernels, LinearToDecibels) {
    struct Case {
        float in;
        float db;
    };
    // The output has a floor of -180 dB, reached at a magnitude of 1e-9. An input of 1e-12 would
    // give -240 and is raised to the floor, as are zero and NaN. The sign is ignored, so -1 gives
    // 0 dB, and 2e-9 lies about 6.02 dB above the floor.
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
    // Magnitudes from 1e-9 to 1e3 map to -180 to 60 dB, so the plain logarithm below can serve as
    // the reference without modelling the floor.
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
        // This has to come after the comparisons above, which still read the inputs in a. b keeps
        // the separate-buffer result to compare with.
        linearToDecibels(a.data.data(), a.data.data(), count);  // in place
        for (std::int32_t i = 0; i < count; ++i) EXPECT_TRUE(sameBits(a.data[i], b.data[i]));
    }
}

TEST(Kernels, PowerResponseMatchesScalarAndRationalFunction) {
    // |H(jw)|^2 of a second-order low pass 1 / (s^2 + sqrt2 s + 1): 1 / (w^4 + 0 w^2 + 1).
    const double p[6] = {0.0, 0.0, 1.0, 1.0, 0.0, 1.0};
    // Coefficients run from the highest power down, numerator first: q[0] to q[2], then q[3] to
    // q[5]. This set rises from 1/4 at w = 0 towards 4 at high w, so swapped halves or a reversed
    // order would show.
    const double shelf[6] = {4.0, 2.5, 1.0, 1.0, 1.5, 4.0};
    for (const double* q : {p, shelf}) {
        for (std::int32_t count : kCounts) {
            Block f(count), out(count);
            std::vector<float> ref(roundUp4(count));
            for (std::int32_t i = 0; i < roundUp4(count); ++i) {
                f.data[i] = 0.05f * float(i * i) + 0.01f;
                // The kernel multiplies into what the buffer already holds. Starting values other
                // than one reveal a kernel that overwrites instead, and ref takes its copy before
                // the kernel runs.
                out.data[i] = 0.5f + 0.1f * float(i);
                ref[i] = out.data[i];
            }
            multiplyByPowerResponse(out.data.data(), f.data.data(), count, q);
            multiplyByPowerResponseScalar(ref.data(), f.data.data(), count, q);
            for (std::int32_t i = 0; i < count; ++i) {
                EXPECT_TRUE(sameBits(out.data[i], ref[i]));
                const double w = f.data[i], w2 = w * w, w4 = w2 * w2;
                // The factor 0.5 + 0.1 * i repeats the starting value of out in double precision,
                // as the buffer itself now holds the product.
                const double expect = (0.5 + 0.1 * i) * (q[0] * w4 + q[1] * w2 + q[2]) / (q[3] * w4 + q[4] * w2 + q[5]);
                EXPECT_NEAR(out.data[i], expect, 1e-6 * std::fabs(expect) + 1e-30);
            }
            EXPECT_TRUE(out.canariesIntact());
        }
    }
}

// Direct convolution in double precision with zero history.
std::vector<double> directFir(const std::vector<float>& x, const std::vector<float>& h) {
    std::vector<double> y(x.size(), 0.0);
    // For i = 2 and four taps the sum ends at j = 2, giving h[0]*x[2] + h[1]*x[1] + h[2]*x[0]. The
    // fourth tap would meet a sample before the start, which counts as zero.
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t j = 0; j < h.size() && j <= i; ++j) y[i] += double(h[j]) * x[i - j];
    return y;
}

TEST(Kernels, FirFilterAllAlignmentsAgainstDirectConvolution) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (std::int32_t taps : {1, 3, 4, 7, 16}) {
        const std::int32_t t4 = roundUp4(taps);
        AlignedArray<float> h(t4);
        std::vector<float> hv(taps);
        // The same coefficients go into the aligned array for the kernels and into the vector of
        // exactly taps values for the reference.
        for (std::int32_t j = 0; j < taps; ++j) h[j] = hv[j] = u(rng);
        for (std::int32_t count : kCounts) {
            // Input: t4 + 4 history slots (zero) then the block, at every offset 0..3.
            std::vector<float> x(count);
            for (auto& v : x) v = u(rng);
            const auto ref = directFir(x, hv);
            std::vector<float> scalarOut(count);
            for (std::int32_t inOff = 0; inOff < 4; ++inOff) {
                for (std::int32_t outOff = 0; outOff < 4; ++outOff) {
                    AlignedArray<float> inBuf(t4 + 8 + roundUp4(count) + 8);
                    // With a count of 5 this is 24 floats. The output starts at index 4 to 7,
                    // which leaves canaries on both sides even when the last group is filled up to
                    // 8.
                    AlignedArray<float> outBuf(roundUp4(count) + 16);
                    for (std::int32_t i = 0; i < outBuf.size(); ++i) outBuf[i] = kCanary;
                    float* in = inBuf.data() + t4 + 4 + inOff;
                    for (std::int32_t i = 0; i < count; ++i) in[i] = x[i];
                    float* out = outBuf.data() + 4 + outOff;
                    firFilter(in, out, count, h.data(), taps);
                    // The scalar form reads the same input and history, but writes to its own
                    // buffer so that the canaries judge the four-wide kernel alone.
                    firFilterScalar(in, scalarOut.data(), count, h.data(), taps);
                    for (std::int32_t i = 0; i < count; ++i) {
                        EXPECT_NEAR(out[i], ref[i], 1e-5) << taps << " " << count << " " << inOff << outOff;
                        EXPECT_NEAR(out[i], scalarOut[i], 1e-6);
                    }
                    // Nothing before the output, nothing past its padded end.
                    for (std::int32_t i = 0; i < 4 + outOff; ++i) EXPECT_TRUE(sameBits(outBuf[i], kCanary));
                    // Padding may be written only when input and output both start on a group
                    // boundary. In the other fifteen offset pairs the kernel must stop at exactly
                    // count samples.
                    const std::int32_t padded = (inOff == 0 && outOff == 0) ? roundUp4(count) : count;
                    for (std::int32_t i = 4 + outOff + padded; i < outBuf.size(); ++i)
                        EXPECT_TRUE(sameBits(outBuf[i], kCanary)) << i;
                }
            }
        }
    }
}

// Textbook direct form I, double precision throughout (no denormal trick).
struct RefBiquad {
    // Coefficients are already divided by a0, so y = b0*x + b1*x1 + b2*x2 - a1*y1 - a2*y2. The
    // feedback terms are subtracted, and a sign change here would have to be matched in the
    // kernels.
    double b0, b1, b2, a1, a2;
};

// Peaking section (+9 dB at 1 kHz, Q 1.4, 48 kHz) and a low pass at 3 kHz.
RefBiquad peaking() {
    // a is the square root of the linear peak gain: 10^(9/40) is about 1.679, and its square,
    // about 2.818, is 9 dB.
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
    // The numerator and denominator sums are equal at zero frequency, so the section passes a
    // constant signal with gain 1.
    return {(1 - std::cos(w)) / 2 / a0, (1 - std::cos(w)) / a0, (1 - std::cos(w)) / 2 / a0,
            -2 * std::cos(w) / a0, (1 - alpha) / a0};
}

double magnitude(const RefBiquad& c, double w) {
    // w is in radians per sample, and z1 is the factor for a delay of one sample.
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    return std::abs((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2));
}

TEST(Kernels, BiquadSteadyStateMatchesTransferFunction) {
    const RefBiquad c = peaking();
    const double coeffs[5] = {c.b0, c.b1, c.b2, c.a1, c.a2};
    const std::int32_t n = 48000;
    for (double f : {100.0, 1000.0, 5000.0}) {
        const double w = 2 * std::numbers::pi * f / 48000;
        std::vector<float> x(n), y(n);
        for (std::int32_t i = 0; i < n; ++i) x[i] = float(std::sin(w * i));
        double state[4] = {0, 0, 0, 0};
        const std::uint32_t len = n;
        // One run covers the whole signal, so the coefficient stride of 5 is never used to reach a
        // second set.
        biquadRun(x.data(), y.data(), state, coeffs, 5, &len, 1);
        double peak = 0;
        // Only the second half is measured, so that the start-up transient from zero state has
        // died away. The 2e-3 relative tolerance leaves room for samples that fall beside the
        // crest.
        for (std::int32_t i = n / 2; i < n; ++i) peak = std::max(peak, std::fabs(double(y[i])));
        EXPECT_NEAR(peak, magnitude(c, w), 2e-3 * magnitude(c, w)) << f;
    }
}

TEST(Kernels, BiquadRunsSwitchCoefficientsAndKeepState) {
    const RefBiquad sets[2] = {peaking(), lowPass()};
    // Runs of 4, 7, 1, 20, 4 samples alternating between the two sets, with a stride of 10 doubles.
    const std::uint32_t runs[] = {4, 7, 1, 20, 4};
    const std::int32_t runCount = 5, stride = 10, n = 36;
    // Each set fills 5 of its 10 doubles and the rest stay at 99. A kernel that steps by 5 instead
    // of the stride picks these up and its output goes far off.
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
        std::vector<double> y(n);
        // pos runs on across the runs, and the state is not reset between them. A switch of
        // coefficients continues from the previous samples.
        std::int32_t pos = 0;
        for (std::int32_t r = 0; r < runCount; ++r) {
            const RefBiquad& c = sets[r % 2];
            for (std::uint32_t k = 0; k < runs[r]; ++k, ++pos) {
                const double out = c.b0 * x[pos] + c.b1 * s[0] + c.b2 * s[1] - c.a1 * s[2] - c.a2 * s[3];
                // The state is the last two inputs followed by the last two outputs, newest first.
                // Each older slot must be filled before the newer one is overwritten, or both
                // would hold the same sample.
                s[1] = s[0], s[0] = x[pos], s[3] = s[2], s[2] = out;
                y[pos] = out;
            }
        }
        return y;
    };
    // Channel 0 starts from a nonzero state, so a kernel that ignores the state passed in fails
    // from the first samples.
    double r0[4] = {0.1, -0.2, 0.3, 0.05}, r1[4] = {0, 0, 0, 0};
    double s0[4], s1[4], m0[4];
    // These copies must precede the reference calls, which advance r0 and r1 in place to the final
    // state that is compared further down.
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
        EXPECT_EQ(s0[k], m0[k]);
    }

    // In place, and split into two calls: the state written back carries the second call on.
    std::vector<float> inPlace = x0;
    double p[4] = {0.1, -0.2, 0.3, 0.05};
    // The first two runs hold 4 + 7 = 11 samples, so the second call starts at sample 11, at
    // coefficient offset 20 and at the third run length. Its three runs cover the remaining 25
    // samples.
    biquadRun(inPlace.data(), inPlace.data(), p, coeffs.data(), stride, runs, 2);
    biquadRun(inPlace.data() + 11, inPlace.data() + 11, p, coeffs.data() + 2 * stride, stride, runs + 2, 3);
    for (std::int32_t i = 0; i < n; ++i) EXPECT_TRUE(sameBits(inPlace[i], mono[i])) << i;
}

// The stereo kernel's lanes against the one-channel reference, for short counts at any offset (the
// biquad kernels need no alignment and write exactly the samples of their runs).
TEST(Kernels, BiquadStereoMatchesScalarForShortCountsAtAnyOffset) {
    const RefBiquad c = peaking();
    const double coeffs[5] = {c.b0, c.b1, c.b2, c.a1, c.a2};
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (std::int32_t count : kCounts) {
        for (std::int32_t offset = 0; offset < 4; ++offset) {
            // Eight extra samples leave at least 5 canaries after the block at the largest offset
            // of 3.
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
            // The scalar results start at index 0 of r0 and r1, while the stereo outputs start at
            // offset, hence the different indices in the comparison.
            biquadRunScalar(x0.data() + offset, r0.data(), m0, coeffs, 5, &len, 1);
            biquadRunScalar(x1.data() + offset, r1.data(), m1, coeffs, 5, &len, 1);
            for (std::int32_t i = 0; i < count; ++i) {
                EXPECT_TRUE(sameBits(y0[offset + i], r0[i])) << count << " " << offset << " " << i;
                EXPECT_TRUE(sameBits(y1[offset + i], r1[i])) << count << " " << offset << " " << i;
            }
            for (std::int32_t i = 0; i < std::int32_t(y0.size()); ++i) {
                // With a count of 3 at offset 2, indices 2 to 4 are the run, and 0, 1 and 5 to 10
                // must still hold the canary.
                if (i >= offset && i < offset + count) continue;
                EXPECT_TRUE(sameBits(y0[i], kCanary) && sameBits(y1[i], kCanary)) << i;
            }
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(s0[k] == m0[k] && s1[k] == m1[k]);
        }
    }
}

TEST(Kernels, BiquadStateHoldsNoDenormalsAfterSilence) {
    const RefBiquad c = lowPass();
    const double coeffs[5] = {c.b0, c.b1, c.b2, c.a1, c.a2};
    // The poles of this low pass have a radius of about 0.758, so a plain recursion would decay
    // into the denormal range after roughly 2,600 samples. The 200,000 samples go far beyond that.
    std::vector<float> x(200000, 0.0f), y(x.size());
    x[0] = 1.0f;
    double s0[4] = {0, 0, 0, 0}, s1[4] = {0, 0, 0, 0};
    const std::uint32_t len = std::uint32_t(x.size());
    // Both channels share the input and output buffers. This works because they start from equal
    // state and so produce equal samples, and only the state matters here.
    biquadRunStereo(x.data(), x.data(), y.data(), y.data(), s0, s1, coeffs, 5, &len, 1);
    for (double v : s0) EXPECT_EQ(std::fpclassify(v) == FP_SUBNORMAL, false);
    // The offset trick leaves at most a few units of 1e-16's last place.
    EXPECT_LT(std::fabs(s0[2]), 1e-31);
    // Slots 2 and 3 hold the last two outputs. The bound shows that what remains after the silence
    // is negligible, not merely that it is a normal number.
    EXPECT_LT(std::fabs(s0[3]), 1e-31);
}

} // namespace

// Arrays of exactly count values, unaligned and not padded (as a display's per-column table):
// nothing past them is touched, and every value matches the scalar form.
TEST(Kernels, LinearToDecibelsOnUnpaddedArrays) {
    // The counts leave remainders of 1, 3, 1, 2 and 3 after whole groups of four, so each possible
    // partial group occurs.
    for (std::int32_t count : {1, 3, 5, 822, 1171}) {
        std::vector<float> storage(static_cast<size_t>(count) + 1);
        // Starting one float in shifts the data off the allocation's own alignment, and the block
        // then ends exactly where the storage does. Reading a full last group would run past the
        // vector.
        float* data = storage.data() + 1;
        for (std::int32_t i = 0; i < count; ++i) data[i] = 0.001f * float(i + 1);
        std::vector<float> out(static_cast<size_t>(count));
        linearToDecibels(data, out.data(), count);
        for (std::int32_t i = 0; i < count; ++i) EXPECT_TRUE(sameBits(out[size_t(i)], linearToDecibelsScalar(data[i])));
    }
}
