// Heap of one stereo equaliser processor per mode and rate, and what the phase modes' pieces hold:
// the plan (transforms), one kernel (its versions and build workspace), one convolver (level
// engines), one latency delay line. Each piece is built on its own and measured by the heap's growth.
#include "bench/bench.h"
#include "equaliser/OrvellaProcessor.h"

#include <cstdio>
#include <functional>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>

using namespace dsp;
using namespace equaliser;

namespace {

// Measures memory by reading the heap's size before and after something is built, while the result
// is still held. One figure does this for whole processors, across modes, resolutions and sample
// rates. The other builds a plan, then a kernel on that plan, then a convolver on that kernel,
// then a delay line, and compares their weighted sum with a whole processor. Without glibc's heap
// statistics, a single line says that no figures are available.
long heapBytes() {
    const struct mallinfo2 m = mallinfo2();
    // glibc serves large requests by mmap and counts them in hblkhd, not in uordblks, so long
    // kernels and delay lines would be missed without the second term.
    return long(m.uordblks + m.hblkhd);
}

// Heap growth while `make` runs and its result lives; the result is released afterwards.
template <typename F>
long grown(F&& make) {
    const long before = heapBytes();
    // The result must stay in a local until the second reading; dropping it earlier would leave
    // only what the build leaked or cached.
    auto keepAlive = make();
    const long after = heapBytes();
    return after - before;
}

double mb(long bytes) { return double(bytes) / (1024.0 * 1024.0); }

// The lambda returns the owning pointer, so grown() holds the finished processor during its second
// reading. No audio is processed here, so the settings are applied and the processing rebuilt by
// hand, in that order, before the heap is read.
long processorBytes(int mode, int resolution, float rate) {
    return grown([&] {
        std::unique_ptr<OrvellaProcessor> p(createOrvellaProcessor(2));
        p->getEnvironment()->setSampleRate(rate);
        p->globals.processingMode.setValue(float(mode), 0);
        p->globals.processingResolution.setValue(float(resolution), 0);
        p->applyQueuedParameterChanges();
        p->rebuildProcessing();
        return p;
    });
}

} // namespace

BENCHMARK_FIGURES("memory: one stereo processor per mode and rate (MB of heap)") {
    const float rates[4] = {44100.0f, 48000.0f, 96000.0f, 192000.0f};
    std::printf("  %-24s %10s %10s %10s %10s\n", "mode", "44.1 kHz", "48 kHz", "96 kHz", "192 kHz");
    // Every cell builds and frees its own processor, so only one of them is alive at a time.
    auto row = [&](const char* name, int mode, int resolution) {
        std::printf("  %-24s", name);
        for (float r : rates) std::printf(" %10.2f", mb(processorBytes(mode, resolution, r)));
        std::printf("\n");
    };
    row("Zero Latency", 0, 0);
    row("Natural Phase", 1, 0);
    const char* names[5] = {"Linear Phase 0", "Linear Phase 1", "Linear Phase 2", "Linear Phase 3",
                            "Linear Phase 4 (Maximum)"};
    for (int r = 0; r < 5; ++r) row(names[r], 2, r);
}

BENCHMARK_FIGURES("memory: breakdown of a stereo Linear Phase Maximum processor at 192 kHz (MB)") {
    const float rate = 192000.0f;
    const int mode = 2, resolution = 4;
    const std::int32_t length = getKernelLength(mode, resolution, rate);
    const std::int32_t latency = getModeLatency(mode, resolution, rate);
    wave::Environment env;
    env.setSampleRate(rate);

    auto makePlan = [&] {
        auto plan = std::make_unique<ResponseKernelPlan>(length, 1024);
        // The period is a quarter of the kernel in milliseconds: a length of 65536 at 192 kHz
        // would give 16384 / 192000 * 1000 = 85.3 ms.
        plan->setUpdatePeriod(float(length / 4) / rate * 1000.0f);
        return plan;
    };
    const long planBytes = grown(makePlan);
    // The measured plan is already freed; this second one stays alive for the kernels and
    // convolver built on it.
    auto plan = makePlan();
    const long kernelBytes = grown([&] {
        auto k = std::make_unique<FrequencyResponseKernel>(&env, *plan);
        k->attach();
        return k;
    });
    // Built outside grown(), so the convolver's figure does not include the kernel it reads from.
    FrequencyResponseKernel kernel(&env, *plan);
    const long convolverBytes = grown([&] {
        auto c = std::make_unique<Convolver>(&env, kernel, *plan);
        c->initialize();
        return c;
    });
    const long delayBytes = grown([&] {
        auto d = std::make_unique<wave::DelayFilter>(&env, latency);
        d->setExtraSamples(latency);
        d->sampleRateChanged();
        return d;
    });
    // Used as the estimate for everything a processor holds besides the phase modes' pieces.
    const long zeroLatency = processorBytes(0, 0, rate);
    const long total = processorBytes(mode, resolution, rate);

    std::int64_t spectraFloats = 0;
    std::printf("  kernel length %d, latency %d, %d kernel versions\n", length, latency, kernel.getVersionCount());
    // Each plan owns the next level through nested, and the walk ends at the level that has none.
    for (const ConvolutionPlan* p = plan.get(); p; p = p->nested.get()) {
        std::printf("    level: block %6d, %3d partitions of %6d\n", p->blockSize(), p->partitions, p->hop);
        spectraFloats += std::int64_t(p->partitions) * p->blockSize();
    }
    // Four bytes per float: 262144 spectrum values come to 1 MB. This is for one version, not
    // multiplied by the version count.
    const double versionSpectra = mb(long(spectraFloats * 4));
    const double versionSamples = mb(long(length) * 4);
    std::printf("  %-52s %8.2f\n", "plan (transforms and windows), shared", mb(planBytes));
    std::printf("  %-52s %8.2f\n", "kernel (versions and build workspace), one per channel", mb(kernelBytes));
    std::printf("    %-50s %8.2f\n", "time samples, one array the versions share", versionSamples);
    std::printf("    %-50s %8.2f\n", "per version: partition spectra (spectrum values)", versionSpectra);
    std::printf("  %-52s %8.2f\n", "convolver (level engines), one per channel", mb(convolverBytes));
    std::printf("  %-52s %8.2f\n", "latency delay line, two per channel", mb(delayBytes));
    std::printf("  %-52s %8.2f\n", "rest of the processor (Zero Latency processor)", mb(zeroLatency));
    // The weights follow the stereo layout: one shared plan, a kernel and a convolver per channel,
    // two delay lines per channel. The difference from the measured total is printed as the
    // remainder, so a change to that layout has to be repeated here.
    const long counted = planBytes + 2 * kernelBytes + 2 * convolverBytes + 4 * delayBytes + zeroLatency;
    std::printf("  %-52s %8.2f\n", "sum: plan + 2 kernels + 2 convolvers + 4 delays + rest", mb(counted));
    std::printf("  %-52s %8.2f\n", "bin tables and the rest (the remainder)", mb(total - counted));
    std::printf("  %-52s %8.2f\n", "measured whole processor", mb(total));
}

#else

BENCHMARK_FIGURES("memory: one stereo processor per mode and rate (MB of heap)") {
    std::printf("  heap figures need the native build\n");
}

#endif
