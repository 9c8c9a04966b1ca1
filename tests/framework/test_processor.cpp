#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "framework/FiniteSamples.h"

using namespace framework;

namespace {

using MidiItem = GenericPluginProcessor::MidiItem;

MidiItem noteOn(std::uint8_t note, std::uint32_t offset) { return MidiItem{0x90, note, 100, offset}; }
MidiItem cc(std::uint8_t controller, std::uint8_t value, std::uint32_t offset = 0) {
    return MidiItem{0xB0, controller, value, offset};
}

class ProcessorTest : public ::testing::Test {
protected:
    ControlWordGuard guard;
};

// Piece boundaries of one block: MIDI items split it, pieces never exceed 256 samples.
TEST_F(ProcessorTest, BlocksAreCutIntoPiecesAtMidiOffsets) {
    struct Case {
        const char* name;
        std::int32_t frames;
        std::vector<std::uint32_t> offsets;
        std::vector<std::int32_t> pieces;
        std::vector<std::uint64_t> decodedAt;
    };
    const std::vector<Case> cases = {
        {"no MIDI", 1000, {}, {256, 256, 256, 232}, {}},
        {"two items at 10", 300, {10, 10}, {10, 256, 34}, {10, 10}},
        {"offset past the block", 512, {5000}, {256, 256}, {512}},
        {"offset 0xFFFFFFFF", 100, {0xFFFFFFFFu}, {100}, {100}},
        {"late item after an early one", 600, {300, 100}, {256, 44, 256, 44}, {300, 300}},
        {"item at the block end", 512, {512}, {256, 256}, {512}},
        {"large block", 4096, {}, std::vector<std::int32_t>(16, 256), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestProcessor p;
        HostBlock block(2, c.frames);
        for (std::uint32_t o : c.offsets) p.receiveMidiMessage(noteOn(60, o));
        block.run(p);
        EXPECT_EQ(p.probe(0).pieces, c.pieces);
        EXPECT_EQ(p.probe(1).pieces, c.pieces);
        std::vector<std::uint64_t> decoded;
        for (const auto& n : p.notes) decoded.push_back(n.position);
        EXPECT_EQ(decoded, c.decodedAt);
    }
}

// The output is the input, sample for sample, whatever the block size and piece boundaries.
TEST_F(ProcessorTest, OutputFollowsInputAcrossPiecesAndBlocks) {
    TestProcessor p;
    std::int64_t n = 0;
    for (std::int32_t frames : {1, 255, 256, 257, 1000, 0, 4099, 3}) {
        HostBlock block(2, frames);
        for (std::int32_t i = 0; i < frames; ++i) {
            block.in[0][std::size_t(i)] = testSignal(n + i);
            block.in[1][std::size_t(i)] = -testSignal(n + i);
        }
        p.receiveMidiMessage(noteOn(1, std::uint32_t(frames / 3)));
        block.run(p);
        for (std::int32_t i = 0; i < frames; ++i) {
            ASSERT_EQ(block.out[0][std::size_t(i)], testSignal(n + i)) << "frames " << frames << " sample " << i;
            ASSERT_EQ(block.out[1][std::size_t(i)], -testSignal(n + i));
        }
        n += frames;
    }
    EXPECT_EQ(p.getEnvironment()->getPosition(), std::uint64_t(n));
}

TEST_F(ProcessorTest, EmptyBlockDecodesMidiAndWritesFlags) {
    TestProcessor p;
    RecordingAdapter adapter;
    p.setAdapter(&adapter);
    HostBlock block(2, 0);

    std::uint32_t flags = 1;
    block.run(p, &flags);
    EXPECT_EQ(flags, 3u);
    EXPECT_TRUE(adapter.notifications.empty()); // nothing decoded, no notification

    p.receiveMidiMessage(noteOn(64, 20));
    flags = 0;
    block.run(p, &flags);
    EXPECT_EQ(flags, 0u);
    ASSERT_EQ(p.notes.size(), 1u);
    EXPECT_EQ(adapter.notifications, std::vector<std::int32_t>{-1});
    EXPECT_TRUE(p.probe(0).pieces.empty());
    EXPECT_EQ(p.getEnvironment()->getPosition(), 0u);

    // Negative frame counts from a host are empty blocks.
    p.process(block.inPointers.data(), 2, block.outPointers.data(), 2, -5, &flags);
    EXPECT_TRUE(p.probe(0).pieces.empty());
}

TEST_F(ProcessorTest, BlockEntrySetsTheControlWord) {
#ifdef HARNESS_HAVE_MXCSR
    _mm_setcsr(0x1F80);
    TestProcessor p;
    HostBlock block(2, 64);
    block.run(p);
    EXPECT_EQ(_mm_getcsr() & 0xFFFFu, 0x9FC0u);
    // Denormals now flush: the smallest normal halved is 0.
    volatile float tiny = std::numeric_limits<float>::min();
    volatile float half = tiny * 0.5f;
    EXPECT_EQ(half, 0.0f);
#else
    GTEST_SKIP() << "no SSE control word on this target";
#endif
}

// Changes made inside a batch stay queued until the batch closes, then apply once per parameter,
// in the order of their first change, with the latest value.
TEST_F(ProcessorTest, BatchHoldsChangesUntilItCloses) {
    TestProcessor p;
    HostBlock block(2, 256);
    p.beginUpdate();
    p.beginUpdate();
    p.other.setValue(1.0f, GenericParameterOwner::FromHost);
    p.gain.setValue(0.5f, GenericParameterOwner::FromHost);
    p.other.setValue(2.0f, GenericParameterOwner::FromHost);
    block.run(p);
    EXPECT_TRUE(p.applied.empty());
    p.endUpdate();
    block.run(p);
    EXPECT_TRUE(p.applied.empty());
    p.endUpdate();
    p.endUpdate(); // unmatched: the count stays at 0
    EXPECT_EQ(p.getUpdateNestCount(), 0);
    block.run(p);
    const std::int32_t other = p.other.getIndex(), gain = p.gain.getIndex();
    EXPECT_EQ(p.applied, (std::vector<std::int32_t>{other, gain}));
    EXPECT_EQ(p.other.getValue(), 2.0f);
    EXPECT_EQ(p.testChannels[0]->seen, p.applied);
    EXPECT_FLOAT_EQ(p.testChannels[0]->volume.gain.getTarget(), 0.5f);
}

// A host that sends far more changes than the queue holds: the next block applies each changed
// parameter once, with its latest value, and nothing is lost when the queue overflowed.
TEST_F(ProcessorTest, FloodOfChangesAppliesEachParameterOnce) {
    TestProcessor p;
    HostBlock block(2, 256);
    for (int i = 0; i < 200000; ++i) {
        p.other.setValue(float(i % 10), GenericParameterOwner::FromHost);
        p.gain.setValue(float(i % 3) * 0.25f, GenericParameterOwner::FromHost);
    }
    p.other.setValue(7.0f, GenericParameterOwner::FromHost);
    block.run(p);
    std::vector<std::int32_t> sorted = p.applied;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
    EXPECT_NE(std::find(p.applied.begin(), p.applied.end(), p.other.getIndex()), p.applied.end());
    EXPECT_FLOAT_EQ(p.testChannels[0]->volume.gain.getTarget(), p.gain.getValue());
    // What the overflow left behind is applied once more at most; then all is quiet.
    block.run(p);
    p.applied.clear();
    block.run(p);
    EXPECT_TRUE(p.applied.empty());
}

// A change slides over the ramp time; after the all-parameters marker it is in force at once.
TEST_F(ProcessorTest, AllParametersMarkerMakesRampsJump) {
    for (bool marker : {false, true}) {
        SCOPED_TRACE(marker ? "with marker" : "without marker");
        TestProcessor p;
        HostBlock block(2, 256);
        for (auto& v : block.in) std::fill(v.begin(), v.end(), 1.0f);
        block.run(p);
        block.run(p);
        p.gain.setValue(-1.0f, GenericParameterOwner::FromHost);
        if (marker) p.parameterChanged(-1, 0.0f, GenericParameterOwner::FromHost);
        block.run(p);
        if (marker) {
            EXPECT_EQ(block.out[0][0], -1.0f);
            EXPECT_EQ(block.out[0][255], -1.0f);
        } else {
            EXPECT_GT(block.out[0][0], 0.9f);     // still near the old value
            EXPECT_GT(block.out[0][255], -0.99f); // 20 ms is longer than a piece
        }
    }
}

TEST_F(ProcessorTest, ParameterChangesFromTheProcessorSideAreReported) {
    TestProcessor p;
    RecordingAdapter adapter;
    p.setAdapter(&adapter);
    p.other.setValue(3.0f, GenericParameterOwner::FromHost);
    EXPECT_TRUE(adapter.reported.empty());
    p.other.setValue(4.0f, 0);
    EXPECT_EQ(adapter.reported, std::vector<std::int32_t>{p.other.getIndex()});
}

// A controller mapped to "Gain" moves it from the message's offset on, reports it to the host, and
// the block's notification names the controller.
TEST_F(ProcessorTest, MappedControllerMovesParameterAtItsOffset) {
    TestProcessor p;
    RecordingAdapter adapter;
    p.setAdapter(&adapter);
    ASSERT_TRUE(p.getControllerMapping()->setEntry(7, std::uint32_t(p.gain.getIndex())));
    HostBlock block(2, 512);
    for (auto& v : block.in) std::fill(v.begin(), v.end(), 1.0f);
    p.receiveMidiMessage(cc(7, 0, 100));
    block.run(p);

    EXPECT_FLOAT_EQ(p.gain.getValue(), -1.0f);
    EXPECT_EQ(adapter.reported, std::vector<std::int32_t>{p.gain.getIndex()});
    EXPECT_EQ(adapter.notifications, std::vector<std::int32_t>{7});
    EXPECT_EQ(p.probe(0).pieces, (std::vector<std::int32_t>{100, 256, 156}));
    // Unity up to the message, then the gain starts its glide down from the message on.
    for (std::size_t i = 0; i <= 100; ++i) ASSERT_EQ(block.out[0][i], 1.0f) << i;
    EXPECT_LT(block.out[0][101], 1.0f);
    for (std::size_t i = 102; i < 512; ++i) ASSERT_LT(block.out[0][i], block.out[0][i - 1]) << i;
}

TEST_F(ProcessorTest, ControllerEntriesThatNameNothingAreIgnored) {
    struct Target : ControllerTarget {
        void setControllerValue(float v) override { values.push_back(v); }
        std::vector<float> values;
    } target;
    TestProcessor p;
    RecordingAdapter adapter;
    p.setAdapter(&adapter);
    p.addControllerTarget(&target);
    ControllerMapping& map = *p.getControllerMapping();
    // The map accepts any identifier below 0x200000 until told the target counts, as a file may hold.
    ASSERT_TRUE(map.setEntry(1, 200));
    ASSERT_TRUE(map.setEntry(2, ControllerMapping::kExtraTargetBase));
    ASSERT_TRUE(map.setEntry(3, ControllerMapping::kExtraTargetBase + 5));

    const float before = p.gain.getValue();
    p.controlChange(1, 0.5f);
    EXPECT_EQ(p.getLastController(), 1);
    p.controlChange(2, 0.25f);
    p.controlChange(3, 0.75f);
    p.controlChange(4, 0.75f); // unassigned
    p.controlChange(128, 0.75f);
    p.controlChange(-3, 0.75f);
    EXPECT_EQ(p.getLastController(), -3);
    EXPECT_EQ(target.values, std::vector<float>{0.25f});
    EXPECT_EQ(p.gain.getValue(), before);
    EXPECT_TRUE(adapter.reported.empty());
}

TEST_F(ProcessorTest, ReceiveMidiDisabledKeepsMessagesOut) {
    TestProcessor p;
    RecordingAdapter adapter;
    p.setAdapter(&adapter);
    HostBlock block(2, 64);
    p.receiveMidi.setValue(1.0f, GenericParameterOwner::FromHost);
    block.run(p);
    EXPECT_EQ(p.getMidiState(), 1);
    ASSERT_EQ(p.notes.size(), 1u); // the note-off that switching MIDI off sends
    EXPECT_FALSE(p.notes[0].on);
    EXPECT_EQ(p.notes[0].velocity, 1.0f);

    p.receiveMidiMessage(noteOn(60, 0));
    p.receiveMidiMessage(MidiItem{0xC0, 3, 0, 0});
    block.run(p);
    EXPECT_EQ(p.notes.size(), 1u);
    EXPECT_TRUE(adapter.programs.empty());
    EXPECT_TRUE(adapter.notifications.empty());

    p.receiveMidi.setValue(0.4f, GenericParameterOwner::FromHost); // rounds to 0: receives again
    p.receiveMidiMessage(noteOn(60, 0));
    block.run(p);
    EXPECT_EQ(p.notes.size(), 2u);
}

TEST_F(ProcessorTest, ProgramChangeReachesTheAdapterWithTheBank) {
    TestProcessor p;
    RecordingAdapter adapter;
    p.setAdapter(&adapter);
    p.receiveMidiMessage(cc(0, 2));
    p.receiveMidiMessage(cc(32, 5));
    p.receiveMidiMessage(MidiItem{0xC2, 7, 0, 0});
    HostBlock block(2, 32);
    block.run(p);
    ASSERT_EQ(adapter.programs.size(), 1u);
    EXPECT_EQ(adapter.programs[0].bank, 261);
    EXPECT_EQ(adapter.programs[0].program, 7);
    EXPECT_EQ(adapter.notifications, std::vector<std::int32_t>{-1}); // bank selects are no control changes
}

TEST_F(ProcessorTest, FreeRunningBeatPhase) {
    TestProcessor p;
    HostBlock block(2, 512);
    p.setTransport(120.0, 0.0);
    block.run(p);
    p.setTransport(120.0, 0.0);
    const double step = 512.0 * 120.0 / (44100.0 * 60.0);
    EXPECT_NEAR(p.getBeatPhase(), step, 1e-6);
    EXPECT_NEAR(p.lastBeat, 0.0232199f, 1e-6f);
    block.run(p);
    p.setTransport(120.0, 0.0);
    EXPECT_NEAR(p.getBeatPhase(), 2 * step, 1e-6);

    // The host moves: its position is taken as it is.
    p.setTransport(120.0, 255.99);
    EXPECT_NEAR(p.getBeatPhase(), 255.99, 1e-9);
    block.run(p);
    p.setTransport(120.0, 255.99); // stopped: runs on and wraps at 256 beats
    EXPECT_NEAR(p.getBeatPhase(), 255.99 + step - 256.0, 1e-5);
    EXPECT_EQ(p.lastTempo, 120.0f);

    // A tempo that is not a number leaves the phase where it was.
    const double phase = p.getBeatPhase();
    block.run(p);
    p.setTransport(std::numeric_limits<double>::quiet_NaN(), 255.99);
    EXPECT_NEAR(p.getBeatPhase(), phase, 1e-9);

    p.reset();
    EXPECT_EQ(p.getBeatPhase(), 0.0);
    EXPECT_EQ(p.getCurrentBlockLength(), 0);
}

// Host input that is not finite enters as 0: a stateful filter in the graph stays finite.
TEST_F(ProcessorTest, NonFiniteInputDoesNotPoisonTheGraph) {
    TestProcessor p;
    p.probe(0).smoothing = true;
    p.probe(1).smoothing = true;
    HostBlock block(2, 300);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < 300; ++i) {
        block.in[0][i] = i % 3 == 0 ? nan : 1.0f;
        block.in[1][i] = i % 2 == 0 ? -inf : 1.0f;
    }
    block.run(p);
    for (std::size_t i = 0; i < 300; ++i) {
        ASSERT_TRUE(std::isfinite(block.out[0][i])) << i;
        ASSERT_TRUE(std::isfinite(block.out[1][i])) << i;
    }
    for (auto& v : block.in) std::fill(v.begin(), v.end(), 1.0f);
    for (int b = 0; b < 4; ++b) block.run(p);
    EXPECT_NEAR(block.out[0][299], 1.0f, 1e-6f);
    EXPECT_NEAR(block.out[1][299], 1.0f, 1e-6f);
}

// The graph's own output that is not finite (a filter state that overflowed) leaves as 0, and
// the graph restarts clean; finite output is left as it is.
TEST_F(ProcessorTest, NonFiniteOutputIsZeroedAndTheGraphRestarts) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double poison : {inf, -inf, std::nan("")}) {
        SCOPED_TRACE(poison);
        TestProcessor p;
        for (std::int32_t c = 0; c < 2; ++c) {
            p.probe(c).smoothing = true;
            p.probe(c).clearOnRestart();
        }
        HostBlock block(2, 300);
        for (auto& v : block.in) std::fill(v.begin(), v.end(), 1.0f);
        for (int b = 0; b < 4; ++b) block.run(p);
        const std::vector<float> clean = block.out[1];
        p.probe(0).state = poison;
        block.run(p);
        for (std::size_t i = 0; i < 300; ++i) ASSERT_TRUE(std::isfinite(block.out[0][i])) << i;
        // The first piece: channel 0 all zeros, channel 1 as before.
        for (std::size_t i = 0; i < 256; ++i) {
            ASSERT_EQ(block.out[0][i], 0.0f) << i;
            ASSERT_EQ(block.out[1][i], clean[i]) << i;
        }
        // Restarted from the next piece on: both low passes start from 0 and settle on the input.
        EXPECT_EQ(block.out[0][256], 0.5f);
        EXPECT_EQ(block.out[1][256], 0.5f);
        block.run(p);
        EXPECT_NEAR(block.out[0][299], 1.0f, 1e-6f);
        EXPECT_EQ(block.out[0], block.out[1]);
    }
}

// Every kind of host sample, in the four-sample groups and in the tail: not finite becomes +0,
// beyond +-1e9 becomes +-1e9, anything else (-0 and subnormals included) keeps its bits.
TEST(FiniteSamples, EachSampleIsZeroedBoundedOrKeptWhereverItStands) {
    auto fromBits = [](std::uint32_t b) {
        float v;
        std::memcpy(&v, &b, 4);
        return v;
    };
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in, out;
    };
    const Case cases[] = {
        {fromBits(0x7FC00000u), 0.0f},  {fromBits(0xFFC00001u), 0.0f}, {fromBits(0x7F800001u), 0.0f},
        {inf, 0.0f},                    {-inf, 0.0f},                  {0.0f, 0.0f},
        {-0.0f, -0.0f},                 {fromBits(1u), fromBits(1u)},  {fromBits(0x80000001u), fromBits(0x80000001u)},
        {1e9f, 1e9f},                   {-1e9f, -1e9f},                {std::nextafter(1e9f, 2e9f), 1e9f},
        {std::nextafter(-1e9f, -2e9f), -1e9f}, {std::nextafter(1e9f, 0.0f), std::nextafter(1e9f, 0.0f)},
        {3e38f, 1e9f},                  {-3e38f, -1e9f},               {0.25f, 0.25f},
        {-123.5f, -123.5f},
    };
    const std::size_t n = std::size(cases);
    auto bits = [](float v) {
        std::uint32_t b;
        std::memcpy(&b, &v, 4);
        return b;
    };
    // Every rotation of the table, so each value meets every lane and the tail.
    for (std::size_t shift = 0; shift < n; ++shift) {
        std::vector<float> in(n), copied(n, 7.0f);
        for (std::size_t i = 0; i < n; ++i) in[i] = cases[(i + shift) % n].in;
        std::vector<float> scrubbed = in;
        copyFiniteSamples(in.data(), copied.data(), std::int32_t(n));
        scrubNonFiniteSamples(scrubbed.data(), std::int32_t(n));
        for (std::size_t i = 0; i < n; ++i) {
            const Case& c = cases[(i + shift) % n];
            ASSERT_EQ(bits(copied[i]), bits(c.out)) << "input bits " << std::hex << bits(c.in);
            ASSERT_EQ(bits(scrubbed[i]), bits(c.out)) << "input bits " << std::hex << bits(c.in);
        }
    }
    // The output guard: each value alone at every place of a run of ordinary samples, so that
    // it meets every lane and the tail. In range means the scrub keeps every bit.
    for (const Case& c : cases) {
        for (std::int32_t length : {1, 3, 4, 7, 8, 9, 16, 17, 35}) {
            for (std::int32_t at = 0; at < length; ++at) {
                std::vector<float> run(std::size_t(length), 0.5f);
                run[std::size_t(at)] = c.in;
                const bool kept = bits(c.in) == bits(c.out);
                EXPECT_EQ(samplesInRange(run.data(), length), kept) << std::hex << bits(c.in) << " at " << at;
                std::vector<float> copy(std::size_t(length), 7.0f);
                EXPECT_EQ(copyCheckingRange(run.data(), copy.data(), length), kept) << std::hex << bits(c.in);
                for (std::int32_t k = 0; k < length; ++k)
                    ASSERT_EQ(bits(copy[std::size_t(k)]), bits(run[std::size_t(k)])) << k;
                const bool nonFinite = !std::isfinite(c.in);
                EXPECT_EQ(scrubAndReportNonFinite(run.data(), length), nonFinite) << std::hex << bits(c.in);
                EXPECT_EQ(bits(run[std::size_t(at)]), bits(c.out)) << std::hex << bits(c.in);
            }
        }
    }
}

// Hosts that give fewer buffers than the processor expects, or null ones, get silence there.
TEST_F(ProcessorTest, MissingHostBuffersReadAsSilence) {
    TestProcessor p;
    p.setSideChainSupported(true);
    p.setSideChainConnected(true);
    HostBlock block(2, 300, 1); // one input for two channels and an active side chain
    std::fill(block.in[0].begin(), block.in[0].end(), 0.5f);
    block.run(p);
    EXPECT_EQ(block.out[0][299], 0.5f);
    EXPECT_EQ(block.out[1][0], 0.0f);
    EXPECT_EQ(block.out[1][299], 0.0f);

    // No input array at all, a null output channel, and more outputs than the bypass handles.
    std::vector<float> out0(300, -7.0f), out2(300, -7.0f);
    float* outs[3] = {out0.data(), nullptr, out2.data()};
    p.process(nullptr, 4, outs, 3, 300, nullptr);
    EXPECT_EQ(out0[0], 0.0f);
    EXPECT_EQ(out0[299], 0.0f);
    EXPECT_EQ(out2[0], -7.0f); // past two outputs nothing is written
    p.process(block.inPointers.data(), 1, nullptr, 2, 300, nullptr);
}

// Output channels beyond the processor's channels, and channels without an output node, are silent.
TEST_F(ProcessorTest, ChannelsWithoutOutputGiveSilence) {
    TestProcessor mono(1);
    HostBlock block(2, 64);
    std::fill(block.in[0].begin(), block.in[0].end(), 0.25f);
    std::fill(block.in[1].begin(), block.in[1].end(), 0.75f);
    block.run(mono);
    EXPECT_EQ(block.out[0][10], 0.25f);
    EXPECT_EQ(block.out[1][10], 0.0f);

    TestProcessor p;
    p.testChannels[1]->setOutput(nullptr);
    block.run(p);
    EXPECT_EQ(block.out[0][10], 0.25f);
    EXPECT_EQ(block.out[1][10], 0.0f);
}

TEST_F(ProcessorTest, SampleRateChangesRebuildProcessing) {
    TestProcessor p;
    p.getEnvironment()->setSampleRate(48000.0f);
    EXPECT_EQ(p.rebuilds, 1);
    p.reset(); // a reset is no rate change
    p.getEnvironment()->setSampleRate(48000.0f);
    EXPECT_EQ(p.rebuilds, 1);
    p.getEnvironment()->setSampleRate(96000.0f);
    EXPECT_EQ(p.rebuilds, 2);
}

TEST_F(ProcessorTest, InstancesAreCountedAndSourceListsSized) {
    struct Counted : GenericPluginProcessor {
        explicit Counted(int* created, int* destroyed) : GenericPluginProcessor(2), created(created), destroyed(destroyed) {
            setAudioSourceCount(3);
            setChannelLevelSourceCount(1);
            setSingleLevelSourceCount(2);
            setSpectrumSourceCount(1);
            initialize();
        }
        ~Counted() override { deinitialize(); }
        void createSharedObjects() override { ++*created; }
        void destroySharedObjects() override { ++*destroyed; }
        int* created;
        int* destroyed;
    };
    int created = 0, destroyed = 0;
    const std::int32_t before = GenericPluginProcessor::getInstanceCount();
    {
        auto a = std::make_unique<Counted>(&created, &destroyed);
        if (before == 0) {
            EXPECT_EQ(created, 1);
        }
        auto b = std::make_unique<Counted>(&created, &destroyed);
        EXPECT_EQ(GenericPluginProcessor::getInstanceCount(), before + 2);
        EXPECT_EQ(a->getAudioSources().size(), 3u);
        EXPECT_EQ(a->getLevelSources().size(), 4u);
        EXPECT_EQ(a->getSpectrumSources().size(), 1u);
        EXPECT_EQ(a->getMidiEchoQueue(), nullptr);
    }
    EXPECT_EQ(GenericPluginProcessor::getInstanceCount(), before);
    if (before == 0) {
        EXPECT_EQ(created, 1);
        EXPECT_EQ(destroyed, 1);
    }
}

} // namespace
