// Band curves, handles and sums against the equaliser's own response, through the display's mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "equaliser/OrvellaPlugin.h"
#include "tests/editor/EQDisplayFixture.h"

using namespace dsp;
using namespace equaliser;

namespace {

using eqtest::EQDisplayFixture;
using editor::EQController;

// Shape items of the " Shape" parameter.
enum Item { Bell = 0, LowShelf = 1, LowCut = 2, HighShelf = 3, HighCut = 4, Notch = 5, BandPass = 6, Tilt = 7 };

struct EQCurves : EQDisplayFixture {
    // The model's own response of its enabled bands at hz, in dB.
    float modelDb(float hz) {
        float out = 0.0f;
        EXPECT_TRUE(model.handleVendorRequest(OrvellaPlugin::kCurveLevelRequest, &hz, &out, 1));
        return out;
    }
    // A frequency and a gain on the display's pixel grid, so that the handle's rounding is exact.
    float hzAtColumn(int x) const { return std::exp2(eq->log2AtX(float(x))); }
    float gainAtRow(int y) const { return eq->yToGain(float(y)); }
};

TEST_F(EQCurves, EachShapeFollowsTheModelResponseWithinHalfAPixel) {
    struct Case {
        int item;
        int column;
        int row;
        float q;
        int slope;
    };
    // Rows are on the grid of the 30 dB range; cut and notch bands ignore the gain.
    const Case cases[] = {
        {Bell, 400, 140, 2.0f, 1},      {Bell, 250, 260, 0.7f, 3},    {LowShelf, 150, 150, 1.0f, 1},
        {HighShelf, 600, 230, 1.0f, 1}, {LowCut, 120, 190, 0.7f, 3},  {HighCut, 650, 190, 1.0f, 7},
        {Notch, 380, 190, 5.0f, 1},     {BandPass, 420, 190, 1.5f, 1}, {Tilt, 390, 120, 1.0f, 1},
        {LowCut, 200, 190, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "shape item " << c.item << " slope " << c.slope);
        for (int b = 0; b < 24; ++b) band(b).state.setValue(2.0f, 0);
        setBand(0, c.item, hzAtColumn(c.column), gainAtRow(c.row), c.q, c.slope);
        EQController::Curve& k = curve(0);
        k.updateResponse();
        ASSERT_EQ(k.handleX, c.column);
        int compared = 0;
        for (int i = 0; i < 20; ++i) {
            const int x = 10 + i * (EQDisplayFixture::kWidth - 20) / 19;
            const float hz = eq->getFrequencyTable()[size_t(x + 2)];
            const float expected = eq->gainToY(modelDb(hz));
            const float drawn = k.curveGraph.evaluate(float(x));
            // The notch's own column holds its exact zero; the model's value there is finite.
            if (c.item == Notch && x == k.handleX) continue;
            // Beyond the plot the row is off screen either way.
            if (expected > 2.0f * EQDisplayFixture::kHeight && drawn > 2.0f * EQDisplayFixture::kHeight) continue;
            EXPECT_NEAR(drawn, expected, 0.5f) << "x " << x << " at " << hz << " Hz";
            ++compared;
        }
        EXPECT_GE(compared, 15);
    }
}

TEST_F(EQCurves, AnyWidthComputesTheWholeResponse) {
    // Columns are width + 4: widths that leave a partial group of four are computed too.
    setBand(0, Bell, 1000.0f, 6.0f, 1.0f);
    for (int w : {851, 850, 777}) {
        eq->setSize(w, EQDisplayFixture::kHeight);
        curve(0).updateResponse();
        ASSERT_EQ(curve(0).responseDb.size(), size_t(w + 4));
        const int x = int(std::lround(xOfHz(1000.0f)));
        EXPECT_NEAR(curve(0).responseDb[size_t(x + 2)], 6.0f, 0.2f) << w;
        EXPECT_NEAR(curve(0).responseDb[size_t(w + 3)], modelDb(eq->getFrequencyTable()[size_t(w + 3)]), 0.05f);
    }
}

TEST_F(EQCurves, SumIsTheProductOfTheBandsAndDisabledBandsDoNotCount) {
    setBand(0, Bell, 200.0f, 6.0f, 1.0f);
    setBand(1, HighShelf, 5000.0f, -4.0f, 1.0f);
    setBand(2, LowCut, 40.0f, 0.0f, 0.7f, 3);
    setBand(3, Bell, 1000.0f, 12.0f, 2.0f, 1, 2, 0); // disabled
    EQController::ResultCurve& sum = eq->sumCurve(2);
    EXPECT_EQ(sum.visibility(), 255);
    EXPECT_EQ(eq->sumCurve(0).visibility(), 0);
    for (int x = 0; x < EQDisplayFixture::kWidth; x += 37) {
        float db = 0.0f;
        for (int b = 0; b < 3; ++b) {
            curve(b).updateResponse();
            db += curve(b).responseDb[size_t(x + 2)];
        }
        EXPECT_NEAR(sum.valueAt(x), eq->gainToY(db), 1e-3f) << x;
        EXPECT_NEAR(sum.valueAt(x), eq->gainToY(modelDb(eq->getFrequencyTable()[size_t(x + 2)])), 0.5f) << x;
    }
    // Bypassed: the sum lies on the 0 dB row.
    eq->bypassed = true;
    EXPECT_FLOAT_EQ(sum.valueAt(300), eq->gainToY(0.0f));
}

TEST_F(EQCurves, ChannelSumsAppearOnlyWhenBandsAreSplit) {
    setBand(0, Bell, 200.0f, 6.0f);
    setBand(1, Bell, 2000.0f, -6.0f);
    EXPECT_EQ(eq->sumCurve(2).visibility(), 255);
    band(1).stereoPlacement.setValue(0.0f, 0); // Left
    notice();
    EXPECT_EQ(eq->sumCurve(2).visibility(), 0);
    EXPECT_EQ(eq->sumCurve(0).visibility(), 255);
    EXPECT_EQ(eq->sumCurve(1).visibility(), 255);
    // The right channel has only the Stereo band, the left both.
    const int x = ix(2000.0f);
    curve(0).updateResponse();
    EXPECT_NEAR(eq->sumCurve(1).valueAt(x), eq->gainToY(curve(0).responseDb[size_t(x + 2)]), 1e-3f);
    EXPECT_GT(eq->sumCurve(0).valueAt(x), eq->gainToY(0.0f)); // below 0 dB: the cut is there
    // The Stereo curve fades out and the channel curves in, over 400 ms.
    render();
    ui->advance(200);
    render();
    EXPECT_GT(eq->sumCurve(2).alpha, 0);
    EXPECT_LT(eq->sumCurve(2).alpha, 255);
    EXPECT_GT(eq->sumCurve(0).alpha, 0);
    ui->advance(300);
    render();
    EXPECT_EQ(eq->sumCurve(2).alpha, 0);
    EXPECT_EQ(eq->sumCurve(0).alpha, 255);
    EXPECT_EQ(eq->sumCurve(1).alpha, 255);
}

TEST_F(EQCurves, HandleRowsFollowTheShape) {
    struct Case {
        int item;
        float gain;
        int slope;
        float expectedDb;
    };
    const Case cases[] = {
        {Bell, 6.0f, 1, 6.0f},     {LowShelf, 6.0f, 1, 3.0f}, {HighShelf, -8.0f, 1, -4.0f},
        {Tilt, 6.0f, 1, 6.0f},     {Notch, 6.0f, 1, 0.0f},    {BandPass, 6.0f, 1, 0.0f},
        {LowCut, 6.0f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        setBand(0, c.item, 1000.0f, c.gain, 1.0f, c.slope);
        EXPECT_EQ(handle(0).y, iy(c.expectedDb));
        EXPECT_EQ(handle(0).x, ix(1000.0f));
    }
    // A cut above 6 dB/oct sits at its Q expressed on the gain scale.
    setBand(0, LowCut, 1000.0f, 0.0f, 2.0f, 1);
    const float g = band(0).gain.fromNormalized(band(0).q.toNormalized(qToKnob(2.0f)));
    EXPECT_EQ(handle(0).y, iy(g));
}

TEST_F(EQCurves, ShapeKindComesFromTheItemTable) {
    // The item index is not the kind: item 0 (Bell) is kind 7, item 4 (High Cut) kind 0.
    setBand(0, Bell, 1000.0f, 6.0f);
    EXPECT_EQ(curve(0).shapeKind(), AnalogFilterPrototype::Bell);
    EXPECT_TRUE(curve(0).hasGain());
    EXPECT_FALSE(curve(0).isCutShape());
    setBand(0, HighCut, 1000.0f, 0.0f);
    EXPECT_EQ(curve(0).shapeKind(), AnalogFilterPrototype::HighCut);
    EXPECT_TRUE(curve(0).isCutShape());
}

TEST_F(EQCurves, GainScaleScalesTheDrawnGainShapesOnly) {
    setBand(0, Bell, 1000.0f, 10.0f);
    setBand(1, HighCut, 8000.0f, 0.0f, 1.0f, 3);
    curve(0).updateResponse();
    curve(1).updateResponse();
    const float bell = curve(0).responseDb[size_t(ix(1000.0f) + 2)];
    const float cut = curve(1).responseDb[size_t(ix(16000.0f) + 2)];
    eq->gainScale = 0.5f;
    curve(0).updateResponse();
    curve(1).updateResponse();
    EXPECT_NEAR(curve(0).responseDb[size_t(ix(1000.0f) + 2)], bell * 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(curve(1).responseDb[size_t(ix(16000.0f) + 2)], cut);
}


TEST_F(EQCurves, ChannelSumsAreTheProductOfTheirOwnAndTheStereoBands) {
    // Left/Right, then Mid/Side: the placement decides the channel, the mode only the names.
    // Centres and gains on the pixel grid: the curves are drawn around the handle's column and row.
    setBand(0, Bell, hzAtColumn(180), gainAtRow(150), 1.0f);                   // Stereo
    setBand(1, HighShelf, hzAtColumn(620), gainAtRow(230), 1.0f, 1, 0);        // Left / Mid
    setBand(2, Bell, hzAtColumn(420), gainAtRow(120), 2.0f, 1, 1);             // Right / Side
    setBand(3, LowCut, hzAtColumn(90), 0.0f, 0.7f, 3, 1);                      // Right / Side
    setBand(4, Bell, hzAtColumn(700), gainAtRow(100), 1.0f, 1, 0, 0);          // Left, disabled
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode == 0 ? "left/right" : "mid/side");
        eq->channelMode = mode;
        notice();
        EXPECT_EQ(eq->sumCurve(2).visibility(), 0);
        const std::vector<int> members[2] = {{0, 1}, {0, 2, 3}};
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(eq->sumCurve(ch).visibility(), 255);
            for (int i = 0; i < 20; ++i) {
                const int x = 10 + i * (EQDisplayFixture::kWidth - 20) / 19;
                float db = 0.0f;
                for (int b : members[ch]) {
                    curve(b).updateResponse();
                    db += curve(b).responseDb[size_t(x + 2)];
                }
                const float expected = eq->gainToY(db);
                if (expected > 2.0f * EQDisplayFixture::kHeight) continue;
                EXPECT_NEAR(eq->sumCurve(ch).valueAt(x), expected, 1e-3f) << "channel " << ch << " x " << x;
            }
        }
    }
    // Back to Stereo everywhere: one curve again, equal to the model's whole response.
    for (int b = 1; b < 5; ++b) band(b).stereoPlacement.setValue(2.0f, 0);
    notice();
    EXPECT_EQ(eq->sumCurve(2).visibility(), 255);
    EXPECT_EQ(eq->sumCurve(0).visibility(), 0);
    EXPECT_EQ(eq->sumCurve(1).visibility(), 0);
    for (int i = 0; i < 20; ++i) {
        const int x = 10 + i * (EQDisplayFixture::kWidth - 20) / 19;
        const float expected = eq->gainToY(modelDb(eq->getFrequencyTable()[size_t(x + 2)]));
        if (expected > 2.0f * EQDisplayFixture::kHeight) continue;
        EXPECT_NEAR(eq->sumCurve(2).valueAt(x), expected, 0.5f) << x;
    }
}

} // namespace
