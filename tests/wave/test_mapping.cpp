/*
 * Tests the storage rules of the aligned array, then the scalar mapping functions, with no state
 * shared between tests. Where a mapping has an inverse, the forward function is first compared
 * with fixed points or a closed form and only then sent through the round trip, because an error
 * that both directions share would cancel out in the round trip. Inputs such as NaN, infinity and
 * values beyond the range are checked for the exact end value they must give.
 */
#include "dsp/AlignedArray.h"
#include "dsp/Mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace dsp;

namespace {

bool aligned16(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0; }

// Takes a fresh array for each count from 1 to 100, so the sizes fall on and between the 16-byte
// boundaries for both element types.
template <typename T>
void checkAlignmentAndZeros() {
    for (int n = 1; n <= 100; ++n) {
        AlignedArray<T> a;
        a.resize(n);
        ASSERT_NE(a.data(), nullptr);
        EXPECT_TRUE(aligned16(a.data())) << n;
        // The padding up to the next group of four is addressable and zero.
        const int padded = (n * int(sizeof(T)) + 15) / 16 * 16 / int(sizeof(T));
        // The padded count rounds the bytes up to 16: 5 floats are 20 bytes, rounded to 32, so 8
        // elements are read; 3 doubles are 24 bytes, also rounded to 32, so 4 are read.
        for (int i = 0; i < padded; ++i) ASSERT_EQ(a.data()[i], T(0)) << n << " " << i;
        // The padding must be writable too. The non-zero values also mean that, if the allocator
        // hands this memory out again for the next count, the zero check there fails unless the
        // array clears it.
        for (int i = 0; i < padded; ++i) a.data()[i] = T(i + 1);
    }
}

} // namespace

TEST(AlignedArray, DataIsAlignedZeroFilledAndPaddedToWholeGroups) {
    checkAlignmentAndZeros<float>();
    checkAlignmentAndZeros<double>();
}

TEST(AlignedArray, ResizeKeepsPrefixZeroFillsGrowthAndFreesAtZero) {
    AlignedArray<float> a;
    EXPECT_EQ(a.data(), nullptr);
    a.resize(5);
    for (int i = 0; i < 5; ++i) a[i] = float(i + 1);

    const float* before = a.data();
    a.resize(5); // same count: untouched, same storage
    EXPECT_EQ(a.data(), before);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], float(i + 1));

    // 37 floats no longer fit the padded storage of 5, so the prefix has to survive a change of
    // storage and the new storage has to be aligned again.
    a.resize(37);
    EXPECT_EQ(a.size(), 37);
    EXPECT_TRUE(aligned16(a.data()));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], float(i + 1));
    for (int i = 5; i < 37; ++i) EXPECT_EQ(a[i], 0.0f);

    a.resize(3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], float(i + 1));
    a.resize(0);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.size(), 0);
    // A negative count behaves like zero, and freeing an array that holds nothing is allowed any
    // number of times.
    a.resize(-4);
    EXPECT_EQ(a.data(), nullptr);
    a.free();
    a.free();
    EXPECT_EQ(a.data(), nullptr);
}

TEST(AlignedArray, CopiesAndMovesOwnTheirStorage) {
    AlignedArray<double> a(4);
    for (int i = 0; i < 4; ++i) a[i] = i * 0.5;
    AlignedArray<double> b = a;
    EXPECT_NE(b.data(), a.data());
    EXPECT_TRUE(aligned16(b.data()));
    // Writing to the copy must leave the original at 0, which would fail if both shared one block.
    b[0] = 9.0;
    EXPECT_EQ(a[0], 0.0);
    AlignedArray<double> c = std::move(b);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(c[0], 9.0);
    EXPECT_EQ(c[3], 1.5);
    a = c;
    EXPECT_EQ(a[0], 9.0);
}

TEST(Mapping, DisplayTaperPointsClampsAndRoundTrip) {
    // Inputs outside 0 to 1 are held at the ends: -1 gives 0 and 1.5 gives 1. Between the ends,
    // only 0.5 maps to itself.
    struct Case { float x, y; } cases[] = {
        {-1.0f, 0.0f}, {0.0f, 0.0f}, {0.1f, 0.15f}, {0.25f, 0.35f}, {0.45f, 0.48333333f},
        {0.5f, 0.5f}, {0.65f, 0.56666667f}, {0.9f, 0.85f}, {1.0f, 1.0f}, {1.5f, 1.0f},
    };
    for (const auto& c : cases) EXPECT_NEAR(mapDisplayTaper(c.x), c.y, 1e-6f) << c.x;
    EXPECT_EQ(mapDisplayTaper(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(unmapDisplayTaper(-0.5f), 0.0f);
    EXPECT_EQ(unmapDisplayTaper(2.0f), 1.0f);
    for (int i = 0; i <= 1000; ++i) {
        const float x = float(i) / 1000.0f;
        EXPECT_NEAR(unmapDisplayTaper(mapDisplayTaper(x)), x, 2e-6f) << x;
    }
}

TEST(Mapping, DecibelsAndGainAgainstClosedForm) {
    struct Case { float db; } cases[] = {{-180}, {-120}, {-60}, {-6}, {0}, {3}, {20}, {36}};
    for (const auto& c : cases) {
        const double expected = std::pow(10.0, c.db / 20.0);
        EXPECT_NEAR(dbToGain(c.db), expected, expected * 1e-6) << c.db;
        // -180 dB is the floor of gainToDb, where rounding could land on either side, so the way
        // back is left out here and the floor gets its own checks below.
        if (c.db > -180) {
            EXPECT_NEAR(gainToDb(float(expected)), c.db, 1e-4) << c.db;
        }
    }
    EXPECT_NEAR(dbToGain(-180.0f), 1e-9f, 1e-15f);
    EXPECT_EQ(gainToDb(1.0f), 0.0f);
    // The floor: zero, tiny, negative, below -180 dB and not-a-number all read -180.
    for (float g : {0.0f, 1e-10f, 1e-12f, -1.0f, 1e-9f * 0.5f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(gainToDb(g), -180.0f) << g;
}

TEST(Mapping, FaderPositionsAgainstClosedForm) {
    // The two laws of the fader meet at this gain. With t = (p + 1) / 2, the gain is knee * (5t)^2
    // up to t = 0.2 and (t - 0.2) * 72 - 21.6 dB above it; p = 0.5 gives t = 0.75, so 39.6 - 21.6
    // = 18 dB.
    const double knee = std::pow(10.0, -21.6 / 20.0);
    struct Case { float p; double gain; } cases[] = {
        {-1.0f, 0.0},
        {-0.8f, knee * 0.25},            // t = 0.1: (5t)^2 = 0.25 of the knee gain
        {-0.6f, knee},                   // t = 0.2: -21.6 dB
        {-0.2f, std::pow(10.0, (0.2 * 72.0 - 21.6) / 20.0)},
        {0.0f, 1.0},                     // t = 0.5: 0 dB
        {0.5f, std::pow(10.0, (0.55 * 72.0 - 21.6) / 20.0)},
        {1.0f, std::pow(10.0, 36.0 / 20.0)},
    };
    // The tolerance is relative because the gains span a wide range; the small constant covers the
    // bottom, where the expected gain is 0.
    for (const auto& c : cases) EXPECT_NEAR(faderToGain(c.p), c.gain, c.gain * 2e-6 + 1e-12) << c.p;
    EXPECT_NEAR(faderToGain(1.0f), 63.0957f, 1e-3f);
    EXPECT_EQ(gainToFader(0.0f), -1.0f);
    for (int i = 0; i <= 2000; ++i) {
        const float p = -1.0f + float(i) / 1000.0f;
        EXPECT_NEAR(gainToFader(faderToGain(p)), p, 2e-5f) << p;
    }
}

TEST(Mapping, FaderInputsOutsideTheTravelStayAtTheEnds) {
    // Below the bottom the square law would climb again; positions are held at the ends instead.
    EXPECT_EQ(faderToGain(-3.0f), 0.0f);
    EXPECT_EQ(faderToGain(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(faderToGain(5.0f), faderToGain(1.0f));
    EXPECT_EQ(gainToFader(-1.0f), -1.0f);
    EXPECT_EQ(gainToFader(std::numeric_limits<float>::quiet_NaN()), -1.0f);
    EXPECT_EQ(gainToFader(std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ(gainToFader(1000.0f), 1.0f);
}

TEST(Mapping, Log2OctavesAndBessel) {
    for (float hz : {10.0f, 20.0f, 440.0f, 1000.0f, 30000.0f}) {
        EXPECT_NEAR(toLog2(hz), std::log2(double(hz)), 1e-6) << hz;
        EXPECT_NEAR(fromLog2(toLog2(hz)), hz, hz * 1e-6) << hz;
    }
    EXPECT_NEAR(toLog2(10.0f), 3.321928f, 1e-6f);
    EXPECT_NEAR(fromLog2(14.872674f), 30000.0f, 0.05f);
    EXPECT_EQ(octavesToSemitones(1.5f), 18.0f);
    EXPECT_NEAR(semitonesToOctaves(18.0f), 1.5f, 1e-6f);
    // Reference values of I0.
    EXPECT_EQ(besselI0(0.0), 1.0);
    EXPECT_NEAR(besselI0(1.0), 1.2660658777520082, 1e-9);
    EXPECT_NEAR(besselI0(10.0), 2815.716628466254, 2815.7 * 1e-9);
    // I0 is an even function, so -3 must give the value for 3.
    EXPECT_NEAR(besselI0(-3.0), 4.880792585865024, 1e-8);
}
