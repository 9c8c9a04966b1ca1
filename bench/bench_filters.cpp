// Figures for the band filters: the biquad cascade per section-sample, one matched redesign, and the
// accuracy of the matched design against the analog prototype.
#include "bench/bench.h"
#include "bench/NoiseSource.h"
#include "dsp/BiquadCascadeKernels.h"
#include "dsp/BiquadFilter.h"
#include "dsp/KernelTable.h"
#include "dsp/MatchedBiquadDesign.h"
#include "dsp/wave/Environment.h"
#include "equaliser/EQBandDesign.h"
#include "tests/filters/FilterTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace dsp;
using namespace equaliser;

namespace {

constexpr int kBlock = 256;
constexpr int kSections = 8;

using Noise = bench::NoiseSource;

// Eight sections of a 96 dB/oct bell; with `changing` set, alternates between two designs every
// four samples so that each block carries 64 coefficient segments.
struct BenchFilter : BiquadFilter {
    BenchFilter(wave::Environment* e, bool changing) : BiquadFilter(e), changing(changing) {
        AnalogFilterPrototype p;
        filtertest::designBand(p, AnalogFilterPrototype::Bell, 16, 6, 1, 1000, 48000);
        designMatchedBiquads(p, setsA);
        filtertest::designBand(p, AnalogFilterPrototype::Bell, 16, 6.5f, 1, 1000, 48000);
        designMatchedBiquads(p, setsB);
    }
    void updateCoefficients(std::int32_t frames, Cascade& c) override {
        c.setSectionCount(kSections);
        if (changing)
            for (std::int32_t i = 0; i < frames; i += 4) c.appendCoefficients(4, (i / 4) % 2 ? setsA : setsB);
        else
            c.appendCoefficients(std::uint32_t(frames), setsA);
        c.appendGain(std::uint32_t(frames), 1.0f);
    }
    bool changing;
    BiquadCoefficients setsA[8] = {}, setsB[8] = {};
};

} // namespace

BENCHMARK_FIGURES("filters: biquad cascade, 8 sections, 256-sample blocks") {
    for (bool stereo : {false, true}) {
        for (bool changing : {false, true}) {
            wave::Environment env;
            env.setSampleRate(48000);
            Noise left(&env, 1), right(&env, 2);
            BenchFilter l(&env, changing), r(&env, changing);
            l.setInput(&left);
            r.setInput(&right);
            if (stereo) {
                l.setPartner(&r);
                r.setPartner(&l);
            }
            const double s = bench::secondsPerCall(
                [&] {
                    env.beginBlock();
                    bench::keep(l.getOutputData(kBlock, 0)[0]);
                    if (stereo) bench::keep(r.getOutputData(kBlock, 0)[0]);
                    env.advance(kBlock, 0);
                },
                4000);
            const double perSectionSample = s * 1e9 / (kSections * kBlock);
            std::printf("  %-7s %-28s %8.0f ns per block, %5.2f ns per section-sample%s\n",
                        stereo ? "stereo" : "mono", changing ? "sets changing every 4 samples:" : "steady sets:",
                        s * 1e9, perSectionSample, stereo ? " (both channels)" : "");
            if (stereo && !l.isLinked()) std::printf("  (pair did not link)\n");
        }
    }
}

// The chain kernel of every register width the CPU has, as the settled bands run it: 24 one-section
// bells in one chain and 24 eight-section low cuts in chains of at most the width's sections, only
// the last section storing; ns per frame and per section-sample and channel.
BENCHMARK_FIGURES("filters: biquad chain kernel per width, 24 bells / 192 low-cut sections, stereo") {
    for (int sections : {24, 192}) {
        const std::size_t count = static_cast<std::size_t>(sections);
        std::vector<BiquadCoefficients> sets(count);
        std::vector<double> states0(4 * count), states1(4 * count);
        for (int k = 0; k < sections; ++k) {
            const double w = 0.05 + 2.5 * k / sections, r = 0.95;
            sets[std::size_t(k)] = {1.0, -1.9 * std::cos(w), 0.95, -2.0 * r * std::cos(w), r * r};
        }
        std::vector<const BiquadCoefficients*> setOf(count);
        std::vector<double*> stateOf0(count), stateOf1(count);
        for (int k = 0; k < sections; ++k) {
            setOf[std::size_t(k)] = &sets[std::size_t(k)];
            stateOf0[std::size_t(k)] = states0.data() + 4 * k;
            stateOf1[std::size_t(k)] = states1.data() + 4 * k;
        }
        for (int bits : {128, 256, 512}) {
            const KernelTable& kernel = kernelTableFor(bits);
            if (kernel.bits != bits) continue;
            for (int frames : {64, 256}) {
                const std::size_t length = static_cast<std::size_t>(frames);
                std::vector<float> in0(length), in1(length), out0(length), out1(length);
                for (int i = 0; i < frames; ++i) {
                    in0[std::size_t(i)] = float(std::sin(0.37 * i));
                    in1[std::size_t(i)] = float(std::cos(0.21 * i));
                }
                float* taps[kChainSections512] = {};
                const int limit = kernel.chainMaxSections;
                const double s = bench::secondsPerCall(
                    [&] {
                        const float* a = in0.data();
                        const float* b = in1.data();
                        for (int first = 0; first < sections; first += limit) {
                            const int n = std::min(limit, sections - first);
                            kernel.chainStereo(a, b, out0.data(), out1.data(), stateOf0.data() + first,
                                               stateOf1.data() + first, n, setOf.data() + first,
                                               std::uint32_t(frames), taps, taps);
                            a = out0.data();
                            b = out1.data();
                        }
                        bench::keep(out0[0]);
                    },
                    std::max(20, 40000 / (frames * sections / 24)), 9);
                std::printf("  %3d-bit %3d sections %3d frames: %7.2f ns per frame, %5.3f ns per section-sample\n",
                            bits, sections, frames, s * 1e9 / frames, s * 1e9 / (2.0 * frames * sections));
            }
        }
    }
}

BENCHMARK_FIGURES("filters: one matched redesign of a band (prototype + fit)") {
    struct Case {
        const char* name;
        int shape, order;
    };
    const Case cases[] = {
        {"Bell 96 dB/oct (8 sections)", AnalogFilterPrototype::Bell, 16},
        {"Low Shelf 96 dB/oct (8 sections)", AnalogFilterPrototype::LowShelf, 16},
        {"Low Cut 96 dB/oct (8 sections)", AnalogFilterPrototype::LowCut, 16},
        {"Bell 12 dB/oct (1 section)", AnalogFilterPrototype::Bell, 2},
    };
    for (const Case& c : cases) {
        AnalogFilterPrototype p;
        BiquadCoefficients sets[8] = {};
        float gain = 3;
        const double s = bench::secondsPerCall(
            [&] {
                gain = gain > 9 ? 3 : gain + 0.01f;
                filtertest::designBand(p, c.shape, c.order, gain, 1.3f, 2500, 48000);
                designMatchedBiquads(p, sets);
                bench::keep(sets[0].b0);
            },
            20000);
        std::printf("  %-34s %8.0f ns per redesign\n", c.name, s * 1e9);
    }
}

// A band redesigned as it ramps: each call moves the centre and the gain a step along a glide, as
// the band filter does every few samples. The glides cross small gains, where steep bands are
// hardest to design.
BENCHMARK_FIGURES("filters: redesign cost per band while ramping (prototype + fit + screen)") {
    struct Case {
        const char* name;
        int shape, slope;
        float fromDb, toDb;
    };
    const Case cases[] = {
        {"Bell 96 dB/oct, +6 dB", AnalogFilterPrototype::Bell, 8, 6, 6},
        {"Bell 96 dB/oct, -1 .. +1 dB", AnalogFilterPrototype::Bell, 8, -1, 1},
        {"Bell 48 dB/oct, -18 .. +18 dB", AnalogFilterPrototype::Bell, 6, -18, 18},
        {"Bell 12 dB/oct, -18 .. +18 dB", AnalogFilterPrototype::Bell, 1, -18, 18},
        {"Low Shelf 96 dB/oct, -1 .. +1 dB", AnalogFilterPrototype::LowShelf, 8, -1, 1},
        {"High Cut 96 dB/oct", AnalogFilterPrototype::HighCut, 8, 0, 0},
    };
    constexpr int kSteps = 4096;
    std::printf("  %-34s %8s\n", "48 kHz, 50 Hz .. 15 kHz, Q 4", "ns");
    for (const Case& c : cases) {
        AnalogFilterPrototype p;
        BiquadCoefficients sets[8] = {};
        int step = 0;
        const double s = bench::secondsPerCall(
            [&] {
                const double x = double(step) / (kSteps - 1);
                step = (step + 1) % kSteps;
                const float db = float(c.fromDb + (c.toDb - c.fromDb) * x);
                const double hz = 50 * std::pow(300.0, x);
                designBandPrototype(c.shape, c.slope, db, 4, float(hz * 2 * 3.141592653589793 / 48000), p);
                designMatchedBiquads(p, sets);
                bench::keep(sets[0].b0);
            },
            kSteps, 7);
        std::printf("  %-34s %8.0f per redesign\n", c.name, s * 1e9);
    }
}

namespace {

// The screen as it was: every band that failed it designed by the bilinear transform.
std::int32_t designReplacingEveryFailure(AnalogFilterPrototype& p, BiquadCoefficients* sets, bool* robust) {
    std::uint32_t suspects = 0;
    std::int32_t fallbacks = designMatchedSections(p, sets, &suspects);
    const bool faithful = isFaithfulBand(p, sets, suspects);
    if (!faithful) fallbacks = designBilinearBiquads(p, sets);
    *robust = !faithful;
    return fallbacks;
}

} // namespace

// Automation of a whole equaliser: 24 bands of every shape at 44.1 kHz, each gliding half an octave
// either way with its gain swinging through 0 dB, all redesigned every step; spread from 20 Hz to
// 20 kHz, and all in the top two octaves (where most designs fail the screen). The design with the
// screen's comparison against the screen that replaced every band it failed, in the same run (the
// cost against an earlier design is taken with the binary built from its commit).
BENCHMARK_FIGURES("filters: redesign cost with all 24 bands moving (prototype + fit + screen)") {
    using P = AnalogFilterPrototype;
    const P::Shape shapes[] = {P::Bell, P::LowShelf, P::HighShelf, P::TiltShelf, P::LowCut, P::HighCut, P::BandPass, P::Notch};
    const int bandSlopes[] = {1, 3, 5, 6, 7, 8};
    const float qs[] = {0.7f, 1, 2, 4, 8, 0.3f};
    constexpr int kBands = 24, kSteps = 512;
    constexpr double kTwoPi = 2 * 3.141592653589793;
    for (double lowest : {20.0, 5000.0}) {
        P prototypes[kBands];
        BiquadCoefficients sets[kBands][8] = {};
        long failed = 0, replaced = 0;
        // One step of the automation: every band moved and redesigned, the old way or the new one.
        auto round = [&](int step, bool old) {
            const double x = kTwoPi * step / kSteps;
            for (int k = 0; k < kBands; ++k) {
                const P::Shape shape = shapes[k % 8];
                const int slope = P::isBandShape(shape) ? bandSlopes[(k / 8 + k) % 6] : (k * 5) % 9;
                const double hz = lowest * std::pow(20000 / lowest, k / 23.0) * std::pow(2.0, 0.5 * std::sin(x + k));
                const float db = float(6 * std::sin(2 * x + 0.7 * k));
                designBandPrototype(shape, slope, db, qs[k % 6], float(hz * kTwoPi / 44100), prototypes[k]);
                bool robust = false;
                if (old) {
                    designReplacingEveryFailure(prototypes[k], sets[k], &robust);
                    failed += robust;
                } else {
                    designMatchedBiquads(prototypes[k], sets[k], &robust);
                    replaced += robust;
                }
                bench::keep(sets[k][0].b0);
            }
        };
        for (int step = 0; step < kSteps; ++step) {
            round(step, true);
            round(step, false);
        }
        const long designs = long(kSteps) * kBands, failedOnce = failed, replacedOnce = replaced;
        double best[2] = {1e30, 1e30}; // [0] compared, [1] replacing every failure
        int step = 0;
        for (int rep = 0; rep < 15; ++rep)
            for (int old = 1; old >= 0; --old) {
                const double s = bench::secondsPerCall(
                    [&] {
                        round(step, old != 0);
                        step = (step + 1) % kSteps;
                    },
                    kSteps, 1);
                best[old] = std::min(best[old], s);
            }
        std::printf("  bands from %.0f Hz to 20 kHz: %ld designs, %ld failed the screen, %ld of them redesigned (the "
                    "bilinear design or refitted matched sections)\n",
                    lowest, designs, failedOnce, replacedOnce);
        std::printf("    replacing every failure: %8.0f ns per round of 24 (%5.0f per band)\n", best[1] * 1e9,
                    best[1] * 1e9 / kBands);
        std::printf("    comparing both designs:  %8.0f ns per round of 24 (%5.0f per band), ratio %.3f to the above in "
                    "this build\n",
                    best[0] * 1e9, best[0] * 1e9 / kBands, best[0] / best[1]);
    }
}

BENCHMARK_FIGURES("filters: matched design vs analog, max |dB error| over 20 Hz-20 kHz, 12 dB/oct") {
    for (double rate : {44100.0, 48000.0}) {
        std::printf("  %.1f kHz                     centre <=1k   1k-5k  5k-15k 15k-18k\n", rate / 1000);
        for (const auto& row : filtertest::kAccuracyRows) {
            double worst[4];
            filtertest::accuracyRow(row, rate, worst);
            std::printf("  %-28s %7.3f %7.3f %7.3f %7.3f\n", row.name, worst[0], worst[1], worst[2], worst[3]);
        }
    }
}
