/*
 * Checks the rules by which the node graph computes blocks, and the delay and mirrored buffers
 * used with it. Small nodes count their runs and emit a running counter, so the tests can see both
 * how often a node ran and which sample ended up where. A pull computes a node at most once per
 * block; beginBlock() makes outputs due again, and advance() runs the auto-run nodes and moves
 * time on. Bit 0 of the flags asks for outputs as they stand instead. The delay tests shift the
 * counter by a known amount and compare it sample by sample.
 */
#include "dsp/wave/DelayFilter.h"
#include "dsp/wave/Environment.h"
#include "dsp/wave/MultiProducer.h"
#include "dsp/wave/Producer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace dsp;

namespace {

bool aligned16(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0; }

// Writes a running counter, recording each call.
struct CountingSource : wave::Source {
    int calls = 0;
    std::vector<std::uint32_t> flagsSeen;
    // Carried over from block to block, so the output is one unbroken count: a block of 64 ends at
    // 63 and the next starts at 64.
    float next = 0.0f;
    // When set, each run appends this node's name; nodes sharing one log thereby record the order
    // they ran in.
    std::vector<std::string>* log = nullptr;
    std::string name;
    explicit CountingSource(wave::Environment* e) : Source(e) {}
    bool produce(AlignedArray<float>* out, std::int32_t frames, std::uint32_t flags) override {
        ++calls;
        flagsSeen.push_back(flags);
        if (log) log->push_back(name);
        for (int i = 0; i < frames; ++i) out->data()[i] = next++;
        return false;
    }
};

// Adds one to its input.
struct AddOne : wave::Filter {
    int calls = 0;
    std::vector<std::uint32_t> flagsSeen;
    // The mask applies to the flags used for pulling the input. Mask 2 removes bit 0, so the input
    // is computed even when the filter itself is called with flags 1.
    AddOne(wave::Environment* e, std::uint32_t mask = 3) : Filter(e, false, mask) {}
    bool filter(const AlignedArray<float>* in, AlignedArray<float>* out, std::int32_t frames,
                std::uint32_t flags) override {
        ++calls;
        flagsSeen.push_back(flags);
        // A missing input counts as zeros, so the output is then 1.
        for (int i = 0; i < frames; ++i) out->data()[i] = (in ? in->data()[i] : 0.0f) + 1.0f;
        return false;
    }
};

// Counts the calls made on a rate change or reset; listenToRate() in the constructor is what signs
// it up for them.
struct RateCounter : wave::Source {
    int changes = 0;
    explicit RateCounter(wave::Environment* e) : Source(e) { listenToRate(); }
    bool produce(AlignedArray<float>*, std::int32_t, std::uint32_t) override { return false; }
    void sampleRateChanged() override { ++changes; }
};

} // namespace

TEST(Graph, NodeFeedingTwoConsumersRunsOncePerBlock) {
    wave::Environment env;
    CountingSource src(&env);
    AddOne a(&env), b(&env);
    a.setInput(&src);
    b.setInput(&src);
    EXPECT_EQ(src.getCurrentOutput(), env.getZeroBuffer()); // before the first block
    for (int block = 1; block <= 3; ++block) {
        env.beginBlock();
        const float* outA = a.getOutputData(64, 0);
        const float* outB = b.getOutputData(64, 0);
        // Both consumers have pulled by now, yet the count has risen by only one for this block.
        EXPECT_EQ(src.calls, block);
        EXPECT_EQ(outA[0], outB[0]);
        const auto* first = src.getOutput(64, 0);
        EXPECT_EQ(src.getOutput(64, 0), first); // pulled again: the same array, no run
        EXPECT_EQ(src.calls, block);
        EXPECT_TRUE(aligned16(outA));
        env.advance(64, 0);
    }
    EXPECT_EQ(env.getPosition(), 192u);
    // Pulling from an unconnected input gives null, so callers have to check for it before reading
    // samples.
    EXPECT_EQ(wave::pullOutput(nullptr, 64, 0), nullptr);
    EXPECT_EQ(wave::pullOutputArray(nullptr, 64, 0), nullptr);
}

TEST(Graph, FlagsBitZeroUsesOutputsAsTheyStand) {
    wave::Environment env;
    CountingSource src(&env);
    env.beginBlock();
    EXPECT_EQ(src.getOutput(16, 1), env.getZeroBuffer()); // stale but not computed
    EXPECT_EQ(src.calls, 0);
    // The earlier request with bit 0 did not mark the node as done for this block, so this one
    // still computes it. The counter starts at 0, which puts 15 at index 15.
    EXPECT_EQ(src.getOutputData(16, 0)[15], 15.0f);
    EXPECT_EQ(src.calls, 1);
}

TEST(Graph, AutoRunOrdersAndFlags) {
    wave::Environment env;
    std::vector<std::string> log;
    CountingSource back(&env), front(&env), afterFront(&env), front2(&env);
    back.log = front.log = afterFront.log = front2.log = &log;
    back.name = "back";
    front.name = "front";
    afterFront.name = "afterFront";
    front2.name = "front2";
    // The order argument picks the place in the list: 0 goes to the very front, ahead of earlier
    // order 0 nodes, 1 goes behind the order 0 nodes, and 2 goes to the end. So front2, added
    // later, runs before front.
    back.setAutoProcess(2);
    front.setAutoProcess(0);
    afterFront.setAutoProcess(1);
    front2.setAutoProcess(0);

    env.beginBlock();
    env.advance(32, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"front2", "front", "afterFront", "back"}));
    // Order 0 nodes are called with flags 2, the others with flags 1.
    EXPECT_EQ(front.flagsSeen.back(), 2u);
    EXPECT_EQ(afterFront.flagsSeen.back(), 1u);
    EXPECT_EQ(back.flagsSeen.back(), 1u);

    // Pulled in the block: order 0 runs again at the end, orders 1 and 2 are skipped.
    log.clear();
    env.beginBlock();
    front.getOutput(32, 0);
    back.getOutput(32, 0);
    afterFront.getOutput(32, 0);
    // Drops the entries made by the three pulls, leaving only what the auto-run adds.
    log.clear();
    env.advance(32, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"front2", "front"}));

    // Bit 0: no auto-run node runs, time still moves.
    log.clear();
    env.beginBlock();
    env.advance(32, 1);
    EXPECT_TRUE(log.empty());
    // Three blocks of 32 samples so far, the one without any auto-run included.
    EXPECT_EQ(env.getPosition(), 96u);

    // Deactivation and destruction unregister; re-activation restores the place by order.
    front.setActive(false);
    {
        // Three nodes remain after front left the list; temp makes four until the end of this
        // scope destroys it and takes it out again.
        CountingSource temp(&env);
        temp.setAutoProcess(0);
        EXPECT_EQ(env.getAutoProducers().size(), 4u);
    }
    EXPECT_EQ(env.getAutoProducers().size(), 3u);
    log.clear();
    env.beginBlock();
    env.advance(32, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"front2", "afterFront", "back"}));
    // Coming back with order 0 puts front at the very front, now ahead of front2, the reverse of
    // their first order.
    front.setActive(true);
    afterFront.setAutoProcess(1); // re-registers right after the two front nodes
    log.clear();
    env.beginBlock();
    env.advance(32, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"front", "front2", "afterFront", "back"}));
}

TEST(Graph, FilterMaskDecidesWhetherAutoRunPullsTheInput) {
    wave::Environment env;
    CountingSource src1(&env), src2(&env);
    // The two filters differ only in the mask, so a difference in how their sources are called
    // comes from it alone.
    AddOne normal(&env, 3), forcing(&env, 2);
    normal.setInput(&src1);
    forcing.setInput(&src2);
    normal.setAutoProcess(2);
    forcing.setAutoProcess(2);
    env.beginBlock();
    env.advance(8, 0);
    EXPECT_EQ(src1.calls, 0); // mask 3: runs on what stands (zeros)
    EXPECT_EQ(normal.getCurrentOutput()->data()[0], 1.0f);
    EXPECT_EQ(src2.calls, 1); // mask 2: pulls its input
    EXPECT_EQ(forcing.flagsSeen.back(), 1u);
}

TEST(Graph, RateListenersHearResetsAndRealRateChanges) {
    wave::Environment env;
    RateCounter r(&env);
    env.setSampleRate(44100.0f);
    // Floats near 44100 are about 0.004 apart, so this sum is 44100 again and no listener is
    // called.
    env.setSampleRate(44100.0f + 1e-8f);
    EXPECT_EQ(r.changes, 0);
    env.beginBlock();
    env.advance(100, 0);
    env.setSampleRate(48000.0f);
    EXPECT_EQ(r.changes, 1);
    EXPECT_EQ(env.getSampleRate(), 48000.0f);
    // A rate change records the current position as the reset position, here the 100 samples
    // advanced so far.
    EXPECT_EQ(env.getResetPosition(), 100u);
    // Flags 1 skip the auto-run nodes but still move time, so the reset that follows lands at 150.
    env.advance(50, 1);
    env.reset();
    EXPECT_EQ(r.changes, 2);
    EXPECT_EQ(env.getResetPosition(), 150u);
    r.setActive(false);
    env.setSampleRate(96000.0f);
    // An inactive node misses the change to 96 kHz, which is why it is told on re-activation.
    EXPECT_EQ(r.changes, 2);
    r.setActive(true); // hears the current rate at once
    EXPECT_EQ(r.changes, 3);
    // Rates that are not positive finite numbers are refused.
    for (float bad : {0.0f, -48000.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) env.setSampleRate(bad);
    // The refused values leave both the rate and the listener count untouched.
    EXPECT_EQ(env.getSampleRate(), 96000.0f);
    EXPECT_EQ(r.changes, 3);
}

TEST(Graph, RegistrationListsAreReservedAheadOfTheNodes) {
    wave::Environment env;
    std::vector<std::unique_ptr<CountingSource>> nodes;
    for (int i = 0; i < 100; ++i) nodes.push_back(std::make_unique<CountingSource>(&env));
    EXPECT_EQ(env.getNodeCount(), 100);
    // None of the nodes has asked for auto-run, yet there is room for all of them, so adding one
    // later does not have to reallocate the list.
    EXPECT_GE(env.getAutoProducers().capacity(), 100u);
    EXPECT_GE(env.getRateListeners().capacity(), 100u);
}

TEST(Graph, InputCopiesHostSamplesAndNeverReadsPastTheGivenCount) {
    wave::Environment env;
    wave::Input in(&env);
    std::vector<float> host(100);
    // The half keeps every host sample away from zero, so copied samples cannot be mistaken for
    // silence.
    for (int i = 0; i < 100; ++i) host[i] = float(i) + 0.5f;
    in.setSource(host.data(), 100);
    env.beginBlock();
    const float* out = in.getOutputData(60, 0);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(out[i], host[i]);
    EXPECT_EQ(in.getRemaining(), 40);
    // Without a new block the first 60 samples would be returned again. The input keeps its place
    // in the host data, so this block starts at sample 60.
    env.beginBlock();
    out = in.getOutputData(60, 0); // only 40 left: the rest is silence
    for (int i = 0; i < 40; ++i) ASSERT_EQ(out[i], host[60 + i]);
    for (int i = 40; i < 60; ++i) ASSERT_EQ(out[i], 0.0f);
    // With no host data the count of 256 does not matter, and the whole block is silence.
    in.setSource(nullptr, 256);
    env.beginBlock();
    out = in.getOutputData(256, 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(out[i], 0.0f);
}

namespace {

// One run of produceAll() fills both outputs: the sum in 0 and the difference in 1. Both inputs
// must be set before a pull, since their samples are read without a null check.
struct SumDiff : wave::MultiProducer {
    int calls = 0;
    wave::Producer* a = nullptr;
    wave::Producer* b = nullptr;
    bool passFirst = false;
    explicit SumDiff(wave::Environment* e) : MultiProducer(e, 2) {}
    void produceAll(AlignedArray<float>* buffers, std::int32_t frames, std::uint32_t flags) override {
        ++calls;
        const float* x = wave::pullOutput(a, frames, flags);
        const float* y = wave::pullOutput(b, frames, flags);
        for (int i = 0; i < frames; ++i) {
            buffers[0].data()[i] = x[i] + y[i];
            buffers[1].data()[i] = x[i] - y[i];
        }
        // Replaces output 0 with the input's own array, so the sum just written is not what
        // consumers see; output 1 keeps the difference.
        if (passFirst) setCurrentOutput(0, a->getCurrentOutput());
    }
};

} // namespace

TEST(Graph, MultiProducerComputesAllOutputsOnce) {
    wave::Environment env;
    CountingSource x(&env), y(&env);
    SumDiff node(&env);
    node.a = &x;
    node.b = &y;
    env.beginBlock();
    const float* diff = node.getOutput(1)->getOutputData(4, 0);
    EXPECT_EQ(node.calls, 1);
    // Only output 1 was pulled, but output 0 already carries this block's stamp, so pulling it
    // below causes no second run.
    EXPECT_EQ(node.getOutput(0)->getStamp(), env.getBlockCounter());
    const float* sum = node.getOutput(0)->getOutputData(4, 0);
    EXPECT_EQ(node.calls, 1);
    // Both sources count from 0, so index 3 holds 3 + 3 = 6 in the sum and 3 - 3 = 0 in the
    // difference.
    EXPECT_EQ(sum[3], 6.0f);
    EXPECT_EQ(diff[3], 0.0f);
    node.passFirst = true;
    env.beginBlock();
    EXPECT_EQ(node.getOutput(0)->getOutput(4, 0), x.getCurrentOutput()); // pass-through
    EXPECT_EQ(node.calls, 2);
}

TEST(DelayLine, CapacityIsAPowerOfTwoForMaximumPlusBlock) {
    wave::Environment env;
    // The capacity is the next power of two at or above maximum + 256: 0 + 256 is 256 itself,
    // while 257 + 256 = 513 needs 1024.
    struct Case { int maximum, capacity; } cases[] = {{0, 256}, {1, 512}, {256, 512}, {257, 1024}, {44100, 65536}};
    for (const auto& c : cases) EXPECT_EQ(DelayLine(&env, c.maximum).getCapacity(), c.capacity) << c.maximum;
}

// Runs a counting signal through a DelayFilter in random pieces and checks it against the signal
// shifted by the expected delay, zeros first.
static void checkDelay(wave::Environment& env, wave::DelayFilter& delay, CountingSource& src, int expected,
                       std::mt19937& rng, int total) {
    // Starting at 1 tells the first real sample from the leading zeros. The delay must have been
    // restarted just before this call, or samples of an earlier run would appear in place of those
    // zeros.
    src.next = 1.0f;
    std::uniform_int_distribution<int> piece(1, 256);
    int produced = 0;
    while (produced < total) {
        const int n = piece(rng);
        env.beginBlock();
        const float* out = delay.getOutputData(n, 0);
        for (int i = 0; i < n; ++i) {
            const int t = produced + i;
            // With a delay of 3, samples 0 to 2 are zero and sample 3 is 3 - 3 + 1 = 1, the first
            // value of the source.
            const float want = t < expected ? 0.0f : float(t - expected + 1);
            ASSERT_EQ(out[i], want) << "delay " << expected << " sample " << t;
        }
        env.advance(n, 0);
        produced += n;
    }
}

TEST(DelayFilter, DelaysByExactWholeSamplesForRandomPieces) {
    std::mt19937 rng(1234);
    wave::Environment env;
    CountingSource src(&env);
    const int maximum = 1000;
    wave::DelayFilter delay(&env, maximum);
    delay.setInput(&src);
    // The values lie at the edges: no delay, one sample, just below and exactly one block, and
    // just below and exactly the maximum.
    for (int d : {0, 1, 255, 256, 999, 1000}) {
        delay.setExtraSamples(d);
        // Called directly to apply the new setting and restart the line, as a change of rate
        // would.
        delay.sampleRateChanged();
        EXPECT_EQ(delay.getDelay(), d);
        checkDelay(env, delay, src, d, rng, 5000);
    }
    // Seconds follow the rate: 1/128 s at 48 kHz is 375 samples, recomputed (and restarted) on a rate
    // change; the product is truncated.
    delay.setExtraSamples(3);
    delay.setDelaySeconds(0.0078125f);
    env.setSampleRate(48000.0f);
    // 375 samples from the seconds plus the 3 extra samples.
    EXPECT_EQ(delay.getDelay(), 378);
    checkDelay(env, delay, src, 378, rng, 3000);
    delay.setDelaySeconds(0.01f); // just below 10 ms in single precision: 479.99998 -> 479
    delay.sampleRateChanged();
    // The truncated 479 plus the 3 extra samples; rounding would have given 483.
    EXPECT_EQ(delay.getDelay(), 482);
}

TEST(DelayFilter, DelayBeyondTheMaximumIsHeldAtTheMaximum) {
    std::mt19937 rng(99);
    wave::Environment env;
    CountingSource src(&env);
    wave::DelayFilter delay(&env, 300);
    delay.setInput(&src);
    delay.setDelaySeconds(0.05f); // 2205 samples at 44.1 kHz, far beyond the line
    delay.sampleRateChanged();
    EXPECT_EQ(delay.getDelay(), 300);
    checkDelay(env, delay, src, 300, rng, 4000);
    env.setSampleRate(192000.0f);
    // 0.05 s is now 9600 samples, still held at 300.
    EXPECT_EQ(delay.getDelay(), 300);
    delay.setDelaySeconds(-1.0f);
    delay.sampleRateChanged();
    EXPECT_EQ(delay.getDelay(), 0);
    // The product with the rate is far beyond what an int can hold, and the result must still be
    // the maximum.
    delay.setDelaySeconds(1e30f);
    delay.sampleRateChanged();
    EXPECT_EQ(delay.getDelay(), 300);
    DelayLine line(&env, 10);
    // The line applies the limit by itself too, without a filter around it.
    line.setDelay(1 << 30);
    EXPECT_EQ(line.getDelay(), 10);
}

TEST(MirroredSampleBuffer, LastPeriodIsContiguousFromTheWritePosition) {
    std::mt19937 rng(7);
    for (int period : {1, 4, 64, 100}) {
        // A negative start puts the first samples before position 0, up to one whole period early.
        for (int start : {0, -1, -period / 2, -period}) {
            MirroredSampleBuffer buffer(period, start);
            std::vector<float> history(std::size_t(period), 0.0f); // circular view of the last N
            // Pieces of up to two periods include single writes that overwrite the whole buffer.
            std::uniform_int_distribution<int> piece(1, 2 * period);
            float value = 1.0f;
            long written = start; // virtual position of the next sample
            for (int step = 0; step < 200; ++step) {
                const int n = piece(rng);
                std::vector<float> samples(static_cast<std::size_t>(n));
                for (float& s : samples) s = value++;
                buffer.write(samples.data(), n);
                for (int i = 0; i < n; ++i) {
                    const long p = written + i;
                    // The double remainder keeps the index from going negative: with period 4,
                    // position -1 gives (-1 + 4) % 4 = 3.
                    history[std::size_t(((p % period) + period) % period)] = samples[std::size_t(i)];
                }
                written += n;
                const int pos = buffer.getPosition();
                // Before position 0 is reached, the position is reported as a negative number, and
                // there is no full period to compare yet.
                if (written < 0) {
                    ASSERT_EQ(long(pos), written); // still before the start
                    continue;
                }
                ASSERT_LT(pos, period);
                ASSERT_EQ(long(pos), ((written % period) + period) % period);
                // The N samples from the write position are the last N written, oldest first.
                for (int i = 0; i < period; ++i) {
                    // Only the reference index wraps. With period 4 and position 3, the buffer is
                    // read at 3, 4, 5 and 6, which must match history entries 3, 0, 1 and 2.
                    ASSERT_EQ(buffer.data()[pos + i], history[std::size_t((pos + i) % period)])
                        << "period " << period << " start " << start << " step " << step << " i " << i;
                }
            }
        }
    }
}

TEST(Graph, PiecesLongerThanABlockAreCutToTheBlock) {
    // Buffers hold one block; a longer request must not write past them (checked under ASan).
    wave::Environment env;
    // The request passes through three nodes, so the cut to one block has to hold in the delay,
    // the filter and the source alike.
    CountingSource src(&env);
    AddOne filter(&env);
    filter.setInput(&src);
    wave::DelayFilter delay(&env, 10);
    delay.setInput(&filter);
    env.beginBlock();
    const float* out = delay.getOutputData(100000, 0);
    EXPECT_EQ(src.next, 256.0f); // the source produced exactly one block
    // The source's first value 0 plus 1 from the filter; no delay has been set, so it comes out at
    // once.
    EXPECT_EQ(out[0], 1.0f);
    env.advance(256, 0);
}
