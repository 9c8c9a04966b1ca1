/*
 * Feeds known signals into the mixer, router, mid/side converter and volume filter and compares
 * the results with the formula, sample by sample. A block has a fixed order: beginBlock, pull the
 * output, read the sources' current arrays, then advance. Comparing array pointers shows whether a
 * shortcut was taken, and the pull counters show whether an input was left alone. Longer runs are
 * cut into blocks of random size, so gain ramps have to carry on correctly across block borders.
 */
#include "dsp/wave/MidSideConverter.h"
#include "dsp/wave/Mixer.h"
#include "dsp/wave/Router.h"
#include "dsp/wave/VolumeFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace dsp;

namespace {

// Plays a fixed signal (one value per sample position), counting its pulls.
struct SignalSource : wave::Source {
    std::vector<float> signal;
    std::size_t at = 0;
    int pulls = 0;
    bool constantFlag = false;
    SignalSource(wave::Environment* e, std::vector<float> s) : Source(e), signal(std::move(s)) {}
    bool produce(AlignedArray<float>* out, std::int32_t frames, std::uint32_t) override {
        ++pulls;
        // The read position carries over from block to block and wraps at the end, so a signal of
        // one value plays as a constant. The signal must not be empty, as the modulo would divide
        // by zero.
        for (int i = 0; i < frames; ++i) out->data()[i] = signal[(at + std::size_t(i)) % signal.size()];
        at += std::size_t(frames);
        // The flag is only reported and does not change the samples, so noise can be marked
        // constant to see whether a consumer passes the flag on.
        return constantFlag;
    }
};

// Different seeds give the inputs different samples, so a test notices when two inputs are swapped
// or one is used twice.
std::vector<float> noise(std::size_t n, unsigned seed, float amplitude = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

// Pieces of random sizes 1..256, the graph pulled from node each time; returns the stream.
template <typename Pull>
std::vector<float> runPieces(wave::Environment& env, int total, unsigned seed, Pull pull) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> piece(1, 256);
    std::vector<float> out;
    while (int(out.size()) < total) {
        // The last piece is cut short so that the stream has exactly the requested length: with
        // 1000 wanted and 900 done, at most 100 are pulled.
        const int n = std::min(piece(rng), total - int(out.size()));
        env.beginBlock();
        const float* data = pull(n);
        // The samples are copied before the next block starts, because the pointer refers to an
        // array that the graph may fill again.
        out.insert(out.end(), data, data + n);
        env.advance(n, 0);
    }
    return out;
}

} // namespace

TEST(Mixer, GainShortcutsPassThroughSumAndSkip) {
    wave::Environment env;
    SignalSource a(&env, noise(1000, 1)), b(&env, noise(1000, 2));
    Mixer mixer(&env);
    mixer.inputCount.set(2);
    ASSERT_EQ(mixer.getRecordCount(), 2);

    // One input at gain 1: its own array stands for the output, bit for bit.
    mixer.record(0).input = &a;
    env.beginBlock();
    const auto* through = mixer.getOutput(256, 0);
    // The source's current array is read after the pull, since the pull is what makes the source
    // produce this block.
    EXPECT_EQ(through, a.getCurrentOutput());
    env.advance(256, 0);

    // Two at gain 1: the exact sum in the mixer's own buffer.
    mixer.record(1).input = &b;
    env.beginBlock();
    const float* sum = mixer.getOutputData(256, 0);
    EXPECT_EQ(mixer.getCurrentOutput(), mixer.getOwnBuffer());
    // Exact equality is possible because the expected value is the same single float addition.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(sum[i], a.getCurrentOutput()->data()[i] + b.getCurrentOutput()->data()[i]);
    env.advance(256, 0);

    // All gains 0 (jumps: not yet live at these values): the shared zeros, no input pulled.
    mixer.record(0).source.jump(0.0f);
    mixer.record(1).source.jump(0.0f);
    const int pullsA = a.pulls, pullsB = b.pulls;
    env.beginBlock();
    EXPECT_EQ(mixer.getOutput(256, 0), env.getZeroBuffer());
    EXPECT_EQ(a.pulls, pullsA);
    EXPECT_EQ(b.pulls, pullsB);
    env.advance(256, 0);

    // A constant gain of 0.5 on one, 0 on the other.
    mixer.record(0).source.jump(0.5f);
    env.beginBlock();
    const float* half = mixer.getOutputData(100, 0);
    // Halving an ordinary float is exact, so no tolerance is needed. The second input has gain 0
    // and its counter must stand still.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(half[i], a.getCurrentOutput()->data()[i] * 0.5f);
    EXPECT_EQ(b.pulls, pullsB);
    env.advance(100, 0);

    mixer.inputCount.set(1);
    EXPECT_EQ(mixer.getRecordCount(), 1);
}

TEST(Mixer, GainStageWithoutOutputCountsAsUnity) {
    // A gain producer that leaves no output array and does not report a constant block.
    struct NoOutput : wave::Source {
        explicit NoOutput(wave::Environment* e) : Source(e, true) {}
        // The array argument is left untouched and the block is reported as not constant, so the
        // mixer gets neither gain samples nor a constant to use.
        bool produce(AlignedArray<float>*, std::int32_t, std::uint32_t) override { return false; }
    };
    wave::Environment env;
    SignalSource a(&env, noise(1000, 3)), b(&env, noise(1000, 4));
    NoOutput none(&env);
    Mixer mixer(&env);
    mixer.inputCount.set(2);
    mixer.record(0).input = &a;
    mixer.record(0).gainInput = &none;
    env.beginBlock();
    const auto* through = mixer.getOutput(256, 0);
    EXPECT_EQ(through, a.getCurrentOutput());
    env.advance(256, 0);

    mixer.record(1).input = &b;
    // Both records share one gain producer, and the result must still be the plain sum of the
    // inputs.
    mixer.record(1).gainInput = &none;
    env.beginBlock();
    const float* sum = mixer.getOutputData(256, 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(sum[i], a.getCurrentOutput()->data()[i] + b.getCurrentOutput()->data()[i]);
    env.advance(256, 0);
}

TEST(Mixer, RampingGainsMultiplySampleBySample) {
    wave::Environment env;
    SignalSource a(&env, noise(5000, 3)), b(&env, noise(5000, 4));
    Mixer mixer(&env);
    mixer.inputCount.set(2);
    mixer.record(0).input = &a;
    mixer.record(1).input = &b;
    env.beginBlock();
    // One block runs at the initial gain of 1 before the targets are set, so both ramps start from
    // 1.
    mixer.getOutput(64, 0);
    env.advance(64, 0);
    mixer.record(0).source.setTarget(0.0f, 10.0f);  // 441 samples down
    // 5 ms at 44100 Hz is 220.5 samples, which is cut to 220.
    mixer.record(1).source.setTarget(0.25f, 5.0f);  // 220 samples down
    std::vector<float> in0, in1;
    const std::vector<float> out = runPieces(env, 1000, 9, [&](int n) {
        const float* o = mixer.getOutputData(n, 0);
        // The inputs are recorded inside the pull, while the source arrays still belong to this
        // block.
        in0.insert(in0.end(), a.getCurrentOutput()->data(), a.getCurrentOutput()->data() + n);
        in1.insert(in1.end(), b.getCurrentOutput()->data(), b.getCurrentOutput()->data() + n);
        return o;
    });
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Sample 0 of a ramp still has the old gain and the target is reached at the full length:
        // g1 is 1 - 0.75 * 0.5 = 0.625 at sample 110 and 0.25 from sample 220. Once a gain
        // expected here is 0, the recorded input no longer matters, even if it was not pulled
        // again.
        const double g0 = i < 441 ? 1.0 - double(i) / 441.0 : 0.0;
        const double g1 = i < 220 ? 1.0 - 0.75 * double(i) / 220.0 : 0.25;
        ASSERT_NEAR(out[i], g0 * in0[i] + g1 * in1[i], 1e-6) << i;
    }
}

TEST(Router, CrossfadeIsLinearOverItsLengthThenPassesThrough) {
    // The length is rate * ms / 1000, for example 44100 * 20 / 1000 = 882 samples.
    struct Case { float rate; float ms; int length; } cases[] = {
        {44100, 20, 882}, {48000, 20, 960}, {96000, 50, 4800}};
    for (const auto& c : cases) {
        wave::Environment env;
        env.setSampleRate(c.rate);
        SignalSource a(&env, noise(7000, 5)), b(&env, noise(7000, 6));
        b.constantFlag = true;
        Router router(&env, 2);
        router.record(0).input = &a;
        router.record(1).input = &b;
        router.crossfade.set(c.ms);
        router.record(1).gain.jump(0.0f); // a fresh router has every gain at 1: select input 0 at once
        env.beginBlock();
        const auto* first = router.getOutput(128, 0);
        EXPECT_EQ(first, a.getCurrentOutput());
        env.advance(128, 0);

        router.selected.set(1);
        std::vector<float> in0, in1;
        const std::vector<float> out = runPieces(env, c.length + 500, 17, [&](int n) {
            const float* o = router.getOutputData(n, 0);
            // After the fade, input 0 is no longer pulled and its array may hold an older block.
            // That does no harm, because in0 is compared only up to the fade length.
            in0.insert(in0.end(), a.getCurrentOutput()->data(), a.getCurrentOutput()->data() + n);
            in1.insert(in1.end(), b.getCurrentOutput()->data(), b.getCurrentOutput()->data() + n);
            return o;
        });
        for (int i = 0; i < c.length; ++i) {
            // The two gains add up to 1 throughout: at sample 441 of 882 each input counts half.
            const double g = double(i) / c.length;
            ASSERT_NEAR(out[std::size_t(i)], (1.0 - g) * in0[std::size_t(i)] + g * in1[std::size_t(i)], 2e-6)
                << c.rate << " sample " << i;
        }
        // From here on the match must be exact, including the rest of the block in which the fade
        // ends, so the gains have to land on exactly 0 and 1.
        for (std::size_t i = std::size_t(c.length); i < out.size(); ++i) ASSERT_EQ(out[i], in1[i]) << i;
        // Settled: a pointer to input 1, with its constant flag; input 0 is no longer pulled.
        const int pullsA = a.pulls;
        env.beginBlock();
        const auto* settled = router.getOutput(256, 0);
        EXPECT_EQ(settled, b.getCurrentOutput());
        EXPECT_TRUE(router.isConstant());
        EXPECT_EQ(a.pulls, pullsA);
        env.advance(256, 0);
    }
}

TEST(Router, FreshRouterSumsAndNoSelectionIsSilence) {
    wave::Environment env;
    SignalSource a(&env, {1.0f}), b(&env, {2.0f});
    Router router(&env, 2);
    router.record(0).input = &a;
    router.record(1).input = &b;
    env.beginBlock();
    EXPECT_EQ(router.getOutputData(8, 0)[0], 3.0f); // both gains start at 1
    env.advance(8, 0);
    router.selected.set(5); // no such input: every gain goes to 0
    // The fade runs at the router's default length, so only the last of the 2000 samples is
    // checked; by then every gain must rest at 0.
    std::vector<float> out = runPieces(env, 2000, 1, [&](int n) { return router.getOutputData(n, 0); });
    EXPECT_EQ(out.back(), 0.0f);
    env.beginBlock();
    EXPECT_EQ(router.getOutput(8, 0), env.getZeroBuffer());
    env.advance(8, 0);
}

TEST(MidSideConverter, EncodeThenDecodeRestoresTheInput) {
    wave::Environment env;
    SignalSource l(&env, noise(3000, 7)), r(&env, noise(3000, 8));
    MidSideConverter encode(&env), decode(&env);
    encode.mode.set(1);
    decode.mode.set(2);
    encode.setInput(0, &l);
    encode.setInput(1, &r);
    // The decoder pulls its inputs from the encoder's two outputs, so one pull at the end drives
    // the whole chain.
    decode.setInput(0, encode.getOutput(0));
    decode.setInput(1, encode.getOutput(1));
    std::vector<float> inL, inR, outR;
    const std::vector<float> outL = runPieces(env, 3000, 21, [&](int n) {
        const float* o = decode.getOutput(0)->getOutputData(n, 0);
        const float* o1 = decode.getOutput(1)->getOutputData(n, 0);
        const float* mid = encode.getOutput(0)->getCurrentOutput()->data();
        const float* side = encode.getOutput(1)->getCurrentOutput()->data();
        for (int i = 0; i < n; ++i) {
            const double a = l.getCurrentOutput()->data()[i], b = r.getCurrentOutput()->data()[i];
            // With a = 0.8 and b = 0.2, mid is 0.5 and side is 0.3; their sum and difference give
            // 0.8 and 0.2 back. EXPECT is used because an ASSERT returns without a value, which a
            // lambda returning a pointer cannot do.
            EXPECT_NEAR(mid[i], (a + b) / 2, 1e-7);
            EXPECT_NEAR(side[i], (a - b) / 2, 1e-7);
        }
        inL.insert(inL.end(), l.getCurrentOutput()->data(), l.getCurrentOutput()->data() + n);
        inR.insert(inR.end(), r.getCurrentOutput()->data(), r.getCurrentOutput()->data() + n);
        // runPieces collects only the returned stream, so the second output is gathered here.
        outR.insert(outR.end(), o1, o1 + n);
        return o;
    });
    for (std::size_t i = 0; i < outL.size(); ++i) {
        ASSERT_NEAR(outL[i], inL[i], 1e-7) << i;
        ASSERT_NEAR(outR[i], inR[i], 1e-7) << i;
    }
    // Equal counts mean that neither input was asked more often than the other, which would have
    // shifted the two signals against each other.
    EXPECT_EQ(l.pulls, r.pulls);

    // Mode 0 passes both arrays through by pointer.
    encode.mode.set(0);
    env.beginBlock();
    // Output 1 is pulled before output 0 this time, so the pass-through must not depend on which
    // one is asked first.
    const auto* second = encode.getOutput(1)->getOutput(64, 0);
    EXPECT_EQ(second, r.getCurrentOutput());
    EXPECT_EQ(encode.getOutput(0)->getOutput(64, 0), l.getCurrentOutput());
    env.advance(64, 0);
}

TEST(VolumeFilter, SilenceShortcutExactUnityAndRampingGain) {
    wave::Environment env;
    SignalSource a(&env, noise(4000, 9));
    VolumeFilter volume(&env);
    volume.setInput(&a);

    env.beginBlock();
    const float* out = volume.getOutputData(256, 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(out[i], a.getCurrentOutput()->data()[i]); // gain 1: an exact copy
    env.advance(256, 0);

    volume.gain.jump(0.0f);
    // This block makes the silence take effect, so the ramp that follows starts from 0 and not
    // from the earlier gain of 1.
    env.beginBlock();
    EXPECT_EQ(volume.getOutput(256, 0), env.getZeroBuffer());
    env.advance(256, 0);

    volume.gain.setTarget(1.0f, 10.0f); // 441 samples up
    std::vector<float> in;
    const std::vector<float> ramped = runPieces(env, 1000, 4, [&](int n) {
        const float* o = volume.getOutputData(n, 0);
        in.insert(in.end(), a.getCurrentOutput()->data(), a.getCurrentOutput()->data() + n);
        return o;
    });
    for (std::size_t i = 0; i < ramped.size(); ++i) {
        // The gain is 0 at the first sample and reaches 1 at sample 441; the remaining samples
        // check that it stays there.
        const double g = i < 441 ? double(i) / 441.0 : 1.0;
        ASSERT_NEAR(ramped[i], g * in[i], 1e-6) << i;
    }
}
