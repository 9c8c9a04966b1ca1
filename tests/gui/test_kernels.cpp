/*
 * Checks the kernels that blend and mix rows of pixels, whose top byte holds transparency, 0 for
 * opaque and 255 for clear. One test feeds the same random data to the scalar version of each
 * kernel and to its default counterpart, and demands equal pixels and untouched guards around
 * them. The others compare with results worked out by hand, which also catches a mistake that both
 * versions share. The random generators have fixed seeds, so a failure can be repeated.
 */
#include "gui/PixelKernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using gui::Pixel;

constexpr Pixel kGuard = 0xdeadbeefu;

// Puts b0 in the lowest byte and t in the highest. Nothing is masked, so each argument must be 0
// to 255; a larger one would spill into the next byte.
Pixel pixel(int b0, int b1, int b2, int t) {
    return Pixel(b0) | Pixel(b1) << 8 | Pixel(b2) << 16 | Pixel(t) << 24;
}

int byteOf(Pixel p, int i) { return static_cast<int>((p >> (8 * i)) & 0xff); }

// A 16-byte aligned row with guard pixels on both sides of the used part.
struct Row {
    alignas(16) Pixel storage[64];
    // Offset 0 is 8 pixels, or 32 bytes, into the storage and so still 16-byte aligned. The
    // longest use, offset 15 with 17 pixels, ends at index 40 and leaves 24 pixels behind it.
    Pixel* at(int offset) { return storage + 8 + offset; }
};

void fillRandom(Pixel* p, int n, std::mt19937& rng) {
    // Colour bytes may exceed what the transparency allows, so the comparison also covers sums
    // that saturate.
    for (int i = 0; i < n; ++i) p[i] = static_cast<Pixel>(rng());
}

enum Kernel { Blend, BlendAlpha, BlendMasked, Mix };

// Gives the four kernels one signature so that a single loop can drive them. Blend ignores `b` and
// `k`, and BlendAlpha ignores `b`.
void run(Kernel kernel, bool simd, Pixel* dst, const Pixel* a, const Pixel* b, int count, int k) {
    switch (kernel) {
    case Blend: (simd ? gui::blendRow : gui::scalar::blendRow)(dst, a, count); break;
    case BlendAlpha: (simd ? gui::blendRowAlpha : gui::scalar::blendRowAlpha)(dst, a, count, k); break;
    case BlendMasked: (simd ? gui::blendRowMasked : gui::scalar::blendRowMasked)(dst, a, b, count, k); break;
    case Mix: (simd ? gui::mixRows : gui::scalar::mixRows)(dst, a, b, count, k); break;
    }
}

} // namespace

TEST(PixelKernels, SimdEqualsScalarAtEveryOffset) {
    std::mt19937 rng(7);
    // With four pixels to a 16-byte block, these are less than a block, exactly one, one with a
    // pixel left over, and several with one left over.
    const int counts[] = {1, 3, 4, 5, 17};
    const int constants[] = {0, 1, 127, 128, 200, 255};
    for (Kernel kernel : {Blend, BlendAlpha, BlendMasked, Mix}) {
        for (int count : counts) {
            for (int offset = 0; offset < 16; ++offset) {
                for (int k : constants) {
                    Row src, other, expected, actual;
                    fillRandom(src.storage, 64, rng);
                    fillRandom(other.storage, 64, rng);
                    // The guards go in first and the used part is filled over them. The copy then
                    // gives both versions the same destination, which matters because blending
                    // reads it as well.
                    for (Pixel& p : expected.storage) p = kGuard;
                    fillRandom(expected.at(offset), count, rng);
                    actual = expected;
                    // The sources sit at other alignments than the destination.
                    const Pixel* a = src.at((offset * 5 + 3) % 16);
                    const Pixel* b = other.at((offset * 3 + 1) % 16);
                    run(kernel, false, expected.at(offset), a, b, count, k);
                    run(kernel, true, actual.at(offset), a, b, count, k);
                    for (int i = 0; i < 64; ++i)
                        ASSERT_EQ(actual.storage[i], expected.storage[i])
                            << "kernel " << kernel << " count " << count << " offset " << offset << " k " << k << " at " << i;
                    // The comparison above would miss a stray write made by both versions alike;
                    // checking the guards themselves finds it.
                    for (int i = 0; i < 8 + offset; ++i) ASSERT_EQ(actual.storage[i], kGuard);
                    for (int i = 8 + offset + count; i < 64; ++i) ASSERT_EQ(actual.storage[i], kGuard);
                }
            }
        }
    }
}

// In the loop above the destination never shares its alignment with a source. Here all three rows
// are aligned together.
TEST(PixelKernels, MixRowsWithAlignedSources) {
    Row a, b, expected, actual;
    std::mt19937 rng(3);
    fillRandom(a.storage, 64, rng);
    fillRandom(b.storage, 64, rng);
    gui::scalar::mixRows(expected.at(0), a.at(0), b.at(0), 17, 77);
    gui::mixRows(actual.at(0), a.at(0), b.at(0), 17, 77);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(actual.at(0)[i], expected.at(0)[i]);
}

TEST(PixelKernels, BlendArithmetic) {
    // Five pixels make one block of four and a single one left over, so both ways through a row
    // have to give the same answer.
    alignas(16) Pixel dst[5], src[5];
    struct Case {
        Pixel d, s;
        Pixel expected;
    } cases[] = {
        // An opaque source replaces the destination.
        {pixel(10, 20, 30, 0), pixel(200, 100, 50, 0), pixel(200, 100, 50, 0)},
        // A fully transparent source leaves it.
        {pixel(10, 20, 30, 40), pixel(0, 0, 0, 255), pixel(10, 20, 30, 40)},
        // Half transparent over opaque white: 255 * 128 / 255 = 128, + 60.
        {pixel(255, 255, 255, 0), pixel(60, 60, 60, 128), pixel(188, 188, 188, 0)},
        // Two transparencies multiply: div255(200 * 100) = 78.
        {pixel(0, 0, 0, 200), pixel(0, 0, 0, 100), pixel(0, 0, 0, 78)},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 5; ++i) dst[i] = c.d, src[i] = c.s;
        gui::blendRow(dst, src, 5);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(dst[i], c.expected) << std::hex << c.d << " " << c.s;
        // The single-pixel function must agree with the row kernel on the same inputs.
        EXPECT_EQ(gui::blendPixel(c.d, c.s), c.expected);
    }
}

TEST(PixelKernels, ConstantAlphaArithmetic) {
    alignas(16) Pixel base[8], dst[8], ref[8], src[8];
    std::mt19937 rng(11);
    for (int i = 0; i < 8; ++i) {
        // The modulus a + 1 keeps each colour byte within 0..a and is never zero, even when a is
        // 0. The order in which the two arguments draw from the generator is unspecified, but
        // either order gives a valid pixel.
        const int a = static_cast<int>(rng() % 256);
        // Valid premultiplied pixels: colour bytes at most the alpha.
        src[i] = pixel(static_cast<int>(rng() % (a + 1)), static_cast<int>(rng() % (a + 1)), a, 255 - a);
        base[i] = static_cast<Pixel>(rng());
    }
    // k = 255 equals the plain blend; k = 0 changes nothing.
    std::copy(base, base + 8, dst);
    // The kernels write into their destination, so each comparison starts from a fresh copy of
    // `base`.
    std::copy(base, base + 8, ref);
    gui::blendRowAlpha(dst, src, 8, 255);
    gui::blendRow(ref, src, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], ref[i]);
    std::copy(base, base + 8, dst);
    gui::blendRowAlpha(dst, src, 8, 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], base[i]);

    // k = 128 of opaque (100, 200, 255) over opaque white: S' = 50, 100, 128; T = 127;
    // 255 * 127 / 255 = 127 added.
    Pixel d = pixel(255, 255, 255, 0), s = pixel(100, 200, 255, 0);
    gui::blendRowAlpha(&d, &s, 1, 128);
    EXPECT_EQ(d, pixel(177, 227, 255, 127 * 0));
    // The final addition saturates.
    d = pixel(250, 0, 0, 0), s = pixel(250, 0, 0, 200);
    // 250 x 200 / 255 is 196, and 196 + 250 = 446 has to stop at 255 instead of wrapping round
    // into the next byte.
    gui::blendRowAlpha(&d, &s, 1, 255);
    EXPECT_EQ(byteOf(d, 0), 255);
}

TEST(PixelKernels, MaskWeightsTheConstant) {
    alignas(16) Pixel d[4], s[4], m[4];
    // Over black nothing of the destination shows through, so each result is just the weighted
    // source.
    for (int i = 0; i < 4; ++i) d[i] = pixel(0, 0, 0, 0), s[i] = pixel(255, 255, 255, 0);
    // Only the mask's top byte counts; the 9s are there to show that its colour bytes have no
    // effect.
    m[0] = pixel(9, 9, 9, 0);   // opaque mask: full source
    m[1] = pixel(9, 9, 9, 255); // transparent mask: nothing
    m[2] = pixel(0, 0, 0, 127); // alpha 128
    m[3] = pixel(0, 0, 0, 0);
    gui::blendRowMasked(d, s, m, 4, 255);
    EXPECT_EQ(d[0], pixel(255, 255, 255, 0));
    EXPECT_EQ(d[1], pixel(0, 0, 0, 0));
    EXPECT_EQ(byteOf(d[2], 0), 128);
    // The constant multiplies with the mask: div255(128 * 255) = 128.
    d[3] = pixel(0, 0, 0, 0);
    gui::blendRowMasked(d + 3, s + 3, m + 3, 1, 128);
    EXPECT_EQ(byteOf(d[3], 0), 128);
}

TEST(PixelKernels, MixAmounts) {
    alignas(16) Pixel a[4], b[4], d[4];
    for (int i = 0; i < 4; ++i) a[i] = pixel(0, 100, 255, 10), b[i] = pixel(255, 0, 55, 250);
    gui::mixRows(d, a, b, 4, 0);
    EXPECT_EQ(d[0], a[0]);
    // The full amount must return b exactly. A weight of 255/256 would turn the top byte into (10
    // + 250 x 255) >> 8 = 249 instead of 250.
    gui::mixRows(d, a, b, 4, 255);
    EXPECT_EQ(d[3], b[3]);
    gui::mixRows(d, a, b, 4, 128);
    // b weighs 129/256: 255 * 129 >> 8 = 128; 100 * 127 >> 8 = 49; (255 * 127 + 55 * 129) >> 8 = 154;
    // (10 * 127 + 250 * 129) >> 8 = 130.
    EXPECT_EQ(d[1], pixel(128, 49, 154, 130));
}

TEST(PixelKernels, BilinearTable) {
    const std::uint8_t* w = gui::bilinearWeights();
    EXPECT_EQ(w[0], 255);
    EXPECT_EQ(w[1], 0);
    EXPECT_EQ(w[2], 0);
    EXPECT_EQ(w[3], 0);
    // The table has 32 x 32 entries of four weights, the first index counting across. This is the
    // entry halfway in both directions, where a quarter of 255 does not come out whole and the
    // last weight takes 63.
    const std::uint8_t* mid = w + (16 * 32 + 16) * 4;
    EXPECT_EQ(mid[0], 64);
    EXPECT_EQ(mid[1], 64);
    EXPECT_EQ(mid[2], 64);
    EXPECT_EQ(mid[3], 63);
    // Each entry must sum to exactly 255, whatever rounding does to its single weights; otherwise
    // an evenly coloured area would change brightness with the sampling position.
    for (int e = 0; e < 32 * 32; ++e) ASSERT_EQ(w[e * 4] + w[e * 4 + 1] + w[e * 4 + 2] + w[e * 4 + 3], 255) << e;
    // Across only: i = 8 gives a = 63, so (192, 63, 0, 0).
    const std::uint8_t* across = w + (8 * 32) * 4;
    // 8 x 255 / 32 is 63.75, cut to 63, and the first weight takes the remaining 192.
    EXPECT_EQ(across[0], 192);
    EXPECT_EQ(across[1], 63);
}
