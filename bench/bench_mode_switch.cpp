// A user switching the processing mode while playing: the mode cycles Zero Latency -> Linear
// Phase -> Natural Phase once a second, at 48 kHz in 64-frame blocks, stereo noise through 24 bells.
// Per resolution: the worst block and the blocks over 25 % and over 100 % of the block's time
// budget (1.33 ms), from the best of ORVELLA_BENCH_ROUNDS runs (default 3; the machine drifts);
// with the new path built in the block that applies the change (offline rendering) and on the
// worker thread (a realtime host).
#include "bench/bench.h"
#include "equaliser/OrvellaProcessor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace equaliser;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr int kBlocksPerSecond = int(kRate) / kBlock;
constexpr int kSwitches = 12;

struct Figures {
    double worst = 0.0;
    long over25 = 0, over100 = 0;
};

Figures run(int resolution, bool offThread) {
    std::unique_ptr<OrvellaProcessor> p(createOrvellaProcessor(2));
    p->setRebuildsOffThread(offThread);
    p->getEnvironment()->setSampleRate(float(kRate));
    p->globals.processingResolution.setValue(float(resolution), 0);
    for (int k = 0; k < OrvellaParameters::kBandCount; ++k) {
        EQParameterSet* s = p->getBand(k);
        s->frequency.setValue(float(std::log2(30.0 * std::exp(std::log(16000.0 / 30.0) * k / 23.0))), 0);
        s->gain.setValue(2.0f, 0);
        s->q.setValue(qToKnob(1.0f), 0);
        s->shape.setValue(0.0f, 0); // "Bell"
        s->state.setValue(1.0f, 0);
    }
    p->applyQueuedParameterChanges();
    p->rebuildProcessing();

    std::vector<float> in[2], out[2];
    unsigned seed = 1;
    for (int c = 0; c < 2; ++c) {
        in[c].resize(kBlock);
        out[c].resize(kBlock);
    }
    const float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[2] = {out[0].data(), out[1].data()};
    auto block = [&] {
        for (auto& c : in)
            for (float& v : c) {
                seed = seed * 1664525u + 1013904223u;
                v = (float(seed >> 9) / 8388608.0f - 1.0f) * 0.25f;
            }
        p->process(ins, 2, outs, 2, kBlock, nullptr);
    };
    // A second in Zero Latency to settle.
    for (int b = 0; b < kBlocksPerSecond; ++b) block();

    // Zero Latency -> Linear Phase -> Natural Phase -> Zero Latency ... ("Processing Mode" items:
    // 0 Zero Latency, 1 Natural Phase, 2 Linear Phase).
    const int cycle[3] = {2, 1, 0};
    const double budget = kBlock / kRate;
    using clock = std::chrono::steady_clock;
    double worst = 0.0;
    long over25 = 0, over100 = 0;
    for (int s = 0; s < kSwitches; ++s) {
        p->globals.processingMode.setValue(float(cycle[s % 3]), 0);
        for (int b = 0; b < kBlocksPerSecond; ++b) {
            const auto t0 = clock::now();
            block();
            const double t = std::chrono::duration<double>(clock::now() - t0).count();
            worst = std::max(worst, t);
            over25 += t > 0.25 * budget;
            over100 += t > budget;
        }
    }
    bench::keep(out[0][0]);
    return {worst, over25, over100};
}

void report(int resolution, bool offThread, const char* label) {
    const char* v = std::getenv("ORVELLA_BENCH_ROUNDS");
    const int rounds = v && std::atoi(v) > 0 ? std::atoi(v) : 3;
    Figures best;
    for (int r = 0; r < rounds; ++r) {
        const Figures f = run(resolution, offThread);
        if (r == 0 || f.worst < best.worst) best = f;
    }
    const double budget = kBlock / kRate;
    std::printf("  %-8s %-10s switches=%d blocks=%d worst_us=%.1f worst/budget=%.3f over25%%=%ld over100%%=%ld\n", label,
                offThread ? "off-thread" : "in-block", kSwitches, kSwitches * kBlocksPerSecond, best.worst * 1e6, best.worst / budget, best.over25,
                best.over100);
}

} // namespace

BENCHMARK_FIGURES("mode switch (48 kHz, blocks of 64, Zero Latency -> Linear Phase -> Natural Phase each second)") {
    std::printf("  budget %.1f us a block\n", kBlock / kRate * 1e6);
    for (bool offThread : {false, true}) {
        report(1, offThread, "Medium");
        report(4, offThread, "Maximum");
    }
}
