// FFT figures: microseconds per real forward transform, next to FFTW where the build has it.
#include "bench/bench.h"
#include "dsp/BiquadRunKernels.h"
#include "dsp/VectorMath.h"
#include "dsp/fft/FFT.h"
#include "dsp/fft/FFTPasses.h"
#include "dsp/fft/FirFilter.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#ifdef ORVELLA_HAVE_FFTW
#include <fftw3.h>
#endif

using namespace dsp;

namespace {

// The fixed seed gives the same samples for a given length on each run, so figures from separate
// runs rest on equal input.
std::vector<float> noise(std::int32_t n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(static_cast<std::size_t>(n));
    for (auto& v : x) v = u(rng);
    return x;
}

// Repeats shrink as the length grows, which keeps the time per row roughly level: 1024 gives
// 40000000 / 17408 = 2297 and 65536 gives 35. The floor of 20 only matters for lengths well beyond
// those used here.
int iterationsFor(std::int32_t n) { return std::max(20, 40000000 / (n * 17)); }

} // namespace

BENCHMARK_FIGURES("fft: real forward transform") {
#ifdef ORVELLA_HAVE_FFTW
    std::printf("FFTW: libfftw3f r2c out of place, FFTW_MEASURE plans. Orvella: load (memcpy) + runForward(total);\n"
                "'transform' leaves out the load (its own best time subtracted).\n");
    std::printf("%8s %14s %12s %8s %12s %8s\n", "length", "Orvella us", "FFTW us", "ratio", "transform", "ratio");
#else
    std::printf("No FFTW in this build (no mingw FFTW package): Orvella figures only.\n");
    std::printf("%8s %14s\n", "length", "Orvella us");
#endif
    for (std::int32_t n : {1024, 4096, 16384, 65536}) {
        const auto x = noise(n);
        FFT fft(n);
        fft.setLength(n);
        FFTWorkspace ws(fft);
        // The whole cost handed to one runForward call completes the transform; the sliced figure
        // below hands out the same total in pieces.
        const std::int32_t total = fft.totalCost();
        const int iterations = iterationsFor(n) / 4 + 1;
        auto runOurs = [&] {
            // The spectrum is read back from the buffer the samples were loaded into, so each call
            // has to load them again. That is why the copy is part of this time and is measured
            // separately as the load.
            std::memcpy(ws.data(), x.data(), std::size_t(n) * sizeof(float));
            ws.resetForward();
            ws.runForward(total);
            bench::keep(ws.data()[1]);
        };
#ifndef ORVELLA_HAVE_FFTW
        const double ours = bench::secondsPerCall(runOurs, iterations, 40);
#else
        float* in = fftwf_alloc_real(std::size_t(n));
        // A real input of n samples has n / 2 + 1 distinct complex bins, 513 for a length of 1024.
        fftwf_complex* out = fftwf_alloc_complex(std::size_t(n / 2 + 1));
        fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
        // The copy must follow the planning, because FFTW_MEASURE overwrites both arrays while it
        // tries out plans. One copy is enough for all rounds, since an out-of-place r2c transform
        // leaves its input intact by default.
        std::memcpy(in, x.data(), std::size_t(n) * sizeof(float));
        auto runFftw = [&] {
            fftwf_execute(plan);
            bench::keep(out[1][0]);
        };
        // Short rounds of each in turn, best of many: both see the same machine load.
        auto runLoad = [&] {
            std::memcpy(ws.data(), x.data(), std::size_t(n) * sizeof(float));
            bench::keep(ws.data()[1]);
        };
        // The huge starting values make the first round replace all three.
        double ours = 1e30, theirs = 1e30, load = 1e30;
        for (int round = 0; round < 40; ++round) {
            ours = std::min(ours, bench::secondsPerCall(runOurs, iterations, 1));
            theirs = std::min(theirs, bench::secondsPerCall(runFftw, iterations, 1));
            load = std::min(load, bench::secondsPerCall(runLoad, iterations, 1));
        }
        fftwf_destroy_plan(plan);
        fftwf_free(out);
        fftwf_free(in);
        // A ratio above 1 means that Orvella took longer than FFTW. The three best times are kept
        // independently, so the load subtracted here may come from a different round than the best
        // full run.
        std::printf("%8d %14.3f %12.3f %8.2f %12.3f %8.2f\n", n, ours * 1e6, theirs * 1e6, ours / theirs,
                    (ours - load) * 1e6, (ours - load) / theirs);
#endif
#ifndef ORVELLA_HAVE_FFTW
        std::printf("%8d %14.3f\n", n, ours * 1e6);
#endif
    }
}

// Both variants do the same work on the same input, so the gap between the columns is the price of
// stopping and resuming the transform.
BENCHMARK_FIGURES("fft: sliced forward + inverse") {
    std::printf("A transform pair run in slices of total/64 units (64 calls each way), us per pair.\n");
    std::printf("%8s %12s %12s\n", "length", "one call", "64 slices");
    for (std::int32_t n : {1024, 8192, 65536}) {
        const auto x = noise(n);
        FFT fft(n);
        fft.setLength(n);
        FFTWorkspace ws(fft);
        const std::int32_t total = fft.totalCost();
        const int iterations = iterationsFor(n) / 2;
        const double whole = bench::secondsPerCall(
            [&] {
                std::memcpy(ws.data(), x.data(), std::size_t(n) * sizeof(float));
                ws.resetForward();
                ws.runForward(total);
                // The inverse follows directly on the finished forward transform, without a reset
                // in between, and takes the same total cost.
                ws.runInverse(total);
                bench::keep(ws.data()[1]);
            },
            iterations, 5);
        const double sliced = bench::secondsPerCall(
            [&] {
                std::memcpy(ws.data(), x.data(), std::size_t(n) * sizeof(float));
                ws.resetForward();
                // Rounding up keeps the number of calls at 64 or fewer, and min() trims the last
                // piece so that the pieces add up to exactly the total. A total of 1000 gives
                // pieces of 16: 62 full ones and a last one of 8.
                const std::int32_t piece = (total + 63) / 64;
                for (std::int32_t left = total; left > 0; left -= piece) ws.runForward(std::min(piece, left));
                for (std::int32_t left = total; left > 0; left -= piece) ws.runInverse(std::min(piece, left));
                bench::keep(ws.data()[1]);
            },
            iterations, 5);
        std::printf("%8d %12.3f %12.3f\n", n, whole * 1e6, sliced * 1e6);
    }
}

BENCHMARK_FIGURES("kernels: biquad runs, decibels, FIR") {
    const std::int32_t n = 256;
    const auto x = noise(n);
    AlignedArray<float> a(n), b(n), c(n), d(n);
    for (std::int32_t i = 0; i < n; ++i) a[i] = x[i], b[i] = x[n - 1 - i];
    // A peaking section; 64 runs of 4 samples (coefficients changing every four samples).
    const double set[5] = {1.0128, -1.9396, 0.9280, -1.9396, 0.9408};
    std::vector<double> coeffs(64 * 5);
    for (int r = 0; r < 64; ++r) std::copy(set, set + 5, coeffs.begin() + r * 5);
    // The run lengths must add up to the block: 64 runs of 4 samples make the 256 in n. All 64
    // coefficient sets hold the same values, so the run handling is exercised while the response
    // stays constant.
    std::vector<std::uint32_t> runs(64, 4);
    // The states are not cleared between calls, so each block carries on from the last, and the
    // stereo figure starts from the s0 the mono figure left behind.
    double s0[4] = {0, 0, 0, 0}, s1[4] = {0, 0, 0, 0};
    const double mono = bench::secondsPerCall(
        [&] {
            biquadRun(a.data(), c.data(), s0, coeffs.data(), 5, runs.data(), 64);
            bench::keep(c[3]);
        },
        20000);
    const double stereo = bench::secondsPerCall(
        [&] {
            biquadRunStereo(a.data(), b.data(), c.data(), d.data(), s0, s1, coeffs.data(), 5, runs.data(), 64);
            bench::keep(d[3]);
        },
        20000);
    const double db = bench::secondsPerCall(
        [&] {
            linearToDecibels(a.data(), c.data(), n);
            bench::keep(c[3]);
        },
        50000);
    // The 64 extra values in front leave room for the taps to reach back before the first input
    // sample, which is why the filter is given history.data() + 64.
    AlignedArray<float> h(64), history(64 + n);
    for (int i = 0; i < 64; ++i) h[i] = 1.0f / 64;
    for (std::int32_t i = 0; i < n; ++i) history[64 + i] = x[i];
    const double fir = bench::secondsPerCall(
        [&] {
            firFilter(history.data() + 64, c.data(), n, h.data(), 64);
            bench::keep(c[3]);
        },
        5000);
    // All four figures divide by the 256 samples of a block; the stereo one is therefore per pair,
    // not per channel.
    std::printf("biquadRun          %6.2f ns per sample (256 samples, 64 coefficient runs)\n", mono * 1e9 / n);
    std::printf("biquadRunStereo    %6.2f ns per sample pair\n", stereo * 1e9 / n);
    std::printf("linearToDecibels   %6.2f ns per value\n", db * 1e9 / n);
    std::printf("firFilter 64 taps  %6.2f ns per output\n", fir * 1e9 / n);
}
