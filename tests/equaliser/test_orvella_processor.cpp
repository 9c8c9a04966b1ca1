// The equaliser processor against numbers: rendered sines through the band chain against the analog
// band prototypes, mid/side placement, the output stage, the solo path, latency, host block sizes
// and non-finite input.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/Mapping.h"
#include "orvella_processor_harness.h"

using namespace ptest;
using namespace dsp;
using namespace equaliser;

namespace {

// Plays known signals through a whole processor and holds the output against gains worked out
// independently, or against a second processor that was set up or fed differently. The level tests
// set bands and globals, then call measure(), which renders a sine, skips the first kSettle
// samples and reads the amplitude of the rest in dB. Other tests compare sample by sample, or read
// latency, kernel lengths and responses without rendering. Cases that must not influence each
// other build their own processor; where one is reused, the skipped stretch absorbs the change.
constexpr int kSettle = 16384;
// A new probe at 44.1 kHz has to be a multiple of 5 Hz to keep this true: 315 Hz gives 63 periods,
// while 316 Hz would give 63.2 and smear the amplitude reading.
constexpr int kMeasure = 8820; // 0.2 s: whole periods of every test frequency below

struct Probe {
    double hz;
};

// Gain in dB of a stereo sine at hz through the processor, left and right.
void measure(OrvellaProcessor& p, double hz, double& leftDb, double& rightDb) {
    const int n = kSettle + kMeasure;
    const auto in = sine(hz, n);
    std::vector<float> l, r;
    render(p, in, in, l, r);
    // The sine peaks at 0.5, so dividing by 0.5 makes an untouched signal read 0 dB.
    leftDb = toDb(amplitude(l, hz, kSettle, kMeasure) / 0.5);
    rightDb = toDb(amplitude(r, hz, kSettle, kMeasure) / 0.5);
}

TEST(OrvellaProcessor, OneBellHasTheAnalogGainAndLeavesTheRestFlat) {
    auto p = make();
    ASSERT_TRUE(p);
    setBand(*p, 3, 0, 1000.0, 9.0f, 2.0f);
    for (double hz : {1000.0, 700.0, 1500.0, 60.0, 12000.0}) {
        double l, r;
        // A new processor per frequency, so no probe starts from filter state that the previous
        // tone left behind.
        auto fresh = make();
        setBand(*fresh, 3, 0, 1000.0, 9.0f, 2.0f);
        measure(*fresh, hz, l, r);
        const double expected = prototypeDb(0, 1, 9.0f, 2.0f, 1000.0, hz);
        EXPECT_NEAR(l, expected, 0.05) << hz;
        EXPECT_NEAR(r, expected, 0.05) << hz;
    }
    double l, r;
    // At its centre a bell has exactly its own gain, so this check needs no prototype.
    measure(*p, 1000.0, l, r);
    EXPECT_NEAR(l, 9.0, 0.05);
    EXPECT_NEAR(r, 9.0, 0.05);
}

TEST(OrvellaProcessor, NoBandIsUnity) {
    auto p = make();
    const auto in = sine(440.0, 4096);
    std::vector<float> l, r;
    render(*p, in, in, l, r);
    for (int i = 0; i < 4096; ++i) {
        // Equality is exact and starts at sample 0: an empty chain in the default mode may neither
        // round the samples nor delay them.
        ASSERT_EQ(l[std::size_t(i)], in[std::size_t(i)]) << i;
        ASSERT_EQ(r[std::size_t(i)], in[std::size_t(i)]) << i;
    }
}

TEST(OrvellaProcessor, TwentyFourBandsMultiplyTheirResponses) {
    struct B {
        int shape;
        double hz;
        float gain, q;
        int slope;
    };
    std::vector<B> bands;
    // Bells, shelves and cuts spread over the spectrum, mild enough that every probe is well above noise.
    for (int k = 0; k < 24; ++k) {
        // Steps of 0.38 octave: k = 1 lands near 52 Hz and k = 22 near 13.1 kHz, so neighbouring
        // bands overlap and every probe is shaped by several of them.
        const double hz = 40.0 * std::pow(2.0, k * 0.38);
        // k % 6 == 1 is always odd and k % 6 == 4 always even, so with the gain rule below each
        // shape 1 shelf boosts by 2.5 dB and each shape 3 shelf cuts by 2 dB.
        const int shape = (k % 6 == 1) ? 1 : (k % 6 == 4) ? 3 : 0;
        bands.push_back({shape, hz, (k % 2 ? 2.5f : -2.0f), 0.7f + 0.1f * float(k % 4), 1});
    }
    // The cuts replace the first and last entries after the loop, so the chain still holds 24
    // bands.
    bands[0] = {2, 20.0, 0.0f, 0.7f, 1};     // low cut at 20 Hz
    bands[23] = {4, 18000.0, 0.0f, 0.7f, 1}; // high cut at 18 kHz
    for (double hz : {100.0, 315.0, 1000.0, 2500.0, 6000.0}) {
        auto p = make();
        double expected = 0.0;
        for (int k = 0; k < 24; ++k) {
            setBand(*p, k, bands[std::size_t(k)].shape, bands[std::size_t(k)].hz, bands[std::size_t(k)].gain,
                    bands[std::size_t(k)].q, bands[std::size_t(k)].slope);
            // Bands in series multiply their gains, which is a sum in dB. The 0.15 dB tolerance
            // below leaves room for the small errors of 24 bands to add up; a single band is held
            // to 0.05 dB.
            expected += prototypeDb(bands[std::size_t(k)].shape, bands[std::size_t(k)].slope, bands[std::size_t(k)].gain,
                                    bands[std::size_t(k)].q, bands[std::size_t(k)].hz, hz);
        }
        double l, r;
        measure(*p, hz, l, r);
        EXPECT_NEAR(l, expected, 0.15) << hz;
        EXPECT_NEAR(r, expected, 0.15) << hz;
    }
}

TEST(OrvellaProcessor, MidBandChangesOnlyTheSum) {
    const int n = kSettle + kMeasure;
    const double hz = 1000.0;
    for (int placement : {0, 1}) {
        auto p = make();
        // Channel mode 1 turns placement 0 into mid and placement 1 into side.
        p->globals.channelMode.setValue(1.0f, 0);
        setBand(*p, 0, 0, hz, 6.0f, 1.0f, 1, placement);
        const auto a = sine(hz, n);
        const auto b = sine(hz, n, 44100.0, 0.5, -1.0);
        std::vector<float> l, r;
        // L = R: pure mid.
        render(*p, a, a, l, r);
        // With L = R the side signal is zero, so a mid band shows its full 6 dB and a side band
        // leaves the tone at 0 dB.
        const double midDb = toDb(amplitude(l, hz, kSettle, kMeasure) / 0.5);
        // L = -R: pure side.
        auto q = make();
        q->globals.channelMode.setValue(1.0f, 0);
        setBand(*q, 0, 0, hz, 6.0f, 1.0f, 1, placement);
        render(*q, a, b, l, r);
        const double sideDb = toDb(amplitude(l, hz, kSettle, kMeasure) / 0.5);
        const double sideRightDb = toDb(amplitude(r, hz, kSettle, kMeasure) / 0.5);
        EXPECT_NEAR(midDb, placement == 0 ? 6.0 : 0.0, 0.05) << placement;
        EXPECT_NEAR(sideDb, placement == 0 ? 0.0 : 6.0, 0.05) << placement;
        // A pure side signal decodes to the same level on both outputs with opposite sign. Only
        // levels are compared, so the sign does not matter here.
        EXPECT_NEAR(sideRightDb, sideDb, 1e-3) << placement;
    }
}

TEST(OrvellaProcessor, LeftRightPlacementFiltersOneChannel) {
    auto p = make();
    // The channel mode stays at its default, where placement 1 means the right channel.
    setBand(*p, 5, 0, 2000.0, -8.0f, 1.0f, 1, 1);
    double l, r;
    measure(*p, 2000.0, l, r);
    EXPECT_NEAR(l, 0.0, 0.02);
    EXPECT_NEAR(r, -8.0, 0.05);
}

TEST(OrvellaProcessor, OutputLevelPanAndInvertAreExactGains) {
    struct Case {
        float fader, pan;
        bool invert;
        int channels;
    };
    const Case cases[] = {
        {0.0f, 0.0f, false, 2}, {0.5f, 0.0f, false, 2}, {-0.4f, 0.5f, false, 2},
        {0.2f, -0.75f, true, 2}, {-1.0f, 0.0f, false, 2}, {0.3f, 0.6f, true, 1},
    };
    for (const Case& c : cases) {
        auto p = make(c.channels);
        p->globals.outputLevel.setValue(c.fader, 0);
        p->globals.outputPan.setValue(c.pan, 0);
        p->globals.outputInvertPhase.setValue(c.invert ? 1.0f : 0.0f, 0);
        // A constant input turns the output stage into a plain multiplication. Only the last
        // sample is read, which leaves 8191 samples for the level to settle.
        const std::vector<float> in(8192, 0.25f);
        std::vector<float> l, r;
        render(*p, in, in, l, r);
        const double g = faderToGain(c.fader) * (c.invert ? -1.0 : 1.0);
        // A mono processor has to ignore pan: the last case sets 0.6 and still expects the full
        // inverted fader gain.
        const double pan = c.channels == 1 ? 0.0 : c.pan;
        // Pan only turns down the opposite side and never boosts. Pan 0.5 gives left g * 0.5 and
        // right g; pan -0.75 gives left g and right g * 0.25.
        const double gl = g * (1.0 - std::max(pan, 0.0));
        const double gr = g * (1.0 + std::min(pan, 0.0));
        EXPECT_NEAR(l.back(), 0.25 * gl, 1e-6) << c.fader << " " << c.pan;
        if (c.channels == 2) {
            EXPECT_NEAR(r.back(), 0.25 * gr, 1e-6) << c.fader << " " << c.pan;
        }
    }
}

TEST(OrvellaProcessor, SoloedBellPlaysTheBandAtItsBoost) {
    const double f0 = 2000.0;
    struct Case {
        float gain;
        double expectedAtCentre;
    };
    // A soloed bell is heard at its gain when it boosts and at unity when it cuts, i.e. max(gain,
    // 0): 12 dB stays 12 dB, -6 dB becomes 0 dB.
    for (const Case& c : {Case{12.0f, 12.0}, Case{-6.0f, 0.0}}) {
        auto p = make();
        setBand(*p, 2, 0, f0, c.gain, 1.0f);
        // The solo parameter holds the band's index, so it has to match the slot given to setBand.
        p->globals.soloBand.setValue(2.0f, 0);
        double l, r;
        measure(*p, f0, l, r);
        EXPECT_NEAR(l, c.expectedAtCentre, 0.1) << c.gain;
        EXPECT_NEAR(r, c.expectedAtCentre, 0.1) << c.gain;
        auto q = make();
        setBand(*q, 2, 0, f0, c.gain, 1.0f);
        q->globals.soloBand.setValue(2.0f, 0);
        measure(*q, 200.0, l, r);
        // 200 Hz lies more than three octaves below the centre. Without solo the bell would pass
        // it near 0 dB, so -40 dB shows that the rest of the spectrum is gone.
        EXPECT_LT(l, -40.0) << c.gain;
    }
}

TEST(OrvellaProcessor, SoloOnTheRightChannelSilencesTheLeft) {
    auto p = make();
    setBand(*p, 7, 0, 1000.0, 6.0f, 1.0f, 1, 1);
    p->globals.soloBand.setValue(7.0f, 0);
    double l, r;
    measure(*p, 1000.0, l, r);
    // The soloed band acts on the right only, so the left has nothing to play and must be silent,
    // not merely unfiltered.
    EXPECT_LT(l, -100.0);
    EXPECT_NEAR(r, 6.0, 0.1);
    // Back to no solo: both channels play the equaliser again.
    p->globals.soloBand.setValue(-1.0f, 0);
    measure(*p, 1000.0, l, r);
    EXPECT_NEAR(l, 0.0, 0.02);
    EXPECT_NEAR(r, 6.0, 0.05);
}

TEST(OrvellaProcessor, SoloValueWithoutABandSolosNothing) {
    auto p = make();
    setBand(*p, 0, 0, 1000.0, 6.0f, 1.0f);
    // Bands are numbered 0 to 23, so 24 is one past the last. It has to read back as -1, "no
    // solo", and leave the equaliser playing.
    p->globals.soloBand.setValue(24.0f, 0);
    double l, r;
    measure(*p, 1000.0, l, r);
    EXPECT_NEAR(l, 6.0, 0.05);
    EXPECT_EQ(p->getOrvellaChannel(0)->getSoloBand(), -1);
}

TEST(OrvellaProcessor, KernelLengthAndLatencyPerMode) {
    struct Case {
        int mode, resolution;
        float rate;
        int length, latency;
    };
    // Mode 1 has 512 taps at any resolution or rate here. Mode 2 doubles its length with the rate
    // factor: 96 kHz counts as 2, and 132.3 kHz, three times 44.1 kHz, as 4, which keeps the
    // length a power of two. In mode 2 the latency is half the kernel plus 1024 (4096 / 2 + 1024 =
    // 3072); in mode 1 it is 256 + 64 = 320.
    const Case cases[] = {
        {0, 4, 44100.0f, 0, 0},           {1, 0, 44100.0f, 512, 320},        {1, 4, 192000.0f, 512, 320},
        {2, 0, 44100.0f, 4096, 3072},     {2, 1, 44100.0f, 8192, 5120},      {2, 2, 44100.0f, 16384, 9216},
        {2, 3, 44100.0f, 32768, 17408},   {2, 4, 44100.0f, 131072, 66560},   {2, 4, 96000.0f, 262144, 132096},
        {2, 0, 88200.0f, 8192, 5120},     {2, 0, 132300.0f, 16384, 9216},    {2, 1, 48000.0f, 8192, 5120},
        {2, 0, 8000.0f, 4096, 3072},      {2, 0, 192000.0f, 16384, 9216},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getKernelLength(c.mode, c.resolution, c.rate), c.length) << c.mode << c.resolution << " " << c.rate;
        EXPECT_EQ(getModeLatency(c.mode, c.resolution, c.rate), c.latency) << c.mode << c.resolution << " " << c.rate;
    }
    // Unusable rates fall back to factor 1.
    EXPECT_EQ(getKernelLength(2, 0, std::numeric_limits<float>::quiet_NaN()), 4096);
    EXPECT_EQ(getKernelLength(2, 0, -5.0f), 4096);
    EXPECT_EQ(getKernelLength(2, 0, std::numeric_limits<float>::infinity()), 4096);
}

TEST(OrvellaProcessor, ReportedLatencyMatchesTheRunningPath) {
    auto p = make();
    EXPECT_EQ(p->getLatency(), 0u);
    for (int mode : {0, 1, 2}) {
        p->globals.processingMode.setValue(float(mode), 0);
        // The expected latency comes from the mode that is running, not the one just asked for, so
        // the check holds whether or not the switch has taken effect yet.
        const int running = p->getRunningMode();
        EXPECT_EQ(int(p->getLatency()),
                  getModeLatency(running, int(p->globals.processingResolution.getEnumValue()), 44100.0f));
    }
}

TEST(OrvellaProcessor, HostBlockSizesGiveTheSameOutput) {
    const int n = 20000;
    std::vector<float> inL(n), inR(n);
    for (int i = 0; i < n; ++i) {
        // The channels carry different tones, so swapped channels or leakage between them would
        // show as a difference.
        inL[std::size_t(i)] = float(0.3 * std::sin(i * 0.013) + 0.2 * std::sin(i * 0.41));
        inR[std::size_t(i)] = float(0.25 * std::sin(i * 0.029 + 1.0) - 0.1 * std::sin(i * 0.77));
    }
    auto setUp = [](OrvellaProcessor& p) {
        // The bands cover both channels, left only and right only, in slots with a gap between 2
        // and 9.
        setBand(p, 0, 0, 300.0, 6.0f, 1.5f);
        setBand(p, 1, 2, 80.0, 0.0f, 0.7f, 3);
        setBand(p, 2, 3, 6000.0, -4.0f, 0.8f, 1, 0);
        setBand(p, 9, 5, 3000.0, 0.0f, 4.0f, 1, 1);
        p.globals.outputLevel.setValue(0.2f, 0);
        p.globals.outputPan.setValue(0.3f, 0);
    };
    auto ref = make();
    setUp(*ref);
    std::vector<float> refL, refR;
    render(*ref, inL, inR, refL, refR, 256);
    // 255 and 257 sit on either side of the reference size 256, 1 is the smallest possible block,
    // and 4096 is sixteen times the reference.
    for (int block : {1, 7, 64, 255, 257, 1000, 4096}) {
        auto p = make();
        setUp(*p);
        std::vector<float> l, r;
        render(*p, inL, inR, l, r, block);
        // The largest deviation over both channels, start-up included, so a transient that depends
        // on the block size counts too.
        double worst = 0.0;
        for (int i = 0; i < n; ++i) {
            worst = std::max(worst, double(std::fabs(l[std::size_t(i)] - refL[std::size_t(i)])));
            worst = std::max(worst, double(std::fabs(r[std::size_t(i)] - refR[std::size_t(i)])));
        }
        EXPECT_LT(worst, 1e-6) << block;
    }
}

TEST(OrvellaProcessor, NonFiniteInputNeverPoisonsTheState) {
    const int n = 8192;
    auto in = sine(500.0, n);
    auto clean = in;
    for (int i : {100, 101, 3000, 5000}) {
        in[std::size_t(i)] = std::numeric_limits<float>::quiet_NaN();
        // The reference has 0.0 wherever the input is not finite, which fixes the rule: a bad
        // sample is played as silence and its neighbours are untouched.
        clean[std::size_t(i)] = 0.0f;
    }
    in[4000] = std::numeric_limits<float>::infinity();
    clean[4000] = 0.0f;
    auto run = [](const std::vector<float>& x, std::vector<float>& l, std::vector<float>& r) {
        auto p = make();
        setBand(*p, 0, 0, 500.0, 10.0f, 2.0f);
        // Recursive filters feed their output back, so a single NaN that got into this steep cut
        // would stay in every later sample.
        setBand(*p, 1, 2, 100.0, 0.0f, 0.7f, 8);
        render(*p, x, x, l, r);
    };
    std::vector<float> l, r, cl, cr;
    run(in, l, r);
    run(clean, cl, cr);
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(std::isfinite(l[std::size_t(i)]) && std::isfinite(r[std::size_t(i)])) << i;
        // Exact equality rules out muting or resetting the filters around a bad sample, which
        // finite output alone would not.
        ASSERT_EQ(l[std::size_t(i)], cl[std::size_t(i)]) << i;
    }
}

TEST(OrvellaProcessor, DisplaySourcesAreTheMetersAndCaptureTaps) {
    auto p = make();
    ASSERT_EQ(p->getAudioSources().size(), 3u);
    // Pointers are compared: the sources must be the capture buffer's own measurements, in the
    // same order.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p->getAudioSources()[std::size_t(i)], p->getCaptureBuffer()->getMeasurement(i));
    ASSERT_EQ(p->getLevelSources().size(), 2u);
    EXPECT_EQ(p->getLevelSources()[0], &p->getOrvellaChannel(0)->getLevelMeter());
    EXPECT_EQ(p->getLevelSources()[1], &p->getOrvellaChannel(1)->getLevelMeter());
    EXPECT_EQ(p->getTailSize(), 4096);
    auto mono = make(1);
    EXPECT_EQ(mono->getLevelSources().size(), 1u);
    EXPECT_EQ(mono->getConverter(0), nullptr);
    EXPECT_EQ(mono->getOrvellaChannel(0)->getInputRouter(), nullptr);
    // Channel counts other than 1 and 2 make a stereo processor.
    for (int count : {0, 3, -1}) {
        // Built directly, so the constructor itself has to correct the count.
        OrvellaProcessor odd(count);
        EXPECT_EQ(odd.getChannelCount(), 2) << count;
        EXPECT_EQ(odd.getChannels().size(), 2u) << count;
    }
}

TEST(OrvellaProcessor, MonoBandActsWhateverItsPlacement) {
    auto p = make(1);
    // Placement 1 would mean right or side in stereo. With a single channel the band must act
    // regardless, even in mid/side mode.
    setBand(*p, 0, 0, 1000.0, 6.0f, 1.0f, 1, 1);
    p->globals.channelMode.setValue(1.0f, 0);
    double l, r;
    measure(*p, 1000.0, l, r);
    EXPECT_NEAR(l, 6.0, 0.05);
}

// In Natural and Linear Phase a channel takes what the other channel computed for a rebuild's bins
// only while it holds for its own bands and gain: each channel's responses are those it gives when
// it asks first, through band changes, a band acting on one channel only and "Auto Gain".
TEST(OrvellaProcessor, ChannelsTakeEachOthersKernelBinsOnlyForTheSameBands) {
    using Complex = FrequencyResponseSource::Complex;
    struct Step {
        double f0;
        int placement;
        int autoGain;
    };
    const auto setUp = [](OrvellaProcessor& p, int mode, const Step& step) {
        p.globals.processingMode.setValue(float(mode), 0);
        p.globals.processingResolution.setValue(0.0f, 0);
        p.globals.autoGain.setValue(float(step.autoGain), 0);
        setBand(p, 0, 0, step.f0, 6.0f, 1.0f);
        setBand(p, 1, 0, 3000.0, -4.0f, 2.0f, 1, step.placement);
        setBand(p, 2, 2, 80.0, 0.0f, 0.7f, 2);
        // Nothing is rendered between steps, so the queued values have to be applied by hand
        // before the responses are read.
        p.applyQueuedParameterChanges();
    };
    const auto responses = [](OrvellaProcessor& p, int channel) {
        std::vector<Complex> v(std::size_t(p.getResponseMapping().getBinCount()));
        p.getOrvellaChannel(channel)->getResponses(0, v.data(), int(v.size()));
        return v;
    };
    const auto same = [](const std::vector<Complex>& a, const std::vector<Complex>& b) {
        // Compares bytes, not values, so even a difference in the last bit fails. The size test
        // comes first because memcmp reads a.size() elements from both.
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Complex)) == 0;
    };
    // Each step changes one thing from the one before: frequency, placement twice, frequency
    // again, then auto gain. A failure therefore names the change that was missed.
    const Step steps[] = {{500.0, 0, 0}, {700.0, 0, 0}, {700.0, 1, 0}, {700.0, 2, 0}, {900.0, 2, 0}, {900.0, 2, 1}};
    for (int mode : {1, 2}) {
        // One processor lives through all the steps, so bins left over from an earlier step would
        // be caught.
        auto p = make();
        for (const Step& step : steps) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << step.f0 << " Hz, placement "
                                              << step.placement << ", auto gain " << step.autoGain);
            setUp(*p, mode, step);
            for (int first : {0, 1}) {
                // Declarators are evaluated left to right, so channel first really asks before the
                // other one. Swapping them would undo the order under test.
                const std::vector<Complex> a = responses(*p, first), b = responses(*p, 1 - first);
                for (int c : {first, 1 - first}) {
                    // Only one channel of this processor is ever asked, so it cannot have taken
                    // anything from the other.
                    auto alone = make();
                    setUp(*alone, mode, step);
                    EXPECT_TRUE(same(c == first ? a : b, responses(*alone, c))) << "channel " << c;
                }
                // Guards the test itself: with placement 0 or 1 the channels must differ,
                // otherwise wrongly shared bins would go unnoticed.
                EXPECT_EQ(same(a, b), step.placement == 2);
            }
        }
    }
}

} // namespace
