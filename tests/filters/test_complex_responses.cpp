// The two-bins-at-once response paths against the one-bin path, bit for bit.
#include "dsp/AlignedArray.h"
#include "dsp/AnalogFilterPrototype.h"
#include "dsp/BiquadFilter.h"
#include "dsp/ComplexDivide.h"
#include "dsp/KernelTable.h"
#include "dsp/ResponseKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using namespace dsp;

namespace {

// Comparing the object bytes is stricter than ==: 0.0 and -0.0 count as different, while a NaN
// matches a NaN with the same payload, which == would refuse.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(std::complex<float> a, std::complex<float> b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// Equal bits, or NaN in both (payloads may follow operand order, which the widths need not share).
bool sameValue(double a, double b) { return sameBits(a, b) || (std::isnan(a) && std::isnan(b)); }
// The parts are judged one by one, so a NaN in the real part does not excuse a difference in the
// imaginary part.
bool sameValue(std::complex<float> a, std::complex<float> b) {
    const auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y)); };
    return same(a.real(), b.real()) && same(a.imag(), b.imag());
}

// The register widths above 128 bits that this CPU has.
std::vector<int> wideWidths() {
    std::vector<int> widths;
    // kernelTableFor can answer with a table of another width, so only an exact match counts. If
    // neither width matches, the list is empty and the wide tests below pass without comparing
    // anything.
    for (int w : {256, 512})
        if (kernelTableFor(w).bits == w) widths.push_back(w);
    return widths;
}

// Puts the table in force back on leaving, however the test leaves.
struct WidthScope {
    // Read when the object is built, so a test has to declare its scope before its first
    // useKernelTable call. A failing ASSERT returns from the test body, which still runs the
    // destructor; otherwise later tests would inherit the width.
    int saved = kernels().bits;
    ~WidthScope() { useKernelTable(saved); }
};

// Counts at, just below and just above 8, 16, 32 and 64 give both full registers and leftover
// bins. A 512-bit register holds 8 doubles, so 77 bins leave 5 over and 513 leave 1.
const int kBinCounts[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 77, 513};

TEST(ComplexDivide, PairsGiveEachLaneTheScalarQuotient) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // Signed zeros, the smallest subnormal, values whose squares overflow or underflow, infinities
    // and NaN. With the 40 random values added below, these 12 make up 12 of 52, so a good share
    // of the quotients meets at least one.
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 3.0, -2.5, 1e-300, -1e300, 4.9e-324, inf, -inf, nan};
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0), ex(-40.0, 40.0);
    for (int i = 0; i < 40; ++i) values.push_back(u(rng) * std::pow(10.0, ex(rng)));
    // The bounds are inclusive, hence size() - 1, and they are fixed here, so the pool must be
    // complete before this line.
    std::uniform_int_distribution<std::size_t> pickValue(0, values.size() - 1);
    for (int t = 0; t < 20000; ++t) {
        double n[2][2], d[2][2];
        for (int lane = 0; lane < 2; ++lane) {
            n[lane][0] = values[pickValue(rng)];
            n[lane][1] = values[pickValue(rng)];
            d[lane][0] = values[pickValue(rng)];
            // Equal magnitudes take the first branch; exercise that tie too.
            d[lane][1] = t % 5 == 0 ? -d[lane][0] : values[pickValue(rng)];
        }
        __m128d qr, qi;
        // _mm_set_pd takes the high element first, so lane 1 is passed before lane 0. The stores
        // below write the low element first, which puts lane 0 back at index 0.
        divideComplex2(_mm_set_pd(n[1][0], n[0][0]), _mm_set_pd(n[1][1], n[0][1]), _mm_set_pd(d[1][0], d[0][0]),
                       _mm_set_pd(d[1][1], d[0][1]), qr, qi);
        double re[2], im[2];
        _mm_storeu_pd(re, qr);
        _mm_storeu_pd(im, qi);
        for (int lane = 0; lane < 2; ++lane) {
            const std::complex<double> q = divideComplex({n[lane][0], n[lane][1]}, {d[lane][0], d[lane][1]});
            // Each part may be NaN on both sides independently; apart from that the bits must
            // agree, down to the sign of a zero.
            const bool nanBoth = std::isnan(q.real()) && std::isnan(re[lane]);
            ASSERT_TRUE(sameBits(q.real(), re[lane]) || nanBoth) << t << " " << lane;
            ASSERT_TRUE(sameBits(q.imag(), im[lane]) || (std::isnan(q.imag()) && std::isnan(im[lane]))) << t;
        }
    }
}

// A run of bins (pairs, an odd tail, a pole-zero pair that cancels at DC in one lane) against the
// same bins asked one at a time.
TEST(ComplexResponses, BiquadRunsMatchSingleBins) {
    // The second set's denominator is 1 - 2 + 1 = 0 at z = 1, exactly where bin 0 lies. Bin 1 is
    // not there, so the two lanes of the first pair need different results from the same section.
    const BiquadCoefficients sets[2] = {{0.3, -0.2, 0.1, -1.6, 0.7}, {1.0, 0.0, 0.0, -2.0, 1.0}};
    for (int n : {1, 2, 7, 32, 33, 77}) {
        std::vector<double> c(static_cast<std::size_t>(n)), s(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            // The angles stop short of pi: with n = 7 the last one is 6 pi / 7.
            const double w = i == 0 ? 0.0 : std::numbers::pi * i / n;
            c[std::size_t(i)] = std::cos(w);
            s[std::size_t(i)] = std::sin(w);
        }
        std::vector<std::complex<float>> run(static_cast<std::size_t>(n));
        BiquadFilter::computeResponses(sets, 2, c.data(), s.data(), run.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(sameBits(run[std::size_t(i)], BiquadFilter::computeResponse(sets, 2, c[std::size_t(i)], s[std::size_t(i)])))
                << n << " " << i;
    }
}

TEST(ComplexResponses, AnalogRunsMatchSingleBins) {
    using Shape = AnalogFilterPrototype::Shape;
    for (Shape shape : {Shape::Bell, Shape::LowCut, Shape::HighShelf, Shape::Notch}) {
        AnalogFilterPrototype p(shape, 4, 1.3f, 2.0f, 0.70710678f);
        // An odd count leaves the last bin without a partner.
        const int n = 71;
        std::vector<float> w(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) w[std::size_t(i)] = float(std::numbers::pi * i / n);
        std::vector<std::complex<float>> run(static_cast<std::size_t>(n));
        p.getResponses(w.data(), run.data(), n);
        for (int i = 0; i < n; ++i) {
            std::complex<float> one;
            // The reference comes from the same method with a count of 1, so a bin has no
            // neighbour to share a register with. Any dependence on a bin's position in the run
            // shows up as a bit difference.
            p.getResponses(w.data() + i, &one, 1);
            ASSERT_TRUE(sameBits(run[std::size_t(i)], one)) << int(shape) << " " << i;
        }
    }
}

// Every wide width against two bins per register, bit for bit: random section sets (some with a
// denominator that vanishes at z = 1 or z = -1, so bins skip them, a whole register of bins too),
// random bins and bin counts that are no multiple of the widths.
TEST(ComplexResponses, WideBiquadRunsMatchTwoBinRuns) {
    const WidthScope scope;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0), angle(0.0, std::numbers::pi);
    for (int width : wideWidths())
        for (int t = 0; t < 60; ++t) {
            // One to eight sections, so products of several sections are covered as well as a
            // single one.
            const int count = 1 + int(rng() % 8);
            std::vector<BiquadCoefficients> sets(static_cast<std::size_t>(count));
            for (BiquadCoefficients& c : sets) {
                for (double* b : {&c.b0, &c.b1, &c.b2}) *b = u(rng) * 2.0;
                // About half the sections get a vanishing denominator: a1 = 2, a2 = 1 gives 1 - 2
                // + 1 = 0 at z = -1. The others need not be stable (a1 = 1.5 with a2 = 0 is not),
                // which does not matter here because only the response is evaluated.
                switch (rng() % 4) {
                case 0: c.a1 = -2.0; c.a2 = 1.0; break; // double pole at z = 1
                case 1: c.a1 = 2.0; c.a2 = 1.0; break;  // at z = -1
                default: c.a1 = u(rng) * 1.9; c.a2 = u(rng) * 0.95; break;
                }
            }
            for (int n : kBinCounts) {
                SCOPED_TRACE(::testing::Message() << "width " << width << " case " << t << " bins " << n);
                std::vector<double> cw(static_cast<std::size_t>(n)), sw(static_cast<std::size_t>(n));
                // True for t = 0, 7, 14 and so on. With a section whose double pole is at z = 1,
                // no bin of the run then has a usable denominator, whatever the register width.
                const bool flat = t % 7 == 0; // every bin at z = 1
                for (int i = 0; i < n; ++i) {
                    const unsigned kind = flat ? 0 : rng() % 6;
                    const double w = kind == 0 ? 0.0 : angle(rng);
                    // z = -1 is written out as cosine -1 and sine 0, because std::sin of the
                    // double nearest pi is about 1.2e-16; the denominator would then miss being
                    // exactly zero.
                    cw[std::size_t(i)] = kind == 1 ? -1.0 : std::cos(w);
                    sw[std::size_t(i)] = kind == 1 ? 0.0 : std::sin(w);
                }
                std::vector<std::complex<float>> two(static_cast<std::size_t>(n)), wide(static_cast<std::size_t>(n));
                useKernelTable(128);
                BiquadFilter::computeResponses(sets.data(), count, cw.data(), sw.data(), two.data(), n);
                // The two-bin result is already stored at this point. If the switch did not take
                // effect, both runs would use the same kernels and the comparison would prove
                // nothing, so the test stops here.
                ASSERT_EQ(useKernelTable(width).bits, width);
                BiquadFilter::computeResponses(sets.data(), count, cw.data(), sw.data(), wide.data(), n);
                for (int i = 0; i < n; ++i) ASSERT_TRUE(sameValue(two[std::size_t(i)], wide[std::size_t(i)])) << i;
            }
        }
}

// Complex responses and powers of random prototypes (the powers from aligned and unaligned arrays)
// against two bins per register.
TEST(ComplexResponses, WideAnalogRunsMatchTwoBinRuns) {
    using Shape = AnalogFilterPrototype::Shape;
    const WidthScope scope;
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const Shape shapes[] = {Shape::HighCut, Shape::LowShelf, Shape::LowCut, Shape::HighShelf,
                            Shape::TiltShelf, Shape::Bell, Shape::BandPass, Shape::Notch};
    for (int width : wideWidths())
        for (int t = 0; t < 48; ++t) {
            // The 48 cases go round the eight shapes, six times each per width, while order and
            // parameters are random.
            const Shape shape = shapes[t % 8];
            const int order = 1 + int(rng() % 16);
            AnalogFilterPrototype p(shape, order, 0.1f + 9.9f * u(rng), 0.05f + 8.0f * u(rng), 0.3f + u(rng));
            // w0 lies between 0.001 and about 3, so it stays below pi and its reciprocal stays
            // finite.
            const double w0 = 0.001 + 3.0 * double(u(rng));
            p.setScaling(w0, 1.0 / w0);
            for (int n : kBinCounts)
                for (int offset : {0, 1}) {
                    SCOPED_TRACE(::testing::Message() << "width " << width << " shape " << int(shape) << " order "
                                                      << order << " bins " << n << " offset " << offset);
                    // One element more than n, so that a run starting at offset 1 still has n
                    // bins. That offset moves the data one float away from the aligned start.
                    AlignedArray<float> w(n + 1), twoPower(n + 1), widePower(n + 1);
                    // About one bin in nine sits on w0 as closely as a float can hold it; the rest
                    // are spread between 0 and pi.
                    for (int i = 0; i <= n; ++i) w[i] = rng() % 9 == 0 ? float(w0) : float(std::numbers::pi) * u(rng);
                    // The zero goes to the first bin of the run rather than to index 0, which a
                    // run at offset 1 would skip. Runs of up to three bins stay random.
                    if (n > 3) w[offset] = 0.0f;
                    std::vector<std::complex<float>> two(static_cast<std::size_t>(n)), wide(static_cast<std::size_t>(n));
                    useKernelTable(128);
                    p.getResponses(w.data() + offset, two.data(), n);
                    p.getMagnitudes(w.data() + offset, twoPower.data() + offset, n);
                    ASSERT_EQ(useKernelTable(width).bits, width);
                    p.getResponses(w.data() + offset, wide.data(), n);
                    p.getMagnitudes(w.data() + offset, widePower.data() + offset, n);
                    for (int i = 0; i < n; ++i) {
                        ASSERT_TRUE(sameValue(two[std::size_t(i)], wide[std::size_t(i)])) << i;
                        // Widening a float to double is exact, so this comparison is as strict as
                        // one on the floats themselves.
                        ASSERT_TRUE(sameValue(double(twoPower[offset + i]), double(widePower[offset + i]))) << i;
                    }
                }
        }
}

// Products of finite values and, at random places, infinities and NaNs (where the two-bin loop
// hands the rest to std::complex).
TEST(ComplexResponses, WideProductsMatchTwoBinProducts) {
    const WidthScope scope;
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> u(-4.0, 4.0);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    for (int width : wideWidths())
        for (int t = 0; t < 40; ++t)
            for (int n : kBinCounts) {
                SCOPED_TRACE(::testing::Message() << "width " << width << " case " << t << " bins " << n);
                // Every fourth case is all finite, with 0 switching the specials off; in the
                // others `odd` is between 3 and 62. Long runs can thus have finite stretches
                // before and after a special value.
                const unsigned odd = t % 4 == 0 ? 0 : 3 + rng() % 60; // one value in `odd` is not finite
                const auto value = [&] {
                    if (odd && rng() % odd == 0) {
                        // Zero belongs here because an infinity times zero yields NaN, so a NaN
                        // can also arise inside a product of inputs that hold none.
                        const double specials[] = {inf, -inf, nan, 0.0};
                        return specials[rng() % 4];
                    }
                    return u(rng);
                };
                std::vector<double> re(static_cast<std::size_t>(n)), im(static_cast<std::size_t>(n));
                std::vector<std::complex<float>> h(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i) {
                    re[std::size_t(i)] = value();
                    im[std::size_t(i)] = value();
                    h[std::size_t(i)] = {float(value()), float(value())};
                }
                // multiplyResponses overwrites its first two arrays with the products, so the
                // copies must be taken before either run for both widths to start from the same
                // values.
                std::vector<double> twoRe = re, twoIm = im;
                useKernelTable(128);
                multiplyResponses(twoRe.data(), twoIm.data(), h.data(), n);
                ASSERT_EQ(useKernelTable(width).bits, width);
                multiplyResponses(re.data(), im.data(), h.data(), n);
                for (int i = 0; i < n; ++i) {
                    ASSERT_TRUE(sameValue(twoRe[std::size_t(i)], re[std::size_t(i)])) << i;
                    ASSERT_TRUE(sameValue(twoIm[std::size_t(i)], im[std::size_t(i)])) << i;
                }
            }
}

} // namespace
