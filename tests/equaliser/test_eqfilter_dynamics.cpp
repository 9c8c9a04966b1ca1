// Band filter behaviour over time: the redesign schedule, the small-gain fade, sweeps, structure
// changes and frequencies above Nyquist.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/MatchedBiquadDesign.h"
#include "eqfilter_harness.h"

using namespace dsp;
using namespace equaliser;

namespace {

using Shape = AnalogFilterPrototype::Shape;
constexpr double kPi = std::numbers::pi;

// Records the segments each block appends.
struct ProbeFilter : EQFilter {
    using EQFilter::EQFilter;
    void updateCoefficients(std::int32_t frames, Cascade& cascade) override {
        EQFilter::updateCoefficients(frames, cascade);
        coefficientCounts.clear();
        gainCounts.clear();
        const auto& cs = cascade.getCoefficientSegments();
        for (int i = 0; i < cs.size(); ++i) coefficientCounts.push_back(cs.countAt(i));
        const auto& gs = cascade.getGainSegments();
        for (int i = 0; i < gs.size(); ++i) gainCounts.push_back(gs.countAt(i));
    }
    // Sample positions of this block's designs, given how many designs it made: every segment
    // boundary, and sample 0 when the block began with a design.
    std::vector<int> designPositions(std::uint64_t designs) const {
        std::vector<int> p;
        if (designs == coefficientCounts.size()) p.push_back(0);
        int pos = 0;
        for (std::size_t i = 0; i + 1 < coefficientCounts.size(); ++i) p.push_back(pos += int(coefficientCounts[i]));
        return p;
    }
    std::vector<std::uint32_t> coefficientCounts, gainCounts;
};
using ProbeBand = eqtest::BasicBand<ProbeFilter>;

std::vector<float> sine(float fs, double hz, std::size_t n, float amplitude = 0.5f) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = amplitude * float(std::sin(2 * kPi * hz * double(i) / fs));
    return v;
}

std::vector<float> noise(std::size_t n, unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

bool allFinite(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

float peak(const std::vector<float>& v, std::size_t from = 0, std::size_t to = ~std::size_t(0)) {
    float p = 0;
    for (std::size_t i = from; i < std::min(to, v.size()); ++i) p = std::max(p, std::fabs(v[i]));
    return p;
}

TEST(EQFilterSchedule, SettledBandAppendsOneSegmentPairAndDesignsNothing) {
    ProbeBand band(48000.0f);
    band.set(Shape::Bell, 3, 1000.0, 6.0f, 2.0f);
    const std::vector<float> in = noise(256 * 6);
    std::uint64_t designs = 0;
    band.render(in, 256, [&](std::size_t pos) {
        if (pos == 256) designs = band.filter.getDesignCount();
    });
    EXPECT_EQ(band.filter.getDesignCount(), designs); // only the first block designed
    EXPECT_GE(designs, 1u);
    EXPECT_EQ(band.filter.coefficientCounts, std::vector<std::uint32_t>{256});
    EXPECT_EQ(band.filter.gainCounts, std::vector<std::uint32_t>{256});
    // A block of another length still gets exactly one pair covering it.
    band.render(noise(100), 100);
    EXPECT_EQ(band.filter.coefficientCounts, std::vector<std::uint32_t>{100});
    EXPECT_EQ(band.filter.getDesignCount(), designs);
}

TEST(EQFilterSchedule, FrequencyRampRedesignsEvery32SamplesAndOnTenthOctaveMoves) {
    for (float fs : {44100.0f, 96000.0f}) {
        ProbeBand band(fs);
        band.set(Shape::Bell, 1, 1000.0, 6.0f, 1.0f);
        band.render(noise(256));
        // One octave up over one block.
        const float from = band.filter.getFrequencySource().getTarget();
        band.filter.getFrequencySource().setTarget(from + 1.0f, 256.5f / fs * 1000.0f);
        const std::uint64_t before = band.filter.getDesignCount();
        band.render(noise(256, 3));
        const std::uint64_t designs = band.filter.getDesignCount() - before;
        const std::vector<int> p = band.filter.designPositions(designs);
        EXPECT_EQ(p.size(), designs);
        EXPECT_GE(designs, 10u);

        const float* f = band.filter.getFrequencySource().getCurrentOutput()->data();
        // A multiple of 32 designs when the frequency differs from the last design; in between,
        // exactly the first 4-sample step that moved more than 0.1 octave from it does.
        std::vector<int> expected;
        float designed = from;
        for (int i = 0; i < 256; i += 4) {
            if ((i % 32 == 0 && f[i] != designed) || std::fabs(f[i] - designed) > 0.1f) {
                expected.push_back(i);
                designed = f[i];
            }
        }
        EXPECT_EQ(p, expected) << fs;
        for (std::size_t k = 0; k + 1 < p.size(); ++k) EXPECT_LE(p[k + 1] - p[k], 32);
        // The designed frequency is the ramp's at the design position.
        EXPECT_FLOAT_EQ(band.filter.getCachedFrequency(), f[p.back()]);
    }
}

TEST(EQFilterSchedule, SlowGainRampRedesignsAtMultiplesOf32Only) {
    ProbeBand band(48000.0f);
    band.set(Shape::HighShelf, 1, 3000.0, 0.0f, 1.0f);
    band.render(noise(256));
    band.filter.getGainSource().setTarget(12.0f, 150.0f);
    band.render(noise(256, 5));
    EXPECT_EQ(band.filter.coefficientCounts, std::vector<std::uint32_t>(8, 32));
    // Once the ramp has ended, blocks are single segments again.
    band.render(noise(256 * 40, 6));
    EXPECT_EQ(band.filter.coefficientCounts, std::vector<std::uint32_t>{256});
    EXPECT_FLOAT_EQ(band.filter.getCachedGain(), 12.0f);
}

TEST(EQFilterSchedule, StructureRateAndSwitchOnForceADesign) {
    ProbeBand band(48000.0f);
    band.set(Shape::Bell, 1, 1000.0, 6.0f, 1.0f);
    band.render(noise(512));
    auto designsAfter = [&](auto&& change) {
        const std::uint64_t before = band.filter.getDesignCount();
        change();
        band.render(noise(256, 9));
        return band.filter.getDesignCount() - before;
    };
    EXPECT_EQ(designsAfter([] {}), 0u);
    EXPECT_EQ(designsAfter([&] { band.filter.slope = EQFilter::Slope48; }), 1u);
    EXPECT_EQ(band.filter.getSectionCount(), 4);
    EXPECT_EQ(designsAfter([&] { band.filter.shape = Shape::LowCut; }), 1u);
    EXPECT_EQ(designsAfter([&] { band.env.setSampleRate(44100.0f); }), 1u);
    band.filter.enabled = false;
    band.render(noise(256 * 8, 2));
    EXPECT_EQ(designsAfter([&] { band.filter.enabled = true; }), 1u);
}

TEST(EQFilterSchedule, FrequenciesBelowOneHertzDesignAtOneHertz) {
    const float fs = 48000.0f;
    eqtest::Band band(fs);
    band.set(Shape::LowCut, 3, 1.0, 0.0f, 1.0f);
    band.filter.getFrequencySource().jump(0.0f);
    band.render(noise(256));
    const double oneHertz = double(float(2 * kPi / fs));
    EXPECT_DOUBLE_EQ(band.filter.getPrototype().getPowerScale(), oneHertz);
    // An input redirected to a source below 0 (under 1 Hz).
    FloatParameterSource low(&band.env, -3.0f);
    low.ramp.setLimits(-10.0f, 15.0f);
    band.filter.setFrequencyInput(&low);
    band.render(noise(256));
    EXPECT_FLOAT_EQ(band.filter.getCachedFrequency(), -3.0f);
    EXPECT_DOUBLE_EQ(band.filter.getPrototype().getPowerScale(), oneHertz);
    band.filter.setFrequencyInput(nullptr); // back to the band's own ramp
    band.render(noise(256));
    EXPECT_FLOAT_EQ(band.filter.getCachedFrequency(), 0.0f);
}

TEST(EQFilterGainFade, SmallGainsFadeTheWetSignal) {
    struct Case { Shape shape; float db; float wet; float designDb; };
    const Case cases[] = {
        {Shape::Bell, 0.0f, 0.0f, 0.01f},        {Shape::Bell, 0.025f, 0.5f, 0.025f},
        {Shape::Bell, -0.005f, 0.1f, -0.01f},    {Shape::Bell, 0.04f, 0.8f, 0.04f},
        {Shape::Bell, -0.06f, 1.0f, -0.06f},     {Shape::LowShelf, 0.03f, 0.6f, 0.03f},
        {Shape::TiltShelf, -0.0f, 0.0f, 0.01f},  {Shape::HighShelf, 0.05f, 1.0f, 0.05f},
        {Shape::BandPass, 0.0f, 1.0f, 0.0f},     {Shape::Notch, 0.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        eqtest::Band band(48000.0f);
        band.set(c.shape, 1, 1000.0, c.db, 1.0f);
        band.render(noise(256));
        EXPECT_NEAR(band.filter.getWetGain(), c.wet, 1e-6f) << c.shape << " " << c.db;
        EXPECT_NEAR(20.0 * std::log10(band.filter.getPrototype().getGain()), c.designDb, 1e-4)
            << c.shape << " " << c.db;
    }
}

TEST(EQFilterGainFade, ZeroDecibelBellPassesTheInputExactly) {
    for (int slope : {1, 3, 8}) {
        eqtest::Band band(44100.0f);
        band.set(Shape::Bell, slope, 2000.0, 0.0f, 4.0f);
        const std::vector<float> in = noise(256 * 10, unsigned(slope));
        EXPECT_EQ(band.render(in), in) << slope;
    }
    // A bell at 0.025 dB blends half of its (nearly unity) wet signal: the output stays within the
    // size of a 0.025 dB change of the input.
    eqtest::Band half(44100.0f);
    half.set(Shape::Bell, 1, 2000.0, 0.025f, 1.0f);
    const std::vector<float> in = sine(44100.0f, 2000.0, 4096);
    const std::vector<float> out = half.render(in);
    float d = 0;
    for (std::size_t i = 2048; i < in.size(); ++i) d = std::max(d, std::fabs(out[i] - in[i]));
    EXPECT_GT(d, 0.0f);
    EXPECT_LT(d, 0.5f * (std::pow(10.0f, 0.025f / 20.0f) - 1.0f) * 1.01f);
}

// A steep, narrow bell that jumps from +24 dB to 0.04 dB (one of its sections has no usable fit
// there): the band must render as nearly flat as 0.04 dB at wet gain 0.8, with no section left
// over from the +24 dB design.
TEST(EQFilterGainFade, JumpToATinyGainLeavesNothingOfTheEarlierDesign) {
    eqtest::Band band(48000.0f);
    band.set(Shape::Bell, 8, 1000.0, 24.0f, 10.0f);
    band.render(noise(1024));
    band.set(Shape::Bell, 8, 1000.0, 0.04f, 10.0f);
    band.render(std::vector<float>(48000, 0.0f));
    std::vector<float> impulse(48000, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> h = band.render(impulse);
    double worst = 0;
    for (int k = 0; k <= 200; ++k) {
        const double f = 20.0 * std::pow(1000.0, k / 200.0);
        worst = std::max(worst, std::fabs(eqtest::magnitudeDb(h, 2 * kPi * f / 48000.0)));
    }
    EXPECT_LT(worst, 0.05);
}

// Direct-form-I cascade in double precision whose coefficients are designed for every sample.
struct PerSampleReference {
    explicit PerSampleReference(float fs) : fs(fs) {}
    float step(float x, Shape shape, int slope, float log2Hz, float db, float q) {
        AnalogFilterPrototype p;
        const double w0 = double(float(std::exp(std::numbers::ln2 * log2Hz) * 2 * kPi / fs));
        designBandPrototype(shape, slope, db, q, w0, p);
        designMatchedBiquads(p, sets, nullptr, audibleTop(fs));
        double v = x;
        for (int k = 0; k < p.getSectionCount(); ++k) {
            const BiquadCoefficients& c = sets[k];
            double* s = state + 4 * k;
            const double y = c.b0 * v + c.b1 * s[0] + c.b2 * s[1] - c.a1 * s[2] - c.a2 * s[3];
            s[1] = s[0];
            s[0] = v;
            s[3] = s[2];
            s[2] = y;
            v = y;
        }
        return float(v);
    }
    float fs;
    BiquadCoefficients sets[8] = {};
    double state[32] = {};
};

// Fourth-order Butterworth high-pass (two bilinear sections) for measuring what lies above a test
// tone.
std::vector<float> highPass(const std::vector<float>& x, double hz, float fs) {
    std::vector<double> v(x.begin(), x.end());
    const double k = std::tan(kPi * hz / fs);
    for (double q : {0.5411961, 1.3065630}) {
        const double norm = 1 / (1 + k / q + k * k);
        const double b0 = norm, b1 = -2 * norm, b2 = norm;
        const double a1 = 2 * (k * k - 1) * norm, a2 = (1 - k / q + k * k) * norm;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& s : v) {
            const double y = b0 * s + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = s;
            y2 = y1;
            y1 = y;
            s = y;
        }
    }
    return std::vector<float>(v.begin(), v.end());
}

TEST(EQFilterSweep, FrequencySweepOnASineHasNoZipper) {
    const float fs = 48000.0f;
    const std::size_t n = std::size_t(fs) + 4800;
    const std::vector<float> in = sine(fs, 700.0, n);
    for (int slope : {1, 6}) {
        eqtest::Band band(fs);
        band.set(Shape::Bell, slope, 20.0, 12.0f, 2.0f);
        band.render(std::vector<float>(256, 0.0f));
        band.filter.getFrequencySource().setTarget(float(std::log2(20000.0)), 1000.0f);

        const std::vector<float> out = band.render(in);
        ASSERT_TRUE(allFinite(out));
        // The same linear ramp in log2 Hz, one design per sample.
        PerSampleReference ref(fs);
        std::vector<float> expected(n);
        const float f0 = float(std::log2(20.0)), f1 = float(std::log2(20000.0));
        for (std::size_t i = 0; i < n; ++i) {
            const double t = std::min(1.0, double(i) / double(fs));
            expected[i] = ref.step(in[i], Shape::Bell, slope, float(f0 + (f1 - f0) * t), 12.0f, 2.0f);
        }
        // What lies an octave and more above the tone: the sweep's own products in the reference,
        // plus whatever the band adds.
        const std::vector<float> hpOut = highPass(out, 4000.0, fs);
        const std::vector<float> hpRef = highPass(expected, 4000.0, fs);
        const float pOut = peak(hpOut, 4800), pRef = peak(hpRef, 4800);
        float diff = 0;
        std::vector<float> d(n);
        for (std::size_t i = 0; i < n; ++i) d[i] = out[i] - expected[i];
        for (std::size_t i = 4800; i < n; ++i) diff = std::max(diff, std::fabs(d[i]));
        const float pDiff = peak(highPass(d, 4000.0, fs), 4800);
        std::printf("slope %d: high-passed peak %.2e (reference %.2e), of the difference %.2e; largest difference %.2e\n",
                    slope, pOut, pRef, pDiff, diff);
        // The steps of the 32-sample designs stay well below the sweep's own products.
        EXPECT_LT(pDiff, 0.5f * pRef) << slope;
        EXPECT_LT(pOut, 2.0f * pRef + 1e-4f) << slope;
        // The 32-sample design steps lag the reference by at most 0.007 octave.
        EXPECT_LT(diff, 0.03f * peak(out)) << slope;
    }
}

TEST(EQFilterSweep, ShapeAndSlopeChangesMidStreamStayBounded) {
    const float fs = 44100.0f;
    const std::vector<float> in = sine(fs, 440.0, std::size_t(fs));
    eqtest::Band band(fs);
    band.set(Shape::Bell, 1, 300.0, 12.0f, 2.0f);
    band.render(std::vector<float>(256, 0.0f));
    band.filter.getFrequencySource().setTarget(float(std::log2(8000.0)), 1000.0f);
    struct Change { std::size_t at; Shape shape; int slope; };
    const Change changes[] = {{8192, Shape::LowShelf, 1},  {13312, Shape::LowShelf, 6}, {18432, Shape::HighCut, 8},
                              {23552, Shape::Notch, 3},    {28672, Shape::LowCut, 0},   {33792, Shape::TiltShelf, 4},
                              {38912, Shape::Bell, 7}};
    const std::vector<float> out = band.render(in, 256, [&](std::size_t pos) {
        for (const Change& c : changes)
            if (c.at == pos) {
                band.filter.shape = c.shape;
                band.filter.slope = EQFilter::Slope(c.slope);
            }
    });
    ASSERT_TRUE(allFinite(out));
    // +12 dB at most, and a re-seeded structure does not overshoot beyond twice that.
    EXPECT_LT(peak(out), 2.0f * 0.5f * std::pow(10.0f, 12.0f / 20.0f));
    // Each new structure settles: the last 2000 samples before the next change are no louder than
    // the band's gain allows.
    for (std::size_t k = 0; k + 1 < std::size(changes); ++k)
        EXPECT_LT(peak(out, changes[k + 1].at - 2000, changes[k + 1].at), 0.5f * 4.0f * 1.15f) << k;
}

TEST(EQFilterNyquist, BandsAboveNyquistStayStable) {
    const float fs = 44100.0f;
    const Shape shapes[] = {Shape::Bell,    Shape::LowShelf, Shape::HighShelf, Shape::LowCut,
                            Shape::HighCut, Shape::Notch,    Shape::BandPass,  Shape::TiltShelf};
    double worstRatio = 0;
    for (Shape s : shapes)
        for (int slope = 0; slope < 9; ++slope)
            for (float q : {0.025f, 1.0f, 40.0f})
                for (float db : {-30.0f, 12.0f, 30.0f}) {
                    eqtest::Band band(fs);
                    band.set(s, slope, 30000.0, db, q);
                    std::vector<float> impulse(std::size_t(fs * 0.25f), 0.0f);
                    impulse[0] = 1.0f;
                    const std::vector<float> h = band.render(impulse);
                    ASSERT_TRUE(allFinite(h)) << s << " " << slope << " " << q << " " << db;
                    double head = 0, tail = 0;
                    for (std::size_t i = 0; i < h.size(); ++i) (i < h.size() / 2 ? head : tail) += double(h[i]) * h[i];
                    EXPECT_LT(tail, 1e-6 * head + 1e-20) << s << " " << slope << " " << q << " " << db;
                    // Energy (the mean power gain) within twice the analog band's largest power
                    // below 1.25 Nyquist.
                    AnalogFilterPrototype proto;
                    designBandPrototype(s, slope, db, q, 2 * kPi * 30000.0 / fs, proto);
                    double most = 0;
                    for (int k = 0; k <= 400; ++k) most = std::max(most, proto.getMagnitude(1.25 * kPi * std::pow(1e-3, k / 400.0)));
                    worstRatio = std::max(worstRatio, (head + tail) / most);
                    EXPECT_LT(head + tail, 2.0 * most) << s << " " << slope << " " << q << " " << db;
                }
    std::printf("energy against the analog band's largest power: at most %.3f\n", worstRatio);
    // Sweeping across Nyquist up to the top of the range (2^15 Hz) on a tone.
    for (Shape s : shapes) {
        eqtest::Band band(fs);
        band.set(s, 8, 10000.0, 30.0f, 40.0f);
        band.render(std::vector<float>(256, 0.0f));
        band.filter.getFrequencySource().setTarget(15.0f, 200.0f);
        const std::vector<float> out = band.render(sine(fs, 5000.0, std::size_t(fs * 0.5f)));
        ASSERT_TRUE(allFinite(out)) << s;
        EXPECT_LT(peak(out), 0.5f * 40.0f) << s;
    }
}

} // namespace

namespace {

// A stereo pair whose right band is compared with a mono band that receives the same changes.
TEST(EQFilterStereo, LinkedPartnerMatchesAMonoBandThroughChangesAndUnlinking) {
    wave::Environment env;
    env.setSampleRate(48000.0f);
    wave::Input inL(&env), inR(&env), inMono(&env);
    EQFilter left(&env), right(&env), mono(&env);
    left.setInput(&inL);
    right.setInput(&inR);
    mono.setInput(&inMono);
    left.setPartner(&right);
    right.setPartner(&left);
    auto setAll = [&](auto&& f) {
        for (EQFilter* b : {&left, &right, &mono}) f(*b);
    };
    setAll([](EQFilter& b) {
        b.shape = AnalogFilterPrototype::Bell;
        b.slope = EQFilter::Slope24;
        b.getFrequencySource().jump(10.0f);
        b.getGainSource().jump(9.0f);
        b.getQSource().jump(2.0f);
    });
    const std::vector<float> l = noise(256 * 60, 11), r = noise(256 * 60, 12);
    float worst = 0;
    bool linked = false;
    for (int block = 0; block < 60; ++block) {
        if (block == 10)
            setAll([](EQFilter& b) {
                b.shape = AnalogFilterPrototype::LowShelf;
                b.getFrequencySource().setTarget(11.5f, 30.0f);
            });
        if (block == 20) left.enabled = false;
        if (block == 40) left.enabled = true;
        env.beginBlock();
        inL.setSource(l.data() + 256 * block, 256);
        inR.setSource(r.data() + 256 * block, 256);
        inMono.setSource(r.data() + 256 * block, 256);
        left.getOutputData(256, 0);
        const float* y = right.getOutputData(256, 0);
        const float* ref = mono.getOutputData(256, 0);
        linked = linked || right.isLinked();
        for (int i = 0; i < 256; ++i) worst = std::max(worst, std::fabs(y[i] - ref[i]));
        env.advance(256, 0);
    }
    EXPECT_TRUE(linked);
    EXPECT_LT(worst, 1e-5f);
}

// A linked chain settled for many blocks: once one channel is pulled, the other channel's bands
// already hold the block, and the next automation of a band still glides over the automatic time
// as it does for a band run alone.
TEST(EQFilterChain, SettledChainGlidesOnTheNextAutomation) {
    wave::Environment env;
    env.setSampleRate(48000.0f);
    wave::Input in[3] = {wave::Input(&env), wave::Input(&env), wave::Input(&env)};
    std::vector<std::unique_ptr<EQFilter>> bands[3]; // left, right, a mono copy of the left
    for (int c = 0; c < 3; ++c) {
        wave::Producer* previous = &in[c];
        for (int k = 0; k < 3; ++k) {
            auto b = std::make_unique<EQFilter>(&env);
            b->setInput(previous);
            b->getFrequencySource().jump(float(std::log2(200.0 * std::pow(3.0, k))));
            b->getGainSource().jump(4.0f);
            previous = b.get();
            bands[c].push_back(std::move(b));
        }
    }
    for (int k = 0; k < 3; ++k) {
        bands[0][std::size_t(k)]->setPartner(bands[1][std::size_t(k)].get());
        bands[1][std::size_t(k)]->setPartner(bands[0][std::size_t(k)].get());
        bands[1][std::size_t(k)]->linkPartner();
    }
    const std::vector<float> l = noise(64 * 80, 21), r = noise(64 * 80, 22);
    float worst = 0;
    for (int block = 0; block < 80; ++block) {
        if (block == 50) {
            for (int c : {0, 2}) bands[c][1]->getFrequencySource().setTarget(float(std::log2(1800.0)));
            EXPECT_GT(bands[0][1]->getFrequencySource().ramp.getRampLength(), 0);
            EXPECT_EQ(bands[0][1]->getFrequencySource().ramp.getRampLength(),
                      bands[2][1]->getFrequencySource().ramp.getRampLength());
        }
        env.beginBlock();
        in[0].setSource(l.data() + 64 * block, 64);
        in[1].setSource(r.data() + 64 * block, 64);
        in[2].setSource(l.data() + 64 * block, 64);
        const float* y = bands[0][2]->getOutputData(64, 0);
        for (auto& b : bands[1]) EXPECT_EQ(b->getStamp(), env.getBlockCounter()) << "block " << block;
        bands[1][2]->getOutputData(64, 0);
        const float* ref = bands[2][2]->getOutputData(64, 0);
        for (int i = 0; i < 64; ++i) worst = std::max(worst, std::fabs(y[i] - ref[i]));
        env.advance(64, 0);
    }
    EXPECT_TRUE(bands[0][2]->isLinked());
    EXPECT_LT(worst, 1e-5f);
    EXPECT_EQ(bands[0][1]->getDesignCount(), bands[2][1]->getDesignCount());
    EXPECT_GT(bands[0][1]->getDesignCount(), 3u);
}

} // namespace

// Linked stereo bands in a row run their settled sections as one pass. Every band's output stays
// bit-identical to the same bands run unlinked, one after another: settled, with a band's frequency
// ramping, a band fading out and in, and a slope change that alters a band's section count (the
// chain's groups then split differently).
TEST(EQFilterChain, LinkedChainMatchesTheBandsRunOneByOne) {
    struct Chain {
        explicit Chain(bool linked, bool onlyNextReads = false) {
            env.setSampleRate(48000.0f);
            const AnalogFilterPrototype::Shape shapes[6] = {AnalogFilterPrototype::Bell, AnalogFilterPrototype::LowCut,
                                                            AnalogFilterPrototype::Bell, AnalogFilterPrototype::HighShelf,
                                                            AnalogFilterPrototype::Notch, AnalogFilterPrototype::Bell};
            const int slopes[6] = {1, 6, 1, 3, 1, 2};
            for (int c = 0; c < 2; ++c) {
                wave::Producer* previous = &input[c];
                for (int k = 0; k < 6; ++k) {
                    auto b = std::make_unique<EQFilter>(&env);
                    b->setInput(previous);
                    b->shape = shapes[k];
                    b->slope = EQFilter::Slope(slopes[k]);
                    b->getFrequencySource().jump(float(std::log2(60.0 * std::pow(2.2, k))));
                    b->getGainSource().jump(k % 2 ? -4.0f : 5.0f);
                    b->getQSource().jump(1.2f);
                    b->setOutputReadOnlyByNext(onlyNextReads && k < 5);
                    previous = b.get();
                    bands[c].push_back(std::move(b));
                }
            }
            if (linked)
                for (int k = 0; k < 6; ++k) {
                    bands[0][std::size_t(k)]->setPartner(bands[1][std::size_t(k)].get());
                    bands[1][std::size_t(k)]->setPartner(bands[0][std::size_t(k)].get());
                    bands[1][std::size_t(k)]->linkPartner();
                }
        }
        // Renders a block; every band's output of both channels, band after band.
        std::vector<float> block(const float* l, const float* r, int n, int index) {
            if (index == 8) bands[0][2]->getFrequencySource().setTarget(float(std::log2(900.0)), 60.0f);
            if (index == 8) bands[1][2]->getFrequencySource().setTarget(float(std::log2(900.0)), 60.0f);
            for (int c = 0; c < 2 && (index == 14 || index == 20); ++c) bands[c][3]->enabled.set(index == 20);
            for (int c = 0; c < 2 && index == 26; ++c) bands[c][0]->slope = EQFilter::Slope(7);
            env.beginBlock();
            input[0].setSource(l, n);
            input[1].setSource(r, n);
            std::vector<float> out;
            for (int c = 0; c < 2; ++c) bands[c][5]->getOutputData(n, 0);
            for (int c = 0; c < 2; ++c)
                for (auto& b : bands[c]) {
                    const float* y = b->getCurrentOutput()->data();
                    out.insert(out.end(), y, y + n);
                }
            env.advance(n, 0);
            return out;
        }
        wave::Environment env;
        wave::Input input[2] = {wave::Input(&env), wave::Input(&env)};
        std::vector<std::unique_ptr<EQFilter>> bands[2];
    };

    // The same with the bands' outputs read only by the next band: the chain may skip storing
    // them, but the last band's output (and so every stored one it depends on) stays the same.
    Chain linked(true), alone(false), onlyNext(true, true);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> l(256), r(256);
    for (int index = 0; index < 40; ++index) {
        for (int i = 0; i < 256; ++i) {
            l[std::size_t(i)] = u(rng);
            r[std::size_t(i)] = u(rng);
        }
        const std::vector<float> a = linked.block(l.data(), r.data(), 256, index);
        const std::vector<float> b = alone.block(l.data(), r.data(), 256, index);
        const std::vector<float> c = onlyNext.block(l.data(), r.data(), 256, index);
        ASSERT_EQ(a.size(), b.size());
        for (int ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < 256; ++i) {
                const std::size_t at = std::size_t(ch * 6 + 5) * 256 + i;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(c[at]), std::bit_cast<std::uint32_t>(b[at]))
                    << "block " << index << " channel " << ch << " sample " << i << " (outputs read only by the next)";
            }
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i]))
                << "block " << index << " band " << (i / 256) % 6 << " channel " << i / (6 * 256) << " sample " << i % 256;
    }
    EXPECT_TRUE(linked.bands[0][5]->isLinked());
}
