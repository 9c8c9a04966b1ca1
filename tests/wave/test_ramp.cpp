#include "dsp/wave/FloatParameterSource.h"
#include "dsp/wave/RampedValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace dsp;

namespace {

// Pulls a source in pieces of random sizes 1..256 and returns the stream it produced.
std::vector<float> renderStream(wave::Environment& env, FloatParameterSource& src, int total, std::mt19937& rng,
                                std::vector<bool>* constants = nullptr) {
    std::uniform_int_distribution<int> piece(1, 256);
    std::vector<float> out;
    while (int(out.size()) < total) {
        const int n = std::min(piece(rng), total - int(out.size()));
        env.beginBlock();
        const float* data = src.getOutputData(n, 0);
        out.insert(out.end(), data, data + n);
        if (constants) constants->push_back(src.isConstant());
        env.advance(n, 0);
    }
    return out;
}

// Renders one piece so the value counts as live.
void touch(wave::Environment& env, FloatParameterSource& src, int n = 64) {
    env.beginBlock();
    src.getOutput(n, 0);
    env.advance(n, 0);
}

} // namespace

TEST(RampedValue, AutomaticAndExplicitRampsHaveExactLengthsAndEndValues) {
    struct Case {
        float rate, from, to, timeMs;
        int expectedLength; // from ms x rate, computed by hand
    } cases[] = {
        {44100, 0.0f, 1.0f, -1, 882},    // a full-range jump takes the fast 20 ms
        {48000, 1.0f, 0.0f, -1, 960},
        {44100, 0.0f, 0.5f, -1, 882},    // at least 0.3 of the range: still 20 ms
        {44100, 0.0f, 0.15f, -1, 2315},  // (150-20) x 0.5^2 + 20 = 52.5 ms = 2315.25 samples
        {44100, 0.5f, 0.25f, -1, 1041},  // 0.25: t = 1/6, 130/36 + 20 = 23.611 ms = 1041.25 samples
        {96000, 0.0f, 0.15f, -1, 5040},
        {44100, 0.2f, 0.7f, 50, 2205},   // an explicit time
        {44100, 0.2f, 0.7f, 0, 0},       // an explicit 0 jumps
    };
    std::mt19937 rng(2024);
    for (const auto& c : cases) {
        for (int trial = 0; trial < 5; ++trial) {
            wave::Environment env;
            env.setSampleRate(c.rate);
            FloatParameterSource src(&env, c.from);
            touch(env, src);
            src.setTarget(c.to, c.timeMs);
            EXPECT_EQ(src.ramp.getRampLength(), c.expectedLength);
            const std::vector<float> out = renderStream(env, src, c.expectedLength + 600, rng);
            // The first sample that holds the target exactly, with all after it holding it too.
            int settled = int(out.size());
            while (settled > 0 && out[std::size_t(settled - 1)] == c.to) --settled;
            ASSERT_EQ(settled, c.expectedLength) << c.rate << " " << c.from << "->" << c.to;
            // Linear from the start value in steps of (to - from) / length.
            const double step = c.expectedLength ? (double(c.to) - c.from) / c.expectedLength : 0.0;
            for (int i = 0; i < c.expectedLength; ++i)
                ASSERT_NEAR(out[std::size_t(i)], c.from + i * step, 2e-6) << i;
        }
    }
}

TEST(RampedValue, JumpsWhenNotLiveAndSettledBlocksAreConstant) {
    std::mt19937 rng(5);
    wave::Environment env;
    FloatParameterSource src(&env, 0.0f);
    src.setTarget(0.8f); // never rendered: jumps
    EXPECT_EQ(src.ramp.getRampLength(), 0);
    std::vector<bool> constants;
    std::vector<float> out = renderStream(env, src, 300, rng, &constants);
    for (float v : out) ASSERT_EQ(v, 0.8f);
    for (bool c : constants) EXPECT_TRUE(c);

    // Not pulled for a block: no longer live, so it jumps.
    env.beginBlock();
    env.advance(128, 0);
    src.setTarget(0.2f);
    EXPECT_EQ(src.ramp.getRampLength(), 0);

    // After a reset the value jumps too.
    touch(env, src);
    env.reset();
    src.setTarget(0.6f);
    EXPECT_EQ(src.ramp.getRampLength(), 0);
    touch(env, src);
    src.setTarget(0.9f); // live again: glides
    EXPECT_GT(src.ramp.getRampLength(), 0);
}

TEST(RampedValue, FirstConstantBlockAfterARampRewritesTheWholeBuffer) {
    wave::Environment env;
    FloatParameterSource src(&env, 0.0f);
    touch(env, src, 256);
    src.setTarget(1.0f, 1.0f); // 44 samples
    env.beginBlock();
    src.getOutput(256, 0);
    EXPECT_FALSE(src.isConstant());
    env.advance(256, 0);
    env.beginBlock();
    const float* out = src.getOutputData(256, 0);
    EXPECT_TRUE(src.isConstant());
    for (int i = 0; i < 256; ++i) ASSERT_EQ(out[i], 1.0f) << i;
    env.advance(256, 0);
}

TEST(RampedValue, TinyOrClampedChangesLeaveARunningRampAlone) {
    wave::Environment env;
    FloatParameterSource src(&env, 0.0f);
    touch(env, src);
    src.setTarget(1.0f);
    ASSERT_EQ(src.ramp.getRampLength(), 882);
    touch(env, src, 100);
    src.setTarget(1.0f + 1e-7f); // within the epsilon
    src.setTarget(5.0f);         // clamped to the maximum 1.0: the same target
    EXPECT_EQ(src.ramp.getRampLength(), 882);
    EXPECT_EQ(src.ramp.getRampPosition(), 100);
    src.setTarget(std::nanf("")); // not a number goes to the minimum
    EXPECT_EQ(src.getTarget(), 0.0f);
}

TEST(RampedValue, RetargetMidRampStartsFromTheCurrentValue) {
    std::mt19937 rng(11);
    wave::Environment env;
    FloatParameterSource src(&env, 0.0f);
    touch(env, src);
    src.setTarget(1.0f); // 882 samples
    touch(env, src, 220);
    touch(env, src, 221);
    src.setTarget(0.0f); // from about 0.5, half the range: 20 ms
    EXPECT_EQ(src.ramp.getRampLength(), 882);
    const std::vector<float> out = renderStream(env, src, 1000, rng);
    EXPECT_NEAR(out[0], 0.5f, 1e-6f);
    EXPECT_NEAR(out[441], 0.25f, 1e-6f);
    EXPECT_EQ(out[882], 0.0f);
}

TEST(RampedValue, CatchesUpWithBlocksThatWereNotPulled) {
    wave::Environment env;
    FloatParameterSource src(&env, 0.0f);
    touch(env, src);
    src.setTarget(1.0f); // 882 samples, 1/882 per sample
    touch(env, src, 100);
    for (int i = 0; i < 3; ++i) {
        env.beginBlock();
        env.advance(100, 0);
    }
    env.beginBlock();
    const float* out = src.getOutputData(10, 0);
    EXPECT_NEAR(out[0], 400.0f / 882.0f, 1e-6f);
    env.advance(10, 0);

    // Run with bit 0 set: the ramp moves on without rendering and reports constant.
    env.beginBlock();
    src.process(50, 1);
    EXPECT_TRUE(src.isConstant());
    EXPECT_EQ(src.ramp.getRampPosition(), 460);
    env.advance(50, 0);
}

TEST(RampedValue, RetargetAfterARenderInTheSameBlockStillGlides) {
    // The value was rendered in this block, so its last position lies ahead of the environment's
    // position; that is no time passed, not a huge gap.
    wave::Environment env;
    FloatParameterSource src(&env, 0.0f);
    touch(env, src);
    env.beginBlock();
    src.getOutput(128, 0);
    src.setTarget(1.0f);
    EXPECT_EQ(src.ramp.getRampLength(), 882);
    env.advance(128, 0);

    // The glide starts with the next block: none of its samples are skipped, and it settles
    // exactly 882 samples on, whatever the piece sizes.
    std::mt19937 rng(11);
    const std::vector<float> out = renderStream(env, src, 1200, rng);
    for (int i = 0; i < 882; ++i) ASSERT_NEAR(out[std::size_t(i)], i / 882.0, 2e-6) << i;
    for (std::size_t i = 882; i < out.size(); ++i) ASSERT_EQ(out[i], 1.0f) << i;

    // Retargeted again after this block's render, the new glide goes on from where the
    // old one stands at the next block.
    env.beginBlock();
    const float* first = src.getOutputData(100, 0);
    EXPECT_EQ(first[99], 1.0f);
    src.setTarget(0.0f, 10.0f); // 441 samples
    env.advance(100, 0);
    env.beginBlock();
    src.getOutputData(100, 0);
    src.setTarget(0.5f, 10.0f); // from 1 - 100/441 at the next block
    env.advance(100, 0);
    env.beginBlock();
    const float* next = src.getOutputData(4, 0);
    EXPECT_NEAR(next[0], 1.0f - 100.0f / 441.0f, 2e-6f);
    env.advance(4, 0);
}

TEST(RampedValue, WrapRunsTheShortWayRound) {
    struct Case {
        float minimum, maximum, expectedStart;
    } cases[] = {{-1.0f, 2.0f, -0.1f}, {0.0f, 1.0f, 0.0f}};
    for (const auto& c : cases) {
        wave::Environment env;
        FloatParameterSource src(&env, 0.9f);
        src.ramp.setLimits(c.minimum, c.maximum);
        src.ramp.wrapPeriod.set(1.0f);
        touch(env, src);
        src.setTarget(0.1f);
        const int length = src.ramp.getRampLength();
        ASSERT_GT(length, 0);
        env.beginBlock();
        const float* out = src.getOutputData(256, 0);
        EXPECT_NEAR(out[0], c.expectedStart, 1e-6f);
        EXPECT_GT(out[1], out[0]); // upwards
        env.advance(256, 0);
        std::mt19937 rng(3);
        const std::vector<float> rest = renderStream(env, src, length + 100, rng);
        EXPECT_EQ(rest.back(), 0.1f);
    }
}

TEST(RampedValue, LimitsClampTheTarget) {
    wave::Environment env;
    RampedValue v(&env, 20.0f);
    EXPECT_EQ(v.getMinimum(), 0.0f);
    EXPECT_EQ(v.getMaximum(), 20.0f);
    v.setLimits(-30.0f, 15.0f);
    EXPECT_EQ(v.getTarget(), 15.0f);
    EXPECT_EQ(v.getRange(), 45.0f);
    const auto block = v.render(256);
    EXPECT_TRUE(block.constant);
    EXPECT_EQ(block.buffer->data()[255], 15.0f);
}
