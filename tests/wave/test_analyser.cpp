/*
 * Checks the analyser's spectra and update counts from the outside. A test attaches a source to a
 * measurement, queues audio in it and calls read(), which locks the measurement, copies the
 * results and unlocks it. The expectations rest on one such read draining the sources of all
 * measurements, so new audio must be queued everywhere before the first read, and a read is
 * sometimes made just to consume it. Levels are compared with the amplitudes of generated tones or
 * with a separate double-precision DFT, and the last test replaces the queued frames with a real
 * capture buffer.
 */
#include "dsp/RealTimeFrequencyAnalyzer.h"
#include "dsp/wave/RealTimeAudioBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <algorithm>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

using namespace dsp;

namespace {

// With these sizes a hop, a quarter of the transform, is 2048 samples or 8 frames, and 32 frames
// fill the ring. The frame counts passed to add() follow from this.
constexpr int kSize = 8192;
constexpr int kFrame = 256;

// Frames queued by the test; a lock shows every queued frame, the unlock consumes them (as the
// window-side copy of the display data does).
class QueuedFrames : public AudioSource {
public:
    QueuedFrames(int channels, int frameSize) : channels(channels), frameSize(frameSize) {}
    void lock() override { ++locks; }
    // Pointers from getFrame() point into this storage, so they end with the unlock.
    void unlock() override { frames.clear(); }
    std::int32_t getFrameSize() override { return frameSize; }
    const float* getFrame(std::int32_t f, std::int32_t c) override {
        if (f < 0 || f >= std::int32_t(frames.size()) || c < 0 || c >= channels) return nullptr;
        // A frame holds its channels one after another, not interleaved: with 256 samples per
        // frame, channel 1 starts at offset 256.
        return frames[std::size_t(f)].data() + std::size_t(c) * std::size_t(frameSize);
    }
    std::int32_t getFrameCount() override { return std::int32_t(frames.size()); }
    std::int32_t getChannelCount() override { return channels; }

    // Appends `count` frames; signal(channel, sample index) gives the samples.
    void add(int count, const std::function<float(int, std::int64_t)>& signal) {
        for (int f = 0; f < count; ++f) {
            std::vector<float> frame(std::size_t(channels * frameSize));
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frameSize; ++i) frame[std::size_t(c * frameSize + i)] = signal(c, position + i);
            frames.push_back(std::move(frame));
            // The position runs on across add() calls and is not reset by unlock(), so a tone
            // queued in several pieces stays continuous in phase.
            position += frameSize;
        }
    }

    int channels, frameSize;
    int locks = 0;
    std::int64_t position = 0;
    std::vector<std::vector<float>> frames;
};

// A tone that makes `bin` cycles in `length` samples, the same on every channel. A whole number of
// cycles puts it exactly on a bin of a transform of that length; another transform length needs
// its own `length` argument.
std::function<float(int, std::int64_t)> sine(double amplitude, double bin, int length = kSize) {
    return [=](int, std::int64_t n) {
        return float(amplitude * std::sin(2.0 * std::numbers::pi * bin * double(n) / double(length)));
    };
}

// Reads measurement m's spectrum through the reader protocol.
struct Reading {
    std::uint32_t updates;
    std::vector<float> bins;
};
Reading read(RealTimeFrequencyAnalyzer& analyser, int m) {
    auto* s = analyser.getMeasurement(m);
    s->lock();
    // The bins are copied while the lock is held, so a Reading stays valid after the unlock and
    // can be compared with later ones.
    Reading r{s->getUpdateCount(), std::vector<float>(s->getSpectrum(), s->getSpectrum() + s->getBinCount())};
    s->unlock();
    return r;
}

int peakBin(const std::vector<float>& bins) {
    int best = 0;
    // Looks at bins 0 to size/2 inclusive, and the strict comparison below keeps the lowest bin on
    // a tie.
    for (int k = 1; k <= int(bins.size()) / 2; ++k)
        if (bins[std::size_t(k)] > bins[std::size_t(best)]) best = k;
    return best;
}

// Independent reference: Kaiser window for a 120 dB side-lobe level, periodic in L, and the
// amplitude-normalised magnitude of one DFT bin, all in double precision.
double besselI0Reference(double x) {
    // Sums the power series of I0, deriving each term from the one before by the factor (x/2k)^2.
    // For x = 2 the terms are 1, 1, 0.25, 0.0278 and so on. It stops once a term no longer matters
    // in double precision.
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-18 * sum) break;
    }
    return sum;
}
std::vector<double> kaiser120(int length) {
    // Beta comes to about 15.71.
    const double beta = (120.0 + 6.3) * 0.12438;
    std::vector<double> w(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n) {
        // r is 0 at n = 0 and 1 at n = length/2, so the weights rise from 1/I0(beta) to exactly 1.
        // The point n = length, which would repeat n = 0, is left out; that makes the window
        // periodic.
        const double r = std::sqrt(double(length - n) * double(n)) / (length / 2.0);
        w[std::size_t(n)] = besselI0Reference(beta * r) / besselI0Reference(beta);
    }
    return w;
}
double referenceBin(const std::vector<double>& x, const std::vector<double>& w, int k) {
    std::complex<double> sum = 0.0;
    double windowSum = 0.0;
    const int length = int(x.size());
    for (int n = 0; n < length; ++n) {
        sum += x[std::size_t(n)] * w[std::size_t(n)] *
               std::polar(1.0, -2.0 * std::numbers::pi * double(k) * double(n) / double(length));
        windowSum += w[std::size_t(n)];
    }
    // A real sine splits its amplitude between a positive and a negative frequency bin, hence the
    // factor 2; dividing by the window's sum undoes the window's gain. The factor is applied to
    // bin 0 and the middle bin as well.
    return std::abs(sum) * 2.0 / windowSum;
}

} // namespace

TEST(RealTimeFrequencyAnalyzer, OnBinSinesReadTheirAmplitudeWithLowLeakage) {
    const struct {
        double amplitude;
        int bin;
    } cases[] = {{0.5, 100}, {1.0, 1000}, {0.25, 2000}, {1.0, 4000}};
    for (const auto& c : cases) {
        RealTimeFrequencyAnalyzer analyser(3, 2, kSize, 120.0f);
        QueuedFrames source(2, kFrame);
        analyser.getMeasurement(0)->setSource(&source);
        // Fill the ring first, so that the spectrum read holds one hop over the steady tone only.
        source.add(kSize / kFrame, sine(c.amplitude, c.bin));
        read(analyser, 0);
        source.add(kSize / 4 / kFrame, sine(c.amplitude, c.bin));
        const Reading r = read(analyser, 0);
        ASSERT_EQ(r.bins.size(), std::size_t(kSize));
        EXPECT_EQ(peakBin(r.bins), c.bin);
        EXPECT_NEAR(r.bins[std::size_t(c.bin)], c.amplitude, c.amplitude * 1e-3) << c.bin;
        // An error of 0.1% is about 0.0087 dB, so this is nearly the same bound as the line above,
        // put in decibels.
        EXPECT_NEAR(20.0 * std::log10(r.bins[std::size_t(c.bin)] / c.amplitude), 0.0, 0.01);
        // Outside the main lobe the Kaiser window leaves nothing above -100 dB.
        float leak = 0.0f;
        // For this beta the main lobe ends about 5.1 bins from the peak, so skipping 8 bins on
        // each side leaves side lobes alone.
        for (int k = 0; k <= kSize / 2; ++k)
            if (std::abs(k - c.bin) > 8) leak = std::max(leak, r.bins[std::size_t(k)]);
        EXPECT_LT(leak, c.amplitude * 1e-5) << c.bin;
        // The spectrum has as many entries as the transform length, but those above the middle bin
        // must stay exactly zero.
        for (int k = kSize / 2 + 1; k < kSize; ++k) ASSERT_EQ(r.bins[std::size_t(k)], 0.0f);
    }
}

TEST(RealTimeFrequencyAnalyzer, PeakBinIsTheNearestBinToTheFrequency) {
    const double rate = 48000.0;
    // These tones fall between bins: 50 Hz is at 8.53 and must peak at 9, 1000 Hz at 170.67 gives
    // 171, and 12345 Hz at 2106.88 gives 2107.
    for (double hz : {50.0, 1000.0, 12345.0}) {
        RealTimeFrequencyAnalyzer analyser(3, 2, kSize, 120.0f);
        QueuedFrames source(1, kFrame);
        analyser.getMeasurement(1)->setSource(&source);  // the first measurements may have no source
        source.add(kSize / kFrame, [&](int, std::int64_t n) {
            return float(std::sin(2.0 * std::numbers::pi * hz * double(n) / rate));
        });
        const Reading r = read(analyser, 1);
        EXPECT_EQ(peakBin(r.bins), int(std::lround(hz * kSize / rate))) << hz;
    }
}

TEST(RealTimeFrequencyAnalyzer, EveryQuarterLengthOfNewAudioIsOneSpectrum) {
    RealTimeFrequencyAnalyzer analyser(3, 2, kSize, 120.0f);
    QueuedFrames sources[3] = {{2, kFrame}, {2, kFrame}, {1, kFrame}};
    for (int m = 0; m < 3; ++m) analyser.getMeasurement(m)->setSource(&sources[m]);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    auto noise = [&](int, std::int64_t) { return d(rng); };

    for (auto& s : sources) s.add(30, noise);  // three hops, 1536 samples carried over
    // 30 frames are 7680 samples, which is 3 * 2048 + 1536. The first of these reads takes the
    // frames of all three sources; the other two must find their counts already updated.
    for (int m = 0; m < 3; ++m) EXPECT_EQ(read(analyser, m).updates, 3u);
    // The write position includes the 1536 samples that do not yet make a hop.
    EXPECT_EQ(analyser.getWritePosition(), 30 * kFrame);

    const Reading before = read(analyser, 0);  // no new frames: nothing changes
    EXPECT_EQ(before.updates, 3u);
    EXPECT_EQ(read(analyser, 2).updates, 3u);

    for (auto& s : sources) s.add(2, noise);  // 512 more complete the fourth hop, at the ring's end
    EXPECT_EQ(read(analyser, 0).updates, 4u);
    // 7680 + 512 = 8192 is the ring's length, so the position wraps to 0.
    EXPECT_EQ(analyser.getWritePosition(), 0);
    for (auto& s : sources) s.add(7, noise);
    EXPECT_EQ(read(analyser, 1).updates, 4u);  // 1792 samples: no hop yet
    for (auto& s : sources) s.add(1, noise);
    EXPECT_EQ(read(analyser, 1).updates, 5u);
    // There are eight read() calls above, and those that found no new frames count too.
    for (int m = 0; m < 3; ++m) EXPECT_EQ(sources[m].locks, 8);  // every analysis locked every source
}

TEST(RealTimeFrequencyAnalyzer, SpectraDoNotDependOnHowFramesWereGrouped) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    // 96 frames cover the 12 hops of 8 frames played below; a longer loop would index past the
    // end.
    std::vector<float> signal(std::size_t(kFrame) * 96);
    for (float& x : signal) x = d(rng);
    auto play = [&](int, std::int64_t n) { return signal[std::size_t(n)]; };

    // Group sizes summing to eight frames (one hop) at a time, split differently.
    const std::vector<std::vector<int>> groupings = {{8}, {3, 5}, {1, 7}, {2, 2, 4}, {7, 1}};
    RealTimeFrequencyAnalyzer whole(1, 2, kSize, 120.0f), split(1, 2, kSize, 120.0f);
    QueuedFrames a(1, kFrame), b(1, kFrame);
    whole.getMeasurement(0)->setSource(&a);
    split.getMeasurement(0)->setSource(&b);
    for (int hop = 0; hop < 12; ++hop) {
        a.add(8, play);
        const Reading expected = read(whole, 0);
        for (int g : groupings[std::size_t(hop) % groupings.size()]) {
            b.add(g, play);
            read(split, 0);
        }
        // The last group already completed the hop, so this extra read has no new audio and must
        // return the same spectrum unchanged.
        const Reading got = read(split, 0);
        ASSERT_EQ(got.updates, expected.updates);
        // The comparison is exact: both analysers must transform the same samples in the same
        // order, so even rounding may not differ.
        ASSERT_EQ(got.bins, expected.bins) << "hop " << hop;
    }
}

TEST(RealTimeFrequencyAnalyzer, FirstSpectrumIsTakenOverARingThatIsStillPartlyZero) {
    RealTimeFrequencyAnalyzer analyser(1, 2, kSize, 120.0f);
    QueuedFrames source(1, kFrame);
    analyser.getMeasurement(0)->setSource(&source);
    const auto signal = sine(1.0, 512);
    source.add(8, signal);
    const Reading r = read(analyser, 0);
    ASSERT_EQ(r.updates, 1u);

    // The window sees 6144 zeros followed by the first 2048 samples of the sine.
    std::vector<double> x(std::size_t(kSize), 0.0);
    for (int n = 0; n < 2048; ++n) x[std::size_t(kSize - 2048 + n)] = signal(0, n);
    const auto w = kaiser120(kSize);
    // The bins cover both ends of the spectrum, the peak at 512 and its slopes, where an error in
    // the window's shape or alignment would show.
    for (int k : {0, 400, 500, 505, 510, 511, 512, 513, 520, 600, 4096}) {
        const double expected = referenceBin(x, w, k);
        // The fixed part of the tolerance covers bins whose expected value is close to zero, where
        // a relative bound alone would be too strict for float arithmetic.
        EXPECT_NEAR(r.bins[std::size_t(k)], expected, 2e-6 + expected * 1e-4) << k;
    }
    EXPECT_LT(r.bins[512], 0.1f);  // mostly under the window's falling edge
}

TEST(RealTimeFrequencyAnalyzer, StereoSourcesKeepTheLouderChannelPerBin) {
    RealTimeFrequencyAnalyzer analyser(3, 2, kSize, 120.0f);
    QueuedFrames stereo(2, kFrame), mono(1, kFrame), wide(4, kFrame);
    analyser.getMeasurement(0)->setSource(&stereo);
    analyser.getMeasurement(1)->setSource(&mono);
    analyser.getMeasurement(2)->setSource(&wide);
    auto twoTones = [](int c, std::int64_t n) {
        // Channel 0: 0.5 at bin 100; channel 1: 0.25 at bin 200; channels 2, 3: 1.0 at bin 300.
        const double bin = c == 0 ? 100.0 : c == 1 ? 200.0 : 300.0;
        const double a = c == 0 ? 0.5 : c == 1 ? 0.25 : 1.0;
        return float(a * std::sin(2.0 * std::numbers::pi * bin * double(n) / kSize));
    };
    stereo.add(32, twoTones);
    mono.add(32, twoTones);
    wide.add(32, twoTones);
    read(analyser, 0);  // one hop over the full ring, past the tones' onset, is read below
    stereo.add(8, twoTones);
    mono.add(8, twoTones);
    wide.add(8, twoTones);
    // The first of these reads analyses the new hop for all three measurements, and the other two
    // pick up their results from it.
    const Reading s = read(analyser, 0), m = read(analyser, 1), w = read(analyser, 2);
    EXPECT_NEAR(s.bins[100], 0.5f, 5e-4f);
    EXPECT_NEAR(s.bins[200], 0.25f, 2.5e-4f);
    EXPECT_NEAR(m.bins[100], 0.5f, 5e-4f);
    EXPECT_LT(m.bins[200], 1e-5f);  // a mono source has no second channel
    // A source with more channels than the analyser keeps per measurement: only the first two count.
    EXPECT_NEAR(w.bins[100], 0.5f, 5e-4f);
    EXPECT_NEAR(w.bins[200], 0.25f, 2.5e-4f);
    EXPECT_LT(w.bins[300], 1e-5f);
}

TEST(RealTimeFrequencyAnalyzer, ShorterTransformLengthFromTheFftSizeSetting) {
    RealTimeFrequencyAnalyzer analyser(1, 2, kSize, 120.0f);
    QueuedFrames source(1, kFrame);
    analyser.getMeasurement(0)->setSource(&source);
    source.add(32, sine(0.5, 100));
    EXPECT_EQ(read(analyser, 0).updates, 4u);

    analyser.fftSize.set(1000);  // rounds up to 1024: hops of 256 samples
    // Four frames are four of the shorter hops, so the count goes from 4 to 8 without restarting.
    // They are also 1024 samples, so the last window holds nothing of the earlier tone.
    source.add(4, sine(0.5, 10, 1024));
    const Reading r = read(analyser, 0);
    EXPECT_EQ(r.updates, 8u);
    ASSERT_EQ(r.bins.size(), 1024u);
    EXPECT_EQ(peakBin(r.bins), 10);
    EXPECT_NEAR(r.bins[10], 0.5f, 5e-4f);
}

TEST(RealTimeFrequencyAnalyzer, AnalysesWhatTheCaptureBufferCollected) {
    wave::Environment env;
    struct Tone : wave::Source {
        explicit Tone(wave::Environment* e) : Source(e) {}
        std::int64_t n = 0;
        bool produce(AlignedArray<float>* out, std::int32_t frames, std::uint32_t) override {
            // n carries on from call to call. One tone feeds both inputs below, so the sine stays
            // unbroken only if it is produced once per block, not once per input.
            for (int i = 0; i < frames; ++i, ++n)
                out->data()[i] = float(0.5 * std::sin(2.0 * std::numbers::pi * 100.0 * double(n) / kSize));
            return false;
        }
    } tone(&env);
    RealTimeAudioBuffer capture(&env, 3, 2, kFrame, 36);
    capture.getMeasurement(0)->setInput(0, &tone);
    capture.getMeasurement(0)->setInput(1, &tone);
    RealTimeFrequencyAnalyzer analyser(3, 2, kSize, 120.0f);
    for (int m = 0; m < 3; ++m) analyser.getMeasurement(m)->setSource(capture.getMeasurement(m));

    // 40 blocks of 256 samples are 10240 samples, the five hops expected below. The measurements
    // without inputs must deliver frames as well, since the silent one has to reach the same
    // count.
    for (int block = 0; block < 40; ++block) {
        env.beginBlock();
        env.advance(kFrame, 0);
    }
    const Reading signal = read(analyser, 0), silent = read(analyser, 1);
    EXPECT_EQ(signal.updates, 5u);
    EXPECT_EQ(silent.updates, 5u);
    EXPECT_NEAR(signal.bins[100], 0.5f, 5e-4f);
    EXPECT_EQ(*std::max_element(silent.bins.begin(), silent.bins.end()), 0.0f);
    // The frames went back to the capture buffer: a new collection finds none.
    capture.getMeasurement(0)->lock();
    EXPECT_EQ(capture.getMeasurement(0)->getFrameCount(), 0);
    capture.getMeasurement(0)->unlock();
}
