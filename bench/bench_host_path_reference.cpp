// In-process reference for the host-path figures of tools/bench.sh: the equaliser processor with
// 24 bells (30 Hz to 16 kHz, +2 dB, Q 1) at 48 kHz in blocks of 64, settled and with every band's
// frequency moved every block. The same set-up runs through the plug-in library and the VST 2.4
// test host there.
#include "bench/bench.h"
#include "equaliser/EQBandDesign.h"
#include "equaliser/OrvellaProcessor.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace equaliser;

// Times OrvellaProcessor::process called directly, with no host or plug-in interface around it.
// Two seconds of stereo noise are generated once, outside the timing, and read by every mode and
// pass. Each mode gets two fresh processors, one for the settled figure and one for the automated
// one, so neither inherits the other's state, and both figures are printed on one line.
BENCHMARK_FIGURES("host path reference: 24 bells, ns per stereo frame (48 kHz, blocks of 64)") {
    constexpr int kFrames = 64;
    constexpr int kBlocks = 48000 * 2 / kFrames;
    std::vector<float> in[2], out[2];
    std::uint32_t x = 99;
    for (int c = 0; c < 2; ++c) {
        in[c].resize(std::size_t(kFrames) * kBlocks);
        out[c].resize(kFrames);
        for (float& v : in[c]) {
            x = x * 1664525u + 1013904223u;
            // The top 24 bits over 2^24 give 0 up to just under 1, so samples run from -0.125 to
            // just below 0.125.
            v = 0.25f * (float(x >> 8) / float(1u << 24) - 0.5f);
        }
    }
    const char* modes[3] = {"Zero Latency", "Natural Phase", "Linear Phase"};
    for (int mode = 0; mode < 3; ++mode) {
        double figures[2];
        for (int automated = 0; automated < 2; ++automated) {
            std::unique_ptr<OrvellaProcessor> p(createOrvellaProcessor(2));
            p->getEnvironment()->setSampleRate(48000.0f);
            p->globals.processingMode.setValue(float(mode), 0);
            float base[24];
            for (int k = 0; k < 24; ++k) {
                EQParameterSet* s = p->getBand(k);
                // Frequencies are set as log2 of Hz: band 0 gets log2(30) = 4.91, band 23 gets
                // log2(16000) = 13.97, about 0.39 octave apart.
                base[k] = float(std::log2(30.0 * std::pow(16000.0 / 30.0, k / 23.0)));
                s->state.setValue(1.0f, 0);
                s->shape.setValue(0.0f, 0);
                s->frequency.setValue(base[k], 0);
                s->gain.setValue(2.0f, 0);
                s->q.setValue(qToKnob(1.0f), 0);
            }
            float* outs[2] = {out[0].data(), out[1].data()};
            double best = 1e30;
            for (int pass = 0; pass < 3; ++pass) {
                const auto t0 = std::chrono::steady_clock::now();
                for (int b = 0; b < kBlocks; ++b) {
                    // The moves happen inside the timed region, so the automated figure also
                    // carries 24 sines and setValue calls per block.
                    if (automated)
                        for (int k = 0; k < 24; ++k)
                            p->getBand(k)->frequency.setValue(base[k] + 0.231f * float(std::sin(0.01 * b + 0.37 * k)), 0);
                    const float* ins[2] = {in[0].data() + b * kFrames, in[1].data() + b * kFrames};
                    p->process(ins, 2, outs, 2, kFrames, nullptr);
                }
                const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                // Pass 0 runs untimed in effect: it absorbs the first blocks after the settings
                // change, and the faster of the other two passes counts.
                if (pass > 0 && s < best) best = s;
            }
            bench::keep(out[0][0]);
            figures[automated] = best / (double(kFrames) * kBlocks) * 1e9;
        }
        std::printf("  %-15s settled %8.1f   automated %8.1f\n", modes[mode], figures[0], figures[1]);
    }
}
