// What the processor does to sound through the VST 3 face: the reported latency is the measured
// delay in every processing mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "testhost/Signals.h"
#include "tests/vst3/conformance/Vst3Fixture.h"

using namespace vst3test;
using vst3host::Session;

TEST(Vst3Sound, ReportedLatencyIsTheMeasuredDelayInEveryMode)
{
    Session probe(acquireFactory());
    ASSERT_TRUE(probe.create());
    const ParamID mode = findParameter(probe.controller(), "Processing Mode");
    ASSERT_NE(mode, kNoParamId);
    int32 steps = 0;
    for (int32 i = 0; i < probe.controller()->getParameterCount(); ++i) {
        ParameterInfo info {};
        if (probe.controller()->getParameterInfo(i, info) == kResultOk && info.id == mode) steps = info.stepCount;
    }
    ASSERT_GE(steps, 2);
    const ParamID resolution = findParameter(probe.controller(), "Processing Resolution");
    ASSERT_NE(resolution, kNoParamId);
    int32 resolutionSteps = 0;
    for (int32 i = 0; i < probe.controller()->getParameterCount(); ++i) {
        ParameterInfo info {};
        if (probe.controller()->getParameterInfo(i, info) == kResultOk && info.id == resolution)
            resolutionSteps = info.stepCount;
    }
    probe.close();

    // Every mode; the last (linear phase) with every resolution.
    std::vector<std::pair<int32, int32>> cases;
    for (int32 m = 0; m < steps; ++m) cases.push_back({m, 0});
    for (int32 r = 0; r <= resolutionSteps; ++r) cases.push_back({steps, r});
    for (const auto& [m, r] : cases) {
        Session s(acquireFactory());
        ASSERT_TRUE(s.create());
        ASSERT_TRUE(s.connect(Session::Link::Direct));
        // Offline: the path of the mode runs from the block that applies it.
        ASSERT_TRUE(s.start(44100.0, 512, 2, kOffline));
        if (resolutionSteps > 0) s.setParameter(resolution, double(r) / resolutionSteps);
        s.setParameter(mode, double(m) / steps);
        std::vector<float> silence(512, 0.0f), l2(512), r2(512);
        // The mode takes effect with the first block.
        s.process({silence.data(), silence.data()}, {l2.data(), r2.data()}, 512);
        const uint32 latency = s.processor()->getLatencySamples();
        // New kernels are computed a slice per block: silence first, then the impulse.
        const size_t preroll = size_t(latency) + 16384 + (latency > 1024 ? 4 * size_t(latency - 1024) : 0);
        std::vector<float> quiet(preroll, 0.0f), outL, outR;
        s.render(quiet, quiet, outL, outR, 512);
        std::vector<float> in(size_t(latency) + 8192, 0.0f);
        in[0] = 1.0f;
        s.render(in, in, outL, outR, 512);
        const size_t peak = testsignal::peakIndex(outL);
        EXPECT_EQ(peak, size_t(latency)) << "mode " << m << " resolution " << r;
        EXPECT_NEAR(outL[peak], 1.0f, 1e-3f) << "mode " << m << " resolution " << r;
        EXPECT_EQ(testsignal::peakIndex(outR), size_t(latency)) << "mode " << m << " resolution " << r;
        if (m > 0) {
            EXPECT_GT(latency, 0u);
        }
    }
}

TEST(Vst3Sound, TopOfEveryBandRangeNeverGivesTheHostNonFiniteSamples)
{
    // "1e309" typed into every band parameter: every band a Low Shelf at 30 kHz, +30 dB, Q 40 on
    // the right channel, which together overflow the sample format.
    Session s(acquireFactory());
    ASSERT_TRUE(s.create());
    ASSERT_TRUE(s.connect(Session::Link::Direct));
    ASSERT_TRUE(s.start(48000.0, 256));
    IEditController* c = s.controller();
    std::u16string text = u"1e309";
    int32 bands = 0;
    for (int32 i = 0; i < c->getParameterCount(); ++i) {
        ParameterInfo info {};
        ASSERT_EQ(c->getParameterInfo(i, info), kResultOk);
        if (narrow16(info.title).rfind("Band ", 0) != 0) continue;
        ParamValue value = -1.0;
        ASSERT_EQ(c->getParamValueByString(info.id, const_cast<TChar*>(reinterpret_cast<const TChar*>(text.c_str())),
                                           value),
                  kResultOk)
            << narrow16(info.title);
        s.setParameter(info.id, value);
        ++bands;
    }
    EXPECT_EQ(bands, 24 * 7);
    const std::vector<float> x = testsignal::noiseBursts(48000, 0.5, 0.05, 0.5f, 7);
    std::vector<float> outL, outR;
    s.render(x, x, outL, outR, 256);
    size_t bad = 0;
    float left = 0.0f;
    for (size_t i = 0; i < outL.size(); ++i) {
        bad += std::isfinite(outL[i]) && std::isfinite(outR[i]) ? 0 : 1;
        if (std::isfinite(outL[i])) left = std::max(left, std::fabs(outL[i]));
    }
    EXPECT_EQ(bad, 0u);
    // The left channel, which no band acts on, still carries the signal.
    EXPECT_GT(left, 0.1f);
}

// In real time the block that applies a mode change still plays the old path (the new one is built
// on another thread); some blocks later the new one runs, with the latency reported at once.
TEST(Vst3Sound, InRealTimeAModeChangeRunsOnceItsPathIsBuilt)
{
    Session probe(acquireFactory());
    ASSERT_TRUE(probe.create());
    const ParamID mode = findParameter(probe.controller(), "Processing Mode");
    ASSERT_NE(mode, kNoParamId);
    probe.close();
    Session s(acquireFactory());
    ASSERT_TRUE(s.create());
    ASSERT_TRUE(s.connect(Session::Link::Direct));
    ASSERT_TRUE(s.start(44100.0, 512));
    std::vector<float> impulse(512, 0.0f), l(512), r(512);
    impulse[0] = 1.0f;
    s.process({impulse.data(), impulse.data()}, {l.data(), r.data()}, 512);
    s.setParameter(mode, 1.0); // Linear Phase, "Medium": 8192 / 2 + 1024
    s.process({impulse.data(), impulse.data()}, {l.data(), r.data()}, 512);
    EXPECT_EQ(s.processor()->getLatencySamples(), 5120u);
    // Zero Latency still: the impulse comes straight through.
    EXPECT_EQ(testsignal::peakIndex(l), 0u);
    EXPECT_NEAR(l[0], 1.0f, 1e-3f);
    // The path is built meanwhile; silence lets its kernels settle.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<float> quiet(5120 + 16384 + 4 * 4096, 0.0f), outL, outR;
    s.render(quiet, quiet, outL, outR, 512);
    std::vector<float> in(5120 + 8192, 0.0f);
    in[0] = 1.0f;
    s.render(in, in, outL, outR, 512);
    EXPECT_EQ(testsignal::peakIndex(outL), 5120u);
    EXPECT_NEAR(outL[5120], 1.0f, 1e-3f);
    EXPECT_EQ(testsignal::peakIndex(outR), 5120u);
}
