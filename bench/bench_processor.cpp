// Figures for the processor base: the cost of one host block around a graph that only reads the
// input, in each bypass state, so the framework's own share of a block shows.
#include "bench/bench.h"
#include "framework/GenericPluginProcessor.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace framework;

namespace {

class PassProcessor : public GenericPluginProcessor {
public:
    PassProcessor(std::uint32_t latency) : GenericPluginProcessor(2) {
        initialize();
        for (int c = 0; c < 2; ++c) {
            auto* ch = new Channel(this);
            ch->setOutput(ch->getMainInput());
        }
        setLatency(latency);
    }
    ~PassProcessor() override { deinitialize(); }
};

} // namespace

BENCHMARK_FIGURES("processor: one stereo host block of 512 frames around a pass-through graph") {
    constexpr int kFrames = 512;
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resize(kFrames);
        out[c].resize(kFrames);
        for (int i = 0; i < kFrames; ++i) in[c][std::size_t(i)] = float(std::sin(0.01 * i));
    }
    const float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[2] = {out[0].data(), out[1].data()};

    struct Case {
        const char* name;
        std::uint32_t latency;
        int state; // 0 processed, 1 bypassed, 2 crossfading all the time
    };
    for (const Case& c : {Case{"processed", 0, 0}, Case{"bypassed", 0, 1}, Case{"bypassed, latency 3072", 3072, 1},
                          Case{"crossfading", 0, 2}, Case{"crossfading, latency 3072", 3072, 2}}) {
        PassProcessor p(c.latency);
        if (c.state == 1) p.setBypass(true, 0);
        for (int b = 0; b < 20; ++b) p.process(ins, 2, outs, 2, kFrames, nullptr);
        int block = 0;
        const double s = bench::secondsPerCall(
            [&] {
                // 50 ms is 4.3 blocks: switching every 4 blocks keeps the fade moving.
                if (c.state == 2 && block % 4 == 0) p.setBypass(block % 8 == 0, 0);
                p.process(ins, 2, outs, 2, kFrames, nullptr);
                bench::keep(out[0][0]);
                ++block;
            },
            4000);
        std::printf("  %-28s %8.1f ns per block, %6.3f ns per sample and channel\n", c.name, s * 1e9,
                    s * 1e9 / (2.0 * kFrames));
    }
}
