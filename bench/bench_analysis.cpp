// Figures for the display-side measurements: level meter, frame capture, level/pan gains and the
// spectrum analyser.
#include "bench/bench.h"
#include "dsp/RealTimeFrequencyAnalyzer.h"
#include "dsp/wave/LevelMeter.h"
#include "dsp/wave/LevelPanConverter.h"
#include "dsp/wave/RealTimeAudioBuffer.h"
#include "foundation/StdIntervalTimer.h"

#include <memory>
#include <vector>

namespace {

constexpr int kBlock = 256;

struct Noise : wave::Source {
    explicit Noise(wave::Environment* e) : Source(e) {
        std::uint32_t x = 1;
        for (float& v : *getOwnBuffer()) {
            x = x * 1664525u + 1013904223u;
            v = float(x >> 8) / float(1u << 24) - 0.5f;
        }
    }
    bool produce(AlignedArray<float>*, std::int32_t, std::uint32_t) override { return false; }
};

// Hands out noise frames like the window-side copy of captured audio.
struct NoiseFrames : AudioSource {
    explicit NoiseFrames(int count) : frames(count), data(std::size_t(2 * kBlock)) {
        std::uint32_t x = 7;
        for (float& v : data) {
            x = x * 1664525u + 1013904223u;
            v = float(x >> 8) / float(1u << 24) - 0.5f;
        }
    }
    void lock() override {}
    void unlock() override {}
    std::int32_t getFrameSize() override { return kBlock; }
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
    int block = 0;
    const double s = bench::secondsPerCall(
        [&] {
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
                m->lock();
                bench::keep(m->getFrameCount());
                m->unlock();
            }
        },
        50000);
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
            analyser.analyse();
            bench::keep(analyser.getMeasurement(0)->getSpectrum()[100]);
        },
        50);
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        const double hopsPerSecond = rate / 2048.0;
        std::printf("  %6.0f Hz: %6.3f ms per hop (6 transforms), %5.1f ms of work per second of audio\n", rate,
                    s * 1e3, s * 1e3 * hopsPerSecond);
    }
}
