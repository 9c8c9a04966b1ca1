// Processing-mode changes built off the audio thread: the old path plays until the new one is
// ready, then the new one runs exactly as a path built in the block of the change would.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "orvella_processor_harness.h"

using namespace ptest;
using namespace equaliser;

namespace {

constexpr int kBlock = 256;

struct Rig {
    std::vector<float> inL, inR, outL, outR;
    int position = 0;
    explicit Rig(int n) : inL(std::size_t(n)), inR(std::size_t(n)), outL(std::size_t(n)), outR(std::size_t(n)) {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> d(-0.25f, 0.25f);
        for (int i = 0; i < n; ++i) {
            inL[std::size_t(i)] = d(rng);
            inR[std::size_t(i)] = d(rng);
        }
    }
};

// Renders block number b of the rig's input into its output.
void block(OrvellaProcessor& p, Rig& r, int b) {
    const float* ins[2] = {r.inL.data() + b * kBlock, r.inR.data() + b * kBlock};
    float* outs[2] = {r.outL.data() + b * kBlock, r.outR.data() + b * kBlock};
    p.process(ins, 2, outs, 2, kBlock, nullptr);
}

void setUpBands(OrvellaProcessor& p) {
    setBand(p, 0, 0, 120.0, 6.0f, 0.7f);
    setBand(p, 1, 0, 2500.0, -9.0f, 2.0f);
    setBand(p, 2, 3, 9000.0, 4.0f, 0.7f, 1, 0);
    p.globals.autoGain.setValue(2.0f, 0);
}

std::unique_ptr<OrvellaProcessor> processorIn(int mode, int resolution) {
    auto p = make();
    setUpBands(*p);
    p->globals.processingResolution.setValue(float(resolution), 0);
    p->globals.processingMode.setValue(float(mode), 0);
    return p;
}

// Blocks until the worker has built what was asked, then renders blocks until the path runs.
int renderUntilBuilt(OrvellaProcessor& p, Rig& r, int b, int wanted) {
    for (int guard = 0; guard < 50 && p.getBuiltMode() != wanted; ++guard) {
        p.waitForPathBuild();
        block(p, r, b++);
    }
    return b;
}

TEST(OrvellaModeSwitch, OffTheAudioThreadTheOldPathPlaysUntilTheNewOneRunsAsIfBuiltInTheBlock) {
    struct Case {
        int from, to, resolution;
    };
    const Case cases[] = {{0, 2, 1}, {0, 1, 1}, {2, 1, 0}, {1, 0, 1}, {1, 2, 3}, {2, 0, 1}};
    const int blocks = 2 * 44100 / kBlock;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " resolution " << c.resolution);
        Rig live(blocks * kBlock), old(blocks * kBlock), fresh(blocks * kBlock);
        // live switches off the audio thread; old stays in the first mode; fresh runs the second
        // from the start.
        auto p = processorIn(c.from, c.resolution);
        auto q = processorIn(c.from, c.resolution);
        auto f = processorIn(c.to, c.resolution);
        block(*p, live, 0);
        block(*q, old, 0);
        block(*f, fresh, 0);
        p->setRebuildsOffThread(true);
        ASSERT_EQ(p->getBuiltMode(), c.from);

        p->globals.processingMode.setValue(float(c.to), 0);
        EXPECT_EQ(int(p->getLatency()), getModeLatency(c.to, c.resolution, 44100.0f));
        block(*p, live, 1);
        block(*q, old, 1);
        // The block that applied the change still ran the old path, bit for bit.
        EXPECT_EQ(p->getBuiltMode(), c.from);
        for (int i = kBlock; i < 2 * kBlock; ++i) {
            ASSERT_EQ(live.outL[std::size_t(i)], old.outL[std::size_t(i)]) << i;
            ASSERT_EQ(live.outR[std::size_t(i)], old.outR[std::size_t(i)]) << i;
        }
        const int b = renderUntilBuilt(*p, live, 2, c.to);
        ASSERT_EQ(p->getBuiltMode(), c.to);
        EXPECT_FALSE(p->isPathPending());
        for (int k = b; k < blocks; ++k) block(*p, live, k);
        for (int k = 1; k < blocks; ++k) block(*f, fresh, k);
        // Once the new path has filled its delays and kernels it is the path of the new mode.
        double worst = 0.0;
        for (int i = blocks * kBlock - 8192; i < blocks * kBlock; ++i) {
            worst = std::max(worst, double(std::fabs(live.outL[std::size_t(i)] - fresh.outL[std::size_t(i)])));
            worst = std::max(worst, double(std::fabs(live.outR[std::size_t(i)] - fresh.outR[std::size_t(i)])));
        }
        EXPECT_LT(worst, 1e-5);
    }
}

TEST(OrvellaModeSwitch, ChangesDuringABuildEndOnTheLatestModeAndResolution) {
    const int blocks = 2 * 44100 / kBlock;
    Rig live(blocks * kBlock), fresh(blocks * kBlock);
    auto p = processorIn(0, 1);
    auto f = processorIn(1, 3);
    p->setRebuildsOffThread(true);
    block(*p, live, 0);
    block(*f, fresh, 0);
    // Linear Phase at "Maximum" is asked for, then Natural Phase before it is ready, then another
    // resolution: what runs in the end is the last request.
    p->globals.processingResolution.setValue(4.0f, 0);
    p->globals.processingMode.setValue(2.0f, 0);
    block(*p, live, 1);
    p->globals.processingMode.setValue(1.0f, 0);
    block(*p, live, 2);
    p->globals.processingResolution.setValue(3.0f, 0);
    block(*p, live, 3);
    int b = 4;
    for (int guard = 0; guard < 50 && p->isPathPending(); ++guard) {
        p->waitForPathBuild();
        block(*p, live, b++);
    }
    EXPECT_EQ(p->getBuiltMode(), 1);
    EXPECT_EQ(p->getLatency(), 320u);
    ASSERT_NE(p->getKernelPlan(), nullptr);
    EXPECT_EQ(p->getKernelPlan()->kernelLength, 512);
    for (int k = b; k < blocks; ++k) block(*p, live, k);
    for (int k = 1; k < blocks; ++k) block(*f, fresh, k);
    double worst = 0.0;
    for (int i = blocks * kBlock - 8192; i < blocks * kBlock; ++i)
        worst = std::max(worst, double(std::fabs(live.outL[std::size_t(i)] - fresh.outL[std::size_t(i)])));
    EXPECT_LT(worst, 1e-5);
}

TEST(OrvellaModeSwitch, AProcessorGoesWhileItsPathIsBuilt) {
    // Destroyed with a build under way, one ready, and one handed back for freeing.
    for (int blocksAfter : {0, 1, 2}) {
        Rig r(4 * kBlock);
        auto p = processorIn(0, 4);
        p->setRebuildsOffThread(true);
        block(*p, r, 0);
        p->globals.processingMode.setValue(2.0f, 0);
        block(*p, r, 1);
        if (blocksAfter > 0) p->waitForPathBuild();
        for (int k = 0; k < blocksAfter; ++k) block(*p, r, 2 + k);
        p.reset();
    }
}

TEST(OrvellaModeSwitch, InTheBlockByDefault) {
    Rig r(2 * kBlock);
    auto p = processorIn(0, 1);
    EXPECT_FALSE(p->getRebuildsOffThread());
    block(*p, r, 0);
    p->globals.processingMode.setValue(2.0f, 0);
    block(*p, r, 1);
    EXPECT_EQ(p->getBuiltMode(), 2);
    EXPECT_NE(p->getOrvellaChannel(0)->getConvolver(), nullptr);
}

} // namespace
