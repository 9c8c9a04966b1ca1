// The biquad cascade node: segment switching against a scalar reference, fades, pass-through,
// stereo linking, denormals and rendered responses.
#include "dsp/BiquadFilter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/MatchedBiquadDesign.h"
#include "dsp/wave/Environment.h"
#include "tests/filters/FilterTestSupport.h"

using namespace filtertest;
using namespace dsp;

namespace {

constexpr double kPi = std::numbers::pi;

// A cascade whose segments come from a script run once per block.
class ScriptedFilter : public BiquadFilter {
public:
    using Script = std::function<void(std::int32_t frames, Cascade& cascade)>;
    ScriptedFilter(wave::Environment* environment, Script script) : BiquadFilter(environment), script(std::move(script)) {}
    void updateCoefficients(std::int32_t frames, Cascade& cascade) override {
        ++updates;
        script(frames, cascade);
        segmentsSeen = cascade.getCoefficientSegments().size();
    }
    Script script;
    int updates = 0;
    int segmentsSeen = 0;
};

// A script that runs the prototype's sections with the same sets in every block, fully wet.
ScriptedFilter::Script fixedSets(const AnalogFilterPrototype& p, const BiquadCoefficients* sets) {
    return [&p, sets](std::int32_t frames, BiquadFilter::Cascade& c) {
        c.setSectionCount(p.getSectionCount());
        c.appendCoefficients(std::uint32_t(frames), sets);
        c.appendGain(std::uint32_t(frames), 1.0f);
    };
}

// One prototype's matched sections, run unchanged in every block at 48 kHz.
struct FixedCascade {
    FixedCascade(int shape, int order, float gainDb, float q, double hz) {
        env.setSampleRate(48000);
        designBand(p, shape, order, gainDb, q, hz, 48000);
        designMatchedBiquads(p, sets);
    }
    wave::Environment env;
    AnalogFilterPrototype p;
    BiquadCoefficients sets[8] = {};
    ScriptedFilter filter{&env, fixedSets(p, sets)};
};

// Host side of one channel: feeds a signal into an Input node.
struct Channel {
    explicit Channel(wave::Environment* env) : input(env) {}
    wave::Input input;
    std::vector<float> signal;
    std::size_t position = 0;
    void feed(std::int32_t frames) {
        input.setSource(signal.data() + position, frames);
        position += std::size_t(frames);
    }
};

// Stable sets with poles of radius 0.6 .. 0.98 and varied zeros.
std::vector<BiquadCoefficients> randomSets(int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> radius(0.6, 0.98), angle(0.05, 3.0), gain(-1.5, 1.5);
    std::vector<BiquadCoefficients> sets;
    for (int i = 0; i < count; ++i) {
        const double r = radius(rng), a = angle(rng), zr = radius(rng), za = angle(rng);
        const double g = gain(rng);
        sets.push_back({g, -2 * zr * std::cos(za) * g, zr * zr * g, -2 * r * std::cos(a), r * r});
    }
    return sets;
}

std::vector<float> noise(std::size_t n, unsigned seed, float amplitude = 0.5f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

// Direct-form-I sections in double precision, float between sections, as a plain loop.
struct ReferenceCascade {
    double state[8][4] = {};
    float run(float x, const BiquadCoefficients* sets, int sections) {
        for (int k = 0; k < sections; ++k) {
            const BiquadCoefficients& c = sets[k];
            double* s = state[k];
            double y = c.b0 * x + c.b1 * s[0] + c.b2 * s[1] - c.a1 * s[2] - c.a2 * s[3];
            y = (y + 1e-16) - 1e-16;
            s[1] = s[0];
            s[0] = x;
            s[3] = s[2];
            s[2] = y;
            x = float(y);
        }
        return x;
    }
};

// One 20 ms fade in samples.
std::int32_t fadeLength(double rate) { return std::int32_t(float(rate) * 0.02f); }

} // namespace

TEST(SegmentList, MergesEqualValuesAndKeepsOneSlotFree) {
    SegmentList<float> list(65, 1, 1);
    const float a = 1, b = 2;
    list.append(4, &a);
    list.append(4, &a);
    EXPECT_EQ(list.size(), 1);
    EXPECT_EQ(list.countAt(0), 8u);
    // Alternating values: 64 entries fit, the rest lands on the last one.
    for (int i = 0; i < 70; ++i) list.append(4, i % 2 ? &a : &b);
    EXPECT_EQ(list.size(), 64);
    std::uint32_t total = 0;
    for (int i = 0; i < list.size(); ++i) total += list.countAt(i);
    EXPECT_EQ(total, 8u + 70 * 4);
    // Emptying keeps the last values in force.
    const float last = list.valuesAt(63)[0];
    list.clear();
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.currentValues()[0], last);
    // Covering a block: an empty list gets one entry of the values in force; long lists are cut;
    // short ones extended.
    list.cover(256);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.countAt(0), 256u);
    list.clear();
    list.append(200, &a);
    list.append(200, &b);
    list.cover(256);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.countAt(1), 56u);
    list.clear();
    list.append(10, &a);
    list.cover(256);
    EXPECT_EQ(list.countAt(0), 256u);
}

// A run of coefficient sets grows only while every coefficient of every section repeats: a change in
// any one of them opens a new run, and a section-count change keeps the sets in force.
TEST(SegmentList, CoefficientRunsSplitOnAnyCoefficient) {
    const BiquadCoefficients base[2] = {{0.5, 0.25, 0.125, -0.5, 0.25}, {1, -1.5, 0.75, -1.25, 0.5}};
    for (double BiquadCoefficients::*member :
         {&BiquadCoefficients::b0, &BiquadCoefficients::b1, &BiquadCoefficients::b2, &BiquadCoefficients::a1,
          &BiquadCoefficients::a2})
        for (int section : {0, 1}) {
            SegmentList<BiquadCoefficients> list(9, 2, BiquadFilter::kMaxSections);
            list.append(4, base);
            BiquadCoefficients same[2] = {base[0], base[1]};
            list.append(4, same);
            ASSERT_EQ(list.size(), 1);
            EXPECT_EQ(list.countAt(0), 8u);
            BiquadCoefficients moved[2] = {base[0], base[1]};
            moved[section].*member += 1.0 / 1024;
            list.append(4, moved);
            ASSERT_EQ(list.size(), 2) << section;
            EXPECT_TRUE(list.valuesAt(1)[section] == moved[section]);
            EXPECT_FALSE(list.valuesAt(0)[section] == moved[section]);
        }
    // The cascade keeps the sets in force across a section-count change; added sections pass.
    wave::Environment env;
    const BiquadCoefficients lowPass = {0.02, 0.04, 0.02, -1.6, 0.68};
    ScriptedFilter filter(&env, [](std::int32_t, BiquadFilter::Cascade&) {});
    BiquadFilter::Cascade& c = filter.getCascade();
    c.appendCoefficients(16, &lowPass);
    c.setSectionCount(3);
    const BiquadCoefficients* inForce = c.getCoefficientSegments().currentValues();
    EXPECT_TRUE(inForce[0] == lowPass);
    EXPECT_TRUE(inForce[1] == kBiquadPassThrough);
    EXPECT_TRUE(inForce[2] == kBiquadPassThrough);
    EXPECT_EQ(c.getCoefficientSegments().getValuesPerEntry(), 3);
}

// Sets switched every four samples, 64 segments per block, against the reference switching at the
// same samples; blocks of varied length carry the state across.
TEST(BiquadCascade, SegmentsSwitchingEveryFourSamplesMatchScalarReference) {
    wave::Environment env;
    env.setSampleRate(48000);
    const int sections = 3;
    const std::vector<BiquadCoefficients> pool = randomSets(8 * sections, 7);
    std::uint64_t sample = 0;
    auto setsAt = [&](std::uint64_t i) { return pool.data() + sections * ((i / 4) % 8); };
    ScriptedFilter filter(&env, [&](std::int32_t frames, BiquadFilter::Cascade& c) {
        c.setSectionCount(sections);
        for (std::int32_t i = 0; i < frames; i += 4) c.appendCoefficients(std::uint32_t(std::min(4, frames - i)), setsAt(sample + std::uint64_t(i)));
        c.appendGain(std::uint32_t(frames), 1.0f);
    });
    Channel ch(&env);
    ch.signal = noise(48000, 1);
    filter.setInput(&ch.input);
    ReferenceCascade ref;
    const int blocks[] = {256, 256, 128, 256, 64, 256, 256};
    double worst = 0;
    for (int frames : blocks) {
        env.beginBlock();
        ch.feed(frames);
        const float* out = filter.getOutputData(frames, 0);
        if (frames == 256) {
            EXPECT_EQ(filter.segmentsSeen, 64);
        }
        for (int i = 0; i < frames; ++i) {
            const float expected = ref.run(ch.signal[sample + std::uint64_t(i)], setsAt(sample + std::uint64_t(i)), sections);
            worst = std::max(worst, double(std::fabs(out[i] - expected)));
        }
        sample += std::uint64_t(frames);
        env.advance(frames, 0);
    }
    EXPECT_LE(worst, 1e-6);
}

TEST(BiquadCascade, EqualSetsMergeIntoOneSegment) {
    wave::Environment env;
    const std::vector<BiquadCoefficients> sets = randomSets(2, 3);
    ScriptedFilter filter(&env, [&](std::int32_t frames, BiquadFilter::Cascade& c) {
        c.setSectionCount(2);
        for (std::int32_t i = 0; i < frames; i += 4) c.appendCoefficients(4, sets.data());
        c.appendGain(std::uint32_t(frames), 1.0f);
    });
    Channel ch(&env);
    ch.signal = noise(1024, 2);
    filter.setInput(&ch.input);
    env.beginBlock();
    ch.feed(256);
    filter.getOutputData(256, 0);
    EXPECT_EQ(filter.segmentsSeen, 1);
}

// Switching off: the fade lasts trunc(rate x 0.02) samples, after which the output is the input
// bit for bit, and from the next block on the input array itself.
TEST(BiquadCascade, OffFadeEndsExactlyOnTheInput) {
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        wave::Environment env;
        env.setSampleRate(float(rate));
        const std::vector<BiquadCoefficients> lowPass = {{0.02, 0.04, 0.02, -1.6, 0.68}};
        ScriptedFilter filter(&env, [&](std::int32_t frames, BiquadFilter::Cascade& c) {
            c.setSectionCount(1);
            c.appendCoefficients(std::uint32_t(frames), lowPass.data());
            c.appendGain(std::uint32_t(frames), 1.0f);
        });
        Channel ch(&env);
        ch.signal = noise(std::size_t(rate), 4);
        filter.setInput(&ch.input);
        const std::int32_t fade = fadeLength(rate);
        std::int64_t offAt = -1;
        std::int64_t firstExact = -1;
        bool lastWasPointer = false;
        for (int block = 0; block < 40; ++block) {
            if (block == 5) {
                filter.enabled = false;
                offAt = std::int64_t(ch.position);
            }
            env.beginBlock();
            const std::size_t start = ch.position;
            ch.feed(256);
            const AlignedArray<float>* outArray = filter.getOutput(256, 0);
            const float* out = outArray->data();
            for (int i = 0; i < 256; ++i) {
                const bool same = out[i] == ch.signal[start + std::size_t(i)];
                if (offAt >= 0 && std::int64_t(start) + i >= offAt) {
                    if (same && firstExact < 0) firstExact = std::int64_t(start) + i - offAt;
                    if (!same) firstExact = -1;
                }
            }
            lastWasPointer = outArray == ch.input.getCurrentOutput();
            env.advance(256, 0);
        }
        EXPECT_EQ(firstExact, fade) << rate;
        EXPECT_TRUE(lastWasPointer);
    }
}

TEST(BiquadCascade, SwitchingOffBeforeAnyAudioIsImmediate) {
    wave::Environment env;
    const std::vector<BiquadCoefficients> gainSet = {{0.5, 0, 0, 0, 0}};
    ScriptedFilter filter(&env, [&](std::int32_t frames, BiquadFilter::Cascade& c) {
        c.appendCoefficients(std::uint32_t(frames), gainSet.data());
        c.appendGain(std::uint32_t(frames), 1.0f);
    });
    Channel ch(&env);
    ch.signal = noise(512, 5);
    filter.setInput(&ch.input);
    filter.enabled = false;
    env.beginBlock();
    ch.feed(256);
    const AlignedArray<float>* out = filter.getOutput(256, 0);
    EXPECT_EQ(out, ch.input.getCurrentOutput());
    EXPECT_EQ(filter.updates, 0);
}

// Switching on again clears the state and seeds it from the first input sample: a DC input through
// a low pass (unity at DC) fades out and back in without a transient.
TEST(BiquadCascade, SwitchingOnSeedsFromTheInput) {
    wave::Environment env;
    env.setSampleRate(48000);
    const std::vector<BiquadCoefficients> lowPass = {{0.02, 0.04, 0.02, -1.6, 0.68}};
    ScriptedFilter filter(&env, [&](std::int32_t frames, BiquadFilter::Cascade& c) {
        c.setSectionCount(2);
        const BiquadCoefficients sets[2] = {lowPass[0], lowPass[0]};
        c.appendCoefficients(std::uint32_t(frames), sets);
        c.appendGain(std::uint32_t(frames), 1.0f);
    });
    filter.getCascade().seedMode = BiquadFilter::SeedMode::FirstSample;
    Channel ch(&env);
    ch.signal.assign(48000, 0.25f);
    filter.setInput(&ch.input);
    double worst = 0;
    for (int block = 0; block < 60; ++block) {
        if (block == 20) filter.enabled = false;
        if (block == 30) filter.enabled = true;
        env.beginBlock();
        ch.feed(256);
        const float* out = filter.getOutputData(256, 0);
        if (block >= 20)
            for (int i = 0; i < 256; ++i) worst = std::max(worst, double(std::fabs(out[i] - 0.25f)));
        env.advance(256, 0);
    }
    EXPECT_LT(worst, 1e-6);
    EXPECT_TRUE(filter.getCascade().isSteadilyOn());
}

TEST(BiquadCascade, ZeroWetGainPassesThroughAndRequestsClear) {
    wave::Environment env;
    const std::vector<BiquadCoefficients> sets = randomSets(1, 9);
    float wet = 1.0f;
    ScriptedFilter filter(&env, [&](std::int32_t frames, BiquadFilter::Cascade& c) {
        c.appendCoefficients(std::uint32_t(frames), sets.data());
        c.appendGain(std::uint32_t(frames), wet);
    });
    Channel ch(&env);
    ch.signal = noise(1024, 6);
    filter.setInput(&ch.input);
    env.beginBlock();
    ch.feed(256);
    filter.getOutputData(256, 0);
    env.advance(256, 0);
    EXPECT_EQ(filter.getCascade().getClearRequest(), BiquadFilter::ClearRequest::None);
    wet = 0.0f;
    env.beginBlock();
    ch.feed(256);
    const AlignedArray<float>* passed = filter.getOutput(256, 0);
    EXPECT_EQ(passed, ch.input.getCurrentOutput());
    EXPECT_EQ(filter.getCascade().getClearRequest(), BiquadFilter::ClearRequest::ClearAndSeed);
    env.advance(256, 0);
    // A partial wet gain blends: out = dry + (wet - dry) g.
    wet = 0.25f;
    ReferenceCascade ref;
    env.beginBlock();
    const std::size_t start = ch.position;
    ch.feed(256);
    const float* out = filter.getOutputData(256, 0);
    for (int i = 0; i < 256; ++i) {
        const float x = ch.signal[start + std::size_t(i)];
        const float y = ref.run(x, sets.data(), 1);
        EXPECT_NEAR(out[i], x + (y - x) * 0.25, 1e-6) << i;
    }
}

// A linked pair runs one kernel for both channels and gives what two mono cascades give; when the
// enabled values part, the pair unlinks in the next block.
TEST(BiquadCascade, LinkedStereoEqualsTwoMonoRuns) {
    wave::Environment env;
    env.setSampleRate(44100);
    const std::vector<BiquadCoefficients> pool = randomSets(4 * 4, 11);
    std::uint64_t sample = 0;
    auto script = [&](std::int32_t frames, BiquadFilter::Cascade& c) {
        c.setSectionCount(4);
        for (std::int32_t i = 0; i < frames; i += 16)
            c.appendCoefficients(16, pool.data() + 4 * (((sample + std::uint64_t(i)) / 16) % 4));
        c.appendGain(std::uint32_t(frames), 0.75f);
    };
    ScriptedFilter left(&env, script), right(&env, script), monoLeft(&env, script), monoRight(&env, script);
    left.setPartner(&right);
    right.setPartner(&left);
    Channel l(&env), r(&env), ml(&env), mr(&env);
    l.signal = ml.signal = noise(44100, 21);
    r.signal = mr.signal = noise(44100, 22);
    left.setInput(&l.input);
    right.setInput(&r.input);
    monoLeft.setInput(&ml.input);
    monoRight.setInput(&mr.input);
    double worst = 0;
    for (int block = 0; block < 30; ++block) {
        if (block == 10) {
            right.enabled = false;
            monoRight.enabled = false;
        }
        env.beginBlock();
        for (Channel* c : {&l, &r, &ml, &mr}) c->feed(256);
        // Alternate which side leads.
        const float* outL;
        const float* outR;
        if (block % 2) {
            outL = left.getOutputData(256, 0);
            outR = right.getOutputData(256, 0);
        } else {
            outR = right.getOutputData(256, 0);
            outL = left.getOutputData(256, 0);
        }
        const float* refL = monoLeft.getOutputData(256, 0);
        const float* refR = monoRight.getOutputData(256, 0);
        for (int i = 0; i < 256; ++i) {
            worst = std::max(worst, double(std::fabs(outL[i] - refL[i])));
            worst = std::max(worst, double(std::fabs(outR[i] - refR[i])));
        }
        if (block >= 1 && block < 10) {
            EXPECT_TRUE(left.isLinked() && right.isLinked()) << block;
        }
        if (block >= 11) {
            EXPECT_FALSE(left.isLinked() || right.isLinked()) << block;
        }
        sample += 256;
        env.advance(256, 0);
    }
    EXPECT_LE(worst, 1e-6);
    // While linked only the leading side asked for coefficients.
    EXPECT_LT(left.updates + right.updates, monoLeft.updates + monoRight.updates);
}

// A reseed asked of the leading cascade alone reseeds its linked partner as well, as two mono
// cascades that are both reseeded.
TEST(BiquadCascade, ReseedOfTheLeaderReseedsTheLinkedPartner) {
    wave::Environment env;
    env.setSampleRate(48000);
    const std::vector<BiquadCoefficients> pool = randomSets(3, 5);
    int block = 0;
    auto script = [&](std::int32_t frames, BiquadFilter::Cascade& c) {
        c.setSectionCount(3);
        if (block == 6) c.requestReseed();
        c.appendCoefficients(std::uint32_t(frames), pool.data());
        c.appendGain(std::uint32_t(frames), 1.0f);
    };
    ScriptedFilter left(&env, script), right(&env, script), monoLeft(&env, script), monoRight(&env, script);
    left.setPartner(&right);
    right.setPartner(&left);
    Channel l(&env), r(&env), ml(&env), mr(&env);
    l.signal = ml.signal = noise(48000, 31);
    r.signal = mr.signal = noise(48000, 32);
    left.setInput(&l.input);
    right.setInput(&r.input);
    monoLeft.setInput(&ml.input);
    monoRight.setInput(&mr.input);
    double worst = 0;
    for (block = 0; block < 12; ++block) {
        env.beginBlock();
        for (Channel* c : {&l, &r, &ml, &mr}) c->feed(256);
        const float* outL = left.getOutputData(256, 0);
        const float* outR = right.getOutputData(256, 0);
        const float* refL = monoLeft.getOutputData(256, 0);
        const float* refR = monoRight.getOutputData(256, 0);
        for (int i = 0; i < 256; ++i) {
            worst = std::max(worst, double(std::fabs(outL[i] - refL[i])));
            worst = std::max(worst, double(std::fabs(outR[i] - refR[i])));
        }
        env.advance(256, 0);
    }
    EXPECT_TRUE(left.isLinked() && right.isLinked());
    EXPECT_LE(worst, 1e-6);
}

TEST(BiquadCascade, NoDenormalsAfterLoudInputAndSilence) {
    // Eight high-Q low-frequency sections: slowly decaying state.
    FixedCascade fixed(Shape::Bell, 16, 18, 40, 30);
    AnalogFilterPrototype& p = fixed.p;
    ScriptedFilter& filter = fixed.filter;
    wave::Environment& env = fixed.env;
    Channel ch(&env);
    ch.signal = noise(48000 / 2, 13, 1.0f);
    ch.signal.resize(48000 / 2 + 48000, 0.0f);
    filter.setInput(&ch.input);
    bool subnormal = false;
    while (ch.position + 256 <= ch.signal.size()) {
        env.beginBlock();
        ch.feed(256);
        const float* out = filter.getOutputData(256, 0);
        for (int i = 0; i < 256; ++i) subnormal |= std::fpclassify(out[i]) == FP_SUBNORMAL;
        env.advance(256, 0);
    }
    const double* state = filter.getCascade().getState();
    for (int i = 0; i < 4 * p.getSectionCount(); ++i) subnormal |= std::fpclassify(state[i]) == FP_SUBNORMAL;
    EXPECT_FALSE(subnormal);
}

// Samples that overflow inside the sections (here the filter's own input, unbounded) leave no
// infinity or NaN in the state: one block after them the output is finite and the cascade runs
// on from zeros.
TEST(BiquadCascade, OverflowedStateIsClearedAfterTheBlock) {
    for (bool sectionBySection : {false, true}) {
        SCOPED_TRACE(sectionBySection);
        FixedCascade fixed(Shape::LowCut, 16, 0, 0.7f, 1000);
        AnalogFilterPrototype& p = fixed.p;
        ScriptedFilter& filter = fixed.filter;
        wave::Environment& env = fixed.env;
        filter.getCascade().seedMode.set(sectionBySection ? BiquadFilter::SeedMode::FirstSample
                                                            : BiquadFilter::SeedMode::Zeros);
        Channel ch(&env);
        ch.signal = noise(256 * 12, 5, 0.5f);
        for (int i = 256 * 4; i < 256 * 4 + 960; ++i) ch.signal[std::size_t(i)] = (i & 1) ? FLT_MAX : -FLT_MAX;
        filter.setInput(&ch.input);
        int block = 0, lastBad = -1;
        while (ch.position + 256 <= ch.signal.size()) {
            env.beginBlock();
            ch.feed(256);
            const float* out = filter.getOutputData(256, 0);
            for (int i = 0; i < 256; ++i)
                if (!std::isfinite(out[i])) lastBad = block;
            env.advance(256, 0);
            ++block;
        }
        // The burst ends inside block 7; block 8 may still carry its overflow, block 9 may not.
        EXPECT_LE(lastBad, 8);
        const double* state = filter.getCascade().getState();
        for (int i = 0; i < 4 * p.getSectionCount(); ++i) EXPECT_TRUE(std::isfinite(state[i])) << i;
    }
}

// Rendered sines through a matched bell: the measured gain follows the analog prototype.
TEST(BiquadCascade, RenderedBellFollowsAnalogPrototype) {
    const double rate = 48000;
    wave::Environment env;
    env.setSampleRate(float(rate));
    AnalogFilterPrototype p;
    designBand(p, Shape::Bell, 4, 12, 2, 1000, rate);
    BiquadCoefficients sets[8] = {};
    ASSERT_EQ(designMatchedBiquads(p, sets), 0);
    for (double hz : {100.0, 700.0, 1000.0, 1400.0, 5000.0}) {
        ScriptedFilter filter(&env, fixedSets(p, sets));
        Channel ch(&env);
        const std::size_t n = 48000;
        ch.signal.resize(n);
        const double w = 2 * kPi * hz / rate;
        for (std::size_t i = 0; i < n; ++i) ch.signal[i] = float(0.1 * std::sin(w * double(i)));
        filter.setInput(&ch.input);
        // Correlate the second half with sine and cosine to read the amplitude.
        double s = 0, c = 0;
        std::size_t i0 = 0, used = 0;
        while (ch.position + 256 <= n) {
            env.beginBlock();
            ch.feed(256);
            const float* out = filter.getOutputData(256, 0);
            for (int i = 0; i < 256; ++i, ++i0)
                if (i0 >= n / 2) {
                    ++used;
                    s += out[i] * std::sin(w * double(i0));
                    c += out[i] * std::cos(w * double(i0));
                }
            env.advance(256, 0);
        }
        const double amplitude = 2 * std::sqrt(s * s + c * c) / double(used) / 0.1;
        const double measuredDb = 20 * std::log10(amplitude);
        const double digitalDb = 20 * std::log10(std::abs(BiquadFilter::computeResponse(sets, p.getSectionCount(), w)));
        EXPECT_NEAR(measuredDb, digitalDb, 0.01) << hz;
        EXPECT_NEAR(measuredDb, toDb(p.getMagnitude(w)), 0.1) << hz;
    }
}

TEST(BiquadCascade, ComputeResponseMatchesIndependentEvaluation) {
    const std::vector<BiquadCoefficients> sets = randomSets(3, 17);
    for (double w : {0.0, 0.01, 0.5, 1.7, 3.1}) {
        const auto h = BiquadFilter::computeResponse(sets.data(), 3, w);
        EXPECT_NEAR(std::norm(std::complex<double>(h)), digitalPower(sets.data(), 3, w),
                    1e-5 * digitalPower(sets.data(), 3, w));
    }
    // One pure delay section: phase -w.
    const BiquadCoefficients delay = {0, 1, 0, 0, 0};
    const auto h = BiquadFilter::computeResponse(&delay, 1, 0.3);
    EXPECT_NEAR(std::arg(h), -0.3, 1e-6);
    // A vanishing denominator is skipped; no sections give 1.
    const BiquadCoefficients broken[2] = {{2, 0, 0, 0, 0}, {1, 0, 0, 0, -1}};
    EXPECT_NEAR(std::abs(BiquadFilter::computeResponse(broken, 2, 0.0)), 2, 1e-6);
    EXPECT_EQ(BiquadFilter::computeResponse(nullptr, 0, 1.0), std::complex<float>(1, 0));
}

// Segments that do not add up to the block never make the kernels read or write past it: a
// short list is extended with its last values, a long one is cut, an empty one uses the values
// in force (pass-through before any were given).
TEST(BiquadCascade, SegmentsNotCoveringTheBlockAreFitted) {
    wave::Environment env;
    const std::vector<BiquadCoefficients> half = {{0.5, 0, 0, 0, 0}};
    int mode = 0;
    ScriptedFilter filter(&env, [&](std::int32_t, BiquadFilter::Cascade& c) {
        if (mode == 1) c.appendCoefficients(100, half.data());
        if (mode == 2) c.appendCoefficients(100000, half.data());
        if (mode > 0) c.appendGain(7, 1.0f);
    });
    Channel ch(&env);
    ch.signal = noise(256 * 4, 8);
    filter.setInput(&ch.input);
    for (mode = 0; mode < 4; ++mode) {
        env.beginBlock();
        const std::size_t start = ch.position;
        ch.feed(256);
        const float* out = filter.getOutputData(256, 0);
        const float scale = mode == 0 ? 1.0f : 0.5f;  // mode 3: the values in force from mode 2
        for (int i = 0; i < 256; ++i) ASSERT_EQ(out[i], ch.signal[start + std::size_t(i)] * scale) << mode << " " << i;
        env.advance(256, 0);
    }
}

// A fade keeps time while the filter is not pulled: blocks that pass without it count.
TEST(BiquadCascade, FadeCatchesUpOnSkippedBlocks) {
    wave::Environment env;
    env.setSampleRate(44100);
    const std::vector<BiquadCoefficients> lowPass = {{0.02, 0.04, 0.02, -1.6, 0.68}};
    ScriptedFilter filter(&env, [&](std::int32_t frames, BiquadFilter::Cascade& c) {
        c.appendCoefficients(std::uint32_t(frames), lowPass.data());
        c.appendGain(std::uint32_t(frames), 1.0f);
    });
    Channel ch(&env);
    ch.signal = noise(256 * 12, 19);
    filter.setInput(&ch.input);
    for (int block = 0; block < 10; ++block) {
        if (block == 3) filter.enabled = false;
        env.beginBlock();
        const std::size_t start = ch.position;
        ch.feed(256);
        // Blocks 3 and 4 run without the filter.
        if (block != 3 && block != 4) {
            const float* out = filter.getOutputData(256, 0);
            if (block == 5) {
                // 512 samples of the 882 passed unseen, 256 more in this block.
                EXPECT_EQ(filter.getCascade().getFadeRemaining(), 882 - 768);
                EXPECT_NE(out[0], ch.signal[start]);
            }
            if (block == 6) {
                EXPECT_NE(out[113], ch.signal[start + 113]);
                for (int i = 114; i < 256; ++i) ASSERT_EQ(out[i], ch.signal[start + std::size_t(i)]) << i;
            }
        }
        env.advance(256, 0);
    }
    EXPECT_TRUE(filter.getCascade().isSteadilyOff());
}
