// Host threads set parameters while the audio thread renders: the setters share one lock, as the
// host adapter's are, and the audio thread takes none. Built with ORVELLA_TSAN this must run
// without a report (fuzz/run.sh tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "orvella_processor_harness.h"

using namespace ptest;
using namespace framework;

namespace {

// Host threads setting random targets to value(target, uniform 0..1) under one shared lock, each
// pausing pauseMs after a change, until stop().
class Setters {
public:
    template <typename Value>
    Setters(int threads, std::uint32_t seed, const std::vector<AbstractPluginParameter*>& targets, Value value,
            int pauseMs) {
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([this, &targets, value, pauseMs, s = seed + std::uint32_t(t)] {
                std::mt19937 rng(s);
                std::uniform_int_distribution<std::size_t> pick(0, targets.size() - 1);
                std::uniform_real_distribution<float> u(0.0f, 1.0f);
                while (!done.load()) {
                    AbstractPluginParameter* q = targets[pick(rng)];
                    {
                        std::lock_guard<std::mutex> guard(hostLock);
                        q->setValue(value(q, u(rng)), GenericParameterOwner::FromHost);
                    }
                    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                }
            });
        }
    }
    ~Setters() { stop(); }
    void stop() {
        done.store(true);
        for (auto& t : workers) if (t.joinable()) t.join();
    }

private:
    std::mutex hostLock;
    std::atomic<bool> done{false};
    std::vector<std::thread> workers;
};

} // namespace

TEST(OrvellaProcessorThreads, FourSettersAgainstTheAudioThread) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        auto p = make();
        p->globals.processingMode.setValue(float(mode), 0);
        p->globals.autoGain.setValue(2.0f, 0);
        for (int k = 0; k < 4; ++k) setBand(*p, k, k, 200.0 * (k + 1), 3.0f, 1.0f);
        // Mode and resolution rebuild the whole path; they are set between runs, not here.
        std::vector<AbstractPluginParameter*> targets;
        for (std::int32_t i = 0; i < p->getParameterCount(); ++i)
            if (i != p->globals.processingMode.getIndex() && i != p->globals.processingResolution.getIndex())
                targets.push_back(p->getParameter(i));

        Setters setters(4, 17, targets, [](AbstractPluginParameter* q, float u) { return q->fromNormalized(u); }, 0);
        std::vector<float> in = sine(440.0, 256, 44100.0, 0.25), outL(256), outR(256);
        const float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {outL.data(), outR.data()};
        bool finite = true;
        for (int block = 0; block < 120; ++block) {
            p->process(ins, 2, outs, 2, 256, nullptr);
            for (int i = 0; i < 256; ++i) finite = finite && std::isfinite(outL[std::size_t(i)]) && std::isfinite(outR[std::size_t(i)]);
        }
        setters.stop();
        EXPECT_TRUE(finite);
    }
}

// The same with "Processing Mode" and "Processing Resolution" among the targets and the paths built
// on the worker thread: builds, installations and frees overlap the rendering and each other.
TEST(OrvellaProcessorThreads, ModeSwitchesBuiltOffTheAudioThread) {
    auto p = make();
    p->globals.autoGain.setValue(2.0f, 0);
    for (int k = 0; k < 4; ++k) setBand(*p, k, k, 200.0 * (k + 1), 3.0f, 1.0f);
    p->setRebuildsOffThread(true);
    AbstractPluginParameter* mode = &p->globals.processingMode;
    AbstractPluginParameter* resolution = &p->globals.processingResolution;
    std::vector<AbstractPluginParameter*> targets = {mode, resolution, mode};
    for (int k = 0; k < 4; ++k) targets.push_back(&p->getBand(k)->gain);

    // The longest kernels take long to build under the sanitizers: up to "Very High".
    Setters setters(
        2, 5, targets,
        [&](AbstractPluginParameter* q, float u) { return q == resolution ? std::round(u * 3.0f) : q->fromNormalized(u); },
        2);
    std::vector<float> in = sine(440.0, 256, 44100.0, 0.25), outL(256), outR(256);
    const float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {outL.data(), outR.data()};
    bool finite = true;
    int installed = 0, last = p->getBuiltMode();
    for (int block = 0; block < 400; ++block) {
        p->process(ins, 2, outs, 2, 256, nullptr);
        for (int i = 0; i < 256; ++i) finite = finite && std::isfinite(outL[std::size_t(i)]) && std::isfinite(outR[std::size_t(i)]);
        if (p->getBuiltMode() != last) ++installed;
        last = p->getBuiltMode();
        if (block % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    setters.stop();
    EXPECT_TRUE(finite);
    EXPECT_GT(installed, 0);
    // Left alone, it ends on the path the parameters name (the setters' last changes reach it with
    // the next block).
    for (int guard = 0; guard < 50 && (guard == 0 || p->isPathPending()); ++guard) {
        p->waitForPathBuild();
        p->process(ins, 2, outs, 2, 256, nullptr);
    }
    EXPECT_EQ(p->getBuiltMode(), p->getRunningMode());
}
