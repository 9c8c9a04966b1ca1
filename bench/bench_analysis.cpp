// Figures for the display-side measurements: level meter, frame capture, level/pan gains and the
// spectrum analyser.
#include "bench/bench.h"
#include "bench/NoiseSource.h"
#include "dsp/RealTimeFrequencyAnalyzer.h"
#include "dsp/wave/LevelMeter.h"
#include "dsp/wave/LevelPanConverter.h"
#include "dsp/wave/RealTimeAudioBuffer.h"
#include "foundation/StdIntervalTimer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace dsp;

namespace {

// Registers five printers: four time display-side units and the last measures accuracy. The
// wave-graph printers each own an Environment and time a lambda that handles one block, so their
// figures are seconds per block from the best round of secondsPerCall. The analyser printers use
// no Environment; they hand samples over through the AudioSource interface, as frames of kBlock
// samples. The accuracy printer compares the analyser's bins with a transform computed here in
// double precision.
constexpr int kBlock = 256;

using Noise = bench::NoiseSource;

// Hands out noise frames like the window-side copy of captured audio.
struct NoiseFrames : AudioSource {
    // Holds one frame of two channels, stored one after the other. The fixed seed makes the
    // samples the same in every run.
    explicit NoiseFrames(int count) : frames(count), data(std::size_t(2 * kBlock)) {
        std::uint32_t x = 7;
        for (float& v : data) {
            x = x * 1664525u + 1013904223u;
            // The shift leaves 24 bits, which a float holds exactly, so v lies in [-0.5, 0.5): x =
            // 2^31 gives 0.
            v = float(x >> 8) / float(1u << 24) - 0.5f;
        }
    }
    void lock() override {}
    void unlock() override {}
    std::int32_t getFrameSize() override { return kBlock; }
    // The frame index is ignored, so every frame holds the same samples. The channel must be 0 or
    // 1: channel 1 starts at sample 256.
    const float* getFrame(std::int32_t, std::int32_t c) override { return data.data() + c * kBlock; }
    std::int32_t getFrameCount() override { return frames; }
    std::int32_t getChannelCount() override { return 2; }
    int frames;
    std::vector<float> data;
};

} // namespace

BENCHMARK_FIGURES("analysis: level meter, 256-sample blocks") {
    wave::Environment env;
    Noise source(&env);
    LevelMeter meter(&env, new StdIntervalTimer);
    meter.setInput(&source);
    // Counts on across all rounds, so the reading rhythm never restarts. At 44.1 kHz there are
    // about 172 blocks a second, and a read every 12th makes about 14.
    int block = 0;
    const double s = bench::secondsPerCall(
        [&] {
            // The lambda never pulls the meter's output, so the work done for each block is
            // whatever these two calls set off.
            env.beginBlock();
            env.advance(kBlock, 0);
            // The display reads about 15 times a second: every 12th block at 44.1 kHz.
            if (++block % 12 == 0) bench::keep(meter.getLevel(0));
        },
        50000);
    std::printf("  produce + publish (reads every 12th block): %7.1f ns per block, %5.3f ns per sample\n",
                s * 1e9, s * 1e9 / kBlock);
}

BENCHMARK_FIGURES("analysis: capture of 3 measurements x 2 channels, 256-sample blocks") {
    wave::Environment env;
    Noise source(&env);
    RealTimeAudioBuffer capture(&env, 3, 2, kBlock, 36);
    for (int m = 0; m < 3; ++m)
        for (int c = 0; c < 2; ++c) capture.getMeasurement(m)->setInput(c, &source);
    int block = 0;
    const double s = bench::secondsPerCall(
        [&] {
            env.beginBlock();
            env.advance(kBlock, 0);
            if (++block % 12 == 0) {
                auto* m = capture.getMeasurement(0);
                // The reader only asks for the frame count under the lock. The figure therefore
                // includes taking the lock but no copying of sample data.
                m->lock();
                bench::keep(m->getFrameCount());
                m->unlock();
            }
        },
        50000);
    // The 6.0 is 3 measurements times 2 channels and must follow the constructor arguments above.
    // With 36 frames this gives 36 * 6 * 256 * 4 = 221184 bytes, or 216 KiB.
    const double bytes = double(capture.getTotalFrames()) * 6.0 * kBlock * sizeof(float);
    std::printf("  capture (reader every 12th block):   %7.1f ns per block\n", s * 1e9);
    std::printf("  frames made: %d (36 asked), sample memory %.0f KiB\n", capture.getTotalFrames(), bytes / 1024.0);
}

BENCHMARK_FIGURES("analysis: level/pan gains, 256-sample blocks") {
    for (bool centred : {true, false}) {
        wave::Environment env;
        LevelPanConverter conv(&env);
        conv.level.jump(0.8f);
        conv.pan.jump(centred ? 0.0f : 0.3f);
        const double s = bench::secondsPerCall(
            [&] {
                env.beginBlock();
                // Both outputs are pulled at offset 0 before advance() moves the time on, so they
                // belong to the same block and the figure covers the pair.
                bench::keep(conv.getOutput(0)->getOutputData(kBlock, 0)[0]);
                bench::keep(conv.getOutput(1)->getOutputData(kBlock, 0)[0]);
                env.advance(kBlock, 0);
            },
            50000);
        std::printf("  %-16s %7.1f ns per block\n", centred ? "centre (shared):" : "panned:", s * 1e9);
    }
}

BENCHMARK_FIGURES("analysis: spectrum analyser, 8192-point Kaiser, 3 measurements x 2 channels") {
    RealTimeFrequencyAnalyzer analyser(3, 2, 8192, 120.0f);
    NoiseFrames frames(8);  // one hop per analysis
    for (int m = 0; m < 3; ++m) analyser.getMeasurement(m)->setSource(&frames);
    const double s = bench::secondsPerCall(
        [&] {
            // The 8 frames offered hold 8 * 256 = 2048 samples, a quarter of the transform length.
            // The frame count never drops, so each call finds the same amount of input.
            analyser.analyse();
            bench::keep(analyser.getMeasurement(0)->getSpectrum()[100]);
        },
        50);
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        // The time per hop is measured once and only scaled here. At 192 kHz there are 93.75 hops
        // a second, so 1 ms per hop would mean 93.75 ms of work. The 2048 must match the samples
        // that NoiseFrames offers.
        const double hopsPerSecond = rate / 2048.0;
        std::printf("  %6.0f Hz: %6.3f ms per hop (6 transforms), %5.1f ms of work per second of audio\n", rate,
                    s * 1e3, s * 1e3 * hopsPerSecond);
    }
}

namespace {

// Sums the power series of the Bessel function I0, making each term from the one before, so no
// factorial is computed. For x = 2 the terms 1, 1, 0.25, 0.0278 and so on add up to about 2.2796.
// For x = 0 the result is 1.
double besselI0Series(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200 && term > 1e-18 * sum; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

} // namespace

BENCHMARK_FIGURES("analysis: analyser accuracy against a double-precision windowed DFT (8192 points, 120 dB Kaiser)") {
    constexpr int kLength = 8192;
    // Independent window and transform in double precision.
    std::vector<double> window(kLength);
    double windowSum = 0.0;
    const double beta = (120.0 + 6.3) * 0.12438;
    for (int n = 0; n < kLength; ++n) {
        // The argument is 0 at n = 0 and beta at n = 4096, so the window rises from 1 / I0(beta)
        // to exactly 1 in the middle. With beta about 15.71 the edge is tiny.
        window[std::size_t(n)] = besselI0Series(beta * std::sqrt(double(kLength - n) * n) / (kLength / 2.0)) /
                                 besselI0Series(beta);
        windowSum += window[std::size_t(n)];
    }
    // One full turn in kLength steps, so the reference transform below can look up its angles
    // instead of calling sin and cos some 33 million times per tone.
    std::vector<double> cosTable(kLength), sinTable(kLength);
    for (int n = 0; n < kLength; ++n) {
        cosTable[std::size_t(n)] = std::cos(2.0 * 3.14159265358979323846 * n / kLength);
        sinTable[std::size_t(n)] = std::sin(2.0 * 3.14159265358979323846 * n / kLength);
    }
    std::printf("  peak bin reading vs the reference; last column: largest |analyser - reference| over bins 0..4096\n");
    std::printf("  %-12s %-10s %12s %14s %16s\n", "bin", "amplitude", "peak (dB)", "expected (dB)", "max |error| dBFS");
    // Whole numbers put the tone on a bin centre; 100.5 and 3000.5 put it halfway between two
    // bins, where the peak reading is lowest.
    const double bins[] = {100.0, 100.25, 100.5, 1000.0, 3000.5};
    for (double bin : bins) {
        for (double amplitude : {1.0, 0.001}) {
            struct Tone : AudioSource {
                double bin, amplitude;
                std::vector<float> samples;
                int first = 0, count = 0;
                void lock() override {}
                void unlock() override {}
                std::int32_t getFrameSize() override { return kBlock; }
                // Frame f counts from `first`, so moving `first` on offers later parts of the same
                // tone. The channel is ignored, as the tone is mono.
                const float* getFrame(std::int32_t f, std::int32_t) override {
                    return samples.data() + (first + f) * kBlock;
                }
                std::int32_t getFrameCount() override { return count; }
                std::int32_t getChannelCount() override { return 1; }
            } tone;
            // One full window plus one hop: 8192 + 2048 = 10240 samples.
            const int total = kLength + kLength / 4;
            tone.samples.resize(total);
            for (int n = 0; n < total; ++n)
                tone.samples[std::size_t(n)] = float(amplitude * std::sin(2.0 * 3.14159265358979323846 * bin * n / kLength));
            RealTimeFrequencyAnalyzer analyser(1, 2, kLength, 120.0f);
            analyser.getMeasurement(0)->setSource(&tone);
            // Fill the ring, then read one hop over the steady tone alone.
            tone.count = kLength / kBlock;
            analyser.analyse();
            // Must run before count is changed: it skips the 32 frames already offered. The 8
            // frames that follow are samples 8192 to 10239, so the last 8192 samples start at
            // 2048, the offset used by the reference below.
            tone.first = tone.count;
            tone.count = kLength / 4 / kBlock;
            analyser.analyse();
            const float* spectrum = analyser.getMeasurement(0)->getSpectrum();

            // Every bin against the reference transform of the last kLength samples.
            double worst = 0.0, peakReference = 0.0;
            int peak = 0;
            for (int k = 0; k <= kLength / 2; ++k)
                if (spectrum[k] > spectrum[peak]) peak = k;
            for (int k = 0; k <= kLength / 2; ++k) {
                double re = 0.0, im = 0.0;
                for (int n = 0; n < kLength; ++n) {
                    const double x = double(tone.samples[std::size_t(n + kLength / 4)]) * window[std::size_t(n)];
                    // Angles repeat every kLength steps, so the product wraps into the tables: k =
                    // 3000 and n = 5000 give 15000000 % 8192 = 448.
                    const std::size_t i = std::size_t((std::int64_t(k) * n) % kLength);
                    re += x * cosTable[i];
                    im -= x * sinTable[i];
                }
                // A sine of amplitude A on a bin centre sums to A * windowSum / 2, so this scaling
                // returns A: 0.001 reads as -60 dB.
                const double reference = std::sqrt(re * re + im * im) * 2.0 / windowSum;
                // The reference is read at the analyser's own peak bin, so both dB columns
                // describe the same bin.
                if (k == peak) peakReference = reference;
                worst = std::max(worst, std::fabs(double(spectrum[k]) - reference));
            }
            // The error is a difference of linear amplitudes, given relative to full scale and not
            // to the tone. The 1e-30 floor keeps a zero error at -600 dB instead of minus
            // infinity.
            std::printf("  %-12.2f %-10g %12.4f %14.4f %16.1f\n", bin, amplitude, 20.0 * std::log10(spectrum[peak]),
                        20.0 * std::log10(peakReference), 20.0 * std::log10(std::max(worst, 1e-30)));
        }
    }
}
