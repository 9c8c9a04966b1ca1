// Convolver figures: cost per sample of a stereo pair of convolvers on one response kernel, for the
// kernel lengths of the equaliser's phase modes at 44.1 kHz, without rebuilds and with a rebuild
// requested in every block (bands moving). The worst block shows how evenly the work is sliced.
#include "bench/bench.h"
#include "dsp/FrequencyResponseSource.h"
#include "dsp/fft/Convolver.h"
#include "dsp/fft/FrequencyResponseKernel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace dsp;

namespace {

// A cheap response (a tilt), so the figures are the convolver's own.
struct Tilt : CachedDiscreteFrequencyResponseSource {
    using CachedDiscreteFrequencyResponseSource::CachedDiscreteFrequencyResponseSource;
    // A real gain that falls slowly with the bin number: 1 at bin 0 and 0.5 at bin 10000.
    Complex computeResponse(std::int32_t bin) override { return Complex(1.0f / (1.0f + 1e-4f * float(bin)), 0.0f); }
};

// measure() fills these by position in its return statement, so the order of the fields matters.
struct Figures {
    double nsPerSample;
    double worstBlockUs;
    double meanBlockUs;
};

// Runs a left and a right convolver on one shared kernel, warms them up, then times each block on
// its own. A single average would hide the uneven blocks that the worst figure is meant to show.
Figures measure(int length, int first, bool rebuilding, int initCost = 1) {
    const float rate = 44100.0f;
    wave::Environment env;
    env.setSampleRate(rate);
    wave::Input left(&env), right(&env);
    ResponseKernelPlan plan(length, first);
    // A quarter of the kernel length, converted to milliseconds: length 512 gives 128 samples,
    // about 2.9 ms at 44.1 kHz.
    plan.setUpdatePeriod(1000.0f * float(length / 4) / rate);
    DiscreteFrequencyResponseSource::Mapping mapping;
    // Fills in the mapping, so it has to come before Tilt is constructed from it.
    plan.configureMapping(mapping, rate);
    Tilt tilt(mapping);
    FrequencyResponseKernel kernel(&env, plan);
    kernel.setSource(&tilt);
    kernel.setInitCostPerBin(initCost);
    Convolver cl(&env, kernel, plan), cr(&env, kernel, plan);
    cl.setInput(&left);
    cr.setInput(&right);
    cl.initialize();
    cr.initialize();

    std::vector<float> x(256);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (auto& v : x) v = u(rng);
    auto block = [&] {
        if (rebuilding) {
            // The flag asks for a rebuild, and resetting the cache makes Tilt compute its response
            // again, so that cost is part of each rebuild.
            kernel.updateRequested = true;
            tilt.resetCache();
        }
        env.beginBlock();
        // Both inputs get their samples after beginBlock() and both outputs are pulled before
        // advance(), which keeps the two channels in the same block.
        left.setSource(x.data(), 256);
        right.setSource(x.data(), 256);
        bench::keep(*cl.getOutputData(256, 0));
        bench::keep(*cr.getOutputData(256, 0));
        env.advance(256, 0);
    };
    // Four kernel lengths of audio plus 200 blocks, so the timing starts with full histories: 208
    // blocks for length 512 and 2248 for 131072.
    const int warm = int(4 * length / 256) + 200;
    for (int i = 0; i < warm; ++i) block();
    // Covers at least 40 kernel lengths, so work spread over many blocks is seen repeatedly.
    // Length 512 gets the minimum of 400 blocks, and 131072 gets 20480.
    const int blocks = std::max(400, 40 * length / 256);
    double worst = 0.0, total = 0.0;
    for (int i = 0; i < blocks; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        block();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // A plain maximum, so one interruption by the system shows up in it. Expect it to vary
        // more between runs than the mean.
        worst = std::max(worst, s);
        total += s;
    }
    // The factor 2 counts both channels: a mean block of 51.2 us is 51.2 us / 512 = 100 ns per
    // channel-sample.
    return {total / (double(blocks) * 256.0 * 2.0) * 1e9, worst * 1e6, total / blocks * 1e6};
}

// Heap bytes held by a response kernel and two convolvers for one mode (glibc builds only).
double megabytesFor(int length, int first) {
#if defined(__GLIBC__)
    const float rate = 44100.0f;
    wave::Environment env;
    env.setSampleRate(rate);
    // Taken once env exists, so its memory stays out of the difference. The plan is created later
    // and is counted.
    const std::size_t before = mallinfo2().uordblks;
    {
        auto plan = std::make_unique<ResponseKernelPlan>(length, first);
        plan->setUpdatePeriod(1000.0f * float(length / 4) / rate);
        auto kernel = std::make_unique<FrequencyResponseKernel>(&env, *plan);
        auto a = std::make_unique<Convolver>(&env, *kernel, *plan);
        auto b = std::make_unique<Convolver>(&env, *kernel, *plan);
        a->initialize();
        b->initialize();
        // Read while the plan, the kernel and both convolvers are still alive; they are freed when
        // the scope ends.
        const std::size_t during = mallinfo2().uordblks;
        return double(during - before) / (1024.0 * 1024.0);
    }
#else
    (void)length;
    (void)first;
    // A negative value means "not measured"; the caller tests for it before printing.
    return -1.0;
#endif
}

} // namespace

BENCHMARK_FIGURES("convolver: stereo pair on one response kernel, 44.1 kHz, blocks of 256") {
    struct Mode {
        const char* name;
        int length, first;
    };
    const Mode modes[] = {{"Natural", 512, 64},       {"Linear Low", 4096, 1024},   {"Linear Medium", 8192, 1024},
                          {"Linear High", 16384, 1024}, {"Linear Very High", 32768, 1024},
                          {"Linear Maximum", 131072, 1024}};
    std::printf("%-17s %7s %8s %7s | %12s %10s %10s | %12s %10s %10s | %10s\n", "mode", "kernel", "latency", "levels",
                "steady ns/s", "mean us", "worst us", "rebuild ns/s", "mean us", "worst us", "worst@32");
    for (const Mode& m : modes) {
        // Filters nothing and only supplies the latency and level count for the row. The printed
        // latency adds half the kernel length, which is 2048 samples for length 4096.
        ConvolutionPlan p(m.length, m.first);
        const Figures steady = measure(m.length, m.first, false);
        const Figures moving = measure(m.length, m.first, true);
        // Same as the run before except for the initialisation cost per bin, 32 instead of 1. Only
        // its worst block is printed.
        const Figures spread = measure(m.length, m.first, true, 32);
        std::printf("%-17s %7d %8d %7d | %12.2f %10.1f %10.1f | %12.2f %10.1f %10.1f | %10.1f\n", m.name, m.length,
                    p.latency + m.length / 2, p.levelCount(), steady.nsPerSample, steady.meanBlockUs,
                    steady.worstBlockUs, moving.nsPerSample, moving.meanBlockUs, moving.worstBlockUs,
                    spread.worstBlockUs);
    }
    std::printf("\nHeap for one response kernel and two convolvers (versions in the ring):\n");
    for (const Mode& m : modes) {
        wave::Environment env;
        ResponseKernelPlan p(m.length, m.first);
        // Uses the same period formula as megabytesFor(), so the version count printed belongs to
        // the same setup as the memory figure.
        p.setUpdatePeriod(1000.0f * float(m.length / 4) / 44100.0f);
        // Built only to be asked for its version count; it gets no source and never runs.
        FrequencyResponseKernel k(&env, p);
        const double mb = megabytesFor(m.length, m.first);
        if (mb >= 0.0) std::printf("  %-17s %8.1f MB (%d versions)\n", m.name, mb, k.getVersionCount());
        else std::printf("  %-17s (not measured in this build) (%d versions)\n", m.name, k.getVersionCount());
    }
    std::printf("ns/s: nanoseconds per channel-sample; mean/worst: microseconds per 256-sample stereo block;\n"
                "worst@32: worst block while rebuilding with the spectrum initialisation at 32 units per bin.\n");
}
