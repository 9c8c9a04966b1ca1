/*
 * Checks the capture of audio frames from a running node graph, and the gain blocks a converter
 * derives from level, pan and invert. In the capture tests, ramp sources feed a buffer that the
 * environment runs as it closes a block, and a reader then locks the measurements, copies their
 * frames and unlocks them. Because a ramp value tells its own place in the stream, comparing
 * values is enough to find lost, repeated or misplaced samples. All nodes of a test share one
 * environment, and a new block must be begun before they compute again.
 */
#include "dsp/wave/LevelPanConverter.h"
#include "dsp/wave/RealTimeAudioBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace dsp;

namespace {

// Sample i of the stream is base + i x scale: exact in float for the lengths used here, so any gap,
// repeat or torn frame shows as a wrong value.
struct RampSource : wave::Source {
    RampSource(wave::Environment* e, float base, float scale) : Source(e), base(base), scale(scale) {}
    float base, scale;
    // Moves only when produce() runs, so it also tells how many samples have been pulled from this
    // source.
    std::int64_t position = 0;
    bool produce(AlignedArray<float>* out, std::int32_t frames, std::uint32_t) override {
        for (int i = 0; i < frames; ++i) out->data()[i] = base + float(position + i) * scale;
        position += frames;
        return false;
    }
};

// Must mirror the base that CaptureRig gives its sources. Measurement 2, channel 1 starts at 5 x
// 0.25 = 1.25, so its sample 10 is 11.25. Up to 2^20 samples the quarter steps stay exact, because
// floats just below 2^21 are still 0.125 apart.
float expected(std::int64_t i, std::int32_t m, std::int32_t c) { return float(m * 2 + c) * 0.25f + float(i); }

// Member order matters: the buffer is destroyed first, then the sources it was given as raw
// pointers, and last the environment they all use. The sources are held by pointer so that their
// addresses survive growth of the vector.
struct CaptureRig {
    wave::Environment env;
    std::vector<std::unique_ptr<RampSource>> sources;
    RealTimeAudioBuffer buffer;

    CaptureRig(std::int32_t measurements, std::int32_t frameSize, std::int32_t frameCount, bool leaveLastEmpty = false)
        : buffer(&env, measurements, 2, frameSize, frameCount) {
        for (std::int32_t m = 0; m < measurements; ++m) {
            for (std::int32_t c = 0; c < 2; ++c) {
                // This channel gets no input at all, which lets a test check what an unconnected
                // channel delivers.
                if (leaveLastEmpty && m == measurements - 1 && c == 1) continue;
                sources.push_back(std::make_unique<RampSource>(&env, float(m * 2 + c) * 0.25f, 1.0f));
                buffer.getMeasurement(m)->setInput(c, sources.back().get());
            }
        }
    }
    // Nothing here pulls the buffer directly; it captures because it is in the environment's
    // auto-run list, which advance() works through.
    void run(std::int32_t frames) {
        env.beginBlock();
        env.advance(frames, 0);
    }
    // Locks every measurement, copies out what they hold per (measurement, channel), unlocks.
    std::vector<std::vector<float>> collect(std::int32_t* frameCount = nullptr) {
        const std::int32_t count = buffer.getMeasurementCount();
        // Everything is locked before the first frame count is read, so all measurements are held
        // still for the whole copy.
        for (std::int32_t m = 0; m < count; ++m) buffer.getMeasurement(m)->lock();
        std::vector<std::vector<float>> got(std::size_t(count * 2));
        auto* first = buffer.getMeasurement(0);
        // Reports measurement 0 only; the copy loop below uses each measurement's own count.
        if (frameCount) *frameCount = first->getFrameCount();
        for (std::int32_t m = 0; m < count; ++m) {
            auto* meas = buffer.getMeasurement(m);
            for (std::int32_t f = 0; f < meas->getFrameCount(); ++f)
                for (std::int32_t c = 0; c < 2; ++c) {
                    const float* d = meas->getFrame(f, c);
                    // Frames are appended end to end, so each entry of the result is one
                    // continuous run of samples for its channel.
                    got[std::size_t(m * 2 + c)].insert(got[std::size_t(m * 2 + c)].end(), d, d + meas->getFrameSize());
                }
        }
        // Unlocking waits until the copy is complete, since the frame pointers lead into the
        // buffer's own storage. The order is the reverse of locking.
        for (std::int32_t m = count - 1; m >= 0; --m) buffer.getMeasurement(m)->unlock();
        return got;
    }
};

} // namespace

TEST(RealTimeAudioBuffer, FramesReproduceTheStreamAcrossRandomBlockSizes) {
    CaptureRig rig(3, 256, 36, true);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> piece(1, 256);
    std::vector<std::vector<float>> all(6);
    std::int64_t fed = 0;
    for (int block = 0; block < 2000; ++block) {
        const int n = piece(rng);
        rig.run(n);
        fed += n;
        // Seven blocks bring at most 7 x 256 = 1792 samples, or 7 frames, so the 36 frames asked
        // for are not used up between two collections.
        if (block % 7 == 6) {
            auto got = rig.collect();
            for (int i = 0; i < 6; ++i) all[std::size_t(i)].insert(all[std::size_t(i)].end(), got[std::size_t(i)].begin(), got[std::size_t(i)].end());
        }
    }
    // The last periodic collection is at block 1994; this one fetches what blocks 1995 to 1999
    // completed.
    auto got = rig.collect();
    for (int i = 0; i < 6; ++i) all[std::size_t(i)].insert(all[std::size_t(i)].end(), got[std::size_t(i)].begin(), got[std::size_t(i)].end());

    // Integer division drops the unfinished frame: 1000 samples fed would give 3 frames, or 768
    // samples.
    ASSERT_EQ(std::int64_t(all[0].size()), fed / 256 * 256);  // every complete frame, nothing more
    for (std::int32_t m = 0; m < 3; ++m)
        for (std::int32_t c = 0; c < 2; ++c) {
            const auto& stream = all[std::size_t(m * 2 + c)];
            ASSERT_EQ(stream.size(), all[0].size());
            // The unconnected channel must deliver as many samples as the others, all of them
            // zero.
            const bool empty = m == 2 && c == 1;
            for (std::size_t i = 0; i < stream.size(); ++i)
                ASSERT_EQ(stream[i], empty ? 0.0f : expected(std::int64_t(i), m, c)) << m << "," << c << " at " << i;
        }
}

TEST(RealTimeAudioBuffer, AfterAnOverflowTheFirstCollectionIsEmptyAndCaptureRestartsWhole) {
    CaptureRig rig(1, 4096, 4);  // 4 frames asked; more are kept to cover a quarter second at 192 kHz
    const std::int32_t total = rig.buffer.getTotalFrames();
    // 192000 / 4 = 48000 samples, which takes at least 12 frames of 4096.
    ASSERT_GE(total * 4096, 48000);
    std::int64_t fed = 0;
    while (!rig.buffer.isOverflowed()) {
        rig.run(200);
        fed += 200;
    }
    // The loop ends with the block that fills the last frame, less than 200 samples past it, so
    // the division gives the exact frame count. With 12 frames, 246 blocks make 49200 samples, and
    // 49200 / 4096 is 12.
    EXPECT_EQ(fed / 4096, total);  // stopped when the last free frame was full
    rig.run(200);  // stopped: nothing is captured
    fed += 200;

    // Preset to a value no collection reports, so the 0 below must have been written by collect().
    std::int32_t frames = -1;
    rig.collect(&frames);
    EXPECT_EQ(frames, 0);
    EXPECT_FALSE(rig.buffer.isOverflowed());

    // The ramp only moves on when it is pulled; the stopped buffer pulled nothing.
    const std::int64_t restart = rig.sources[0]->position;
    // The last 200 samples counted in fed were offered to a stopped buffer, so the source stands
    // that much behind.
    EXPECT_EQ(restart, fed - 200);
    for (int i = 0; i < 50; ++i) rig.run(200);
    auto got = rig.collect(&frames);
    // 50 x 200 = 10000 samples hold two whole frames; the remaining 1808 samples stay in an
    // unfinished one.
    EXPECT_EQ(frames, 10000 / 4096);
    ASSERT_EQ(got[0].size(), std::size_t(frames) * 4096);
    for (std::size_t i = 0; i < got[0].size(); ++i)
        ASSERT_EQ(got[0][i], expected(restart + std::int64_t(i), 0, 0)) << i;
}

TEST(RealTimeAudioBuffer, WithoutStopWhenFullTheNewestFramesWin) {
    CaptureRig rig(1, 4096, 4);
    rig.buffer.stopWhenFull = false;
    const std::int64_t frames = rig.buffer.getTotalFrames();
    // A whole number of frames, and 256 divides 4096, so feeding ends exactly on a frame boundary
    // with no partial frame to account for.
    const std::int64_t fed = (frames + 5) * 4096;
    for (std::int64_t done = 0; done < fed; done += 256) rig.run(256);
    EXPECT_FALSE(rig.buffer.isOverflowed());
    std::int32_t count = 0;
    auto got = rig.collect(&count);
    EXPECT_EQ(count, frames);
    // The five oldest frames were overwritten; the rest arrive in order.
    for (std::size_t i = 0; i < got[0].size(); ++i)
        ASSERT_EQ(got[0][i], expected(5 * 4096 + std::int64_t(i), 0, 0)) << i;
}

TEST(RealTimeAudioBuffer, ReaderCollectingEvery67msStillGetsFramesAt192kHz) {
    // The window reads about 15 times a second. The processor asks for 36 frames of 256 samples,
    // only 48 ms at 192 kHz, which would overflow between any two reads and leave the analyser
    // with nothing at all.
    CaptureRig rig(3, 256, 36);
    rig.env.setSampleRate(192000.0f);
    const int interval = int(0.067 * 192000.0);
    std::int64_t fed = 0, received = 0;
    for (int read = 0; read < 30; ++read) {
        // Rounds the interval up to whole blocks: about 12864 samples become 51 blocks of 256,
        // each filling one frame. That is more than the 36 frames asked for.
        for (int done = 0; done < interval; done += 256) {
            rig.run(256);
            fed += 256;
        }
        std::int32_t frames = 0;
        auto got = rig.collect(&frames);
        EXPECT_GE(frames, interval / 256 - 1) << "read " << read;
        // Entry 2 is measurement 1, channel 0. The received count carries the stream position from
        // one read to the next, so a gap between two reads would show as well.
        for (std::size_t i = 0; i < got[2].size(); ++i)
            ASSERT_EQ(got[2][i], expected(received + std::int64_t(i), 1, 0));
        received += std::int64_t(got[2].size());
    }
    EXPECT_EQ(received, fed / 256 * 256);
}

TEST(RealTimeAudioBuffer, DisabledMeasurementsStopTheBufferAndARateChangeDropsPendingFrames) {
    CaptureRig rig(2, 256, 36);
    // Looks for the buffer's address in the environment's list, which shows whether advance() will
    // run it.
    auto isAutoRun = [&] {
        const auto& list = rig.env.getAutoProducers();
        return std::find(list.begin(), list.end(), &rig.buffer) != list.end();
    };
    EXPECT_TRUE(isAutoRun());
    EXPECT_EQ(rig.env.getAutoProducers().front(), &rig.buffer);

    rig.buffer.getMeasurement(0)->enabled.set(false);
    // One enabled measurement is enough to keep the buffer active; it leaves the auto-run list
    // when the last one is disabled.
    EXPECT_TRUE(rig.buffer.isActive());
    rig.buffer.getMeasurement(1)->enabled.set(false);
    EXPECT_FALSE(rig.buffer.isActive());
    EXPECT_FALSE(isAutoRun());
    for (int i = 0; i < 10; ++i) rig.run(256);
    std::int32_t frames = -1;
    rig.collect(&frames);
    EXPECT_EQ(frames, 0);

    rig.buffer.getMeasurement(1)->enabled.set(true);
    EXPECT_TRUE(isAutoRun());
    for (int i = 0; i < 10; ++i) rig.run(256);
    rig.env.setSampleRate(48000.0f);  // pending frames are discarded ...
    // 100 samples now and 3 x 52 later make exactly 256. A leftover from before the rate change
    // would complete the frame too early.
    rig.run(100);
    rig.collect(&frames);
    EXPECT_EQ(frames, 0);
    for (int i = 0; i < 3; ++i) rig.run(52);  // ... and the next frame starts whole
    auto got = rig.collect(&frames);
    ASSERT_EQ(frames, 1);
    // The frame's start is taken from the data; the check is that the ramp runs unbroken through
    // the four blocks that built it.
    const float first = got[0][0];
    for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(got[0][i], first + float(i));
}

TEST(RealTimeAudioBuffer, FramesCrossToAReaderThreadWithoutLossRepeatsOrTearing) {
    CaptureRig rig(3, 256, 36);
    // 2^20 samples are exactly 4096 frames of 256, so no tail is left in an unfinished frame and
    // the totals can be compared for equality.
    const std::int64_t totalSamples = 1 << 20;
    std::atomic<std::int64_t> consumedFrames{0};
    std::atomic<bool> done{false};
    // Keeps eight frames in reserve, so that the writer pauses well before the buffer is full and
    // would stop.
    const std::int64_t frameLimit = rig.buffer.getTotalFrames() - 8;

    std::thread audio([&] {
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> piece(1, 256);
        std::int64_t fed = 0;
        while (fed < totalSamples) {
            // Stay inside the free frames so that the stream has no gap and can be compared whole.
            if (fed / 256 - consumedFrames.load() >= frameLimit) {
                std::this_thread::yield();
                continue;
            }
            // The last piece is shortened so that feeding ends exactly at totalSamples.
            const int n = int(std::min<std::int64_t>(piece(rng), totalSamples - fed));
            rig.run(n);
            fed += n;
        }
        done.store(true);
    });

    std::vector<std::vector<float>> all(6);
    bool finished = false;
    while (!finished) {
        // Must be read before collecting. If it is already true, all blocks have been captured and
        // this collection takes the rest; read afterwards, frames captured in between would be
        // left behind.
        finished = done.load();
        auto got = rig.collect();
        for (int i = 0; i < 6; ++i) all[std::size_t(i)].insert(all[std::size_t(i)].end(), got[std::size_t(i)].begin(), got[std::size_t(i)].end());
        // Published only after the copy, which is what allows the writer to go on.
        consumedFrames.store(std::int64_t(all[0].size() / 256));
    }
    audio.join();
    EXPECT_FALSE(rig.buffer.isOverflowed());
    ASSERT_EQ(std::int64_t(all[0].size()), totalSamples);
    for (std::int32_t m = 0; m < 3; ++m)
        for (std::int32_t c = 0; c < 2; ++c)
            for (std::int64_t i = 0; i < totalSamples; ++i)
                ASSERT_EQ(all[std::size_t(m * 2 + c)][std::size_t(i)], expected(i, m, c)) << m << "," << c << " at " << i;
}

// ---- LevelPanConverter ---------------------------------------------------------------------------

TEST(LevelPanConverter, GainsFollowTheLevelAndPanFormulas) {
    // Expected values: left is level x (1 - max(pan, 0)), right is level x (1 + min(pan, 0)), and
    // invert negates both. Level 0.5 with pan 0.25 gives 0.5 x 0.75 = 0.375 on the left and 0.5 on
    // the right.
    struct Case {
        float level, pan;
        bool invert;
        float left, right;
    };
    const Case cases[] = {
        {2.0f, 0.0f, false, 2.0f, 2.0f},    {2.0f, 1.0f, false, 0.0f, 2.0f},
        {2.0f, -0.5f, false, 2.0f, 1.0f},   {2.0f, -1.0f, false, 2.0f, 0.0f},
        {0.5f, 0.25f, false, 0.375f, 0.5f}, {2.0f, 0.0f, true, -2.0f, -2.0f},
        {2.0f, 0.5f, true, -1.0f, -2.0f},   {0.0f, 0.3f, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        wave::Environment env;
        LevelPanConverter conv(&env);
        conv.level.jump(c.level);
        conv.pan.jump(c.pan);
        conv.invert.set(c.invert);
        env.beginBlock();
        const float* left = conv.getOutput(0)->getOutputData(256, 0);
        const float* right = conv.getOutput(1)->getOutputData(256, 0);
        for (int i = 0; i < 256; ++i) {
            ASSERT_FLOAT_EQ(left[i], c.left) << c.level << " " << c.pan << " " << c.invert;
            ASSERT_FLOAT_EQ(right[i], c.right) << c.level << " " << c.pan << " " << c.invert;
        }
    }
}

TEST(LevelPanConverter, CentrePanPassesTheLevelBlockThrough) {
    wave::Environment env;
    LevelPanConverter conv(&env);
    conv.level.jump(0.7f);
    env.beginBlock();
    const auto* left = conv.getOutput(0)->getOutput(256, 0);
    // Compares addresses, not samples: with the pan in the centre, both sides hand out the level's
    // own array without a copy.
    EXPECT_EQ(left, conv.level.getCurrentOutput());
    EXPECT_EQ(conv.getOutput(1)->getOutput(256, 0), left);

    conv.invert.set(true);  // inverted: one negated block, shared by both sides
    // A new block is needed here, because outputs already computed in a block are returned as they
    // stand.
    env.beginBlock();
    const auto* inverted = conv.getOutput(0)->getOutput(256, 0);
    EXPECT_EQ(conv.getOutput(1)->getOutput(256, 0), inverted);
    EXPECT_FLOAT_EQ(inverted->data()[0], -0.7f);
}

TEST(LevelPanConverter, RampingPanIsAppliedSampleBySample) {
    wave::Environment env;
    LevelPanConverter conv(&env);
    conv.level.jump(1.5f);
    env.beginBlock();
    // Runs one block at the initial pan first, so that the glide starts from a settled value.
    conv.getOutput(0)->getOutputData(256, 0);
    env.advance(256, 0);
    conv.pan.setTarget(-1.0f);  // a glide: the pan block is not constant
    env.beginBlock();
    const float* left = conv.getOutput(0)->getOutputData(256, 0);
    const float* right = conv.getOutput(1)->getOutputData(256, 0);
    // Read after both outputs were pulled, so this is the pan block they were computed from.
    const float* pan = conv.pan.getCurrentOutput()->data();
    ASSERT_FALSE(conv.pan.isConstant());
    // The pan falls below zero, so the left side stays at 1.5 while the right follows it down: a
    // pan of -0.2 gives 1.5 x 0.8 = 1.2.
    ASSERT_LT(pan[255], pan[0]);
    for (int i = 0; i < 256; ++i) {
        const double p = pan[i];
        EXPECT_FLOAT_EQ(left[i], float(1.5 * (1.0 - std::max(p, 0.0))));
        EXPECT_FLOAT_EQ(right[i], float(1.5 * (1.0 + std::min(p, 0.0))));
    }
}
