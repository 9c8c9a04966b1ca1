// The two-bins-at-once response paths against the one-bin path, bit for bit.
#include "dsp/AnalogFilterPrototype.h"
#include "dsp/BiquadFilter.h"
#include "dsp/ComplexDivide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(std::complex<float> a, std::complex<float> b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ComplexDivide, PairsGiveEachLaneTheScalarQuotient) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 3.0, -2.5, 1e-300, -1e300, 4.9e-324, inf, -inf, nan};
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0), ex(-40.0, 40.0);
    for (int i = 0; i < 40; ++i) values.push_back(u(rng) * std::pow(10.0, ex(rng)));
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
        divideComplex2(_mm_set_pd(n[1][0], n[0][0]), _mm_set_pd(n[1][1], n[0][1]), _mm_set_pd(d[1][0], d[0][0]),
                       _mm_set_pd(d[1][1], d[0][1]), qr, qi);
        double re[2], im[2];
        _mm_storeu_pd(re, qr);
        _mm_storeu_pd(im, qi);
        for (int lane = 0; lane < 2; ++lane) {
            const std::complex<double> q = divideComplex({n[lane][0], n[lane][1]}, {d[lane][0], d[lane][1]});
            const bool nanBoth = std::isnan(q.real()) && std::isnan(re[lane]);
            ASSERT_TRUE(sameBits(q.real(), re[lane]) || nanBoth) << t << " " << lane;
            ASSERT_TRUE(sameBits(q.imag(), im[lane]) || (std::isnan(q.imag()) && std::isnan(im[lane]))) << t;
        }
    }
}

// A run of bins (pairs, an odd tail, a pole-zero pair that cancels at DC in one lane) against the
// same bins asked one at a time.
TEST(ComplexResponses, BiquadRunsMatchSingleBins) {
    const double sets[10] = {0.3, -0.2, 0.1, -1.6, 0.7, 1.0, 0.0, 0.0, -2.0, 1.0};
    for (int n : {1, 2, 7, 32, 33, 77}) {
        std::vector<double> c(static_cast<std::size_t>(n)), s(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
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
        const int n = 71;
        std::vector<float> w(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) w[std::size_t(i)] = float(std::numbers::pi * i / n);
        std::vector<std::complex<float>> run(static_cast<std::size_t>(n));
        p.getResponses(w.data(), run.data(), n);
        for (int i = 0; i < n; ++i) {
            std::complex<float> one;
            p.getResponses(w.data() + i, &one, 1);
            ASSERT_TRUE(sameBits(run[std::size_t(i)], one)) << int(shape) << " " << i;
        }
    }
}

} // namespace
