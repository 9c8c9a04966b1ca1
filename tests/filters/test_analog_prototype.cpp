// Analog prototypes against closed forms and Butterworth properties.
#include "dsp/AnalogFilterPrototype.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "dsp/AlignedArray.h"

using namespace dsp;


using Shape = AnalogFilterPrototype::Shape;

namespace {

constexpr float kSqrtHalf = 0.70710678f;
constexpr double kSqrt2 = std::numbers::sqrt2;

AnalogFilterPrototype make(Shape shape, int order, float gain = 1.0f, float q = kSqrtHalf) {
    AnalogFilterPrototype p(shape, order, q, gain, kSqrtHalf);
    return p;
}

// Power from an independent evaluation of the s-plane coefficients at j w.
double sectionPower(const AnalogFilterPrototype::BiquadPrototype& s, double w) {
    const std::complex<double> jw(0, w);
    return std::norm((s.b2 * jw * jw + s.b1 * jw + s.b0) / (s.a2 * jw * jw + s.a1 * jw + s.a0));
}

double prototypePower(const AnalogFilterPrototype& p, double w) {
    double r = 1;
    for (int k = 0; k < p.getSectionCount(); ++k) r *= sectionPower(p.getSection(k), w);
    return r;
}

const Shape kAllShapes[] = {Shape::HighCut, Shape::LowShelf, Shape::LowCut, Shape::HighShelf,
                            Shape::TiltShelf, Shape::Bell, Shape::BandPass, Shape::Notch};
const int kAllOrders[] = {1, 2, 3, 4, 5, 6, 8, 12, 16};

} // namespace

TEST(AnalogPrototype, ClosedFormSections) {
    {
        auto p = make(Shape::HighCut, 2);
        ASSERT_EQ(p.getSectionCount(), 1);
        const auto& s = p.getSection(0);
        EXPECT_DOUBLE_EQ(s.b2, 0);
        EXPECT_DOUBLE_EQ(s.b1, 0);
        EXPECT_DOUBLE_EQ(s.b0, 1);
        EXPECT_DOUBLE_EQ(s.a2, 1);
        EXPECT_NEAR(s.a1, kSqrt2, 1e-12);
        EXPECT_NEAR(s.a0, 1, 1e-12);
    }
    {
        // Twice the Q halves the damping term.
        auto p = make(Shape::HighCut, 2, 1.0f, kSqrtHalf * 2);
        EXPECT_NEAR(p.getSection(0).a1, kSqrt2 / 2, 1e-6);
    }
    {
        auto p = make(Shape::LowCut, 1);
        ASSERT_EQ(p.getSectionCount(), 1);
        const auto& s = p.getSection(0);
        EXPECT_DOUBLE_EQ(s.b2, 0);
        EXPECT_DOUBLE_EQ(s.b1, 1);
        EXPECT_DOUBLE_EQ(s.b0, 0);
        EXPECT_DOUBLE_EQ(s.a1, 1);
        EXPECT_DOUBLE_EQ(s.a0, 1);
    }
}

TEST(AnalogPrototype, NotchBellAndTiltDefiningPoints) {
    {
        auto p = make(Shape::Notch, 2);
        EXPECT_NEAR(p.getMagnitude(1.0), 0, 1e-20);
        EXPECT_NEAR(p.getMagnitude(1e-4), 1, 1e-6);
        EXPECT_NEAR(p.getMagnitude(1e4), 1, 1e-6);
    }
    {
        // Order 4, gain 2: one pole pair split into two sections, power 4 at the centre.
        auto p = make(Shape::Bell, 4, 2.0f);
        ASSERT_EQ(p.getSectionCount(), 2);
        EXPECT_EQ(p.getSection(0).getSplitFlag(), 0);
        EXPECT_EQ(p.getSection(1).getSplitFlag(), 1);
        EXPECT_NEAR(p.getMagnitude(1.0), 4, 1e-9);
        EXPECT_NEAR(prototypePower(p, 1.0), 4, 1e-9);
        EXPECT_NEAR(p.getMagnitude(1e-4), 1, 1e-6);
        EXPECT_NEAR(p.getMagnitude(1e4), 1, 1e-6);
    }
    {
        auto p = make(Shape::Bell, 2, 1.0f);
        EXPECT_EQ(p.getMagnitude(1.0), 1.0);
    }
    for (float g : {0.25f, 0.5f, 2.0f, 4.0f}) {
        auto p = make(Shape::TiltShelf, 2, g);
        EXPECT_NEAR(p.getMagnitude(1e-5), 1 / (g * g), 1e-6 / (g * g)) << g;
        EXPECT_NEAR(p.getMagnitude(1e5), g * g, 1e-6 * g * g) << g;
        // Tilt pivots around unity at the characteristic frequency.
        EXPECT_NEAR(p.getMagnitude(1.0), 1, 1e-9) << g;
    }
    for (int order : kAllOrders) {
        const float g = 3.0f;
        auto low = make(Shape::LowShelf, order, g);
        auto high = make(Shape::HighShelf, order, g);
        EXPECT_NEAR(low.getMagnitude(1e-6), 9, 1e-4) << order;
        EXPECT_NEAR(low.getMagnitude(1e6), 1, 1e-4) << order;
        EXPECT_NEAR(high.getMagnitude(1e-6), 1, 1e-4) << order;
        EXPECT_NEAR(high.getMagnitude(1e6), 9, 1e-4) << order;
        // Shelf midpoint: half the gain in dB.
        EXPECT_NEAR(low.getMagnitude(1.0), 3, 1e-9) << order;
        EXPECT_NEAR(high.getMagnitude(1.0), 3, 1e-9) << order;
    }
}

TEST(AnalogPrototype, ButterworthCutsOverAllOrders) {
    for (int n = 1; n <= 16; ++n) {
        for (Shape shape : {Shape::HighCut, Shape::LowCut}) {
            auto p = make(shape, n);
            EXPECT_EQ(p.getSectionCount(), n / 2 + n % 2);
            EXPECT_NEAR(p.getMagnitude(1.0), 0.5, 1e-12) << n;
            // Maximally flat: |H|^2 = 1 / (1 + w^(2n)) for the low pass, w -> 1/w for the high pass.
            for (double w : {0.1, 0.5, 0.9, 1.3, 2.0, 10.0}) {
                const double v = shape == Shape::HighCut ? w : 1 / w;
                EXPECT_NEAR(p.getMagnitude(w), 1 / (1 + std::pow(v, 2 * n)), 1e-12) << n << " " << w;
                EXPECT_NEAR(prototypePower(p, w), p.getMagnitude(w), 1e-12);
            }
            // 6n dB per octave in the stop band.
            const double far = shape == Shape::HighCut ? 1000.0 : 0.001;
            const double nextOctave = shape == Shape::HighCut ? far * 2 : far / 2;
            const double slope = 10 * std::log10(p.getMagnitude(far) / p.getMagnitude(nextOctave));
            EXPECT_NEAR(slope, 6.0206 * n, 1e-3) << n;
        }
    }
}

TEST(AnalogPrototype, SectionCountAndBandSplits) {
    for (Shape shape : kAllShapes) {
        for (int order : kAllOrders) {
            const bool band = AnalogFilterPrototype::isBandShape(shape);
            const int effective = band && order % 2 ? order + 1 : order;
            auto p = make(shape, effective, 2.0f);
            EXPECT_LE(p.getSectionCount(), 8);
            int expected = effective / 2 + effective % 2;
            if (band) {
                const int half = effective / 2;
                expected = 2 * (half / 2) + half % 2;
            }
            EXPECT_EQ(p.getSectionCount(), expected) << shape << " " << effective;
            for (int k = 0; k < p.getSectionCount(); ++k) {
                const auto& s = p.getSection(k);
                EXPECT_TRUE(std::isfinite(s.a0) && std::isfinite(s.a1) && std::isfinite(s.a2));
                EXPECT_TRUE(std::isfinite(s.b0) && std::isfinite(s.b1) && std::isfinite(s.b2));
                // Every band section ends up second order.
                if (band) {
                    EXPECT_TRUE(s.isSecondOrder());
                }
            }
        }
    }
    // Band shapes centre on w = 1 for every order.
    for (int order : {2, 4, 6, 8, 12, 16}) {
        auto bell = make(Shape::Bell, order, 4.0f, 1.0f);
        EXPECT_NEAR(bell.getMagnitude(1.0), 16, 1e-9) << order;
        auto notch = make(Shape::Notch, order, 1.0f, 1.0f);
        EXPECT_NEAR(notch.getMagnitude(1.0), 0, 1e-18) << order;
        auto bp = make(Shape::BandPass, order, 1.0f, 1.0f);
        EXPECT_NEAR(bp.getMagnitude(1.0), 1, 1e-9) << order;
        EXPECT_LT(bp.getMagnitude(0.01), 1e-3) << order;
        EXPECT_LT(bp.getMagnitude(100), 1e-3) << order;
    }
}

TEST(AnalogPrototype, BandShapeNeverDesignedBelowOrderTwo) {
    // Halving order 1 would leave no poles; the design raises it to 2.
    for (Shape shape : {Shape::Bell, Shape::BandPass, Shape::Notch}) {
        auto p = make(shape, 1, 2.0f);
        EXPECT_EQ(p.getOrder(), 2);
        ASSERT_EQ(p.getSectionCount(), 1);
        EXPECT_TRUE(std::isfinite(p.getMagnitude(1.0)));
        auto ref = make(shape, 2, 2.0f);
        EXPECT_DOUBLE_EQ(p.getMagnitude(0.7), ref.getMagnitude(0.7));
    }
    // Out-of-range and non-finite inputs design something finite.
    const float bad[] = {0.0f, -1.0f, NAN, INFINITY};
    for (float v : bad) {
        AnalogFilterPrototype g(Shape::Bell, 4, kSqrtHalf, v, kSqrtHalf);
        AnalogFilterPrototype q(Shape::Bell, 4, v, 2.0f, kSqrtHalf);
        AnalogFilterPrototype o(Shape::LowShelf, v == 0.0f ? 0 : 99, kSqrtHalf, 2.0f, kSqrtHalf);
        for (auto* p : {&g, &q, &o}) {
            EXPECT_GE(p->getSectionCount(), 1);
            EXPECT_LE(p->getSectionCount(), 8);
            for (double w : {0.0, 0.3, 1.0, 3.0}) EXPECT_TRUE(std::isfinite(p->getMagnitude(w))) << v;
        }
    }
}

TEST(AnalogPrototype, ScalingAndResponse) {
    // getResponse evaluates H(j w b), the power operations |H(j w / a)|^2.
    for (Shape shape : kAllShapes) {
        auto p = make(shape, 4, 2.5f, 1.3f);
        const double w0 = 0.37;
        p.setScaling(w0, 1 / w0);
        for (double w : {0.01, 0.2, 0.37, 0.8, 2.5}) {
            const double viaResponse = std::norm(p.getResponse(w));
            AnalogFilterPrototype ref = make(shape, 4, 2.5f, 1.3f);
            EXPECT_NEAR(p.getMagnitude(w), ref.getMagnitude(w / w0), 1e-9 * (1 + viaResponse));
            EXPECT_NEAR(p.getMagnitude(w), viaResponse, 1e-9 * (1 + viaResponse)) << shape << " " << w;
        }
    }
}

TEST(AnalogPrototype, VectorMagnitudesEqualScalar) {
    // Aligned, unaligned and odd counts, through the kernel path and the tail path. Single precision
    // loses accuracy where a notch or a resonance cancels terms, hence the loose bounds.
    AlignedArray<float> freqs(260), out(260);
    for (int i = 0; i < 260; ++i) freqs[i] = float(0.001 * std::pow(10.0, 3.5 * i / 259));
    for (Shape shape : kAllShapes) {
        for (int order : {1, 2, 5, 8, 16}) {
            auto p = make(shape, order, 0.3f, 2.0f);
            p.setScaling(0.05, 20);
            for (int offset : {0, 1}) {
                for (int count : {0, 1, 3, 4, 7, 64, 257}) {
                    p.getMagnitudes(freqs.data() + offset, out.data() + offset, count);
                    for (int i = 0; i < count; ++i) {
                        const double ref = p.getMagnitude(freqs[offset + i]);
                        EXPECT_NEAR(out[offset + i], ref, 1e-4 * ref + 2e-6)
                            << shape << " " << order << " " << i;
                    }
                }
            }
            // A single section's curve as well.
            auto& s = p.getSection(0);
            s.getMagnitudes(freqs.data(), out.data(), 260);
            for (int i = 0; i < 260; ++i) EXPECT_NEAR(out[i], s.getMagnitude(freqs[i]), 1e-4 * out[i] + 2e-6);
        }
    }
}

// A design asked again with the input of the last one (a band whose frequency alone moves), or with
// input its shape does not take, leaves the prototype exactly as a fresh design does: sections,
// records, scaling and power caches, also after other designs, scalings, power evaluations and input
// that is brought into range.
TEST(AnalogPrototype, RepeatedDesignEqualsAFreshOne) {
    using Shape = AnalogFilterPrototype::Shape;
    struct Input {
        Shape shape;
        int order;
        float q, gain, q2;
    };
    const Input inputs[] = {{Shape::Bell, 4, 1.3f, 2.0f, 0.70710678f},   {Shape::Bell, 4, 1.3f, 2.5f, 0.70710678f},
                            {Shape::LowCut, 16, 0.7f, 1.0f, 0.70710678f}, {Shape::Notch, 6, 4.0f, 1.0f, 0.5f},
                            {Shape::TiltShelf, 3, 0.9f, 0.25f, 0.8f},     {Shape::BandPass, 1, 1e6f, 1.0f, 2.0f},
                            {Shape::HighShelf, 2, NAN, 3.0f, 0.70710678f}, {Shape::HighCut, 5, 0.6f, 1.0f, 0.70710678f}};
    const auto same = [](const AnalogFilterPrototype& a, AnalogFilterPrototype& b) {
        if (a.getSectionCount() != b.getSectionCount()) return false;
        for (int k = 0; k < a.getSectionCount(); ++k) {
            const auto& x = a.getSection(k);
            auto& y = b.getSection(k);
            const double xs[] = {x.b2, x.b1, x.b0, x.a2, x.a1, x.a0, x.getPowerScale(), x.getResponseScale()};
            const double ys[] = {y.b2, y.b1, y.b0, y.a2, y.a1, y.a0, y.getPowerScale(), y.getResponseScale()};
            if (std::memcmp(xs, ys, sizeof xs) != 0 || x.getDamping() != y.getDamping() ||
                x.getSplitFlag() != y.getSplitFlag())
                return false;
            const double p = y.getMagnitude(0.3), q = const_cast<AnalogFilterPrototype::BiquadPrototype&>(x).getMagnitude(0.3);
            if (std::memcmp(&p, &q, sizeof p) != 0) return false;
        }
        // The pole/zero records: one per pole pair of the low-pass design.
        const bool band = AnalogFilterPrototype::isBandShape(a.getShape());
        const int n = band ? a.getOrder() / 2 : a.getOrder();
        for (int i = 0; i < std::min(n / 2 + n % 2, 8); ++i) {
            const auto &r = a.getPoleZero(i), &t = b.getPoleZero(i);
            const double rs[] = {r.poleRe, r.poleIm, r.zeroRe, r.zeroIm, r.gain};
            const double ts[] = {t.poleRe, t.poleIm, t.zeroRe, t.zeroIm, t.gain};
            if (std::memcmp(rs, ts, sizeof rs) != 0) return false;
        }
        return true;
    };
    AnalogFilterPrototype reused;
    for (int step = 0; step < 40; ++step) {
        const Input& in = inputs[(step * 5 / 3) % 8]; // runs of the same input and changes
        SCOPED_TRACE(::testing::Message() << "step " << step << " shape " << int(in.shape));
        const double w0 = 0.01 + 0.07 * step;
        reused.design(in.shape, in.order, in.q, in.gain, in.q2);
        reused.setScaling(w0, 1.0 / w0);
        AnalogFilterPrototype fresh;
        fresh.design(in.shape, in.order, in.q, in.gain, in.q2);
        fresh.setScaling(w0, 1.0 / w0);
        ASSERT_TRUE(same(fresh, reused));
        // Power caches filled in between (as the biquad fit does) change nothing either.
        if (step % 3 == 0) reused.getSection(0).getMagnitude(0.5);
        reused.design(in.shape, in.order, in.q, in.gain, in.q2);
        ASSERT_TRUE(same(fresh, reused));
        EXPECT_EQ(reused.getResponse(0.7), fresh.getResponse(0.7));
    }
    // Runs whose input changes only in what the shape may not take (the gain of a cut, q2 outside
    // the band shapes), with changes it does take in between: the gain of a Bell, q2 of a Notch.
    const Input runs[] = {{Shape::LowCut, 16, 0.7f, 1.0f, 0.70710678f},   {Shape::LowCut, 16, 0.7f, 4.0f, 0.3f},
                          {Shape::HighCut, 5, 0.6f, 0.3f, 0.5f},          {Shape::HighCut, 5, 0.6f, 2.0f, 0.9f},
                          {Shape::LowShelf, 4, 1.0f, 2.0f, 0.70710678f},  {Shape::LowShelf, 4, 1.0f, 2.0f, 0.3f},
                          {Shape::BandPass, 4, 2.0f, 0.5f, 0.70710678f},  {Shape::BandPass, 4, 2.0f, 2.0f, 0.70710678f},
                          {Shape::Notch, 6, 4.0f, 1.0f, 0.5f},            {Shape::Notch, 6, 4.0f, 1.0f, 0.9f},
                          {Shape::Notch, 6, 4.0f, 3.0f, 0.9f},            {Shape::Bell, 4, 1.3f, 2.0f, 0.9f},
                          {Shape::Bell, 4, 1.3f, 2.5f, 0.9f},             {Shape::Bell, 4, 1.3f, 2.5f, 0.5f}};
    for (const Input& in : runs) {
        SCOPED_TRACE(::testing::Message() << "shape " << int(in.shape) << " gain " << in.gain << " q2 " << in.q2);
        reused.design(in.shape, in.order, in.q, in.gain, in.q2, 0.4, 2.5);
        AnalogFilterPrototype fresh;
        fresh.design(in.shape, in.order, in.q, in.gain, in.q2);
        fresh.setScaling(0.4, 2.5);
        ASSERT_TRUE(same(fresh, reused));
        EXPECT_EQ(reused.getGain(), in.gain);
        EXPECT_EQ(reused.getQ2(), in.q2);
    }
}

TEST(AnalogPrototype, ExtremumFrequencies) {
    {
        // A Bell's single section peaks at the centre.
        auto p = make(Shape::Bell, 2, 2.0f, 1.0f);
        double f1 = 0, f2 = 0;
        ASSERT_EQ(p.getSection(0).findExtremumFrequencies(f1, f2), 1);
        EXPECT_NEAR(f1, 1, 1e-9);
        p.setScaling(0.2, 5);
        ASSERT_EQ(p.getSection(0).findExtremumFrequencies(f1, f2), 1);
        EXPECT_NEAR(f1, 0.2, 1e-9);
    }
    {
        // Resonant low pass: one maximum below 1, found where the power's derivative vanishes.
        auto p = make(Shape::HighCut, 2, 1.0f, 4.0f);
        double f1 = 0, f2 = 0;
        ASSERT_EQ(p.getSection(0).findExtremumFrequencies(f1, f2), 1);
        const double h = 1e-6;
        auto& s = p.getSection(0);
        EXPECT_NEAR((s.getMagnitude(f1 + h) - s.getMagnitude(f1 - h)) / (2 * h), 0, 1e-3);
        EXPECT_GT(s.getMagnitude(f1), s.getMagnitude(f1 * 0.9));
        EXPECT_GT(s.getMagnitude(f1), s.getMagnitude(f1 * 1.1));
    }
    {
        // A second-order shelf section has its power minimum and maximum on either side of 1.
        auto p = make(Shape::LowShelf, 2, 4.0f, 2.0f);
        double f1 = 0, f2 = 0;
        ASSERT_EQ(p.getSection(0).findExtremumFrequencies(f1, f2), 2);
        EXPECT_LT(f1, 1);
        EXPECT_GT(f2, 1);
        EXPECT_LT(f1, f2);
    }
    {
        // First-order sections have none.
        auto p = make(Shape::HighCut, 1);
        double f1 = 0, f2 = 0;
        EXPECT_EQ(p.getSection(0).findExtremumFrequencies(f1, f2), 0);
    }
}

// Every shape and order against its closed-form power, with W the frequency seen by the Butterworth
// low pass (w, 1/w, or |w^2 - 1| / (w/q) and its inverse for the band shapes, n their halved order):
//   cuts, Band Pass, Notch: 1 / (1 + W^2n);
//   Low and High Shelf, Bell: (g + W^2n) / (1/g + W^2n);
//   Tilt Shelf: (1 + W^2n / g^2) / (1/g^2 + W^2n).
TEST(AnalogPrototype, ShapesFollowTheirClosedForms) {
    auto closedForm = [](Shape shape, int order, double g, double q, double w) {
        const bool band = AnalogFilterPrototype::isBandShape(shape);
        double v = w;
        if (shape == Shape::LowCut || shape == Shape::HighShelf || shape == Shape::TiltShelf) v = 1 / w;
        if (shape == Shape::Bell || shape == Shape::BandPass) v = std::fabs(w * w - 1) / (w / q);
        if (shape == Shape::Notch) v = (w / q) / std::fabs(w * w - 1);
        const double x = std::pow(v, 2 * (band ? order / 2 : order));
        switch (shape) {
        case Shape::LowShelf:
        case Shape::HighShelf:
        case Shape::Bell: return (g + x) / (1 / g + x);
        case Shape::TiltShelf: return (1 + x / (g * g)) / (1 / (g * g) + x);
        default: return 1 / (1 + x);
        }
    };
    for (Shape shape : kAllShapes) {
        const bool band = AnalogFilterPrototype::isBandShape(shape);
        for (int order = band ? 2 : 1; order <= 16; order += band ? 2 : 1)
            for (float g : {0.2f, 1.0f, 3.0f})
                for (float q : {kSqrtHalf, 0.3f, 3.0f}) {
                    if (!band && q != kSqrtHalf) continue;
                    auto p = make(shape, order, g, q);
                    for (int i = 0; i <= 80; ++i) {
                        const double w = std::pow(10.0, -2 + 4.0 * i / 80);
                        const double ref = closedForm(shape, order, g, q, w);
                        if (ref < 1e-12) continue;
                        EXPECT_NEAR(10 * std::log10(p.getMagnitude(w)), 10 * std::log10(ref), 1e-6)
                            << "shape " << shape << " order " << order << " g " << g << " q " << q << " w " << w;
                    }
                }
    }
}
