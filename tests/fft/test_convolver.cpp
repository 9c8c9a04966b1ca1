#include "dsp/fft/Convolver.h"
#include "dsp/fft/FrequencyResponseKernel.h"
#include "convolver_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace dsp;

using convtest::Graph;
using convtest::SampleKernel;

namespace {

// A convolver on its own sample kernel, settled on `h` before `silence` samples of input end.
struct Rig {
    Graph g;
    std::unique_ptr<ConvolutionPlan> plan;
    std::unique_ptr<SampleKernel> kernel;
    std::unique_ptr<Convolver> conv;
    Rig(int length, int first, std::vector<float> h, float rate = 44100.0f, std::uint64_t startAt = 0) {
        g.env.setSampleRate(rate);
        if (startAt) {
            // Far positions: 64-bit arithmetic all the way.
            while (g.env.getPosition() < startAt) g.env.advance(1 << 30, 0);
            g.env.reset();
        }
        plan = std::make_unique<ConvolutionPlan>(length, first);
        kernel = std::make_unique<SampleKernel>(&g.env, *plan);
        kernel->setSamples(std::move(h));
        conv = std::make_unique<Convolver>(&g.env, *kernel, *plan);
        conv->setInput(&g.input);
        conv->initialize();
    }
};

// Silence long enough for the first kernel to settle on every level, then noise.
std::vector<float> silenceThenNoise(std::size_t silence, std::size_t n, std::uint32_t seed) {
    std::vector<float> x(silence, 0.0f);
    const auto v = convtest::noise(n, seed);
    x.insert(x.end(), v.begin(), v.end());
    return x;
}

std::size_t settleTime(int length) { return std::size_t(2 * length + 3000); }

struct Error {
    double maxAbs = 0.0, errorEnergy = 0.0, signalEnergy = 0.0;
    double db() const { return 10.0 * std::log10(std::max(errorEnergy, 1e-300) / std::max(signalEnergy, 1e-300)); }
};

Error compare(const std::vector<float>& y, const std::vector<double>& ref, std::size_t from = 0) {
    Error e;
    for (std::size_t t = from; t < y.size(); ++t) {
        const double d = double(y[t]) - ref[t];
        e.maxAbs = std::max(e.maxAbs, std::fabs(d));
        e.errorEnergy += d * d;
        e.signalEnergy += ref[t] * ref[t];
    }
    return e;
}

// Taps at both ends of every partition of every level, plus random ones: exercises each level.
std::vector<float> sparseKernel(const ConvolutionPlan& plan, std::uint32_t seed) {
    std::vector<float> h(std::size_t(plan.kernelLength), 0.0f);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> at(0, plan.kernelLength - 1);
    for (const ConvolutionPlan* l = &plan; l; l = l->nested.get()) {
        const int skip = l->firstPartitionOffset();
        for (int j = 0; j < l->partitions; ++j) {
            const int a = (skip + j) * l->hop;
            const int b = std::min((skip + j + 1) * l->hop, plan.kernelLength) - 1;
            if (a < plan.kernelLength) h[std::size_t(a)] = u(rng);
            if (b >= 0 && b < plan.kernelLength) h[std::size_t(b)] = u(rng);
        }
        if (l->hasDirectPart())
            for (int i = 0; i < 2 * l->hop && i < plan.kernelLength; i += 7) h[std::size_t(i)] = u(rng);
    }
    for (int i = 0; i < 64; ++i) h[std::size_t(at(rng))] = u(rng);
    return h;
}

std::vector<double> delayed(const std::vector<float>& x, int delay) {
    std::vector<double> r(x.size(), 0.0);
    for (std::size_t t = std::size_t(delay); t < x.size(); ++t) r[t] = x[t - std::size_t(delay)];
    return r;
}

} // namespace

// A unit impulse: the output is the input delayed by exactly the plan latency, for pieces that are
// not multiples of any hop, and at positions beyond 2^32.
TEST(Convolver, UnitImpulseDelaysByThePlanLatency) {
    struct Case {
        int length, first;
        std::uint64_t start;
    };
    const Case cases[] = {{8192, 64, 0}, {8192, 1024, 0}, {8192, 0, 0}, {512, 64, 0}, {512, 0, 0}, {10, 0, 0}, {10, 64, 0}, {100, 0, 0},
                          {8192, 64, 5ull << 30}};
    for (const Case& c : cases) {
        std::vector<float> h(std::size_t(c.length), 0.0f);
        h[0] = 1.0f;
        Rig rig(c.length, c.first, h, 44100.0f, c.start);
        std::mt19937 rng(11);
        const auto x = silenceThenNoise(settleTime(c.length), 3 * std::size_t(c.length), 5);
        const auto y = rig.g.run(*rig.conv, x, rng);
        EXPECT_EQ(rig.conv->getLatency(), rig.plan->latency);
        const Error e = compare(y, delayed(x, rig.plan->latency));
        EXPECT_LT(e.maxAbs, 1e-6) << c.length << "/" << c.first << " start " << c.start;
    }
}

// Random kernels against a direct double-precision convolution, on every level of the plan:
// dense kernels for short plans, sparse ones (every partition's first and last tap) for long ones.
TEST(Convolver, MatchesDirectConvolutionOnEveryLevel) {
    struct Case {
        int length, first;
        bool dense;
    };
    const Case cases[] = {{2048, 64, true},    {2048, 0, true},     {1024, 1024, true}, {100, 0, true}, {37, 64, true}, {8192, 64, false},
                          {8192, 0, false},    {32768, 1024, false}, {131072, 64, false}};
    for (const Case& c : cases) {
        ConvolutionPlan probe(c.length, c.first);
        const std::vector<float> h = c.dense ? convtest::noise(std::size_t(c.length), 21, 1.0f / std::sqrt(float(c.length)))
                                             : sparseKernel(probe, 22);
        Rig rig(c.length, c.first, h);
        std::mt19937 rng(c.length + c.first);
        const std::size_t silence = settleTime(c.length);
        const auto x = silenceThenNoise(silence, std::size_t(c.length) + 4096, 6);
        const auto y = rig.g.run(*rig.conv, x, rng);
        auto direct = convtest::directConvolution(x, h);
        // The convolver's output is the convolution delayed by the plan latency.
        std::vector<double> shifted(direct.size(), 0.0);
        for (std::size_t t = std::size_t(rig.plan->latency); t < direct.size(); ++t)
            shifted[t] = direct[t - std::size_t(rig.plan->latency)];
        const Error e = compare(y, shifted);
        std::printf("  kernel %6d first block %4d (%d levels): max error %.2e, error energy %.1f dB\n", c.length,
                    c.first, rig.plan->levelCount(), e.maxAbs, e.db());
        EXPECT_LT(e.db(), -100.0) << c.length << "/" << c.first;
        EXPECT_LT(e.maxAbs, 1e-4) << c.length << "/" << c.first;
    }
}

// After a jump of the position (or a reset, or a rate change) the output is the convolution of the
// new input alone:
// nothing from before the jump, exact from the first sample.
TEST(Convolver, PositionJumpForgetsTheHistory) {
    for (int first : {64, 0}) {
        const int n = 2048;
        const auto h = convtest::noise(n, 31, 1.0f / std::sqrt(float(n)));
        Rig rig(n, first, h);
        std::mt19937 rng(4);
        const auto before = silenceThenNoise(settleTime(n), 5000, 7);
        rig.g.run(*rig.conv, before, rng);
        rig.g.env.advance(12345, 0); // the host skipped ahead
        const auto x = convtest::noise(3 * n, 8);
        const auto y = rig.g.run(*rig.conv, x, rng);
        const auto direct = convtest::directConvolution(x, h);
        std::vector<double> shifted(direct.size(), 0.0);
        for (std::size_t t = std::size_t(rig.plan->latency); t < direct.size(); ++t)
            shifted[t] = direct[t - std::size_t(rig.plan->latency)];
        const Error e = compare(y, shifted);
        EXPECT_LT(e.maxAbs, 1e-4) << first;
        EXPECT_LT(e.db(), -100.0) << first;

        rig.g.env.reset();
        const auto y2 = rig.g.run(*rig.conv, x, rng);
        EXPECT_LT(compare(y2, shifted).maxAbs, 1e-4) << first;

        // A new sample rate restarts time too (and rebuilds the kernel for it).
        rig.g.env.setSampleRate(96000.0f);
        const auto y3 = rig.g.run(*rig.conv, x, rng);
        EXPECT_LT(compare(y3, shifted).maxAbs, 1e-4) << first;
    }
}

// A new kernel version while playing: on a single-level plan the output is exactly a linear blend
// from the old kernel's result to the new one's over update period x rate / 1000 samples, and then
// exactly the new one's.
TEST(Convolver, KernelSwapIsALinearCrossfade) {
    const int n = 8192, first = 1024;
    const float rate = 48000.0f;
    const auto a = convtest::noise(n, 41, 1.0f / std::sqrt(float(n)));
    const auto b = convtest::noise(n, 42, 1.0f / std::sqrt(float(n)));
    Rig rig(n, first, a, rate);
    const int fade = int(20.0f * rate / 1000.0f); // 960
    std::mt19937 rng(9);
    const std::size_t silence = settleTime(n);
    const auto x = silenceThenNoise(silence, 4 * std::size_t(n), 10);
    const std::size_t swapAt = silence + 2 * std::size_t(n);
    std::vector<float> head(x.begin(), x.begin() + std::ptrdiff_t(swapAt));
    std::vector<float> tail(x.begin() + std::ptrdiff_t(swapAt), x.end());
    auto y = rig.g.run(*rig.conv, head, rng);
    rig.kernel->setSamples(b);
    const auto y2 = rig.g.run(*rig.conv, tail, rng);
    y.insert(y.end(), y2.begin(), y2.end());

    const int latency = rig.plan->latency;
    auto ya = convtest::directConvolution(x, a);
    auto yb = convtest::directConvolution(x, b);
    ya.insert(ya.begin(), std::size_t(latency), 0.0);
    yb.insert(yb.begin(), std::size_t(latency), 0.0);

    // The fade starts on a hop boundary of the level; find the one that explains the output.
    const int hop = rig.plan->hop;
    auto residual = [&](std::size_t t0) {
        double worst = 0.0;
        for (std::size_t t = swapAt; t < y.size(); ++t) {
            const double w = t < t0 ? 0.0 : std::min(1.0, double(t - t0) / fade);
            worst = std::max(worst, std::fabs(y[t] - (ya[t] + (yb[t] - ya[t]) * w)));
        }
        return worst;
    };
    std::size_t best = 0;
    double bestResidual = 1e30;
    for (std::size_t t0 = swapAt - swapAt % std::size_t(hop); t0 < swapAt + 2 * std::size_t(n); t0 += std::size_t(hop)) {
        const double r = residual(t0);
        if (r < bestResidual) {
            bestResidual = r;
            best = t0;
        }
    }
    EXPECT_LT(bestResidual, 1e-4);
    EXPECT_GT(best, swapAt);
    // An instant switch there would not explain it: the fade is real.
    double jump = 0.0;
    for (std::size_t t = best; t < best + std::size_t(fade); ++t) jump = std::max(jump, std::fabs(y[t] - yb[t]));
    EXPECT_GT(jump, 1e-2);
    // Up to the fade: the old kernel; after it: the new one, to float accuracy.
    EXPECT_LT(compare(std::vector<float>(y.begin(), y.begin() + std::ptrdiff_t(best)),
                      std::vector<double>(ya.begin(), ya.begin() + std::ptrdiff_t(best)), silence)
                  .db(),
              -100.0);
    const std::size_t after = best + std::size_t(fade);
    Error e;
    for (std::size_t t = after; t < y.size(); ++t) {
        const double d = y[t] - yb[t];
        e.errorEnergy += d * d;
        e.signalEnergy += yb[t] * yb[t];
    }
    EXPECT_LT(e.db(), -100.0);
}

// Two levels, each fading on its own hop grid: with a steady input the output glides from the old
// kernel's level to the new one's without a step larger than the fades' slopes, and ends on it.
TEST(Convolver, KernelSwapWithoutAClickOnEveryLevel) {
    for (int first : {64, 0}) {
        const int n = 8192;
        std::vector<float> a(std::size_t(n), 1.0f / float(n));
        std::vector<float> b(std::size_t(n), 0.0f);
        for (int i = 0; i < n; ++i) b[std::size_t(i)] = 3.0f * float(i % 97) / float(97 * n);
        Rig rig(n, first, a);
        const int fade = int(20.0f * 44100.0f / 1000.0f);
        std::mt19937 rng(12);
        const std::vector<float> ones(3 * std::size_t(n), 1.0f);
        const auto y1 = rig.g.run(*rig.conv, ones, rng);
        rig.kernel->setSamples(b);
        const std::vector<float> more(4 * std::size_t(n), 1.0f);
        const auto y2 = rig.g.run(*rig.conv, more, rng);
        double sumA = 0.0, sumB = 0.0;
        for (int i = 0; i < n; ++i) {
            sumA += a[std::size_t(i)];
            sumB += b[std::size_t(i)];
        }
        EXPECT_NEAR(y1.back(), sumA, 1e-5);
        EXPECT_NEAR(y2.back(), sumB, 1e-5);
        // Each level ramps its own share; the largest step is at most the sum of their slopes.
        double bound = 0.0;
        for (const ConvolutionPlan* l = rig.plan.get(); l; l = l->nested.get()) {
            double da = 0.0, db = 0.0;
            const int from = l->firstPartitionOffset() * l->hop;
            const int to = std::min(n, (l->firstPartitionOffset() + l->partitions) * l->hop);
            for (int i = l->hasDirectPart() ? 0 : from; i < to; ++i) {
                da += a[std::size_t(i)];
                db += b[std::size_t(i)];
            }
            bound += std::fabs(db - da) / fade;
        }
        double step = 0.0;
        float last = y1.back();
        for (float v : y2) {
            ASSERT_TRUE(std::isfinite(v));
            step = std::max(step, double(std::fabs(v - last)));
            last = v;
        }
        EXPECT_LE(step, bound * 1.01 + 1e-6) << first;
        EXPECT_GT(step, 0.0);
    }
}

// Two convolvers on one kernel: same output for the same input, and the kernel's job advances once
// per block.
TEST(Convolver, TwoConvolversShareOneKernel) {
    Graph g;
    ConvolutionPlan plan(2048, 64);
    SampleKernel kernel(&g.env, plan);
    kernel.setSamples(convtest::noise(2048, 51));
    Convolver left(&g.env, kernel, plan), right(&g.env, kernel, plan);
    left.setInput(&g.input);
    right.setInput(&g.input);
    left.initialize();
    right.initialize();
    const auto x = convtest::noise(20000, 52);
    std::size_t done = 0;
    bool sawRebuild = false;
    while (done < x.size()) {
        const int n = int(std::min<std::size_t>(100, x.size() - done));
        if (done == 8000) kernel.setSamples(convtest::noise(2048, 53));
        g.env.beginBlock();
        g.input.setSource(x.data() + done, n);
        const bool rebuilding = kernel.isRebuilding();
        const int before = kernel.getJob().progress();
        const float* l = left.getOutputData(n, 0);
        const float* r = right.getOutputData(n, 0);
        if (rebuilding && kernel.isRebuilding()) {
            sawRebuild = true;
            EXPECT_LE(kernel.getJob().progress() - before, n);
        }
        for (int i = 0; i < n; ++i) ASSERT_EQ(l[i], r[i]) << done + std::size_t(i);
        g.env.advance(n, 0);
        done += std::size_t(n);
    }
    EXPECT_TRUE(sawRebuild);
}

// The equaliser's arrangement: a response kernel of a flat response delays by latency + L/2.
TEST(Convolver, FlatResponseKernelDelaysByLatencyPlusHalfTheKernel) {
    for (int first : {64, 1024}) {
        Graph g;
        const int n = 4096;
        ResponseKernelPlan plan(n, first);
        plan.setUpdatePeriod(1000.0f * (n / 4) / 44100.0f);
        DiscreteFrequencyResponseSource::Mapping mapping;
        plan.configureMapping(mapping, 44100.0f);
        struct Flat : CachedDiscreteFrequencyResponseSource {
            using CachedDiscreteFrequencyResponseSource::CachedDiscreteFrequencyResponseSource;
            Complex computeResponse(std::int32_t) override { return Complex(1.0f, 0.0f); }
        } flat(mapping);
        FrequencyResponseKernel kernel(&g.env, plan);
        kernel.setSource(&flat);
        kernel.updateRequested = true;
        Convolver conv(&g.env, kernel, plan);
        conv.setInput(&g.input);
        conv.initialize();
        std::mt19937 rng(13);
        const auto x = silenceThenNoise(settleTime(n), 2 * std::size_t(n), 14);
        const auto y = g.run(conv, x, rng);
        const Error e = compare(y, delayed(x, plan.latency + n / 2));
        EXPECT_LT(e.maxAbs, 1e-5) << first;
    }
}

// Rebuilds back to back at the natural-phase pace (update period of N / 4 samples): every output
// block comes from whole versions. Every kernel sums to 1 with its weight in a different partition,
// so with a steady input any slot mixing versions (or reading one being rebuilt) would leave 1.
TEST(Convolver, ContinuousRebuildsKeepEverySlotOnOneVersion) {
    Graph g;
    const int n = 512;
    ConvolutionPlan plan(n, 64);
    plan.setUpdatePeriod(1000.0f * (n / 4) / 44100.0f);
    SampleKernel kernel(&g.env, plan);
    std::mt19937 rng(61);
    std::uniform_int_distribution<int> part(0, n / 32 - 1);
    auto randomKernel = [&] {
        std::vector<float> h(std::size_t(n), 0.0f);
        const int p = part(rng);
        for (int i = 0; i < 32; ++i) h[std::size_t(p * 32 + i)] = 1.0f / 32.0f;
        return h;
    };
    kernel.setSamples(randomKernel());
    Convolver conv(&g.env, kernel, plan);
    conv.setInput(&g.input);
    conv.initialize();
    const std::vector<float> ones(4096, 1.0f);
    g.run(conv, ones, rng);
    int rebuilds = 0;
    std::uniform_int_distribution<int> piece(1, 256);
    for (int done = 0; done < 40000;) {
        const int len = piece(rng);
        // A new kernel whenever no rebuild is copying the current one.
        if (!kernel.isRebuilding()) kernel.setSamples(randomKernel());
        g.env.beginBlock();
        g.input.setSource(ones.data(), len);
        const int before = kernel.getActiveVersionIndex();
        const float* y = conv.getOutputData(len, 0);
        if (kernel.getActiveVersionIndex() != before) ++rebuilds;
        for (int i = 0; i < len; ++i) ASSERT_NEAR(y[i], 1.0f, 2e-6f) << done + i;
        g.env.advance(len, 0);
        done += len;
    }
    EXPECT_GT(rebuilds, 100); // about one per update period
}

// Fewer active partitions: the kernel rebuilds, the levels restart, and the output settles on the
// convolution with the kernel's first active x hop samples.
TEST(Convolver, FollowsAChangeOfActivePartitions) {
    const int n = 2048;
    const auto h = convtest::noise(n, 71, 0.02f);
    Rig rig(n, 1024, h); // one level: hop 512, 4 partitions
    ASSERT_EQ(rig.plan->partitions, 4);
    std::mt19937 rng(72);
    const auto x = convtest::noise(6 * n, 73);
    const std::vector<float> head(x.begin(), x.begin() + 3 * n);
    const std::vector<float> tail(x.begin() + 3 * n, x.end());
    rig.g.run(*rig.conv, head, rng);
    rig.plan->activePartitions = 2;
    const auto y = rig.g.run(*rig.conv, tail, rng);
    std::vector<float> cut(h.begin(), h.begin() + 1024);
    const auto direct = convtest::directConvolution(x, cut);
    std::vector<double> ref(tail.size());
    for (std::size_t t = 0; t < tail.size(); ++t) ref[t] = direct[3 * n + t - 1024];
    const Error e = compare(y, ref, 2 * n);
    EXPECT_LT(e.db(), -100.0);
}

// A convolver given a plan other than its kernel's would read past the kernel's spectra: it stays
// silent instead.
TEST(Convolver, RefusesAPlanThatIsNotTheKernels) {
    Graph g;
    ConvolutionPlan kernelPlan(512, 64), other(8192, 64);
    SampleKernel kernel(&g.env, kernelPlan);
    kernel.setSamples(std::vector<float>(512, 0.5f));
    Convolver conv(&g.env, kernel, other);
    conv.setInput(&g.input);
    conv.initialize();
    std::mt19937 rng(3);
    const auto y = g.run(conv, convtest::noise(20000, 4), rng);
    for (float v : y) ASSERT_EQ(v, 0.0f);
}
