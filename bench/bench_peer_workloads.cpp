// The equaliser processor on the workloads the peer timing kit runs: 48 kHz, stereo, white noise,
// fixed host blocks, a one-second warm-up and then at least 10,000 timed blocks. One line per
// workload: ns per stereo frame, % of one core, median / p99 / worst block in µs.
// ORVELLA_BENCH_BLOCKS sets the timed block count (default 10,000); ORVELLA_BENCH_HASH=1 adds a
// hash of every output sample, to compare builds for identical results.
#include "bench/bench.h"
#include "equaliser/OrvellaProcessor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace equaliser;

namespace {

// Runs the equaliser through a table of fixed workloads and prints timing statistics for each. The
// PEER_WORKLOAD lines at the end register one benchmark apiece, whose body passes a Workload to
// run(). That function configures a processor with setUp(), warms it up, times the blocks one by
// one, and sorts the times for the median and percentile. A shared noise ring feeds every workload
// from position 0, so all of them hear the same input.
constexpr double kRate = 48000.0;

// The peers' noise ring: the same generator and scale.
struct NoiseRing {
    // A power of two, so masking with kSize - 1 wraps the read position: 65536 & 65535 is 0.
    static constexpr int kSize = 1 << 16;
    std::vector<float> ch[2];
    NoiseRing() {
        // The seed runs on from the first channel into the second, so the two channels carry
        // different noise.
        unsigned seed = 1;
        for (auto& c : ch) {
            c.resize(kSize);
            for (float& v : c) {
                seed = seed * 1664525u + 1013904223u;
                v = (float(seed >> 9) / 8388608.0f - 1.0f) * 0.25f;
            }
        }
    }
};

// Which bands run() moves before each block: none, all of them, or band 0 alone.
enum class Moving { None, Frequency, FirstFrequency };

// An aggregate filled by position from the PEER_WORKLOAD lines, so reordering or inserting fields
// silently changes what those lines mean. Fields left out keep the defaults.
struct Workload {
    const char* name;
    int mode = 0;          // 0 Zero Latency, 1 Natural Phase, 2 Linear Phase
    int resolution = 2;
    int block = 64;
    bool lowCut = false;
    Moving moving = Moving::None;
    int autoGain = 0;      // "Auto Gain": 0 Off, 2 On
};

// Geometric spacing: each band is about 1.314 times the one below, so k = 0 gives 30 Hz, k = 1
// about 39.4 Hz and k = 23 gives 16 kHz.
double bandHz(int k) { return 30.0 * std::exp(std::log(16000.0 / 30.0) * k / 23.0); }

// Shared by the timed run and the hash run, so both start from the same settings.
void setUp(OrvellaProcessor& p, const Workload& w) {
    p.globals.processingMode.setValue(float(w.mode), 0);
    p.globals.processingResolution.setValue(float(w.resolution), 0);
    p.globals.autoGain.setValue(float(w.autoGain), 0);
    for (int k = 0; k < OrvellaParameters::kBandCount; ++k) {
        EQParameterSet* s = p.getBand(k);
        s->frequency.setValue(float(std::log2(bandHz(k))), 0);
        s->gain.setValue(w.lowCut ? 0.0f : 2.0f, 0);
        s->q.setValue(qToKnob(1.0f), 0);
        s->shape.setValue(w.lowCut ? 2.0f : 0.0f, 0); // item "Low Cut" or "Bell"
        s->slope.setValue(float(w.lowCut ? EQFilter::Slope96 : EQFilter::Slope12), 0);
        s->state.setValue(1.0f, 0);
    }
}

// atoi gives 0 for text that is not a number, so an unset, non-numeric, zero or negative value
// falls back to 10000.
int timedBlocks() {
    const char* v = std::getenv("ORVELLA_BENCH_BLOCKS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 10000;
}

void run(const Workload& w) {
    // Filled on the first call only, before any timing starts, and kept for later workloads.
    static NoiseRing noise;
    const int block = w.block;
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        in[c].assign(std::size_t(block), 0.0f);
        out[c].assign(std::size_t(block), 0.0f);
    }
    const float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[2] = {out[0].data(), out[1].data()};

    std::unique_ptr<OrvellaProcessor> p(createOrvellaProcessor(2));
    p->getEnvironment()->setSampleRate(float(kRate));
    setUp(*p, w);
    p->applyQueuedParameterChanges();
    p->rebuildProcessing();

    long pos = 0, blockNo = 0;
    // One block: copy input, move bands, process. It captures p, pos and blockNo by reference,
    // which lets the hash run reuse it after replacing the processor and rewinding the counters.
    auto step = [&] {
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < block; ++n) in[c][std::size_t(n)] = noise.ch[c][std::size_t((pos + n) & (NoiseRing::kSize - 1))];
        pos += block;
        if (w.moving != Moving::None) {
            // Time comes from the frames played, so the sweep has the same speed at any block
            // size: one cycle in 2 s, half an octave each way. At t = 0.5 s band 0 peaks at 30 *
            // 2^0.5 = 42.4 Hz.
            const double t = double(blockNo) * block / kRate;
            const int bands = w.moving == Moving::FirstFrequency ? 1 : OrvellaParameters::kBandCount;
            for (int k = 0; k < bands; ++k) {
                const double s = std::sin(2.0 * std::numbers::pi * 0.5 * t + k);
                p->getBand(k)->frequency.setValue(float(std::log2(bandHz(k)) + 0.5 * s), 0);
            }
        }
        ++blockNo;
        p->process(ins, 2, outs, 2, block, nullptr);
    };
    double ein = 0.0, eout = 0.0;
    for (long f = 0; f < long(kRate); f += block) {
        step();
        // Only the second half of the warm-up counts towards the gain figure, which keeps the
        // start-up out of it. The energies come from channel 0 alone.
        if (f < long(kRate) / 2) continue;
        for (int n = 0; n < block; ++n) {
            ein += double(in[0][std::size_t(n)]) * in[0][std::size_t(n)];
            eout += double(out[0][std::size_t(n)]) * out[0][std::size_t(n)];
        }
    }

    const int blocks = timedBlocks();
    // Allocated up front so that the timed loop never grows it.
    std::vector<double> times(static_cast<std::size_t>(blocks), 0.0);
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    auto tb = t0;
    for (int b = 0; b < blocks; ++b) {
        step();
        const auto t1 = clock::now();
        times[std::size_t(b)] = std::chrono::duration<double>(t1 - tb).count();
        // Each block's end is the next one's start, so the intervals leave no gaps; they include
        // the input copy and parameter moves in step().
        tb = t1;
    }
    const double total = std::chrono::duration<double>(clock::now() - t0).count();
    // Only the variable's presence is tested, so even a value of 0 turns the hash on.
    if (std::getenv("ORVELLA_BENCH_HASH")) {
        // The timed run again from a fresh processor, hashing the outputs' bits (FNV-1a).
        p.reset(createOrvellaProcessor(2));
        p->getEnvironment()->setSampleRate(float(kRate));
        setUp(*p, w);
        p->applyQueuedParameterChanges();
        p->rebuildProcessing();
        pos = blockNo = 0;
        std::uint64_t h = 1469598103934665603ull;
        // Covers the warm-up and the timed blocks: with 10000 blocks of 64, 688000 frames or 750 +
        // 10000 steps.
        for (long f = 0; f < long(kRate) + long(blocks) * block; f += block) {
            step();
            for (int c = 0; c < 2; ++c)
                for (float v : out[c]) {
                    std::uint32_t bits;
                    // The bits are hashed, not the values, so even 0.0 and -0.0 count as different
                    // output.
                    std::memcpy(&bits, &v, 4);
                    h = (h ^ bits) * 1099511628211ull;
                }
        }
        std::printf("  %-22s output hash %016llx\n", w.name, static_cast<unsigned long long>(h));
    }
    bench::keep(out[0][0]);
    std::sort(times.begin(), times.end());
    const double median = times[std::size_t(blocks / 2)];
    // With 10000 sorted times this is index 9900, leaving 99 entries after it.
    const double p99 = times[std::size_t(double(blocks) * 0.99)];
    const double worst = times.back();
    const double frames = double(blocks) * block;
    const double budget = block / kRate;
    long late = 0;
    // For 64 frames the budget is 1.333 ms, so a block counts once it takes more than 0.333 ms.
    for (double t : times) late += t > 0.25 * budget;
    std::printf("  %-22s ns/frame=%.2f core%%=%.3f blocks=%d median_us=%.3f p99_us=%.3f worst_us=%.3f "
                "p99/median=%.2f worst/budget=%.3f over25%%=%ld gain_db=%+.2f\n",
                w.name, total * 1e9 / frames, 100.0 * total / (frames / kRate), blocks, median * 1e6, p99 * 1e6,
                worst * 1e6, p99 / median, worst / budget, late,
                ein > 0.0 && eout > 0.0 ? 10.0 * std::log10(eout / ein) : -999.0);
}

// __LINE__ makes each registration's name unique, so every use needs its own line. The variadic
// part passes the commas of the initialiser through.
#define PEER_WORKLOAD(label, ...)                                                                          \
    static ::bench::Register BENCH_CONCAT(peer_reg_, __LINE__)("peer " label, [] { run(Workload{__VA_ARGS__}); })

PEER_WORKLOAD("bells", "bells");
PEER_WORKLOAD("lowcut96", "lowcut96", 0, 2, 64, true);
PEER_WORKLOAD("block256", "block256", 0, 2, 256);
PEER_WORKLOAD("block1024", "block1024", 0, 2, 1024);
PEER_WORKLOAD("block4096", "block4096", 0, 2, 4096);
PEER_WORKLOAD("auto-freq", "auto-freq", 0, 2, 64, false, Moving::Frequency);
PEER_WORKLOAD("fir0", "fir0", 2, 0);
PEER_WORKLOAD("fir1", "fir1", 2, 1);
PEER_WORKLOAD("fir2", "fir2", 2, 2);
PEER_WORKLOAD("fir3", "fir3", 2, 3);
PEER_WORKLOAD("fir4", "fir4", 2, 4);
// Mode 1 with the default resolution 2 and block 64.
PEER_WORKLOAD("natural", "natural", 1);
PEER_WORKLOAD("moving-natural", "moving-natural", 1, 2, 64, false, Moving::Frequency);
PEER_WORKLOAD("moving1-natural", "moving1-natural", 1, 2, 64, false, Moving::FirstFrequency);
PEER_WORKLOAD("moving-fir4", "moving-fir4", 2, 4, 64, false, Moving::Frequency);
// The same with "Auto Gain" on (no peer workload to compare with).
PEER_WORKLOAD("moving1-autogain-natural", "moving1-ag-natural", 1, 2, 64, false, Moving::FirstFrequency, 2);

} // namespace
