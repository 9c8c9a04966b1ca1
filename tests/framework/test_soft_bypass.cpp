#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace framework;

namespace {

// Feeds the test signal (channel 1 negated) in host blocks and keeps both output streams.
struct Stream {
    explicit Stream(GenericPluginProcessor& p) : p(p) {}

    // Runs samples more samples in blocks of blockSize; returns the flags of the last block.
    std::uint32_t run(std::int64_t samples, std::int32_t blockSize, bool silent = false) {
        std::uint32_t flags = 0;
        while (samples > 0) {
            const std::int32_t n = std::int32_t(std::min<std::int64_t>(samples, blockSize));
            HostBlock block(2, n);
            for (std::int32_t i = 0; i < n; ++i) {
                block.in[0][std::size_t(i)] = silent ? 0.0f : testSignal(position + i);
                block.in[1][std::size_t(i)] = silent ? 0.0f : -testSignal(position + i);
            }
            flags = silent ? 1u : 0u;
            block.run(p, &flags);
            for (std::int32_t i = 0; i < n; ++i) {
                out[0].push_back(block.out[0][std::size_t(i)]);
                out[1].push_back(block.out[1][std::size_t(i)]);
            }
            position += n;
            samples -= n;
        }
        return flags;
    }
    // The input of channel 0 delayed by d samples.
    static float delayed(std::int64_t n, std::int64_t d) { return n - d >= 0 ? testSignal(n - d) : 0.0f; }

    GenericPluginProcessor& p;
    std::int64_t position = 0;
    std::vector<float> out[2];
};

class SoftBypassTest : public ::testing::Test {
protected:
    ControlWordGuard guard;

    // The graph negates, so wet and dry differ; the gain is settled before the test starts.
    static void invert(TestProcessor& p) {
        p.gain.setValue(-1.0f, GenericParameterOwner::FromHost);
        p.parameterChanged(-1, 0.0f, GenericParameterOwner::FromHost);
    }
};

// The fade spans 50 ms: out = wet + (dry - wet) * r with r rising k / L (L = 50 ms of samples), and
// falling back the same way when the bypass goes off. In between the output is the input.
TEST_F(SoftBypassTest, CrossfadeOverFiftyMillisecondsWithoutLatency) {
    for (float rate : {44100.0f, 48000.0f}) {
        SCOPED_TRACE(rate);
        const std::int64_t fade = rate == 44100.0f ? 2205 : 2400;
        TestProcessor p;
        p.getEnvironment()->setSampleRate(rate);
        invert(p);
        Stream s(p);
        s.run(1204, 301);
        const std::int64_t on = s.position;
        p.setBypass(true, 0);
        s.run(5117, 301);
        const std::size_t piecesWhileBypassed = p.probe(0).pieces.size();
        s.run(3010, 301);
        EXPECT_EQ(p.probe(0).pieces.size(), piecesWhileBypassed); // graph idle once fully bypassed
        const std::int64_t off = s.position;
        p.setBypass(false, 0);
        s.run(4000, 301);

        for (std::int64_t n = 0; n < s.position; ++n) {
            double r = 0.0;
            if (n >= on && n < off) r = std::min(double(n - on) / double(fade), 1.0);
            if (n >= off) r = std::max(1.0 - double(n - off) / double(fade), 0.0);
            const double dry = testSignal(n), wet = -dry;
            const double expected = wet + (dry - wet) * r;
            ASSERT_NEAR(s.out[0][std::size_t(n)], expected, 2e-5) << "sample " << n;
            ASSERT_NEAR(s.out[1][std::size_t(n)], -expected, 2e-5) << "sample " << n;
            if (r == 1.0) {
                ASSERT_EQ(s.out[0][std::size_t(n)], testSignal(n)) << "sample " << n;
            }
            if (r == 0.0) {
                ASSERT_EQ(s.out[0][std::size_t(n)], -testSignal(n)) << "sample " << n;
            }
        }
        // The ramp ends exactly after L samples.
        EXPECT_NE(s.out[0][std::size_t(on + fade - 1)], testSignal(on + fade - 1));
        EXPECT_EQ(s.out[0][std::size_t(on + fade)], testSignal(on + fade));
    }
}

// With latency 3072 the dry path is the input delayed by 3072; switching off keeps the output dry
// while the graph refills, then fades in from the first piece after 3072 rendered samples.
TEST_F(SoftBypassTest, LatencyMatchedDryPathAndDelayedFadeIn) {
    const std::int64_t latency = 3072, fade = 2205;
    TestProcessor p(2, std::int32_t(latency));
    invert(p);
    Stream s(p);
    s.run(8192, 512);
    const std::int64_t on = s.position;
    p.setBypass(true, 0);
    s.run(8192, 512);
    const std::int64_t off = s.position;
    p.setBypass(false, 0);
    EXPECT_TRUE(p.getBypassProcessor()->isWaiting());
    s.run(3072, 512);
    EXPECT_EQ(p.probe(0).positions.back(), std::uint64_t(off + 3072 - 256)); // the graph rendered the wait
    s.run(6144, 512);

    for (std::int64_t n = 0; n < s.position; ++n) {
        const double dry = Stream::delayed(n, latency), wet = -dry;
        double r = 0.0;
        if (n >= on && n < off + latency) r = n < off ? std::min(double(n - on) / double(fade), 1.0) : 1.0;
        if (n >= off + latency) r = std::max(1.0 - double(n - off - latency) / double(fade), 0.0);
        const double expected = wet + (dry - wet) * r;
        ASSERT_NEAR(s.out[0][std::size_t(n)], expected, 2e-5) << "sample " << n;
        if (r == 1.0) {
                ASSERT_EQ(s.out[0][std::size_t(n)], Stream::delayed(n, latency)) << "sample " << n;
            }
        if (r == 0.0) {
                ASSERT_EQ(s.out[0][std::size_t(n)], -Stream::delayed(n, latency)) << "sample " << n;
            }
    }
}

// Silence flagged by the host: the graph renders the tail (plus the latency), then stops; the
// flags say 1 while it renders and 3 once it no longer does. Sound restarts the count.
TEST_F(SoftBypassTest, TailRendersForTheStatedTimeAfterSilence) {
    struct Case {
        std::int32_t latency;
        std::int32_t tail;
        std::size_t pieces; // pieces of 256 rendered after the silence began
    };
    for (const Case& c : {Case{0, 4096, 16}, Case{1000, 4096, 20}, Case{0, 0, 0}, Case{0, 100, 1}}) {
        SCOPED_TRACE(c.latency);
        SCOPED_TRACE(c.tail);
        TestProcessor p(2, c.latency);
        p.tail = c.tail;
        Stream s(p);
        EXPECT_EQ(s.run(1024, 512), 0u);
        for (int round = 0; round < 2; ++round) {
            const std::size_t before = p.probe(0).pieces.size();
            std::vector<std::uint32_t> flags;
            for (int b = 0; b < 14; ++b) flags.push_back(s.run(512, 512, true));
            EXPECT_EQ(p.probe(0).pieces.size() - before, c.pieces);
            const std::size_t renderingBlocks = (c.pieces + 1) / 2;
            for (std::size_t b = 0; b < flags.size(); ++b) EXPECT_EQ(flags[b], b < renderingBlocks ? 1u : 3u) << b;
            EXPECT_EQ(s.run(512, 512), 0u); // sound again
        }
        EXPECT_EQ(p.getEnvironment()->getPosition(), std::uint64_t(s.position));
    }
}

TEST_F(SoftBypassTest, EndlessTailRendersForEver) {
    TestProcessor p; // the base's tail: -1
    Stream s(p);
    for (int b = 0; b < 100; ++b) ASSERT_EQ(s.run(512, 512, true), 1u);
    EXPECT_EQ(p.probe(0).pieces.size(), 200u);
}

// An exhausted tail passes the (silent) input through.
TEST_F(SoftBypassTest, ExhaustedTailPassesInputThrough) {
    TestProcessor p;
    p.tail = 0;
    invert(p);
    HostBlock block(2, 64);
    std::fill(block.in[0].begin(), block.in[0].end(), 1e-3f);
    std::uint32_t flags = 1;
    block.run(p, &flags);
    EXPECT_EQ(flags, 3u);
    EXPECT_EQ(block.out[0][0], 1e-3f);
}

// While fully bypassed the graph is idle, time still advances and the dry lines keep the input.
TEST_F(SoftBypassTest, FullyBypassedSkipsGraphButKeepsTime) {
    TestProcessor p(2, 1000);
    Probe meter(p.getEnvironment()); // an auto-run node, as a level meter is
    meter.setInput(&p.probe(0));
    meter.setAutoProcess(2);
    Stream s(p);
    s.run(512, 512);
    EXPECT_EQ(meter.pieces.size(), 2u);
    p.setBypass(true, 0);
    s.run(4096, 512); // fade done
    const std::size_t pieces = p.probe(0).pieces.size();
    const std::size_t meterPieces = meter.pieces.size();
    const std::uint64_t position = p.getEnvironment()->getPosition();
    s.run(2048, 512);
    EXPECT_EQ(p.probe(0).pieces.size(), pieces);
    EXPECT_EQ(meter.pieces.size(), meterPieces);
    EXPECT_EQ(p.getEnvironment()->getPosition(), position + 2048);
    for (std::int64_t n = s.position - 2048; n < s.position; ++n)
        ASSERT_EQ(s.out[0][std::size_t(n)], Stream::delayed(n, 1000));
}

// A new latency rebuilds the dry delay lines: the dry path restarts with zeros for the new delay.
TEST_F(SoftBypassTest, LatencyChangeRestartsTheDryPath) {
    TestProcessor p;
    Stream s(p);
    p.setBypass(true, 0);
    s.run(4096, 512);
    p.setLatency(1000);
    const std::int64_t change = s.position;
    s.run(2048, 512);
    EXPECT_EQ(p.getBypassProcessor()->getLatency(), 1000);
    ASSERT_NE(p.getBypassProcessor()->getDelayLine(1), nullptr);
    EXPECT_EQ(p.getBypassProcessor()->getDelayLine(1)->getDelay(), 1000);
    for (std::int64_t n = change; n < s.position; ++n) {
        const float expected = n - change < 1000 ? 0.0f : testSignal(n - 1000);
        ASSERT_EQ(s.out[0][std::size_t(n)], expected) << n;
    }
    p.setLatency(0);
    s.run(512, 512);
    EXPECT_EQ(p.getBypassProcessor()->getDelayLine(0), nullptr);
    EXPECT_EQ(s.out[0].back(), testSignal(s.position - 1));
}

// The two requests combine: the bypass stays on while either is on.
TEST_F(SoftBypassTest, HostAndParameterRequestsCombine) {
    TestProcessor p;
    Stream s(p);
    p.setBypass(true, 0);
    p.bypassParameter.setValue(1.0f, GenericParameterOwner::FromHost);
    s.run(4096, 512);
    EXPECT_TRUE(p.getBypassRequest(1));
    p.setBypass(false, 0);
    EXPECT_TRUE(p.getBypassProcessor()->isEngaged());
    EXPECT_FALSE(p.getBypassProcessor()->getRamp().isRamping());
    s.run(512, 512);
    EXPECT_EQ(s.out[0].back(), testSignal(s.position - 1));
    p.bypassParameter.setValue(0.0f, GenericParameterOwner::FromHost);
    s.run(512, 512); // applied at the block start: the fade back begins
    EXPECT_FALSE(p.getBypassProcessor()->isEngaged());
    EXPECT_TRUE(p.getBypassProcessor()->getRamp().isRamping());
    p.setBypass(true, 7); // no such request
    EXPECT_FALSE(p.getBypassProcessor()->isEngaged());
}

// A fade that turns round mid-way continues from where it stood.
TEST_F(SoftBypassTest, ReversedFadeHasNoJump) {
    TestProcessor p;
    invert(p);
    Stream s(p);
    s.run(512, 512);
    p.setBypass(true, 0);
    s.run(1024, 512);
    p.setBypass(false, 0);
    s.run(1024, 512);
    for (std::size_t n = 1; n < s.out[0].size(); ++n) {
        // Neighbouring samples move by the signal's slope plus at most one ramp step.
        const double change = std::fabs(double(s.out[0][n]) - s.out[0][n - 1]);
        ASSERT_LT(change, 0.012 + 2.5 / 2205.0) << n;
    }
}

TEST_F(SoftBypassTest, ResetEndsTheCrossfadeAndTheWait) {
    TestProcessor p;
    invert(p);
    Stream s(p);
    p.setBypass(true, 0);
    s.run(512, 512);
    p.reset();
    s.run(512, 512);
    EXPECT_EQ(s.out[0][512], testSignal(512)); // at the target at once

    TestProcessor q(2, 3072);
    invert(q);
    Stream t(q);
    q.setBypass(true, 0);
    t.run(4096, 512);
    q.setBypass(false, 0);
    t.run(512, 512);
    q.reset();
    EXPECT_FALSE(q.getBypassProcessor()->isEngaged());
    t.run(512, 512);
    EXPECT_FALSE(q.getBypassProcessor()->isWaiting());
    // Fully processed at once; the restarted graph still holds no delayed signal.
    EXPECT_EQ(t.out[0][4608 + 100], 0.0f);
    EXPECT_FALSE(q.getBypassProcessor()->getRamp().isRamping());
    EXPECT_EQ(q.getBypassProcessor()->getRamp().getTarget(), 0.0f);
}

// Non-finite input samples never reach the output of a bypassed processor, nor its delay lines.
TEST_F(SoftBypassTest, NonFiniteInputInTheDryPath) {
    for (std::int32_t latency : {0, 100}) {
        TestProcessor p(2, latency);
        Stream s(p);
        p.setBypass(true, 0);
        s.run(4096, 512);
        HostBlock block(2, 512);
        for (std::size_t i = 0; i < 512; ++i) {
            block.in[0][i] = std::numeric_limits<float>::quiet_NaN();
            block.in[1][i] = i % 2 ? std::numeric_limits<float>::infinity() : 0.5f;
        }
        for (int b = 0; b < 2; ++b) {
            block.run(p);
            for (std::size_t i = 0; i < 512; ++i) {
                ASSERT_TRUE(std::isfinite(block.out[0][i])) << i;
                ASSERT_TRUE(std::isfinite(block.out[1][i])) << i;
            }
        }
        EXPECT_EQ(block.out[1][511], 0.0f);
        EXPECT_EQ(block.out[1][510], 0.5f);
    }
}

// Without a supported, enabled and connected side chain the side-chain input gives the shared zero
// buffer, while its source pointer still advances; the raw input always reads the buffer.
TEST_F(SoftBypassTest, SideChainInputSilentUnlessActiveAndConnected) {
    struct Case {
        bool supported, enabled, connected, audible;
    };
    const Case cases[] = {{false, true, true, false}, {true, false, true, false}, {true, true, false, false},
                          {true, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.supported << c.enabled << c.connected);
        TestProcessor p;
        p.setSideChainSupported(c.supported);
        p.setSideChainEnabled(c.enabled);
        p.setSideChainConnected(c.connected);
        HostBlock block(2, 64, 4);
        for (std::size_t ch = 0; ch < 4; ++ch) std::fill(block.in[ch].begin(), block.in[ch].end(), float(ch + 1));
        p.connectBuffers(block.inPointers.data(), 4, 64);
        p.getEnvironment()->beginBlock();
        auto* side = p.testChannels[1]->getSideChainInput();
        const float* samples = side->getOutputData(64, 0);
        const float* raw = p.testChannels[1]->getRawSideChainInput()->getOutputData(64, 0);
        const bool active = c.supported && c.enabled;
        const float expected = active ? 4.0f : 2.0f; // channel 1's side-chain buffer, else its main input
        EXPECT_EQ(raw[10], expected);
        EXPECT_EQ(side->getSource(), block.inPointers[active ? 3 : 1] + 64);
        if (c.audible) {
            EXPECT_EQ(samples[10], 4.0f);
        } else {
            EXPECT_EQ(samples, p.getEnvironment()->getZeroBuffer()->data());
        }
    }
}

} // namespace

namespace {

// A processor without audio inputs (an instrument): no input reaches the graph, and the dry signal
// of the bypass is silence.
TEST(SoftBypassEffectTest, WithoutInputsTheDrySignalIsSilence) {
    ControlWordGuard guard;
    TestProcessor p(2, 500);
    p.setEffect(false);
    HostBlock block(2, 512);
    for (auto& v : block.in) std::fill(v.begin(), v.end(), 0.5f);
    block.run(p);
    EXPECT_EQ(block.out[0][100], 0.0f);
    p.setBypass(true, 0);
    for (int b = 0; b < 6; ++b) block.run(p);
    EXPECT_EQ(block.out[0][0], 0.0f);
    EXPECT_EQ(block.out[1][511], 0.0f);
}

} // namespace
