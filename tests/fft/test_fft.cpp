// The real FFT against double-precision references: layout, sign, accuracy, slicing, windows.
#include "dsp/fft/FFT.h"
#include "dsp/KernelTable.h"
#include "dsp/fft/FFTPasses.h"
#include "tests/fft/fft_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace dsp;

namespace {

using fftref::cd;

// Transforms x in a single run and returns the packed spectrum. setLength must have been called
// already, and x should hold exactly fft.length() samples: the copy in is sized by x, the copy out
// by the transform. A run with the total cost has to leave the cursor at stage log2Length.
std::vector<float> forward(FFT& fft, const std::vector<float>& x) {
    FFTWorkspace ws(fft);
    std::memcpy(ws.data(), x.data(), x.size() * sizeof(float));
    ws.resetForward();
    ws.runForward(fft.totalCost());
    EXPECT_EQ(ws.stage(), fft.log2Length());
    return std::vector<float>(ws.data(), ws.data() + fft.length());
}

TEST(FFTReference, FastReferenceMatchesDirectDft) {
    // The direct sum takes quadratic time, so the lengths stay small. Once the two agree, the fast
    // double transform can stand as the reference for the long lengths further down. The tolerance
    // grows with n, for example 2.56e-8 at n = 256.
    for (std::size_t n : {8u, 16u, 64u, 256u}) {
        const auto xf = fftref::noise(n, 1);
        const std::vector<double> x(xf.begin(), xf.end());
        const auto a = fftref::directDft(x), b = fftref::fft(x);
        for (std::size_t k = 0; k < n; ++k) EXPECT_LT(std::abs(a[k] - b[k]), 1e-10 * double(n)) << n << " " << k;
    }
}

// Pins the packing of a spectrum of n floats: elements 0 .. n/2 hold the real parts, and element
// n/2 + k holds the negated imaginary part of bin k under the e^-i convention. With n = 64 a
// cosine of 3 cycles gives 32 at element 3, and a sine of 3 cycles gives +32 at element 35.
TEST(FFT, LayoutAndSignConvention) {
    const std::int32_t n = 64;
    FFT fft(n);
    ASSERT_TRUE(fft.setLength(n));
    std::vector<float> impulse(n, 0.0f), cosine(n), sine(n);
    impulse[0] = 1.0f;
    for (std::int32_t i = 0; i < n; ++i) {
        cosine[i] = float(std::cos(2 * std::numbers::pi * 3 * i / n));
        sine[i] = float(std::sin(2 * std::numbers::pi * 3 * i / n));
    }
    const auto hi = forward(fft, impulse), hc = forward(fft, cosine), hs = forward(fft, sine);
    for (std::int32_t p = 0; p < n; ++p) {
        // A unit impulse at sample 0 has the value 1 + 0i in each bin, so the 33 real slots read 1
        // and the 31 imaginary slots read 0.
        EXPECT_NEAR(hi[p], p <= n / 2 ? 1.0 : 0.0, 1e-6) << p;
        EXPECT_NEAR(hc[p], p == 3 ? n / 2.0 : 0.0, 1e-5) << p;
        EXPECT_NEAR(hs[p], p == n / 2 + 3 ? n / 2.0 : 0.0, 1e-5) << p;
    }
}

// Every power of two 8 .. 131072: noise in, compared with the double-precision transform.
TEST(FFT, ForwardMatchesDoubleReferenceAtEveryLength) {
    // One object with the largest capacity is taken through all the lengths, so each setLength
    // also has to replace what the previous length left behind.
    FFT fft(131072);
    for (std::int32_t n = 8; n <= 131072; n *= 2) {
        ASSERT_TRUE(fft.setLength(n));
        ASSERT_EQ(fft.length(), n);
        const auto x = fftref::noise(std::size_t(n), unsigned(n));
        const auto ours = forward(fft, x);
        // The reference is brought into the same packed order, so both arrays can be compared
        // element by element.
        const auto ref = fftref::halfComplex(fftref::fft(std::vector<double>(x.begin(), x.end())));
        double errSq = 0, refSq = 0, maxErr = 0;
        for (std::int32_t p = 0; p < n; ++p) {
            // Errors are measured against the level of the whole spectrum rather than bin by bin,
            // because a bin that happens to be near zero would make its own relative error
            // meaningless. The first bound limits the overall error energy, the second the worst
            // single element.
            const double e = double(ours[p]) - ref[p];
            errSq += e * e;
            refSq += ref[p] * ref[p];
            maxErr = std::max(maxErr, std::fabs(e));
        }
        const double rmsRef = std::sqrt(refSq / n);
        EXPECT_LT(std::sqrt(errSq / refSq), 1e-6) << n;
        EXPECT_LT(maxErr / rmsRef, 5e-6) << n;
    }
}

TEST(FFT, InverseRoundTripReturnsInput) {
    FFT fft(131072);
    for (std::int32_t n : {8, 16, 32, 128, 1024, 4096, 65536, 131072}) {
        ASSERT_TRUE(fft.setLength(n));
        const auto x = fftref::noise(std::size_t(n), 77u + unsigned(n));
        FFTWorkspace ws(fft);
        std::memcpy(ws.data(), x.data(), x.size() * sizeof(float));
        ws.resetForward();
        ws.runForward(fft.totalCost());
        // Sets the cursor for the way back; the spectrum stays in the workspace and is the
        // inverse's input.
        ws.resetInverse();
        ws.runInverse(fft.totalCost());
        // The inverse walks the stages downwards, so a finished run rests at stage 1, position 0.
        EXPECT_EQ(ws.stage(), 1);
        EXPECT_EQ(ws.position(), 0);
        AlignedArray<float> back(n);
        // The values written here are already scaled by 1/L, which is why they can be compared
        // with x directly.
        ws.storeInverseOutput(0, back.data(), n);
        double maxErr = 0;
        for (std::int32_t i = 0; i < n; ++i) maxErr = std::max(maxErr, std::fabs(double(back[i]) - x[i]));
        EXPECT_LT(maxErr, 2e-6) << n;
        // Unaligned target: the one-at-a-time path, same values.
        std::vector<float> shifted(n + 1, 0.0f);
        // This call adds to the target, so the zero fill is what makes exact equality with the
        // stored output possible. The extra float in the vector makes room for the offset of one.
        ws.addInverseOutput(0, shifted.data() + 1, n);
        for (std::int32_t i = 0; i < n; ++i) ASSERT_EQ(shifted[i + 1], back[i]);
    }
}

TEST(FFT, InverseOfLoadedSpectrumMatchesReference) {
    const std::int32_t n = 256;
    FFT fft(n);
    fft.setLength(n);
    // Bins 0 .. L/2 as (re, im) pairs; the imaginary parts at 0 and L/2 must be ignored.
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // A real signal of length 256 is fully described by bins 0 .. 128, hence 129 pairs.
    std::vector<float> pairs(2 * (n / 2 + 1));
    for (auto& v : pairs) v = u(rng);
    std::vector<cd> X(n);
    for (std::int32_t k = 0; k <= n / 2; ++k) {
        // Builds the full spectrum of a real signal: the two end bins are forced real, and each
        // bin in between gets its conjugate at n - k. The pairs carry the ordinary sign of the
        // imaginary part, unlike the packed layout, which stores it negated.
        X[k] = cd(pairs[2 * k], (k == 0 || k == n / 2) ? 0.0 : pairs[2 * k + 1]);
        if (k > 0 && k < n / 2) X[n - k] = std::conj(X[k]);
    }
    fftref::complexFft(X, +1);
    FFTWorkspace ws(fft);
    // The count passed is 138 pairs while the vector holds 129, so loadSpectrum has to limit the
    // count by the transform length to stay inside the vector.
    ws.loadSpectrum(0, pairs.data(), n / 2 + 10);  // extra pairs past L/2 are not read
    // Loading leaves the cursor at the top stage, so the inverse can start without resetInverse.
    EXPECT_EQ(ws.stage(), fft.log2Length());
    ws.runInverse(fft.totalCost());
    AlignedArray<float> out(n);
    ws.storeInverseOutput(0, out.data(), n);
    // The reference inverse is not normalised, so it is divided by n here.
    for (std::int32_t i = 0; i < n; ++i) EXPECT_NEAR(out[i], X[i].real() / n, 1e-6) << i;
}

// Random cuts of the total cost, including runs of single units, give the identical bits.
TEST(FFT, SlicedTransformsAreBitIdentical) {
    std::mt19937 rng(2024);
    for (std::int32_t n : {8, 16, 32, 64, 256, 2048, 8192, 32768}) {
        FFT fft(n);
        fft.setLength(n);
        const auto x = fftref::noise(std::size_t(n), 5u);
        FFTWorkspace whole(fft);
        std::memcpy(whole.data(), x.data(), n * sizeof(float));
        whole.resetForward();
        whole.runForward(fft.totalCost());
        std::vector<float> spectrum(whole.data(), whole.data() + n);
        // No resetInverse is needed here: a completed forward run leaves the cursor where the
        // inverse begins. The sliced runs below rely on the same handover.
        whole.runInverse(fft.totalCost());
        std::vector<float> restored(whole.data(), whole.data() + n);

        const std::int32_t total = fft.totalCost();
        // Single-unit chunks make long transforms slow: at n = 8192 the total is 139264 units, so
        // chunks of 1 to 8 mean about 31000 calls each way. Three trials is the least that still
        // uses each of the three chunk limits below once.
        const int trials = n >= 32768 ? 3 : (n >= 8192 ? 6 : 40);
        for (int trial = 0; trial < trials; ++trial) {
            // Chunk sizes from single units up to a whole stage and more.
            const std::int32_t maxChunk = trial % 3 == 0 ? 8 : (trial % 3 == 1 ? n : 4 * n);
            std::uniform_int_distribution<std::int32_t> chunk(1, maxChunk);
            FFTWorkspace ws(fft);
            std::memcpy(ws.data(), x.data(), n * sizeof(float));
            ws.resetForward();
            for (std::int32_t left = total; left > 0;) {
                // Capping the chunk at what is left makes the chunks add up to exactly the total
                // cost.
                const std::int32_t c = std::min(left, chunk(rng));
                ws.runForward(c);
                left -= c;
            }
            ASSERT_EQ(ws.stage(), fft.log2Length()) << n;
            // Bits are compared, not values within a tolerance: a cut may only decide where the
            // work pauses, never which arithmetic is done. A kernel that rounded differently at a
            // chunk edge would fail here.
            ASSERT_EQ(0, std::memcmp(ws.data(), spectrum.data(), n * sizeof(float))) << n << " trial " << trial;
            for (std::int32_t left = total; left > 0;) {
                const std::int32_t c = std::min(left, chunk(rng));
                ws.runInverse(c);
                left -= c;
            }
            ASSERT_EQ(ws.stage(), 1);
            ASSERT_EQ(0, std::memcmp(ws.data(), restored.data(), n * sizeof(float))) << n << " trial " << trial;
        }
    }
}

TEST(FFT, StageCostsAndCapacity) {
    // The requested size is rounded up to a power of two, 5000 to 8192, but no transform length is
    // in force until setLength, so length and normalisation read 0.
    FFT fft(5000);
    EXPECT_EQ(fft.capacity(), 8192);
    EXPECT_EQ(fft.length(), 0);
    EXPECT_EQ(fft.amplitudeNormalisation(), 0.0f);
    ASSERT_TRUE(fft.setLength(8192));
    // The total fits a charge of 3 units per sample for stage 1, 1 for each of stages 2 to 9 and 2
    // for each of stages 10 to 12: 3 + 8 + 6 = 17. Callers slice their work by these units, so a
    // change to the charges moves their cuts.
    EXPECT_EQ(fft.totalCost(), 17 * 8192);
    EXPECT_EQ(fft.stageCost(1), 3 * 8192);
    EXPECT_EQ(fft.stageCost(9), 8192);
    EXPECT_EQ(fft.stageCost(10), 2 * 8192);
    ASSERT_TRUE(fft.setLength(600));
    EXPECT_EQ(fft.length(), 1024);
    // 600 rounds up to 1024, which has no stage at the double charge: 3 + 8 = 11 units per sample.
    EXPECT_EQ(fft.totalCost(), 3 * 1024 + 8 * 1024);
    EXPECT_FLOAT_EQ(fft.inverseLength(), 1.0f / 1024);
}

// A length beyond the capacity would overrun the tables: it is refused and nothing changes.
TEST(FFT, LengthBeyondCapacityIsRefused) {
    FFT fft(1024);
    ASSERT_TRUE(fft.setLength(512));
    const float norm = fft.amplitudeNormalisation();
    // Just one sample over capacity is enough for refusal, since 1025 would round up to 2048.
    EXPECT_FALSE(fft.setLength(1025));
    EXPECT_FALSE(fft.setLength(1 << 30));
    EXPECT_EQ(fft.length(), 512);
    // Compared exactly, because a refused call must not even recompute the window's scale.
    EXPECT_EQ(fft.amplitudeNormalisation(), norm);
    EXPECT_TRUE(fft.setLength(1024));
    // Tiny sizes get the smallest transform of 8.
    FFT tiny(1);
    EXPECT_EQ(tiny.capacity(), 8);
    EXPECT_TRUE(tiny.setLength(3));
    EXPECT_EQ(tiny.length(), 8);
}

// A cursor left over from a longer length stays inside the tables of the new one.
TEST(FFT, CursorFromALongerLengthStaysInsideTheTables) {
    FFT fft(1024);
    fft.setLength(1024);
    FFTWorkspace ws(fft);
    std::vector<float> pairs(2 * 513, 0.0f);
    pairs[0] = 1.0f;
    ws.loadSpectrum(0, pairs.data(), 513);  // stage 10
    // The workspace follows the FFT object's current length, but its cursor still says stage 10,
    // while a length of 256 has only log2Length 8. runInverse has to bring the cursor into range
    // before it uses it to index tables. Only the final cursor is checked, not the samples, since
    // the loaded spectrum belonged to the old length.
    fft.setLength(256);
    ws.runInverse(fft.totalCost());
    EXPECT_EQ(ws.stage(), 1);
    EXPECT_EQ(ws.position(), 0);
}

// A full-scale sine exactly on bin 37 reads 1.0 after the amplitude normalisation, every window.
TEST(FFTWindow, OnBinSineReadsFullScale) {
    const std::int32_t n = 1024, bin = 37;
    FFT fft(n);
    fft.setLength(n);
    std::vector<float> sine(n);
    // Exactly 37 cycles fit the block, so the peak falls on a bin centre. The phase of 0.3 spreads
    // the energy over the real and imaginary parts, so the magnitude has to combine both.
    for (std::int32_t i = 0; i < n; ++i) sine[i] = float(std::sin(2 * std::numbers::pi * bin * i / n + 0.3));
    struct Case {
        std::int32_t kind;
        float parameter;
    };
    // The last case passes a kind that is none of the named ones used here; it must still give a
    // window whose scale matches its samples.
    for (const Case c : {Case{FFT::Rectangular, 60}, Case{FFT::Hann, 60}, Case{FFT::Hamming, 60}, Case{FFT::Kaiser, 60},
                         Case{FFT::Kaiser, 120}, Case{FFT::Kaiser, 30}, Case{7, 60}}) {
        fft.setWindow(c.kind, c.parameter);
        FFTWorkspace ws(fft);
        ws.loadWindowed(0, sine.data(), n);
        ws.runForward(fft.totalCost());
        std::vector<float> mag(n);
        // Magnitudes fill n entries although only bins 0 .. n/2 are distinct, so entry 987 repeats
        // entry 37.
        ws.storeMagnitudes(mag.data(), n);
        EXPECT_NEAR(mag[bin], 1.0, 1e-3) << c.kind << " " << c.parameter;
        EXPECT_EQ(mag[n - bin], mag[bin]);  // bins past L/2 mirror
    }
}

TEST(FFTWindow, WindowShapes) {
    const std::int32_t n = 16;
    FFT fft(n);
    fft.setLength(n);  // Hann after construction
    EXPECT_EQ(fft.window()[0], 0.0f);
    EXPECT_FLOAT_EQ(fft.window()[n / 2], 1.0f);
    // The window is periodic, with its peak at L/2 rather than between two middle samples: for n =
    // 16, sample 0 is 0, sample 4 is 0.5 and sample 8 is 1.
    EXPECT_FLOAT_EQ(fft.window()[n / 4], 0.5f);
    // The scale is 2 over the sum of the window. Hann sums to 16 x 0.5 = 8, giving 0.25.
    EXPECT_FLOAT_EQ(fft.amplitudeNormalisation(), 2.0f / (n * 0.5f));
    fft.setWindow(FFT::Hamming, 60);
    EXPECT_FLOAT_EQ(fft.window()[0], 0.08f);
    // One further end sample of 0.08 counts in the sum: 16 x 0.54 + 0.08 = 8.72, giving about
    // 0.2294. For Hann that extra sample is 0, so it does not show above.
    EXPECT_FLOAT_EQ(fft.amplitudeNormalisation(), float(2.0 / (n * 0.54 + 0.08)));
    fft.setWindow(FFT::Kaiser, 60);
    EXPECT_FLOAT_EQ(fft.window()[n / 2], 1.0f);
    EXPECT_NEAR(fft.window()[1], fft.window()[n - 1], 1e-7);  // symmetric about L/2
    // Beta rule: 60 dB and up linear, then the power law, none below 13.26 dB.
    EXPECT_NEAR(FFT::kaiserBeta(120), 15.709194, 1e-6);
    EXPECT_NEAR(FFT::kaiserBeta(60), 8.24639, 1e-5);
    // Between the two limits the rule works on the excess over 13.26 dB, here 40 - 13.26 = 26.74,
    // which gives a beta of about 5.48.
    EXPECT_NEAR(FFT::kaiserBeta(40), 0.76609 * std::pow(26.74, 0.4) + 0.09834 * 26.74, 1e-9);
    EXPECT_EQ(FFT::kaiserBeta(10), 0.0);
}

// The Kaiser window designed for 120 dB keeps its side lobes at -119 dB or below.
TEST(FFTWindow, Kaiser120HasSideLobesBelowMinus119Db) {
    const std::int32_t n = 512, pad = 32;
    FFT fft(n);
    fft.setLength(n);
    fft.setWindow(FFT::Kaiser, 120);
    // Zero padding by 32 samples the window's spectrum at 32 points per bin, fine enough to catch
    // the side-lobe peaks that fall between bins.
    std::vector<cd> w(std::size_t(n) * pad, 0.0);
    for (std::int32_t i = 0; i < n; ++i) w[i] = fft.window()[i];
    fftref::complexFft(w, -1);
    // The window is real, so the upper half of its spectrum mirrors the lower and can be left out.
    std::vector<double> db(w.size() / 2);
    // The tiny offset keeps the logarithm finite at an exact null.
    for (std::size_t k = 0; k < db.size(); ++k) db[k] = 20 * std::log10(std::abs(w[k]) + 1e-300);
    const double peak = db[0];
    std::size_t k = 1;
    while (k + 1 < db.size() && db[k + 1] < db[k]) ++k;  // down the main lobe to its first null
    ASSERT_GT(k, std::size_t(pad));                      // the main lobe is several bins wide
    double sideLobe = -1e9;
    // Starts at the null found above; starting earlier would count the slope of the main lobe as a
    // side lobe.
    for (; k < db.size(); ++k) sideLobe = std::max(sideLobe, db[k]);
    EXPECT_LE(sideLobe - peak, -119.0);
}

TEST(FFTWorkspace, MergeKeepsTheLargerMagnitude) {
    const std::int32_t n = 64;
    FFT fft(n);
    fft.setLength(n);
    // With no taper each tone stays in its own bin, and the scale is 2 / 64, so a cosine of
    // amplitude 0.5 gives 32 x 0.5 x 2 / 64 = 0.5.
    fft.setWindow(FFT::Rectangular, 0);
    std::vector<float> a(n), b(n);
    for (std::int32_t i = 0; i < n; ++i) {
        a[i] = float(0.5 * std::cos(2 * std::numbers::pi * 5 * i / n));
        b[i] = float(0.25 * std::cos(2 * std::numbers::pi * 9 * i / n) + 0.1);
    }
    FFTWorkspace ws(fft);
    std::vector<float> mag(n, 0.0f);
    ws.loadWindowed(0, a.data(), n);
    ws.runForward(fft.totalCost());
    // The first spectrum is stored, which sets all n entries; only the second is merged. Bin 5
    // then has to survive from a, while bins 0 and 9 have to come from b.
    ws.storeMagnitudes(mag.data(), n);
    ws.loadWindowed(0, b.data(), n);
    ws.runForward(fft.totalCost());
    ws.mergeMagnitudes(mag.data(), n);
    EXPECT_NEAR(mag[5], 0.5, 1e-6);
    EXPECT_NEAR(mag[9], 0.25, 1e-6);
    EXPECT_NEAR(mag[0], 0.2, 1e-6);  // DC reads 2 x mean with the normalisation 2 / L
    EXPECT_EQ(mag[n - 9], mag[9]);
    EXPECT_NEAR(mag[3], 0.0, 1e-6);
}

// Complex products of half-complex spectra against the double-precision product.
TEST(SpectrumProducts, MatchComplexProductIncludingDcAndNyquist) {
    const std::int32_t n = 128;
    FFT fft(n);
    fft.setLength(n);
    const auto xa = fftref::noise(n, 3), xb = fftref::noise(n, 4), xc = fftref::noise(n, 6);
    const auto sa = forward(fft, xa), sb = forward(fft, xb), sc = forward(fft, xc);
    // Unpacks bin k with its ordinary sign. Bins 0 and n/2 need their own case because they have
    // no imaginary slot: for k = 0 the index n/2 + k would hit the real part of bin n/2, and for k
    // = n/2 it would run past the end.
    auto toComplex = [&](const std::vector<float>& h, std::int32_t k) {
        if (k == 0 || k == n / 2) return cd(h[k], 0.0);
        return cd(h[k], -double(h[n / 2 + k]));
    };
    auto check = [&](const std::vector<float>& out, bool add, const char* what) {
        for (std::int32_t k = 0; k <= n / 2; ++k) {
            cd expect = toComplex(sa, k) * toComplex(sb, k);
            if (add) expect += toComplex(sc, k);
            const cd got = toComplex(out, k);
            EXPECT_NEAR(got.real(), expect.real(), 2e-4 * n) << what << " bin " << k;
            EXPECT_NEAR(got.imag(), expect.imag(), 2e-4 * n) << what << " bin " << k;
        }
    };
    struct Split {
        std::vector<std::int32_t> cuts;  // element-range boundaries
    };
    for (const Split& split : {Split{{0, n}}, Split{{0, 8, 40, 64, 100, n}}, Split{{0, 16, 24, 32, n}}}) {
        // The kernels load aligned: the spectra live in aligned storage.
        AlignedArray<float> a(n), b(n), prod(n), sum(n), inPlace(n);
        // The 99 marks elements of prod that no range wrote, while sum starts as the third
        // spectrum because the multiply-add accumulates onto it.
        for (std::int32_t i = 0; i < n; ++i) a[i] = sa[i], b[i] = sb[i], prod[i] = 99.0f, sum[i] = sc[i], inPlace[i] = sa[i];
        for (std::size_t i = 0; i + 1 < split.cuts.size(); ++i) {
            const std::int32_t first = split.cuts[i], count = split.cuts[i + 1] - first;
            multiplySpectra(a.data(), b.data(), prod.data(), n, first, count);
            multiplyAddSpectra(a.data(), b.data(), sum.data(), n, first, count);
            // Output and first input are the same array here, so a range must not overwrite an
            // element of a that a later range still has to read.
            multiplySpectra(inPlace.data(), b.data(), inPlace.data(), n, first, count);
        }
        auto vec = [&](const AlignedArray<float>& v) { return std::vector<float>(v.begin(), v.end()); };
        check(vec(prod), false, "multiply");
        check(vec(sum), true, "multiply-add");
        check(vec(inPlace), false, "in place");
    }
}

// Lengths and element-range cuts that leave odd groups of four (and of eight) at either end.
struct ProductCase {
    std::int32_t length;
    std::vector<std::int32_t> cuts;  // element-range boundaries
};

// Each list of cuts rises from 0 to the length, so the ranges cover each element once. The last
// entry also cuts at odd places, with ranges of a single element at both ends, to show that the
// widths agree on how such a range is rounded to whole groups.
const std::vector<ProductCase>& productCases() {
    static const std::vector<ProductCase> cases = {
        {8, {0, 8}},
        {16, {0, 16}},
        {32, {0, 8, 32}},
        {64, {0, 64}},
        {64, {0, 24, 40, 64}},
        {128, {0, 72, 128}},
        {512, {0, 512}},
        {512, {0, 8, 88, 200, 264, 512}},
        {1024, {0, 40, 104, 520, 1000, 1024}},
        {4096, {0, 4096}},
        {4096, {0, 1, 2, 2056, 4095, 4096}},
    };
    return cases;
}

// Spectra of one case: a, then `pairs` b's and starting outputs, all in aligned storage.
struct ProductData {
    // Draws from the caller's generator, so each case gets fresh data, but the data stays fixed
    // while the widths are compared. The starting outputs matter only to the multiply-add, which
    // has to build on them.
    ProductData(std::int32_t n, std::int32_t pairs, std::mt19937& rng) : a(n) {
        std::uniform_real_distribution<float> u(-4.0f, 4.0f);
        for (std::int32_t i = 0; i < n; ++i) a[i] = u(rng);
        for (std::int32_t p = 0; p < pairs; ++p) {
            b.emplace_back(n);
            base.emplace_back(n);
            for (std::int32_t i = 0; i < n; ++i) b.back()[i] = u(rng), base.back()[i] = u(rng);
        }
    }
    AlignedArray<float> a;
    std::vector<AlignedArray<float>> b, base;
};

// Stricter than comparing floats: 0.0 and -0.0 count as different, while NaNs with equal bits
// count as the same.
bool sameBits(const std::vector<float>& x, const std::vector<float>& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
}

// Puts the kernel table in force back on leaving, however the test leaves.
struct KernelScope {
    // The width is read when the object is created, so it must be declared before the first
    // useKernelTable of a test; otherwise the wrong table would be restored.
    int saved = kernels().bits;
    ~KernelScope() { useKernelTable(saved); }
};

// One-by-one products of pair p at a register width over the case's cuts.
std::vector<float> singleProducts(const ProductCase& c, const ProductData& d, std::size_t p, std::int32_t width,
                                  bool add) {
    // This switches the table for the whole program and leaves it switched. Callers hold a
    // KernelScope and must select their own width again afterwards.
    useKernelTable(width);
    const std::int32_t n = c.length;
    AlignedArray<float> out(n);
    // The output starts from the pair's base values, which the multiply-add accumulates onto and
    // the plain multiply replaces.
    for (std::int32_t i = 0; i < n; ++i) out[i] = d.base[p][i];
    for (std::size_t i = 0; i + 1 < c.cuts.size(); ++i) {
        const std::int32_t first = c.cuts[i], count = c.cuts[i + 1] - first;
        if (add) multiplyAddSpectra(d.a.data(), d.b[p].data(), out.data(), n, first, count);
        else multiplySpectra(d.a.data(), d.b[p].data(), out.data(), n, first, count);
    }
    return std::vector<float>(out.begin(), out.end());
}

// The eight- and sixteen-wide products (where the CPU has them) give the four-wide ones' bits.
TEST(SpectrumProducts, WideProductsMatchFourWide) {
    // Must come before singleProducts, which changes the table in force.
    const KernelScope scope;
    std::mt19937 rng(31);
    for (const ProductCase& c : productCases()) {
        const ProductData d(c.length, 1, rng);
        for (int add = 0; add < 2; ++add) {
            const std::vector<float> narrow = singleProducts(c, d, 0, 128, add == 1);
            for (std::int32_t width : {256, 512}) {
                // When a width is not available, the lookup returns a table of another width.
                // Skipping it avoids reporting a match for a width that never ran.
                if (kernelTableFor(width).bits != width) continue;
                EXPECT_TRUE(sameBits(narrow, singleProducts(c, d, 0, width, add == 1)))
                    << "length " << c.length << " cuts " << c.cuts.size() << " width " << width << " add " << add;
            }
        }
    }
}

// A row of products (one spectrum times several, each into its own output) gives the bits of the
// four-wide products one by one, at every width, including rows longer than one batch.
TEST(SpectrumProducts, RowProductsMatchOneByOne) {
    const KernelScope scope;
    std::mt19937 rng(37);
    for (const ProductCase& c : productCases()) {
        for (std::int32_t pairs : {1, 3, 35}) {
            // Long rows are tried only up to length 512, which keeps the amount of data and the
            // running time down.
            if (pairs == 35 && c.length > 512) continue;
            const ProductData d(c.length, pairs, rng);
            for (int add = 0; add < 2; ++add) {
                std::vector<std::vector<float>> expected;
                // The expected results are computed once, at 128 bits, and serve all three widths.
                // This includes 128 itself, where the row path is checked against the single path.
                for (std::int32_t p = 0; p < pairs; ++p) expected.push_back(singleProducts(c, d, std::size_t(p), 128, add == 1));
                for (std::int32_t width : {128, 256, 512}) {
                    if (kernelTableFor(width).bits != width) continue;
                    // Needed even for 128 after the first pass, since the previous width is still
                    // in force.
                    useKernelTable(width);
                    std::vector<AlignedArray<float>> outs;
                    std::vector<const float*> bs;
                    std::vector<float*> os;
                    for (std::int32_t p = 0; p < pairs; ++p) {
                        outs.emplace_back(c.length);
                        for (std::int32_t i = 0; i < c.length; ++i) outs.back()[i] = d.base[std::size_t(p)][i];
                    }
                    // Pointers are gathered in a second loop, after outs has stopped growing,
                    // because a reallocation during emplace_back could leave earlier ones stale.
                    for (std::int32_t p = 0; p < pairs; ++p) {
                        bs.push_back(d.b[std::size_t(p)].data());
                        os.push_back(outs[std::size_t(p)].data());
                    }
                    for (std::size_t i = 0; i + 1 < c.cuts.size(); ++i) {
                        const std::int32_t first = c.cuts[i], count = c.cuts[i + 1] - first;
                        // The whole row goes through one range before the next begins, so each
                        // output is built up over several calls, just as in singleProducts.
                        multiplySpectraRow(d.a.data(), bs.data(), os.data(), pairs, c.length, first, count, add == 1);
                    }
                    for (std::int32_t p = 0; p < pairs; ++p)
                        EXPECT_TRUE(sameBits(expected[std::size_t(p)],
                                             std::vector<float>(outs[std::size_t(p)].begin(), outs[std::size_t(p)].end())))
                            << "length " << c.length << " pairs " << pairs << " pair " << p << " width " << width
                            << " add " << add;
                }
            }
        }
    }
}

} // namespace
