#include "dsp/wave/DelayFilter.h"
#include "dsp/wave/Mixer.h"
#include "dsp/wave/Router.h"
#include "dsp/wave/VolumeFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace dsp;

namespace {

// Counts its runs; registered to run at the end of every block.
struct BlockCounter : wave::Filter {
    int runs = 0;
    double energy = 0.0;
    explicit BlockCounter(wave::Environment* e) : Filter(e) {}
    bool filter(const AlignedArray<float>* in, AlignedArray<float>*, std::int32_t frames, std::uint32_t) override {
        ++runs;
        for (int i = 0; i < frames; ++i) energy += double(in->data()[i]) * in->data()[i];
        return false;
    }
};

} // namespace

// Host audio in pieces of random sizes through input -> volume -> router -> mixer -> delay, at
// 48 kHz: the auto-run meter runs once for every piece and sees all of it, and the output is
// the input scaled and delayed by exactly 100 samples.
TEST(Chain, HostAudioFlowsThroughTheGraphOncePerPiece) {
    wave::Environment env;
    env.setSampleRate(48000.0f);
    wave::Input input(&env);
    VolumeFilter volume(&env);
    volume.setInput(&input);
    volume.gain.jump(0.5f);
    Router router(&env, 2);
    router.record(0).input = &volume;
    router.record(1).input = &input;
    router.record(1).gain.jump(0.0f);
    Mixer mixer(&env);
    mixer.inputCount.set(1);
    mixer.record(0).input = &router;
    mixer.record(0).source.jump(0.5f);
    wave::DelayFilter delay(&env, 2048);
    delay.setInput(&mixer);
    delay.setExtraSamples(100);
    env.reset(); // applies the delay
    BlockCounter meter(&env);
    meter.setInput(&delay);
    meter.setAutoProcess(2);

    const int total = 48000;
    std::vector<float> host(total);
    for (int i = 0; i < total; ++i) host[i] = float(std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0));

    std::mt19937 rng(77);
    std::uniform_int_distribution<int> piece(1, 256);
    std::vector<float> out;
    int pieces = 0;
    while (int(out.size()) < total) {
        const int n = std::min(piece(rng), total - int(out.size()));
        input.setSource(host.data() + out.size(), n);
        env.beginBlock();
        const float* o = delay.getOutputData(n, 0);
        out.insert(out.end(), o, o + n);
        env.advance(n, 0);
        ++pieces;
        ASSERT_EQ(input.getRemaining(), 0);
    }
    EXPECT_EQ(meter.runs, pieces);
    EXPECT_EQ(env.getPosition(), std::uint64_t(total));
    double expectedEnergy = 0.0;
    for (int i = 0; i < total; ++i) {
        const double want = i < 100 ? 0.0 : 0.25 * host[std::size_t(i - 100)];
        ASSERT_NEAR(out[std::size_t(i)], want, 1e-6) << i;
        expectedEnergy += want * want;
    }
    EXPECT_NEAR(meter.energy, expectedEnergy, 1e-6 * expectedEnergy);
}
