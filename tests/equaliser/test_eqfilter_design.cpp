// Slopes, orders, the Q mapping and band edges of the band shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "equaliser/EQBandDesign.h"

using namespace dsp;
using namespace equaliser;

namespace {

using Shape = AnalogFilterPrototype::Shape;
constexpr Shape kAllShapes[] = {Shape::HighCut, Shape::LowShelf, Shape::LowCut,    Shape::HighShelf,
                                Shape::TiltShelf, Shape::Bell,   Shape::BandPass, Shape::Notch};

bool isBand(Shape s) { return s == Shape::Bell || s == Shape::BandPass || s == Shape::Notch; }
bool isShelf(Shape s) { return s == Shape::LowShelf || s == Shape::HighShelf || s == Shape::TiltShelf; }

TEST(EQBandDesign, SlopeOrderTablesPerShape) {
    const int nominal[] = {1, 2, 3, 4, 5, 6, 8, 12, 16};
    for (Shape shape : kAllShapes) {
        for (int slope = 0; slope < 9; ++slope) {
            int expected = nominal[slope];
            if (isBand(shape) && (expected & 1)) ++expected;
            EXPECT_EQ(slopeToOrder(shape, slope), expected) << "shape " << shape << " slope " << slope;
            EXPECT_EQ(isSlopeAllowedForShape(shape, slope), !isBand(shape) || (nominal[slope] & 1) == 0)
                << "shape " << shape << " slope " << slope;
        }
        for (int bad : {-1, 9, 1000}) EXPECT_EQ(slopeToOrder(shape, bad), 2);
    }
    const int orders[] = {1, 2, 3, 4, 5, 6, 8, 12, 16, 0, 7, 100};
    const int slopes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 1};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(orderToSlope(orders[i]), slopes[i]) << orders[i];
    // Every slope survives the round trip through its order for the non-band shapes.
    for (int slope = 0; slope < 9; ++slope) EXPECT_EQ(orderToSlope(slopeToOrder(Shape::LowCut, slope)), slope);
}

TEST(EQBandDesign, QMappingEndsAndRoundTrip) {
    const float r = std::sqrt(0.5f);
    for (Shape shape : kAllShapes) {
        if (isShelf(shape)) {
            EXPECT_NEAR(scaleQForShape(shape, 0.025f), 0.125f, 1e-6f);
            EXPECT_NEAR(scaleQForShape(shape, 1.0f), r, 1e-6f);
            EXPECT_NEAR(scaleQForShape(shape, 40.0f), 4.0f, 1e-5f);
        } else {
            EXPECT_NEAR(scaleQForShape(shape, 0.025f), 0.025f * r, 1e-7f);
            EXPECT_NEAR(scaleQForShape(shape, 3.0f), 3.0f * r, 1e-6f);
        }
        for (float q : {0.025f, 0.1f, 0.5f, 1.0f, 2.5f, 10.0f, 40.0f})
            EXPECT_NEAR(unscaleQForShape(shape, scaleQForShape(shape, q)) / q, 1.0f, 1e-4f)
                << "shape " << shape << " Q " << q;
        // Out-of-range and malformed Q values end at the range's ends instead of a NaN design.
        EXPECT_FLOAT_EQ(scaleQForShape(shape, 0.0f), scaleQForShape(shape, 0.025f));
        EXPECT_FLOAT_EQ(scaleQForShape(shape, -3.0f), scaleQForShape(shape, 0.025f));
        EXPECT_FLOAT_EQ(scaleQForShape(shape, NAN), scaleQForShape(shape, 0.025f));
        EXPECT_FLOAT_EQ(scaleQForShape(shape, 1e9f), scaleQForShape(shape, 40.0f));
        EXPECT_TRUE(std::isfinite(unscaleQForShape(shape, 0.0f)));
    }
}

TEST(EQBandDesign, BandEdges) {
    // Low Cut at Q = sqrt(0.5): b = 1, edges f (sqrt 2 -+ 1).
    auto [lo, hi] = computeBandEdges(std::sqrt(0.5f), 1000.0f, Shape::LowCut, 3);
    EXPECT_NEAR(lo, 414.2136f, 0.01f);
    EXPECT_NEAR(hi, 2414.2136f, 0.05f);
    // Slope 0 takes Q = 1 whatever is given.
    auto [lo0, hi0] = computeBandEdges(7.0f, 1000.0f, Shape::HighCut, 0);
    auto [lo1, hi1] = computeBandEdges(1.0f, 1000.0f, Shape::HighCut, 1);
    EXPECT_FLOAT_EQ(lo0, lo1);
    EXPECT_FLOAT_EQ(hi0, hi1);
    // A Bell of order 2 widens b by 2/2 + 1 = 2; the edges are geometric around the centre.
    auto [bl, bh] = computeBandEdges(1.0f, 1000.0f, Shape::Bell, 1);
    const float b = 0.5f / std::sqrt(0.5f) * 2.0f;
    EXPECT_NEAR(bh - bl, 2 * b * 1000.0f, 0.05f);
    EXPECT_NEAR(bl * bh, 1000.0f * 1000.0f, 1.0f);
}

} // namespace
