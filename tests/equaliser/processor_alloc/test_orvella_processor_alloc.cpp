// The equaliser processor allocates nothing while it renders: band moves, solo switches, channel
// mode, automatic gain, output stage and meter all run on storage made at construction.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "../orvella_processor_harness.h"

#include "tests/support/CountingAllocator.h"

namespace {

// Two sines in, two outputs, made before any count starts.
struct Stereo {
    explicit Stereo(int n) : inL(ptest::sine(700.0, n)), inR(ptest::sine(300.0, n)), outL(n), outR(n) {}
    std::vector<float> inL, inR, outL, outR;
    const float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
};

} // namespace

namespace {

TEST(OrvellaProcessorAllocation, RenderingAndParameterChangesAllocateNothing) {
    {
        const long a = allocations.load();
        auto* probe = new std::vector<float>(16);
        EXPECT_GT(allocations.load() - a, 0) << "the allocation probe counts";
        delete probe;
    }
    auto p = ptest::make();
    ASSERT_TRUE(p);
    const int n = 512;
    Stereo io(n);
    const float* const* ins = io.ins;
    float* const* outs = io.outs;
    p->globals.autoGain.setValue(2.0f, 0);
    // Warm up once (first rendering of every node).
    p->process(ins, 2, outs, 2, n, nullptr);

    const long before = allocations.load();
    for (int step = 0; step < 40; ++step) {
        const int band = step % 24;
        ptest::setBand(*p, band, step % 8, 100.0 * (1 + step), float(step % 13) - 6.0f, 0.5f + 0.1f * float(step % 9),
                       step % 9, step % 3);
        if (step % 7 == 0) p->globals.channelMode.setValue(float((step / 7) % 2), 0);
        if (step % 5 == 0) p->globals.soloBand.setValue(float(step % 10 == 0 ? band : -1), 0);
        p->globals.outputLevel.setValue(0.1f * float(step % 5), 0);
        p->globals.outputPan.setValue(0.2f * float(step % 3) - 0.2f, 0);
        p->globals.outputInvertPhase.setValue(float(step % 2), 0);
        if (step % 11 == 0) p->globals.autoGain.setValue(float(step % 3), 0);
        p->process(ins, 2, outs, 2, n, nullptr);
        p->process(ins, 2, outs, 2, 37, nullptr);
    }
    EXPECT_EQ(allocations.load() - before, 0);
}

} // namespace

namespace {

// Phase modes: band moves rebuild the kernels over time on storage made when the mode was applied.
TEST(OrvellaProcessorAllocation, PhaseModeKernelRebuildsAllocateNothing) {
    for (float mode : {1.0f, 2.0f}) {
        auto p = ptest::make();
        p->globals.processingMode.setValue(mode, 0);
        p->globals.autoGain.setValue(2.0f, 0);
        const int n = 512;
        Stereo io(n);
        const float* const* ins = io.ins;
        float* const* outs = io.outs;
        for (int i = 0; i < 40; ++i) p->process(ins, 2, outs, 2, n, nullptr);

        const long before = allocations.load();
        for (int step = 0; step < 60; ++step) {
            if (step % 4 == 0)
                ptest::setBand(*p, step % 24, step % 8, 100.0 * (1 + step), float(step % 13) - 6.0f, 0.8f, step % 9,
                               step % 3);
            if (step % 9 == 0) p->globals.soloBand.setValue(float(step % 18 == 0 ? 0 : -1), 0);
            p->process(ins, 2, outs, 2, n, nullptr);
        }
        EXPECT_EQ(allocations.load() - before, 0) << mode;
    }
}

} // namespace

namespace {

// What a switch to Natural Phase allocates depends on Natural Phase only: a processor that ran
// Linear Phase at "Maximum" (a grid of 65537 bins) does not size the band responses of the short
// kernel to the long one's grid.
TEST(OrvellaProcessorAllocation, NaturalPhaseAfterTheLongestKernelAllocatesForItsOwnGrid) {
    const int n = 512;
    Stereo io(n);
    const float* const* ins = io.ins;
    float* const* outs = io.outs;
    auto switchBytes = [&](float fromMode, float fromResolution) {
        auto p = ptest::make();
        for (int k = 0; k < 4; ++k) ptest::setBand(*p, k, 0, 200.0 * (k + 1), 4.0f, 0.5f, 2, 2);
        p->globals.processingResolution.setValue(fromResolution, 0);
        p->globals.processingMode.setValue(fromMode, 0);
        for (int i = 0; i < 4; ++i) p->process(ins, 2, outs, 2, n, nullptr);
        p->globals.processingMode.setValue(1.0f, 0);
        const long long before = allocatedBytes.load();
        p->process(ins, 2, outs, 2, n, nullptr);
        return allocatedBytes.load() - before;
    };
    const long long fresh = switchBytes(0.0f, 4.0f);
    const long long afterLong = switchBytes(2.0f, 4.0f);
    EXPECT_GT(fresh, 0);
    EXPECT_LT(afterLong, fresh + fresh / 2) << fresh << " bytes from Zero Latency";
}

} // namespace

namespace {

// With rebuilds off the audio thread a mode or resolution change allocates nothing on it: the
// worker builds the new path (and frees the old one) while the audio thread renders.
TEST(OrvellaProcessorAllocation, ModeSwitchesBuiltOffTheAudioThreadAllocateNothingOnIt) {
    const int n = 256;
    Stereo io(n);
    const float* const* ins = io.ins;
    float* const* outs = io.outs;
    auto p = ptest::make();
    for (int k = 0; k < 6; ++k) ptest::setBand(*p, k, k % 3, 150.0 * (k + 1), 5.0f, 0.8f, 2, k % 3);
    p->globals.autoGain.setValue(2.0f, 0);
    p->setRebuildsOffThread(true);
    for (int i = 0; i < 4; ++i) p->process(ins, 2, outs, 2, n, nullptr);

    struct Step {
        float mode, resolution;
    };
    // Zero Latency -> Linear Phase -> Natural Phase, the longest kernel, and back.
    const Step steps[] = {{2, 1}, {1, 1}, {0, 1}, {2, 4}, {1, 4}, {2, 0}, {0, 0}, {1, 2}};
    const long before = threadAllocations;
    for (const Step& s : steps) {
        p->globals.processingResolution.setValue(s.resolution, 0);
        p->globals.processingMode.setValue(s.mode, 0);
        for (int guard = 0; guard < 50 && (p->isPathPending() || p->getBuiltMode() != int(s.mode)); ++guard) {
            p->process(ins, 2, outs, 2, n, nullptr);
            p->waitForPathBuild();
        }
        EXPECT_EQ(p->getBuiltMode(), int(s.mode));
        // The new kernels are sampled and transformed over the blocks that follow.
        for (int i = 0; i < 200; ++i) p->process(ins, 2, outs, 2, n, nullptr);
    }
    EXPECT_EQ(threadAllocations - before, 0);
}

} // namespace
