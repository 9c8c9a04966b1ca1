// Matched digital biquads against the analog sections they replace. Digital responses are evaluated
// independently from the coefficients (FilterTestSupport.h), analog ones from the prototype.
#include "dsp/MatchedBiquadDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

#include "tests/filters/FilterTestSupport.h"

using namespace filtertest;
using namespace dsp;

namespace {

constexpr double kPi = std::numbers::pi;

bool matches(double digital, double analog, double rel, double abs = 1e-8) {
    return std::fabs(digital - analog) <= rel * std::max(std::fabs(analog), std::fabs(digital)) + abs;
}

// The regular grid: every shape, allowed order, gain, Q, centre 10 Hz .. 30 kHz (above Nyquist
// included) and rate; f(shape, order, gain dB, Q, centre, rate).
template <typename F>
void forEachGridBand(F&& f) {
    const double freqs[] = {10, 30, 1000, 10000, 18000, 22000, 30000};
    const float gains[] = {-18, -6, -0.01f, 0.01f, 6, 18};
    const float qs[] = {0.1f, 1, 10, 40};
    const double rates[] = {44100, 48000, 96000, 192000};
    for (Shape shape : kShapes) {
        const bool gainShape = AnalogFilterPrototype::isGainShape(shape);
        const bool band = AnalogFilterPrototype::isBandShape(shape);
        for (int order : kOrders) {
            if (band && order % 2) continue;
            for (float gainDb : gains) {
                if (!gainShape && gainDb != 6) continue;
                for (float q : qs)
                    for (double hz : freqs)
                        for (double rate : rates) f(shape, order, gainDb, q, hz, rate);
            }
        }
    }
}

} // namespace

// Every shape, allowed slope, centre 10 Hz .. 30 kHz (above Nyquist included), gain, Q and rate.
// Exact fits meet DC, f1, f2, f3 and the Nyquist anchor; fits that hit the resonance floor still
// meet DC, f1 and f2; fits with a clipped term still meet DC and the anchor. Whatever the fit,
// the sets that come out are finite and stable, and a section whose fit is not usable falls back
// to a pass-through (no earlier set here).
TEST(MatchedDesign, GridOfBandsIsStableAndMatchesAnalogPower) {
    long sections = 0, exact = 0, floored = 0, clipped = 0, fallbacks = 0, rescreened = 0;
    AnalogFilterPrototype p;
    forEachGridBand([&](Shape shape, int order, float gainDb, float q, double f, double rate) {
        designBand(p, shape, order, gainDb, q, f, rate);
        BiquadCoefficients sets[8] = {};
        bool robust = false;
        const int fell = designMatchedBiquads(p, sets, &robust);
        fallbacks += fell;
        rescreened += robust;
        const double c = p.getPowerScale();
        for (int k = 0; k < p.getSectionCount(); ++k) {
            ++sections;
            const BiquadCoefficients& set = sets[k];
            char where[160];
            std::snprintf(where, sizeof where, "shape %d order %d gain %g Q %g f %g rate %g section %d",
                          int(shape), order, gainDb, q, f, rate, k);
            ASSERT_TRUE(isUsableBiquad(set)) << where;
            // Bands the fidelity screen redesigned are checked by the band tests.
            if (robust) continue;
            auto& s = p.getSection(k);
            const MatchFrequencies m = chooseMatchFrequencies(p, k);
            ASSERT_TRUE(m.f1 > 0 && m.f1 <= kPi && m.f2 > 0 && m.f2 <= kPi && m.f3 > 0 &&
                        m.f3 <= kPi && m.f4 >= 0 && m.f4 <= kPi)
                << where;
            BiquadCoefficients raw;
            const std::uint32_t why = fitMatchedBiquad(s, m.f1, m.f2, m.f3, raw, m.f4);
            if (!isUsableBiquad(raw)) {
                ASSERT_EQ(set.b0, 1) << where;
                ASSERT_EQ(set.b1 + set.b2 + set.a1 + set.a2, 0) << where;
                continue;
            }
            // Below w0 = 0.01 and with points crowding Nyquist the response at
            // the match points hangs on the last digits of the coefficients;
            // 1e-6 holds everywhere else.
            const bool conditioned = c >= 0.01 && m.f1 < 0.99 * kPi;
            const double rel = conditioned ? 1e-6 : 3e-4;
            const double abs = conditioned ? 1e-8 : 1e-6;
            const double f4 = m.f4 == 0 ? kPi : m.f4;
            const double dc = digitalPower(set, 0), nyq = digitalPower(set, kPi);
            const double p1 = digitalPower(set, m.f1), p2 = digitalPower(set, m.f2),
                         p3 = digitalPower(set, m.f3);
            EXPECT_TRUE(matches(dc, s.getMagnitude(0), rel, abs)) << where;
            if (why == 0) {
                ++exact;
                EXPECT_TRUE(matches(p1, s.getMagnitude(m.f1), rel, abs)) << where;
                EXPECT_TRUE(matches(p2, s.getMagnitude(m.f2), rel, abs)) << where;
                EXPECT_TRUE(matches(p3, s.getMagnitude(m.f3), rel, abs)) << where;
                EXPECT_TRUE(matches(nyq, s.getMagnitude(f4), rel, abs)) << where;
            } else if (why & kFitClipped) {
                ++clipped;
                EXPECT_TRUE(matches(nyq, s.getMagnitude(f4), rel, abs) || (why & kFitFloored)) << where;
            } else {
                ++floored;
                EXPECT_TRUE(matches(p1, s.getMagnitude(m.f1), rel, abs)) << where;
                EXPECT_TRUE(matches(p2, s.getMagnitude(m.f2), rel, abs)) << where;
            }
        }
    });
    std::printf("sections %ld: exact %ld, floored %ld, clipped %ld, fallbacks %ld; bands redesigned by the screen %ld\n",
                sections, exact, floored, clipped, fallbacks, rescreened);
    EXPECT_GT(exact, sections * 8 / 10);
}

// Every band of the grid that the screen leaves alone (it passes, or its matched fit is the better
// design) keeps the sets the matched design gives it, bit for bit; and the matched design of every
// band is the one recorded (one hash for both platforms: the design takes its tangents from no
// runtime library).
TEST(MatchedDesign, BandsThatPassTheScreenKeepTheirSets) {
    constexpr std::uint64_t kRecorded = 0x834a0904ee7198afull;
    std::uint64_t h = 1469598103934665603ull;
    long passed = 0, redesigned = 0, changed = 0;
    AnalogFilterPrototype p;
    forEachGridBand([&](Shape shape, int order, float gainDb, float q, double f, double rate) {
        designBand(p, shape, order, gainDb, q, f, rate);
        BiquadCoefficients matched[8], sets[8];
        std::fill(matched, matched + 8, kBiquadPassThrough);
        std::fill(sets, sets + 8, kBiquadPassThrough);
        designMatchedSections(p, matched);
        h = foldHash(h, hashSets(matched, p.getSectionCount()));
        bool robust = false;
        designMatchedBiquads(p, sets, &robust);
        if (robust) {
            ++redesigned;
            return;
        }
        ++passed;
        if (std::memcmp(sets, matched, sizeof(BiquadCoefficients) * std::size_t(p.getSectionCount())) != 0) ++changed;
    });
    std::printf("%ld bands kept their matched sets, %ld redesigned; hash of the matched design %016llx\n", passed,
                redesigned, static_cast<unsigned long long>(h));
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(h, kRecorded);
}

TEST(MatchedDesign, ReferenceBellAndFirstOrderPoints) {
    {
        // +6 dB, Q 1, 12 dB/oct at 1 kHz and 48 kHz.
        AnalogFilterPrototype p;
        designBand(p, Shape::Bell, 2, 6, 1, 1000, 48000);
        ASSERT_EQ(p.getSectionCount(), 1);
        const double w0 = p.getPowerScale();
        EXPECT_NEAR(w0, 0.1309, 1e-4);
        const MatchFrequencies m = chooseMatchFrequencies(p, 0);
        EXPECT_NEAR(m.f1, w0, 1e-9);
        EXPECT_NEAR(m.f2, 0.2 * w0, 1e-7);
        EXPECT_NEAR(m.f3, 0.96 * w0, 1e-7);
        EXPECT_NEAR(m.f4, 0.9 * kPi, 1e-9);
        BiquadCoefficients set;
        designMatchedBiquads(p, &set);
        for (int i = 1; i < 900; ++i) {
            const double w = 0.9 * kPi * i / 900;
            EXPECT_NEAR(toDb(digitalPower(set, w)), toDb(p.getMagnitude(w)), 0.01) << w;
        }
    }
    {
        // A 6 dB/oct High Cut's single first-order section.
        AnalogFilterPrototype p;
        designBand(p, Shape::HighCut, 1, 0, 1, 5000, 44100);
        const MatchFrequencies m = chooseMatchFrequencies(p, 0);
        EXPECT_DOUBLE_EQ(m.f1, 0.9 * kPi);
        EXPECT_DOUBLE_EQ(m.f2, 0.0045 * kPi);
        EXPECT_DOUBLE_EQ(m.f3, 0.09 * kPi);
        BiquadCoefficients set;
        ASSERT_EQ(designMatchedBiquads(p, &set), 0);
        for (double w : {0.0, m.f1, m.f2, m.f3, kPi})
            EXPECT_TRUE(matches(digitalPower(set, w), p.getMagnitude(w), 1e-9)) << w;
    }
}

TEST(MatchedDesign, NyquistAnchor) {
    AnalogFilterPrototype p;
    designBand(p, Shape::HighShelf, 2, 9, 1, 8000, 44100);
    auto& s = p.getSection(0);
    const MatchFrequencies m = chooseMatchFrequencies(p, 0);
    for (double f4 : {0.0, 0.9 * kPi}) {
        BiquadCoefficients set;
        ASSERT_EQ(fitMatchedBiquad(s, m.f1, m.f2, m.f3, set, f4), 0u);
        const double anchor = f4 == 0 ? kPi : f4;
        EXPECT_TRUE(matches(digitalPower(set, kPi), s.getMagnitude(anchor), 1e-9)) << f4;
    }
}

TEST(MatchedDesign, DegenerateFitsNeverReachTheFilter) {
    // A 0 dB bell has equal powers everywhere: the closed form collapses to a double pole at z = 1.
    AnalogFilterPrototype flat;
    designBand(flat, Shape::Bell, 2, 0, 1, 1000, 48000);
    {
        BiquadCoefficients raw;
        const auto m = chooseMatchFrequencies(flat, 0);
        fitMatchedBiquad(flat.getSection(0), m.f1, m.f2, m.f3, raw, m.f4);
        EXPECT_NEAR(raw.b0, 1, 1e-12);
        EXPECT_NEAR(raw.b1, -2, 1e-12);
        EXPECT_NEAR(raw.b2, 1, 1e-12);
        EXPECT_NEAR(raw.a1, -2, 1e-12);
        EXPECT_NEAR(raw.a2, 1, 1e-12);
        EXPECT_FALSE(isUsableBiquad(raw));
    }
    {
        // An earlier set of another design does not stand in for the flat section...
        AnalogFilterPrototype good;
        designBand(good, Shape::Bell, 2, 6, 1, 1000, 48000);
        BiquadCoefficients set;
        ASSERT_EQ(designMatchedBiquads(good, &set), 0);
        EXPECT_EQ(designMatchedBiquads(flat, &set), 1);
        EXPECT_EQ(set.b0, 1);
        EXPECT_EQ(set.b1 + set.b2 + set.a1 + set.a2, 0);
    }
    {
        // ...or passes through when there is none.
        BiquadCoefficients set = {};
        EXPECT_EQ(designMatchedBiquads(flat, &set), 1);
        EXPECT_EQ(set.b0, 1);
        EXPECT_EQ(set.b1, 0);
        EXPECT_EQ(set.b2, 0);
        EXPECT_EQ(set.a1, 0);
        EXPECT_EQ(set.a2, 0);
    }
    // Non-finite or zero scaling (a caller's bad rate) gives pass-through sets.
    for (double w0 : {std::numeric_limits<double>::quiet_NaN(), 0.0, std::numeric_limits<double>::infinity()}) {
        AnalogFilterPrototype p(Shape::LowCut, 4, 0.7071f, 1, 0.7071f);
        p.setScaling(w0, 1 / w0);
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        BiquadCoefficients sets[2];
        for (BiquadCoefficients& set : sets) set = {nan, nan, nan, nan, nan};
        designMatchedBiquads(p, sets);
        for (int k = 0; k < p.getSectionCount(); ++k) EXPECT_TRUE(isUsableBiquad(sets[k])) << w0;
    }
    // The stability screen itself.
    const BiquadCoefficients unstable[] = {{1, 0, 0, 0, 1.0}, {1, 0, 0, -2.0, 1 - 1e-16}, {1, 0, 0, 2.1, 1.0},
                                           {NAN, 0, 0, 0, 0}, {1, 0, 0, 0, INFINITY}, {0, 0, 0, 0.5, 0.2}};
    for (const auto& c : unstable) EXPECT_FALSE(isUsableBiquad(c));
    const BiquadCoefficients stable[] = {{1, 0, 0, 0, 0}, {0.2, 0.4, 0.2, -1.9999, 0.99995}, {1, 2, 1, 1.5, 0.6}};
    for (const auto& c : stable) EXPECT_TRUE(isUsableBiquad(c));
}

// A 96 dB/oct bell of Q 10 at 1 kHz, 48 kHz: at 0.04 dB the fit of section 6 is not usable, at
// 0.035 dB it is. After a jump from +24 dB the failing section must not keep its +24 dB set; after
// a step from the neighbouring 0.035 dB it keeps that one, which is closer than a pass-through.
TEST(MatchedDesign, FailedFitKeepsOnlyAnEarlierSetThatStillFits) {
    auto deviation = [](AnalogFilterPrototype& p, const BiquadCoefficients* sets) {
        double worst = 0;
        for (int i = 0; i <= 600; ++i) {
            const double w = 2 * kPi * 20 * std::pow(1000.0, i / 600.0) / 48000;
            worst = std::max(worst, std::fabs(toDb(digitalPower(sets, p.getSectionCount(), w)) - toDb(p.getMagnitude(w))));
        }
        return worst;
    };
    AnalogFilterPrototype p;
    BiquadCoefficients sets[8];
    for (float earlier : {24.0f, 0.035f}) {
        designBand(p, Shape::Bell, 16, earlier, 10, 1000, 48000);
        ASSERT_EQ(designMatchedBiquads(p, sets), 0) << earlier;
        const BiquadCoefficients before = sets[6];
        designBand(p, Shape::Bell, 16, 0.04f, 10, 1000, 48000);
        ASSERT_EQ(designMatchedBiquads(p, sets), 1) << earlier;
        // The band itself is within 0.04 dB of flat; what the sections add must stay below that.
        EXPECT_LT(deviation(p, sets), 0.02) << earlier;
        if (earlier < 1) {
            EXPECT_TRUE(sets[6] == before);
        } else {
            EXPECT_EQ(sets[6].b0, 1);
            EXPECT_EQ(sets[6].b1 + sets[6].b2 + sets[6].a1 + sets[6].a2, 0);
        }
    }
}

// Regression bounds on the deviation from the analog curve over 20 Hz .. 20 kHz (12 dB/oct bands),
// a little above what the design achieves; the figures are printed by the bench program.
TEST(MatchedDesign, AccuracyAgainstAnalogCurve) {
    // rate, then the four groups: centre <= 1 kHz, <= 5 kHz, <= 15 kHz, <= 18 kHz.
    struct Bound {
        double rate;
        double bell[4], shelf[4];
    };
    const Bound bounds[] = {
        {44100, {0.08, 0.27, 0.75, 1.05}, {0.02, 0.2, 0.62, 0.82}},
        {48000, {0.07, 0.27, 0.28, 0.56}, {0.02, 0.18, 0.65, 0.71}},
    };
    for (const Bound& b : bounds) {
        for (const AccuracyRow& row : kAccuracyRows) {
            double worst[4];
            accuracyRow(row, b.rate, worst);
            const double* limit = row.shape == Shape::Bell ? b.bell : b.shelf;
            for (int g = 0; g < 4; ++g) EXPECT_LE(worst[g], limit[g]) << row.name << " rate " << b.rate << " group " << g;
        }
    }
}
