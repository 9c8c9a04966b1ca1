#include "dsp/FrequencyResponseSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using namespace dsp;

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

// Ranges asked for after a reset compute only their own bins that are not cached yet (a rebuild
// that moves on past a change needs no bins below it); what was asked stays cached and counted.
TEST(ResponseSources, ComplexCacheRangesComputeOnlyTheirMissingBins) {
    struct Ask {
        int first, count;
        int computedFrom, computedTo; // bins computed by this request, [from, to)
        int secondFrom = 0, secondTo = 0;
    };
    struct Case {
        const char* name;
        std::vector<Ask> asks;
    };
    const Case cases[] = {
        {"middle, then from zero up to it", {{100, 50, 100, 150}, {0, 100, 0, 100}, {0, 150, 0, 0}, {140, 20, 150, 160}}},
        {"run grows both ways, zero meets it",
         {{100, 50, 100, 150}, {120, 60, 150, 180}, {50, 60, 50, 100}, {0, 10, 0, 10}, {10, 40, 10, 50}, {0, 180, 0, 0}}},
        {"from zero across the run", {{100, 20, 100, 120}, {0, 200, 0, 100, 120, 200}, {0, 256, 200, 256}}},
        {"a run far above replaces the one below it", {{100, 10, 100, 110}, {200, 10, 200, 210}, {100, 10, 100, 110}}},
        {"empty ranges compute nothing", {{30, 0, 0, 0}, {0, 0, 0, 0}, {30, 5, 30, 35}}},
    };
    Mapping m;
    OnePole s(m);
    OnePole reference(m);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.resetCache();
        int reach = 0;
        for (const Ask& a : c.asks) {
            s.computed.clear();
            const Complex* values = s.getCachedResponses(a.first, a.count);
            ASSERT_NE(values, nullptr);
            std::vector<int> expected;
            for (int b = a.computedFrom; b < a.computedTo; ++b) expected.push_back(b);
            for (int b = a.secondFrom; b < a.secondTo; ++b) expected.push_back(b);
            EXPECT_EQ(s.computed, expected) << a.first << " " << a.count;
            for (int i = 0; i < a.count; ++i) EXPECT_EQ(values[i], reference.computeResponse(a.first + i)) << i;
            reach = std::max(reach, a.first + a.count);
            EXPECT_EQ(s.getCachedCount(), reach);
        }
    }
    // A bin in the gap below a run is computed when asked for, and kept once it extends the bins
    // from zero.
    s.resetCache();
    s.getCachedResponses(10, 5);
    s.computed.clear();
    EXPECT_EQ(s.getResponse(3), reference.computeResponse(3));
    EXPECT_EQ(s.getResponse(3), reference.computeResponse(3));
    for (int b = 0; b < 10; ++b) s.getResponse(b);
    s.getResponse(12);
    EXPECT_EQ(s.computed, (std::vector<int>{3, 3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(s.getCachedCount(), 15);
    EXPECT_EQ(s.getCachedResponses(256, 1), nullptr);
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
