#include "dsp/wave/LevelMeter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using namespace dsp;

namespace {

// A clock the test moves by hand; shared with the meter, which owns the timer object.
struct ManualClock {
    std::uint32_t now = 0;
};

class ManualTimer : public IntervalTimer {
public:
    explicit ManualTimer(ManualClock* clock) : clock(clock), start(clock->now) {}
    std::uint32_t getElapsedMs() override { return clock->now - start; }
    std::uint32_t restart() override { return start = clock->now; }

private:
    ManualClock* clock;
    std::uint32_t start;
};

// Plays whatever the test puts into `block` (repeated every block) or a generator.
struct BlockSource : wave::Source {
    explicit BlockSource(wave::Environment* e) : Source(e) {}
    float amplitude = 0.0f;
    double phase = 0.0;
    double step = 0.0;  // radians per sample; 0 = constant amplitude
    bool produce(AlignedArray<float>* out, std::int32_t frames, std::uint32_t) override {
        for (int i = 0; i < frames; ++i) {
            out->data()[i] = step == 0.0 ? amplitude : float(amplitude * std::sin(phase));
            phase += step;
        }
        return false;
    }
};

struct MeterRig {
    wave::Environment env;
    ManualClock clock;
    BlockSource source{&env};
    LevelMeter meter{&env, new ManualTimer(&clock)};

    MeterRig() { meter.setInput(&source); }

    // The processor's channel meters.
    void systemSettings() {
        meter.clipHold.set(false);
        meter.floor.set(-180.0f);
        meter.ceiling.set(4.0f);
        meter.direction.set(1);
        meter.inputKind.set(0);
        meter.peakWindow.set(0.05f);
        meter.fastFallRate.set(40.0f);
    }

    void run(std::int32_t frames) {
        env.beginBlock();
        env.advance(frames, 0);
    }
    void play(float amplitude, std::int32_t frames) {
        source.amplitude = amplitude;
        source.step = 0.0;
        run(frames);
    }
    struct Levels {
        float fast, held, maximum;
    };
    Levels read() {
        const float a = meter.getLevel(0);
        const float b = meter.getLevel(1);
        const float c = meter.getLevel(2);
        return {a, b, c};
    }
};

} // namespace

TEST(LevelMeter, FullScaleSineReadsZeroDecibelsOnAllThreeLevels) {
    MeterRig rig;
    rig.systemSettings();
    // A quarter-rate sine: samples 0, 1, 0, -1, so its peak is exactly 1.
    rig.source.amplitude = 1.0f;
    rig.source.step = std::numbers::pi / 2.0;
    rig.run(256);
    const auto levels = rig.read();
    EXPECT_NEAR(levels.fast, 0.0f, 1e-5f);
    EXPECT_NEAR(levels.held, 0.0f, 1e-5f);
    EXPECT_NEAR(levels.maximum, 0.0f, 1e-5f);
}

TEST(LevelMeter, BallisticsAfterABurstFollowHoldTimesAndFallRates) {
    // Read after every block of silence following one full-scale block; compare the fast and held
    // levels with the straight lines "hold, then fall at the rate".
    MeterRig rig;
    rig.systemSettings();
    const double rate = 44100.0;
    rig.play(1.0f, 256);
    rig.read();
    const double window = std::trunc(rate * 0.05);
    const double hold = std::trunc(rate * 2.0);
    double worstFast = 0.0, worstHeld = 0.0;
    for (int block = 1; block <= 4 * 44100 / 256; ++block) {
        rig.play(0.0f, 256);
        const auto levels = rig.read();
        const double t = 256.0 * block;  // samples since the burst
        const double fast = t <= window ? 0.0 : std::max(-40.0 * (t - window) / rate, -180.0);
        const double held = t <= hold ? 0.0 : -15.0 * (t - hold) / rate;
        worstFast = std::max(worstFast, std::fabs(levels.fast - fast));
        worstHeld = std::max(worstHeld, std::fabs(levels.held - held));
        if (t <= window) {
            EXPECT_EQ(levels.fast, 0.0f) << "fast level fell inside its window at " << t;
        }
        if (t <= hold) {
            EXPECT_EQ(levels.held, 0.0f) << "held level fell inside its hold at " << t;
        }
        ASSERT_EQ(levels.maximum, 0.0f);
    }
    // One block of fall is the quantisation of reading once per block.
    EXPECT_LT(worstFast, 256.0 * 40.0 / rate + 1e-4);
    EXPECT_LT(worstHeld, 256.0 * 15.0 / rate + 1e-4);

}

TEST(LevelMeter, HeldLevelHoldsAgainAtThePeakOfTheSecondHalfOfItsHold) {
    MeterRig rig;
    rig.systemSettings();
    const double rate = 44100.0;
    rig.play(1.0f, 256);
    rig.read();
    int t = 0;
    auto silenceUntil = [&](double seconds) {
        while (t + 256 <= int(seconds * rate)) {
            rig.play(0.0f, 256);
            rig.read();
            t += 256;
        }
    };
    silenceUntil(1.5);  // second half of the 2 s hold
    rig.play(0.5f, 256);  // -6.02 dB
    rig.read();
    t += 256;
    const float second = float(20.0 * std::log10(0.5));
    silenceUntil(2.2);
    EXPECT_LT(rig.read().held, 0.0f);  // falling from 0 dB after the hold ...
    EXPECT_GT(rig.read().held, second);
    silenceUntil(3.0);
    EXPECT_FLOAT_EQ(rig.read().held, second);  // ... caught at the second peak and held there
    silenceUntil(4.3);
    EXPECT_FLOAT_EQ(rig.read().held, second);
    // It held from about 2.4 s (where the fall crossed -6 dB) for another 2 s, then falls again.
    silenceUntil(5.4);
    const double crossed = 2.0 + (-second) / 15.0;  // about 2.4 s
    EXPECT_NEAR(rig.read().held, second - 15.0 * (5.4 - (crossed + 2.0)), 0.2);
}

TEST(LevelMeter, IdleReadsDecayAsIfSilenceHadArrived) {
    MeterRig rig;
    rig.systemSettings();
    rig.play(1.0f, 256);
    rig.read();

    rig.clock.now += 100;  // not more than the idle interval: nothing happens
    auto levels = rig.read();
    EXPECT_EQ(levels.fast, 0.0f);

    rig.clock.now += 50;  // 150 ms without audio: 6615 silent samples, 40 dB/s after the window
    levels = rig.read();
    EXPECT_NEAR(levels.fast, -6615.0 * 40.0 / 44100.0, 1e-4);
    EXPECT_EQ(levels.held, 0.0f);
    EXPECT_EQ(levels.maximum, 0.0f);

    rig.clock.now += 20;  // once idle, every later read decays by the time since the last one
    levels = rig.read();
    EXPECT_NEAR(levels.fast, -(6615.0 + 882.0) * 40.0 / 44100.0, 1e-4);

    // Long enough for both falling levels to reach the floor; then reads change nothing.
    for (int i = 0; i < 40; ++i) {
        rig.clock.now += 1000;
        levels = rig.read();
    }
    EXPECT_EQ(levels.fast, -180.0f);
    EXPECT_EQ(levels.held, -180.0f);
    EXPECT_EQ(levels.maximum, 0.0f);
    rig.clock.now += 5000;
    levels = rig.read();
    EXPECT_EQ(levels.fast, -180.0f);
    EXPECT_EQ(levels.maximum, 0.0f);
}

TEST(LevelMeter, WeeksWithoutAudioSaturateInsteadOfWrapping) {
    // A host that stops processing for a month: the sample counts of the idle decay no longer fit
    // 32 bits. They saturate, the levels rest at the floor, and the meter still works afterwards.
    MeterRig rig;
    rig.systemSettings();
    rig.play(1.0f, 256);
    rig.read();
    rig.clock.now += 30u * 24u * 3600u * 1000u;
    auto levels = rig.read();
    EXPECT_EQ(levels.fast, -180.0f);
    EXPECT_EQ(levels.held, -180.0f);
    EXPECT_EQ(levels.maximum, 0.0f);
    rig.clock.now += 30u * 24u * 3600u * 1000u;
    levels = rig.read();
    EXPECT_EQ(levels.fast, -180.0f);

    rig.play(0.5f, 256);
    levels = rig.read();
    EXPECT_NEAR(levels.fast, 20.0 * std::log10(0.5), 1e-4);
    for (int i = 0; i < 8; ++i) {  // 2048 samples: still inside the 2205-sample window
        rig.play(0.0f, 256);
        EXPECT_NEAR(rig.read().fast, 20.0 * std::log10(0.5), 1e-4);
    }
}

TEST(LevelMeter, MoreThanASecondOfUnreadSamplesDoesNotRaiseTheFallingLevels) {
    // Over a second of -6 dB blocks with nobody reading: the value counts for the maximum, but the
    // fast and held levels treat such an old value as gone.
    MeterRig rig;
    rig.systemSettings();
    for (int i = 0; i < 200; ++i) rig.play(0.5f, 256);  // 51200 samples > 44100
    const auto levels = rig.read();
    EXPECT_EQ(levels.fast, -180.0f);
    EXPECT_EQ(levels.held, -180.0f);
    EXPECT_NEAR(levels.maximum, 20.0 * std::log10(0.5), 1e-4);

    MeterRig shortGap;
    shortGap.systemSettings();
    for (int i = 0; i < 100; ++i) shortGap.play(0.5f, 256);  // 25600 samples: taken in
    EXPECT_NEAR(shortGap.read().fast, 20.0 * std::log10(0.5), 1e-4);
}

TEST(LevelMeter, ClipHoldFreezesTheHeldLevelOnlyAboveZeroDecibels) {
    struct Case {
        float amplitude;
        bool clipHold;
        bool frozen;
    };
    const Case cases[] = {
        {2.0f, true, true},    // +6.02 dB with clip hold: frozen (at the +6 dB ceiling)
        {1.0f, true, false},   // exactly 0 dB is not a clip
        {2.0f, false, false},  // clip hold off
    };
    for (const Case& c : cases) {
        MeterRig rig;  // default settings: ceiling +6, floor -90
        rig.meter.clipHold.set(c.clipHold);
        rig.play(c.amplitude, 256);
        const float peak = rig.read().held;
        EXPECT_FLOAT_EQ(peak, std::min(6.0f, float(20.0 * std::log10(c.amplitude))));
        for (int i = 0; i < 4 * 44100 / 256; ++i) {
            rig.play(0.0f, 256);
            rig.read();
        }
        if (c.frozen) {
            EXPECT_EQ(rig.read().held, peak) << c.amplitude;
            rig.meter.resetPeaks();
            rig.play(0.0f, 256);
            const auto after = rig.read();
            EXPECT_NEAR(after.held, peak - 256.0 * 15.0 / 44100.0, 1e-4);  // falls from the next update
            EXPECT_EQ(after.maximum, -90.0f);
        } else {
            EXPECT_LT(rig.read().held, peak - 20.0f) << c.amplitude;
        }
    }
}

TEST(LevelMeter, TinyAmplitudesReadAsTheFloor) {
    const struct {
        float floorDb;
        float amplitude;
        float expected;
    } cases[] = {
        {-90.0f, 1e-10f, -90.0f},
        {-90.0f, 1e-12f, -90.0f},
        {-180.0f, 1e-10f, -180.0f},
        {-180.0f, 0.0f, -180.0f},
        {-180.0f, 1e-8f, -160.0f},
    };
    for (const auto& c : cases) {
        MeterRig rig;
        rig.meter.floor.set(c.floorDb);
        rig.play(c.amplitude, 256);
        EXPECT_NEAR(rig.read().maximum, c.expected, 1e-3) << c.amplitude;
    }
}

TEST(LevelMeter, NonFiniteSamplesNeitherPoisonNorCrashTheMeter) {
    MeterRig rig;  // floor -90, ceiling +6
    rig.play(std::numeric_limits<float>::quiet_NaN(), 256);
    auto levels = rig.read();
    EXPECT_EQ(levels.fast, -90.0f);
    EXPECT_EQ(levels.maximum, -90.0f);
    rig.play(std::numeric_limits<float>::infinity(), 256);
    levels = rig.read();
    EXPECT_EQ(levels.fast, 6.0f);
    EXPECT_EQ(levels.held, 6.0f);
    rig.play(0.0f, 256);
    EXPECT_EQ(rig.read().fast, 6.0f);  // an ordinary peak from then on
}

TEST(LevelMeter, PreProcessingMeasuresTheConvertedBlockAtItsOwnRate) {
    // A converter that writes each sample twice, doubled: the meter sees 512 samples per block at
    // twice the rate, 6 dB hotter.
    struct TwiceAndDouble : LevelMeter::Converter {
        void convert(const float* in, float* out, std::int32_t frames) override {
            for (int i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = 2.0f * in[i];
        }
    };
    MeterRig rig;
    rig.systemSettings();
    rig.meter.setConverter(new TwiceAndDouble, 2);
    rig.meter.preProcessing.set(true);
    EXPECT_EQ(rig.meter.getWindowSamples(), 4410);
    rig.play(0.25f, 256);
    EXPECT_NEAR(rig.read().fast, 20.0 * std::log10(0.5), 1e-4);
    // The window is the same 50 ms: 8 more blocks (4096 converted samples) still hold.
    for (int i = 0; i < 8; ++i) rig.play(0.0f, 256);
    EXPECT_NEAR(rig.read().fast, 20.0 * std::log10(0.5), 1e-4);
    rig.play(0.0f, 256);
    // Past the window: this update's 512 converted samples fall at 40 dB/s of the doubled rate.
    EXPECT_NEAR(rig.read().fast, 20.0 * std::log10(0.5) - 512.0 * 40.0 / 88200.0, 1e-4);

    rig.meter.preProcessing.set(false);
    EXPECT_EQ(rig.meter.getWindowSamples(), 2205);
}

TEST(LevelMeter, ChangingTheFloorResetsTheLevelsAndDropsUnreadData) {
    MeterRig rig;
    rig.play(0.5f, 256);
    rig.read();
    rig.play(1.0f, 256);  // published, not read
    rig.meter.floor.set(-60.0f);
    const auto levels = rig.read();
    EXPECT_EQ(levels.fast, -60.0f);
    EXPECT_EQ(levels.held, -60.0f);
    EXPECT_EQ(levels.maximum, -60.0f);
}

TEST(LevelMeter, MirroredDirectionJumpsDownAndRisesBack) {
    // Direction other than 1: levels rest at the ceiling, jump down to small values and rise again.
    MeterRig rig;
    rig.meter.direction.set(0);
    rig.meter.inputKind.set(1);  // values in dB already
    rig.meter.ceiling.set(0.0f);
    rig.meter.floor.set(-60.0f);
    EXPECT_EQ(rig.read().fast, 0.0f);
    rig.play(-30.0f, 256);
    auto levels = rig.read();
    EXPECT_EQ(levels.fast, -30.0f);
    EXPECT_EQ(levels.maximum, -30.0f);
    for (int i = 0; i < 44100 / 256; ++i) {
        rig.play(0.0f, 256);
        levels = rig.read();
    }
    EXPECT_GT(levels.fast, -30.0f);  // rose back after its window
    EXPECT_EQ(levels.maximum, -30.0f);
}

TEST(LevelMeter, PublishedBlocksAreNeverLostOrCountedTwiceAcrossThreads) {
    // Values in dB that never raise the fast level (always far below it); with a zero window and a
    // fall of exactly 1 dB per sample the fast level ends at minus the number of samples taken in,
    // so every published count has to arrive exactly once. The maximum tracks the published values.
    wave::Environment env;
    ManualClock clock;
    struct Feed : wave::Source {
        explicit Feed(wave::Environment* e) : Source(e) {}
        float value = 0.0f;
        bool produce(AlignedArray<float>* out, std::int32_t frames, std::uint32_t) override {
            for (int i = 0; i < frames; ++i) out->data()[i] = value;
            return false;
        }
    } feed(&env);
    LevelMeter meter(&env, new ManualTimer(&clock));
    meter.setInput(&feed);
    meter.inputKind.set(1);
    meter.floor.set(-1e9f);
    meter.ceiling.set(1e9f);
    meter.peakWindow.set(0.0f);
    meter.fastFallRate.set(44100.0f);
    feed.value = 0.0f;
    env.beginBlock();
    env.advance(1, 0);
    ASSERT_EQ(meter.getLevel(0), 0.0f);
    meter.resetPeaks();

    std::atomic<bool> done{false};
    std::atomic<float> publishedMaximum{-1e9f};
    std::int64_t total = 0;
    std::thread audio([&] {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> size(1, 256);
        std::uniform_real_distribution<float> value(-5e8f, -2e8f);
        for (int block = 0; block < 20000; ++block) {
            const int n = size(rng);
            feed.value = value(rng);
            if (feed.value > publishedMaximum.load()) publishedMaximum.store(feed.value);
            env.beginBlock();
            env.advance(n, 0);
            total += n;
        }
        done.store(true);
    });
    float lastMaximum = -1e9f;
    bool maximumAhead = false;
    while (!done.load()) {
        meter.getLevel(0);
        const float maximum = meter.getLevel(2);
        // The maximum only grows, and never beyond what has been published.
        if (maximum < lastMaximum || maximum > publishedMaximum.load()) maximumAhead = true;
        lastMaximum = maximum;
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_FALSE(maximumAhead);
    EXPECT_EQ(meter.getLevel(0), float(-total));
    EXPECT_EQ(meter.getLevel(2), publishedMaximum.load());
}

TEST(LevelMeter, PlatformTimerDecaysTheMeterWhenNoAudioArrives) {
    wave::Environment env;
    BlockSource source(&env);
    LevelMeter meter(&env);
    meter.setInput(&source);
    meter.fastFallRate.set(40.0f);
    source.amplitude = 1.0f;
    env.beginBlock();
    env.advance(256, 0);
    ASSERT_EQ(meter.getLevel(0), 0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // At least 200 ms past the 50 ms window at 40 dB/s, and less than a generous 2 s.
    const float level = meter.getLevel(0);
    EXPECT_LT(level, -40.0f * 0.2f);
    EXPECT_GT(level, -40.0f * 2.0f);
}
