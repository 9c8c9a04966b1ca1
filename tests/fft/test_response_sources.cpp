#include "dsp/FrequencyResponseSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

using Mapping = DiscreteFrequencyResponseSource::Mapping;
using Complex = FrequencyResponseSource::Complex;

// One-pole low-pass at 1 kHz, H = 1 / (1 + i f / fc), computed at the bin frequency.
struct OnePole : CachedDiscreteFrequencyResponseSource {
    explicit OnePole(Mapping& m) : CachedDiscreteFrequencyResponseSource(m) {}
    std::vector<int> computed;
    Complex computeResponse(std::int32_t bin) override {
        computed.push_back(bin);
        const float f = mapping.getBinFrequency(bin);
        return Complex(1.0f) / Complex(1.0f, f / 1000.0f);
    }
};

// |H|^2 of the same filter, as a magnitude source.
struct OnePolePower : CachedDiscreteMagnitudeResponseSource {
    explicit OnePolePower(Mapping& m) : CachedDiscreteMagnitudeResponseSource(m) {}
    std::vector<int> single;
    std::vector<std::pair<int, int>> groups;
    static float power(float f) { return 1.0f / (1.0f + (f / 1000.0f) * (f / 1000.0f)); }
    float computeResponse(std::int32_t bin) override {
        single.push_back(bin);
        return power(mapping.getBinFrequency(bin));
    }
    void computePowers(std::int32_t first, float* out, std::int32_t count) override {
        groups.emplace_back(first, count);
        for (int i = 0; i < count; ++i) out[i] = power(mapping.getBinFrequency(first + i));
    }
};

struct Listener {
    int notices = 0;
    NotifyEvent::Argument last = 0;
    void heard(NotifyEvent::Argument a) {
        ++notices;
        last = a;
    }
};

} // namespace

TEST(ResponseMapping, DefaultAndLogarithmicGrids) {
    Mapping m;
    EXPECT_EQ(m.getTableSize(), 256);
    EXPECT_EQ(m.getBinCount(), 256);
    EXPECT_NEAR(m.getStep(), 19980.0 / 255.0, 1e-3);
    EXPECT_FLOAT_EQ(m.getBinFrequency(0), 20.0f);
    for (int k = 0; k <= 255; ++k) EXPECT_NEAR(m.getBinFrequency(k), 20.0 + k * 19980.0 / 255.0, 2e-3) << k;
    EXPECT_NEAR(m.getBinFrequency(255), 20000.0f, 2e-3);
    EXPECT_EQ(m.getCachedFrequencies(), 256);

    Listener l;
    m.changeEvent.addListener(&l, &Listener::heard);
    m.logarithmic = true;
    EXPECT_EQ(l.notices, 1);
    EXPECT_EQ(l.last, reinterpret_cast<NotifyEvent::Argument>(&m));
    EXPECT_EQ(m.getCachedFrequencies(), 0); // every change empties the table
    for (int k = 0; k <= 255; ++k)
        EXPECT_NEAR(m.getBinFrequency(k), 20.0 * std::pow(1000.0, k / 255.0), 20.0 * std::pow(1000.0, k / 255.0) * 2e-6)
            << k;
    // Nearest bin, not clamped.
    EXPECT_EQ(m.getBinIndex(20.0f), 0);
    EXPECT_EQ(m.getBinIndex(20000.0f), 255);
    EXPECT_EQ(m.getBinIndex(10.0f), -26); // ln(0.5) / (ln 1000 / 255) = -25.59
    m.logarithmic = false;
    EXPECT_EQ(m.getBinIndex(40000.0f), 510);
    Mapping unit; // step 1 Hz from 0 Hz: halves round away from zero
    unit.lowest = 0.0f;
    unit.highest = 255.0f;
    EXPECT_EQ(unit.getBinIndex(2.5f), 3);
    EXPECT_EQ(unit.getBinIndex(-2.5f), -3);
    EXPECT_EQ(unit.getBinIndex(2.49f), 2);
    EXPECT_EQ(m.getBinIndex(20.0f - 0.6f * m.getStep()), -1);
}

TEST(ResponseMapping, FrequencyTableFillsOnlyFromBinZero) {
    Mapping m;
    m.intervals = 7;
    EXPECT_EQ(m.getTableSize(), 256); // the table never shrinks
    EXPECT_NEAR(m.getStep(), 19980.0f / 7.0f, 1e-2);
    m.getBinFrequency(3);
    EXPECT_EQ(m.getCachedFrequencies(), 0);
    for (int k = 0; k < 4; ++k) m.getBinFrequency(k);
    EXPECT_EQ(m.getCachedFrequencies(), 4);
    m.intervals = 1000;
    EXPECT_EQ(m.getTableSize(), 1001);
    EXPECT_EQ(m.getCachedFrequencies(), 0);
}

// No intervals, or a logarithmic range starting at 0 Hz, has no step: every frequency maps to bin 0
// and nothing divides by zero.
TEST(ResponseMapping, DegenerateRangesHaveNoStep) {
    Mapping m;
    m.intervals = 0;
    EXPECT_EQ(m.getStep(), 0.0f);
    EXPECT_EQ(m.getBinIndex(5000.0f), 0);
    EXPECT_FLOAT_EQ(m.getBinFrequency(0), 20.0f);
    m.intervals = 255;
    m.lowest = 0.0f;
    m.logarithmic = true;
    EXPECT_EQ(m.getStep(), 0.0f);
    EXPECT_EQ(m.getBinIndex(1000.0f), 0);
    EXPECT_TRUE(std::isfinite(m.getBinFrequency(10)));
    m.logarithmic = false;
    EXPECT_NEAR(m.getStep(), 20000.0f / 255.0f, 1e-3);
    EXPECT_EQ(m.getBinIndex(std::nanf("")), 0);
    EXPECT_EQ(m.getBinIndex(1e30f), std::numeric_limits<std::int32_t>::max());
}

TEST(ResponseSources, BaseIsUnity) {
    FrequencyResponseSource base;
    EXPECT_EQ(base.getResponseAt(1234.0f), Complex(1.0f, 0.0f));
}

TEST(ResponseSources, ComplexCacheIsContiguousFromBinZero) {
    Mapping m;
    m.logarithmic = true;
    OnePole s(m);
    // Against the closed form at 20 * 1000^(k/255).
    for (int k = 0; k <= 255; ++k) {
        const double f = 20.0 * std::pow(1000.0, k / 255.0);
        const std::complex<double> h = 1.0 / std::complex<double>(1.0, f / 1000.0);
        const Complex v = s.getResponse(k);
        EXPECT_NEAR(v.real(), h.real(), 2e-6) << k;
        EXPECT_NEAR(v.imag(), h.imag(), 2e-6) << k;
        EXPECT_NEAR(s.getPower(k), std::norm(h), 4e-6) << k;
    }
    EXPECT_EQ(s.computed.size(), 256u);
    s.getResponses(0, std::vector<Complex>(256).data(), 256);
    EXPECT_EQ(s.computed.size(), 256u); // all cached

    s.resetCache();
    s.computed.clear();
    s.getResponse(10);
    s.getResponse(10);
    EXPECT_EQ(s.computed, (std::vector<int>{10, 10})); // bin 10 first is not cached
    std::vector<Complex> out(11);
    s.getResponses(0, out.data(), 11);
    s.getResponses(0, out.data(), 11);
    EXPECT_EQ(s.computed.size(), 13u);
    EXPECT_EQ(s.getCachedCount(), 11);

    // Frequencies map to their nearest bin; below the range it is bin -1, computed and not cached.
    s.computed.clear();
    EXPECT_EQ(s.getResponseAt(20.0f), s.getResponse(0));
    EXPECT_TRUE(s.computed.empty());
    m.logarithmic = false;
    s.resetCache();
    s.getResponseAt(20.0f - 0.6f * m.getStep());
    s.getResponseAt(20.0f - 0.6f * m.getStep());
    EXPECT_EQ(s.computed, (std::vector<int>{-1, -1}));
}

TEST(ResponseSources, MagnitudeCacheFillsInGroupsOfFour) {
    Mapping m;
    OnePolePower s(m);
    std::vector<Complex> out(4);
    s.getResponses(5, out.data(), 4);
    ASSERT_EQ(s.groups.size(), 1u);
    EXPECT_EQ(s.groups[0], (std::pair<int, int>{0, 12}));
    EXPECT_TRUE(s.single.empty());
    EXPECT_EQ(s.getCachedCount(), 12);
    for (int i = 0; i < 4; ++i) {
        const double f = 20.0 + (5 + i) * 19980.0 / 255.0;
        EXPECT_NEAR(out[i].real(), std::sqrt(1.0 / (1.0 + f * f / 1e6)), 2e-6);
        EXPECT_EQ(out[i].imag(), 0.0f);
    }
    // From cached count 12 rounded down to 12, up to 21 rounded up to 24.
    std::vector<float> p(20);
    s.getPowers(1, p.data(), 20);
    ASSERT_EQ(s.groups.size(), 2u);
    EXPECT_EQ(s.groups[1], (std::pair<int, int>{12, 12}));
    for (int i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(p[i], OnePolePower::power(m.getBinFrequency(1 + i)));
    // Whole curve: cache size is 256, so bins up to 255 come from groups; beyond it bin by bin.
    std::vector<float> all(258);
    s.getPowers(0, all.data(), 256);
    EXPECT_EQ(s.groups.back(), (std::pair<int, int>{24, 232}));
    s.getPowers(250, all.data(), 8);
    EXPECT_EQ(s.single, (std::vector<int>{256, 257}));
    EXPECT_EQ(s.groups.size(), 3u);
    // Bin by bin below the range, and after a reset everything is computed again.
    s.single.clear();
    s.getResponses(-1, out.data(), 2);
    EXPECT_EQ(s.single, (std::vector<int>{-1}));
    s.resetCache();
    EXPECT_EQ(s.getCachedCount(), 0);
    s.getPower(0);
    s.getPower(1);
    EXPECT_EQ(s.getCachedCount(), 2);
    EXPECT_EQ(s.single, (std::vector<int>{-1, 0, 1}));
    // A larger mapping grows the cache on reset.
    m.intervals = 1000;
    s.resetCache();
    s.getPowers(990, all.data(), 10);
    EXPECT_EQ(s.groups.back(), (std::pair<int, int>{0, 1000}));
}
