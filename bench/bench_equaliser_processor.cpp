// Figures for the equaliser processor: cost per stereo sample of a whole host block with 0, 1, 8 and
// 24 active bands, settled and with every band's frequency moving (kernel rebuilds in the phase
// modes), in Zero Latency, Natural Phase and Linear Phase ("Medium").
#include "bench/bench.h"
#include "equaliser/OrvellaProcessor.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace equaliser;

// Each mode and band count gets a fresh processor, so no filter state passes from one row to the
// next. The same input block is replayed throughout, and the time per call is divided by its 512
// frames.
BENCHMARK_FIGURES("equaliser processor: ns per stereo sample (host blocks of 512)") {
    constexpr int kFrames = 512;
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resize(kFrames);
        out[c].resize(kFrames);
        for (int i = 0; i < kFrames; ++i) in[c][std::size_t(i)] = float(0.3 * std::sin(0.013 * i + c));
    }
    const float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[2] = {out[0].data(), out[1].data()};

    std::printf("  %-15s %-8s %14s %14s\n", "mode", "bands", "settled", "moving");
    const char* modes[3] = {"Zero Latency", "Natural Phase", "Linear Phase"};
    for (int mode = 0; mode < 3; ++mode)
    for (int active : {0, 1, 8, 24}) {
        std::unique_ptr<OrvellaProcessor> p(createOrvellaProcessor(2));
        p->globals.processingMode.setValue(float(mode), 0);
        for (int k = 0; k < active; ++k) {
            EQParameterSet* s = p->getBand(k);
            // Frequencies are set as log2 of hertz: band 0 sits at 50 Hz and band 23 at 50 *
            // 1.3^23, about 20.9 kHz.
            s->frequency.setValue(float(std::log2(50.0 * std::pow(1.3, k))), 0);
            s->gain.setValue(k % 2 ? 4.0f : -3.0f, 0);
            s->shape.setValue(float(k % 8 == 5 ? 0 : k % 8), 0);
            s->slope.setValue(float(k % 4), 0);
            s->state.setValue(1.0f, 0);
        }
        // 60 blocks, or 30720 frames, pass untimed so that the settled figure leaves out the
        // response to the parameter changes above.
        for (int i = 0; i < 60; ++i) p->process(ins, 2, outs, 2, kFrames, nullptr);
        const double settled = bench::secondsPerCall([&] { p->process(ins, 2, outs, 2, kFrames, nullptr); }, 200);
        int step = 0;
        const double moving = bench::secondsPerCall(
            [&] {
                // The step count runs on across calls, so each timed block sees new frequencies.
                // The swing is added to the log2 value, hence at most 0.2 octave either way.
                ++step;
                for (int k = 0; k < active; ++k)
                    p->getBand(k)->frequency.setValue(float(std::log2(50.0 * std::pow(1.3, k)) + 0.2 * std::sin(0.05 * step + k)), 0);
                p->process(ins, 2, outs, 2, kFrames, nullptr);
            },
            200);
        bench::keep(out[0][0]);
        std::printf("  %-15s %-8d %14.2f %14.2f\n", modes[mode], active, settled / kFrames * 1e9, moving / kFrames * 1e9);
    }
}
