// Figures for the wave graph: pulling a chain of nodes, and the cost of ramped control sources.
#include "bench/bench.h"
#include "bench/NoiseSource.h"
#include "dsp/wave/FloatParameterSource.h"
#include "dsp/wave/Mixer.h"
#include "dsp/wave/VolumeFilter.h"

#include <memory>
#include <vector>

using namespace dsp;

namespace {

using Noise = bench::NoiseSource;

} // namespace

// Measures the wave graph by pulling blocks from its last node, with control values at rest and in
// motion. Each pull sits between the environment's beginBlock and advance, which carry the graph
// from one block to the next. The first figure spreads the cost over ten chained filters; the
// second times a single parameter source alone.
BENCHMARK_FIGURES("wave: chain of 10 volume filters, 256-sample blocks") {
    constexpr int kBlock = 256;
    for (bool ramping : {false, true}) {
        wave::Environment env;
        Noise source(&env);
        std::vector<std::unique_ptr<VolumeFilter>> chain;
        wave::Producer* last = &source;
        for (int i = 0; i < 10; ++i) {
            chain.push_back(std::make_unique<VolumeFilter>(&env));
            chain.back()->setInput(last);
            // Ten gains of 0.9 in series leave about 0.35 of the source's level.
            chain.back()->gain.jump(0.9f);
            last = chain.back().get();
        }
        int block = 0;
        const double s = bench::secondsPerCall(
            [&] {
                // Targets alternate every 8 blocks: 0.8 at block 0, 0.9 at block 8, 0.8 again at
                // block 16.
                if (ramping && block % 8 == 0)
                    for (auto& v : chain) v->gain.setTarget(block % 16 ? 0.9f : 0.8f, 20.0f);
                env.beginBlock();
                // Asking only the last filter is enough, as each one takes its input from the node
                // before it.
                const float* out = last->getOutputData(kBlock, 0);
                bench::keep(out[0]);
                env.advance(kBlock, 0);
                ++block;
            },
            20000);
        // One block is 10 * 256 = 2560 node-samples; the noise source's own cost is included.
        std::printf("  %-22s %8.1f ns per block, %6.2f ns per node-sample\n",
                    ramping ? "gains ramping:" : "gains settled:", s * 1e9, s * 1e9 / (10.0 * kBlock));
    }
}

BENCHMARK_FIGURES("wave: FloatParameterSource per 256-sample block") {
    constexpr int kBlock = 256;
    wave::Environment env;
    FloatParameterSource settled(&env, 0.5f), ramping(&env, 0.0f);
    auto pull = [&](FloatParameterSource& src) {
        env.beginBlock();
        bench::keep(src.getOutputData(kBlock, 0)[kBlock - 1]);
        env.advance(kBlock, 0);
    };
    // An untimed first pull, so the timed ones find the constant buffer already filled.
    pull(settled);
    const double settledCost = bench::secondsPerCall([&] { pull(settled); }, 200000);
    int n = 0;
    pull(ramping);
    const double rampCost = bench::secondsPerCall(
        [&] {
            // Retarget long ramps (150 ms of small steps) so every block renders a ramp.
            if (n++ % 16 == 0) ramping.setTarget((n / 16) % 2 ? 0.25f : 0.75f, 150.0f);
            pull(ramping);
        },
        200000);
    std::printf("  settled ramp:  %8.1f ns per block (buffer already filled)\n", settledCost * 1e9);
    std::printf("  running ramp:  %8.1f ns per block\n", rampCost * 1e9);
}
