// The bands of EQ Match against the real model: a scripted fit of ten results written into free
// bands, cut to the results, stopped by the last free band, given back from the end; and the
// conversions of one result into the band's parameters.
#include "editor/EQMatchBands.h"

#include <gtest/gtest.h>

#include <cmath>

#include "equaliser/EQBandDesign.h"
#include "equaliser/OrvellaPlugin.h"
#include "tests/window/WindowFixture.h"

using namespace dsp;
using namespace equaliser;
using namespace editor;

namespace {

using Result = EQMatchBands::Result;

// Ten bells at 100, 200, ... 1000 Hz with gains +1 .. +10 dB.
std::vector<Result> tenResults() {
    std::vector<Result> r;
    for (int i = 0; i < 10; ++i)
        r.push_back({100.0 * (i + 1), float(std::pow(10.0, (i + 1) / 20.0)), 2, 0.70710678f, AnalogFilterPrototype::Bell});
    return r;
}

struct MatchBands : ::testing::Test {
    OrvellaPlugin model{2};
    windowtest::NullAdapter adapter;
    EQMatchBands bands{model};

    MatchBands() {
        model.setAdapter(&adapter);
        script(tenResults(), 6);
    }
    ~MatchBands() override { model.setAdapter(nullptr); }

    void script(std::vector<Result> results, int suggested) {
        bands.fitter = [results, suggested](const float*, std::int32_t, std::vector<Result>& out, std::int32_t& s) {
            out = results;
            s = suggested;
        };
        bands.run(nullptr, 0, 4.3f, 14.3f, 44100.0f);
    }
    int state(int band) const { return int(std::lround(model.getBand(band)->state.getValue())); }
    int usedBands() const {
        int n = 0;
        for (int i = 0; i < 24; ++i) n += state(i) != 2;
        return n;
    }
    void occupy(int band) { model.getBand(band)->state.setValue(1.0f, 0); }
};

TEST_F(MatchBands, MoreBandsThanResultsWritesEveryResult) {
    EXPECT_EQ(bands.getSuggestedCount(), 6);
    EXPECT_EQ(bands.apply(24), EQMatchBands::ResultsCut);
    EXPECT_EQ(usedBands(), 10);
    ASSERT_EQ(bands.getAssignedBands().size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(bands.getAssignedBands()[std::size_t(i)], i);
        EXPECT_EQ(state(i), 1);
        EXPECT_NEAR(std::exp2(model.getBand(i)->frequency.getValue()), 100.0 * (i + 1), 1e-3 * (i + 1));
        EXPECT_NEAR(model.getBand(i)->gain.getValue(), float(i + 1), 1e-4f);
    }
    EXPECT_EQ(bands.apply(10), EQMatchBands::AllWritten);
    EXPECT_EQ(usedBands(), 10);
}

TEST_F(MatchBands, TheLastFreeBandStopsTheWritingAndWinsOverACut) {
    // 20 bands in use, every sixth one left free.
    for (int i = 0; i < 24; ++i)
        if (i % 6 != 5) occupy(i);
    ASSERT_EQ(usedBands(), 20);
    EXPECT_EQ(bands.apply(8), EQMatchBands::NoFreeBand);
    EXPECT_EQ(usedBands(), 24);
    EXPECT_EQ(bands.getAssignedBands(), (std::vector<std::int32_t>{5, 11, 17, 23}));
    // The first four results went in, in their order.
    EXPECT_NEAR(model.getBand(23)->gain.getValue(), 4.0f, 1e-4f);
    EXPECT_EQ(bands.apply(24), EQMatchBands::NoFreeBand);
    EXPECT_EQ(bands.getAssignedBands().size(), 4u);
}

TEST_F(MatchBands, FewerBandsGivesTheLastAssignedBack) {
    occupy(2);
    bands.apply(8);
    EXPECT_EQ(bands.getAssignedBands(), (std::vector<std::int32_t>{0, 1, 3, 4, 5, 6, 7, 8}));
    bands.apply(3);
    EXPECT_EQ(bands.getAssignedBands(), (std::vector<std::int32_t>{0, 1, 3}));
    for (int b : {4, 5, 6, 7, 8}) EXPECT_EQ(state(b), 2) << b;
    EXPECT_EQ(state(2), 1);
    // Growing again reuses the free bands from the lowest.
    bands.apply(4);
    EXPECT_EQ(bands.getAssignedBands(), (std::vector<std::int32_t>{0, 1, 3, 4}));
    bands.apply(0);
    EXPECT_TRUE(bands.getAssignedBands().empty());
    EXPECT_EQ(usedBands(), 1);
}

TEST_F(MatchBands, ReleasedBandsStayWhenTheNextMatchGivesItsOwnBack) {
    bands.apply(5);
    bands.release();
    script(tenResults(), 3);
    bands.apply(0);
    EXPECT_EQ(usedBands(), 5);
    bands.apply(2);
    EXPECT_EQ(bands.getAssignedBands(), (std::vector<std::int32_t>{5, 6}));
}

TEST_F(MatchBands, ResultConversions) {
    struct Case {
        Result r;
        int shapeItem;
        int slope;
        float gainDb;
        float displayQ;
    };
    const float halfRoot = 0.70710678f;
    const Case cases[] = {
        // A bell of order 4 at q 1/sqrt 2 is 24 dB/oct at display Q 1.
        {{1000.0, 2.0f, 4, halfRoot, AnalogFilterPrototype::Bell}, 0, 3, 6.0206f, 1.0f},
        // Shelves map q 0.125 .. 4 onto Q 1/40 .. 40 logarithmically: q 1/sqrt 2 is Q 40^(log2(8/sqrt 2)/2.5 - 1).
        {{80.0, 0.5f, 2, halfRoot, AnalogFilterPrototype::LowShelf}, 1, 1, -6.0206f,
         float(std::pow(40.0, (std::log(8.0 * halfRoot) / std::log(32.0) - 0.5) * 2.0))},
        {{9000.0, 1.0f, 1, 0.5f, AnalogFilterPrototype::HighShelf}, 3, 0, 0.0f,
         float(std::pow(40.0, (std::log(4.0) / std::log(32.0) - 0.5) * 2.0))},
        // Orders without a slope of their own give 12 dB/oct; a gain of 0 the lowest gain.
        {{30.0, 0.0f, 7, 1.0f, AnalogFilterPrototype::LowCut}, 2, 1, -180.0f, 1.0f / halfRoot},
        {{15000.0, 1e-11f, 16, halfRoot, AnalogFilterPrototype::HighCut}, 4, 8, -180.0f, 1.0f},
    };
    for (const Case& c : cases) {
        script({c.r}, 1);
        bands.apply(1);
        const EQParameterSet& s = *model.getBand(0);
        const std::string what = "shape " + std::to_string(c.r.shape);
        EXPECT_EQ(int(s.state.getValue()), 1) << what;
        EXPECT_EQ(int(s.shape.getValue()), c.shapeItem) << what;
        EXPECT_EQ(int(s.slope.getValue()), c.slope) << what;
        EXPECT_EQ(int(s.stereoPlacement.getValue()), 2) << what;
        EXPECT_NEAR(s.frequency.getValue(), std::log2(c.r.frequency), 1e-5) << what;
        EXPECT_NEAR(s.gain.getValue(), std::max(c.gainDb, s.gain.getMinimum()), 1e-3f) << what;
        EXPECT_NEAR(knobToQ(s.q.getValue()), c.displayQ, 1e-3f * c.displayQ) << what;
        bands.apply(0);
    }
}

TEST_F(MatchBands, TheWritesReachTheModelAsOneBatch) {
    struct Counting : windowtest::NullAdapter {
        int changes = 0;
        void parameterChanged(int32_t, bool) override { ++changes; }
    } counting;
    model.setAdapter(&counting);
    bands.apply(10);
    EXPECT_EQ(counting.changes, 1);
    model.setAdapter(&adapter);
}

} // namespace
