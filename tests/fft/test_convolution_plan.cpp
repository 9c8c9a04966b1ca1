#include "dsp/fft/ConvolutionPlan.h"
#include "dsp/fft/FrequencyResponseKernel.h"
#include "convolver_harness.h"
#include "fft_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using namespace dsp;

namespace {

struct Level {
    int block;
    int partitions;
};

std::vector<Level> levels(const ConvolutionPlan& p) {
    std::vector<Level> out;
    for (const ConvolutionPlan* l = &p; l; l = l->nested.get()) out.push_back({l->blockSize(), l->partitions});
    return out;
}

bool operator==(const Level& a, const Level& b) { return a.block == b.block && a.partitions == b.partitions; }

} // namespace

// Levels, partitions and latency; the equaliser's kernel lengths included.
TEST(ConvolutionPlan, LevelsAndLatency) {
    struct Case {
        int length, first, latency;
        std::vector<Level> levels;
    };
    const Case cases[] = {
        {8192, 64, 64, {{512, 30}, {64, 16}}},
        {8192, 1024, 1024, {{1024, 16}}},
        {8192, 0, 0, {{512, 30}, {64, 14}}},
        {512, 64, 64, {{64, 16}}},
        {131072, 1024, 1024, {{8192, 30}, {1024, 16}}},
        {4096, 1024, 1024, {{1024, 8}}},
        {16384, 1024, 1024, {{1024, 32}}},
        {32768, 1024, 1024, {{8192, 6}, {1024, 16}}},
        {524288, 1024, 1024, {{65536, 14}, {8192, 14}, {1024, 16}}},
        {131072, 64, 64, {{32768, 6}, {4096, 14}, {512, 14}, {64, 16}}},
        {100, 64, 64, {{64, 4}}},   // ceil(100 / 32)
        {0, 64, 64, {{64, 0}}},     // no kernel: nothing to convolve
        {8192, -5, 64, {{512, 30}, {64, 16}}}, // below 1 means 64
    };
    for (const Case& c : cases) {
        ConvolutionPlan p(c.length, c.first);
        EXPECT_EQ(p.latency, c.latency) << c.length << "/" << c.first;
        EXPECT_EQ(levels(p), c.levels) << c.length << "/" << c.first;
        EXPECT_EQ(p.activePartitions, p.partitions);
        EXPECT_EQ(p.kernelLength, std::max(c.length, 0));
        EXPECT_EQ(p.partitionFFT->length(), p.blockSize());
        EXPECT_EQ(p.partitionFFT->windowKind(), FFT::Rectangular);
        // Every kernel sample belongs to exactly one level (or the direct part).
        int covered = 0;
        for (const ConvolutionPlan* l = &p; l; l = l->nested.get()) {
            covered += l->partitions * l->hop;
            if (l->hasDirectPart()) covered += 2 * l->hop;
        }
        if (c.length > 0) {
            EXPECT_GE(covered, c.length);
        }
    }
    ConvolutionPlan p(8192, 64);
    p.setUpdatePeriod(46.0f);
    EXPECT_EQ(p.nested->updatePeriod, 46.0f);
    EXPECT_TRUE(ConvolutionPlan(8192, 0).nested->hasDirectPart());
    EXPECT_FALSE(ConvolutionPlan(8192, 64).nested->hasDirectPart());
}

TEST(ConvolutionKernel, VersionRingSize) {
    wave::Environment env;
    struct Case {
        int length, first;
        float period;
        int versions;
    };
    // (8192, 64): top 30 partitions of 256; h = ceil(882 / 256) = 4, g = max(4, 7) = 7 -> 5 + 2.
    const Case cases[] = {{8192, 64, 20.0f, 7}, {8192, 1024, 20.0f, 4 + 2}, {8192, 64, 0.0f, 5 + 1},
                          {512, 64, 20.0f, 1 + 2}, {100, 64, 0.0f, 4 + 1}};
    for (const Case& c : cases) {
        ConvolutionPlan p(c.length, c.first);
        p.setUpdatePeriod(c.period);
        convtest::SampleKernel k(&env, p);
        EXPECT_EQ(k.getVersionCount(), c.versions) << c.length << "/" << c.first << "/" << c.period;
        EXPECT_EQ(k.getVersion(0).partitionSpectra.size(), std::size_t(p.totalPartitions()));
        EXPECT_EQ(k.getVersion(0).samples.size(), c.length);
    }
}

namespace {

// Drives a kernel alone, block by block; returns the positions (block starts) of completed rebuilds.
struct KernelDriver {
    wave::Environment& env;
    Convolver::Kernel& kernel;
    std::vector<std::uint64_t> completions;
    void run(std::int64_t samples, int block) {
        for (std::int64_t done = 0; done < samples; done += block) {
            env.beginBlock();
            if (kernel.update(block)) completions.push_back(env.getPosition());
            env.advance(block, 0);
        }
    }
};

} // namespace

// A rebuild after a discontinuity takes one hop; rebuilds then follow at most once per update period,
// however many requests arrive; a completion long past does not stall the next one.
TEST(ConvolutionKernel, RebuildTiming) {
    wave::Environment env;
    env.setSampleRate(48000.0f);
    ConvolutionPlan plan(8192, 64); // top hop 256, 30 partitions
    plan.setUpdatePeriod(20.0f);    // 960 samples at 48 kHz: 4 hops
    convtest::SampleKernel kernel(&env, plan);
    kernel.setSamples(convtest::noise(8192, 3));
    KernelDriver d{env, kernel, {}};
    d.run(256, 32);
    ASSERT_EQ(d.completions.size(), 1u);
    EXPECT_LE(d.completions[0], 256u - 32u);
    EXPECT_EQ(kernel.getInUseTime(), (30 + 2 * 4) * 256 + 256);

    // Three requests while the second rebuild runs are served by one more rebuild.
    kernel.updateRequested = true;
    for (int i = 0; i < 3; ++i) {
        d.run(64, 32);
        kernel.updateRequested = true;
    }
    d.run(48000, 32);
    ASSERT_EQ(d.completions.size(), 3u);
    const std::uint64_t hops = 4 * 256;
    EXPECT_GE(d.completions[1] - d.completions[0], hops);
    EXPECT_GE(d.completions[2] - d.completions[1], hops);
    EXPECT_LE(d.completions[2] - d.completions[1], 7u * 256u + 32u); // at least one hop per 4 partitions

    // Long after the last completion, without a discontinuity: one hop per four partitions.
    env.beginBlock();
    kernel.update(1 << 20);
    env.advance(1 << 20, 0);
    kernel.updateRequested = true;
    const std::uint64_t start = env.getPosition();
    d.run(4096, 32);
    ASSERT_EQ(d.completions.size(), 4u);
    EXPECT_LE(d.completions[3] - start, 7u * 256u);
    EXPECT_GE(d.completions[3] - start, 7u * 256u - 32u);

    // A jump of the position abandons the running job; the new one completes within one hop.
    kernel.updateRequested = true;
    d.run(64, 32);
    EXPECT_TRUE(kernel.isRebuilding());
    env.advance(1000, 0);
    const std::uint64_t jump = env.getPosition();
    d.run(256, 32);
    ASSERT_EQ(d.completions.size(), 5u);
    EXPECT_LE(d.completions[4] - jump, 256u - 32u);
}

// Versions still read by convolvers are not rebuilt: with every version busy, a request waits.
TEST(ConvolutionKernel, BusyVersionsAreNotRebuilt) {
    wave::Environment env;
    ConvolutionPlan plan(512, 64);
    convtest::SampleKernel kernel(&env, plan);
    kernel.setSamples(convtest::noise(512, 4));
    KernelDriver d{env, kernel, {}};
    d.run(64, 32);
    ASSERT_EQ(d.completions.size(), 1u);
    const int next = (kernel.getActiveVersionIndex() + 1) % kernel.getVersionCount();
    kernel.getVersion(next).busyUntil = env.getPosition() + 5000;
    kernel.updateRequested = true;
    d.run(4800, 32);
    EXPECT_EQ(d.completions.size(), 1u);
    d.run(2000, 32);
    EXPECT_EQ(d.completions.size(), 2u);
    EXPECT_EQ(kernel.getActiveVersionIndex(), next);
}

namespace {

// A response given by a function of the bin.
struct FunctionSource : CachedDiscreteFrequencyResponseSource {
    FunctionSource(Mapping& m, std::function<Complex(int)> f) : CachedDiscreteFrequencyResponseSource(m), f(std::move(f)) {}
    Complex computeResponse(std::int32_t bin) override { return f(bin); }
    std::function<Complex(int)> f;
};

std::vector<float> buildKernel(ResponseKernelPlan& plan, DiscreteFrequencyResponseSource* source, wave::Environment& env,
                               int initCost = 1) {
    FrequencyResponseKernel k(&env, plan);
    k.setSource(source);
    k.setInitCostPerBin(initCost);
    for (int i = 0; i < 1000 && !k.update(256); ++i) {
        env.beginBlock();
        env.advance(256, 0);
    }
    const KernelVersion& v = k.getActiveVersion();
    EXPECT_EQ(v.usedLength, plan.kernelLength);
    return std::vector<float>(v.samples.begin(), v.samples.end());
}

double hamming(int n, int length) { return 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * n / length); }

} // namespace

// Flat, pure delay and cosine responses realised against their closed-form windowed kernels.
TEST(FrequencyResponseKernel, RealisesResponsesAsCentredWindowedKernels) {
    const int L = 1024;
    wave::Environment env;
    ResponseKernelPlan plan(L, 64);
    EXPECT_EQ(plan.kernelFFT->length(), L);
    EXPECT_EQ(plan.kernelFFT->windowKind(), FFT::Hamming);
    DiscreteFrequencyResponseSource::Mapping mapping;
    plan.configureMapping(mapping, 48000.0f);
    EXPECT_EQ(mapping.getBinCount(), L / 2 + 1);
    EXPECT_FLOAT_EQ(mapping.getBinFrequency(L / 2), 24000.0f);
    EXPECT_FLOAT_EQ(mapping.getBinFrequency(1), 48000.0f / L);

    struct Case {
        const char* name;
        std::function<std::complex<float>(int)> response;
        std::function<double(int)> expected; // before the window
    };
    const int d = 37;
    const Case cases[] = {
        {"flat", [](int) { return std::complex<float>(1.0f, 0.0f); }, [&](int i) { return i == L / 2 ? 1.0 : 0.0; }},
        {"delay", [&](int k) { return std::polar(1.0f, float(-2.0 * std::numbers::pi * k * d / L)); },
         [&](int i) { return i == L / 2 + d ? 1.0 : 0.0; }},
        {"cosine", [&](int k) { return std::complex<float>(float(std::cos(2.0 * std::numbers::pi * k * d / L)), 0.0f); },
         [&](int i) { return (i == L / 2 + d || i == L / 2 - d) ? 0.5 : 0.0; }},
    };
    for (const Case& c : cases) {
        FunctionSource source(mapping, c.response);
        const std::vector<float> h = buildKernel(plan, &source, env);
        ASSERT_EQ(h.size(), std::size_t(L));
        double worst = 0.0;
        for (int i = 0; i < L; ++i) worst = std::max(worst, std::fabs(h[i] - c.expected(i) * hamming(i, L)));
        EXPECT_LT(worst, 2e-6) << c.name;
    }
    // Without a source the response is flat: a single 1.0 (the window's peak) at L/2.
    const std::vector<float> h = buildKernel(plan, nullptr, env);
    EXPECT_FLOAT_EQ(h[L / 2], 1.0f);
    for (int i = 0; i < L; ++i)
        if (i != L / 2) {
            EXPECT_LT(std::fabs(h[i]), 1e-6f) << i;
        }
}

// A zero-phase magnitude source (a one-pole low-pass magnitude at 2 kHz, 48 kHz): the kernel's
// spectrum, by a double-precision DFT, is the target smoothed by the Hamming window's three-bin
// spectrum, (-1)^k (0.54 H_k + 0.23 (H_k-1 + H_k+1)), and the kernel is symmetric about L/2.
TEST(FrequencyResponseKernel, MagnitudeSourceGivesTheWindowedTargetSpectrum) {
    const int L = 2048;
    const float rate = 48000.0f;
    wave::Environment env;
    ResponseKernelPlan plan(L, 64);
    DiscreteFrequencyResponseSource::Mapping mapping;
    plan.configureMapping(mapping, rate);
    struct LowPass : CachedDiscreteMagnitudeResponseSource {
        using CachedDiscreteMagnitudeResponseSource::CachedDiscreteMagnitudeResponseSource;
        static float power(float f) { return 1.0f / (1.0f + (f / 2000.0f) * (f / 2000.0f)); }
        float computeResponse(std::int32_t bin) override { return power(mapping.getBinFrequency(bin)); }
        void computePowers(std::int32_t first, float* out, std::int32_t count) override {
            for (int i = 0; i < count; ++i) out[i] = power(mapping.getBinFrequency(first + i));
        }
    } source(mapping);
    const std::vector<float> h = buildKernel(plan, &source, env);
    for (int i = 1; i < L / 2; ++i) ASSERT_NEAR(h[L / 2 + i], h[L / 2 - i], 1e-7f) << i;
    const auto spectrum = fftref::fft(std::vector<double>(h.begin(), h.end()));
    auto target = [&](int k) {
        k = std::abs(k);
        return 1.0 / std::sqrt(1.0 + std::pow(k * double(rate) / L / 2000.0, 2.0));
    };
    double worst = 0.0;
    for (int k = 0; k <= L / 2; ++k) {
        const double sign = (k % 2) ? -1.0 : 1.0;
        const double expected = sign * (0.54 * target(k) + 0.23 * (target(k - 1) + target(k == L / 2 ? L / 2 - 1 : k + 1)));
        worst = std::max(worst, std::abs(spectrum[std::size_t(k)] - std::complex<double>(expected, 0.0)));
    }
    EXPECT_LT(worst, 1e-5);
    // Spreading the spectrum initialisation over more work units changes nothing in the result.
    source.resetCache();
    EXPECT_EQ(buildKernel(plan, &source, env, 40), h);
}
