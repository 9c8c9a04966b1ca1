// The spectrum presenter with a scripted source and a manual clock.
#include "window/displays/AnalyserPresenter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dsp;

namespace {

struct ManualClock : IntervalTimer {
    std::uint32_t* now;
    std::uint32_t start = 0;
    explicit ManualClock(std::uint32_t* now) : now(now) { start = *now; }
    std::uint32_t getElapsedMs() override { return *now - start; }
    std::uint32_t restart() override { return start = *now; }
};

struct ScriptedSpectrum : SpectrumSource {
    std::vector<float> bins;
    std::uint32_t updates = 0;
    bool empty = false;
    void lock() override {}
    void unlock() override {}
    const float* getSpectrum() override { return empty || bins.empty() ? nullptr : bins.data(); }
    std::int32_t getBinCount() override { return static_cast<std::int32_t>(bins.size()); }
    std::uint32_t getUpdateCount() override { return updates; }
    // A flat spectrum of the given level in dB.
    void flat(float db) {
        for (float& b : bins) b = std::pow(10.0f, db / 20.0f);
        ++updates;
    }
};

struct Presenter : ::testing::Test {
    std::uint32_t now = 0;
    ScriptedSpectrum source;
    window::SpectrumPresenter presenter{&source, new ManualClock(&now)};
    void SetUp() override {
        source.bins.assign(4096, 0.0f);
        presenter.pointCount = 200;
    }
    // n steps of ms each, the clock moving along; with feed, the spectrum is renewed each step.
    void run(int steps, int ms, bool feed = true) {
        for (int i = 0; i < steps; ++i) {
            now += static_cast<std::uint32_t>(ms);
            if (feed) ++source.updates;
            presenter.update(ms);
        }
    }
    float at(int x) const { return presenter.getCurve()[x]; }
};

TEST(SpectrumKernel, HannWeightsSumToOne) {
    window::SpectrumPresenter presenter(nullptr);
    const auto& k = presenter.getKernel();
    EXPECT_FLOAT_EQ(k[0], 0.25f);
    EXPECT_FLOAT_EQ(k[1], 0.5f);
    EXPECT_FLOAT_EQ(k[2], 0.25f);
    EXPECT_EQ(k[3], 0.0f);
    for (int n : {1, 2, 5, 16}) {
        presenter.smoothing = n;
        float sum = 0;
        for (int i = 0; i < 16; ++i) sum += k[i];
        EXPECT_NEAR(sum, 1.0f, 1e-5f) << n;
        EXPECT_EQ(n < 16 ? k[n] : 0.0f, 0.0f) << n;
        if (n == 16) {
            EXPECT_GT(k[15], 0.0f);
        }
    }
    EXPECT_FLOAT_EQ(presenter.getKernel()[15], presenter.getKernel()[0]);
    presenter.smoothing = 1;
    EXPECT_FLOAT_EQ(k[0], 1.0f);
    presenter.smoothing = 0;
    EXPECT_EQ(presenter.smoothing.get(), 1);
    presenter.smoothing = 40;
    EXPECT_EQ(presenter.smoothing.get(), 16);
}

TEST_F(Presenter, RisesAndFallsAtTheirRates) {
    source.flat(-20.0f);
    run(1, 40);
    // 4096 bins at 44100 Hz: rise constant 0.05 s; 40 ms close 1 - 10^(-0.8) of the gap.
    const float r = 1.0f - std::pow(10.0f, -0.8f);
    EXPECT_NEAR(at(100), -60.0f + 40.0f * r, 0.05f);
    run(20, 40);
    EXPECT_NEAR(at(100), -20.0f, 0.05f);
    // Fall: the release gain has ramped to 1 (840 ms + 200 ms), then 2 s closes 90 %.
    run(5, 40);
    source.flat(-50.0f);
    run(50, 40);
    EXPECT_NEAR(at(100), -50.0f + 30.0f * 0.1f, 0.1f);
}

TEST_F(Presenter, DoesNotFallRightAfterConstruction) {
    source.flat(0.0f);
    run(1, 1000); // rise completes at once (one second >> 50 ms) and the gain reaches 1 only now
    EXPECT_NEAR(presenter.getReleaseGain(), 1.0f, 1e-6f);
    window::SpectrumPresenter fresh(&source, new ManualClock(&now));
    fresh.pointCount = 200;
    fresh.update(1);
    EXPECT_NEAR(fresh.getReleaseGain(), 0.001f, 1e-6f);
}

TEST_F(Presenter, TimesOutWhenTheSourceStops) {
    source.flat(-10.0f);
    run(30, 40);
    EXPECT_NEAR(at(100), -10.0f, 0.1f);
    // Frame 4096 / 44100 s = 92.9 ms: the timeout comes after 278.6 ms.
    run(6, 40, false); // 240 ms without a spectrum
    EXPECT_FALSE(presenter.isTimedOut());
    run(1, 40, false);
    EXPECT_TRUE(presenter.isTimedOut());
    for (const auto& p : presenter.getPoints()) EXPECT_EQ(p.target, -60.0f);
    const float before = at(100);
    run(1, 40, false);
    EXPECT_LT(at(100), before);
    source.flat(-10.0f);
    run(1, 40);
    EXPECT_FALSE(presenter.isTimedOut());
}

TEST_F(Presenter, AveragesNonSilentFrames) {
    presenter.averaging = true;
    source.flat(-20.0f);
    run(1, 40);
    EXPECT_EQ(presenter.getFrameCount(), 1);
    // One frame of 4096 bins is 0.186 of the fade-in.
    EXPECT_NEAR(at(100), -20.0f + 20.0f * std::log10(4096.0f / 44100.0f * 2.0f), 0.05f);
    for (int i = 0; i < 9; ++i) {
        source.flat(-20.0f);
        run(1, 40);
    }
    EXPECT_EQ(presenter.getFrameCount(), 10);
    EXPECT_NEAR(at(100), -20.0f, 0.05f);
    source.flat(-100.0f); // silent: summed, not counted
    run(1, 40);
    EXPECT_EQ(presenter.getFrameCount(), 10);
    // No timeout while averaging.
    run(50, 40, false);
    EXPECT_FALSE(presenter.isTimedOut());
    presenter.averaging = false;
    presenter.averaging = true;
    EXPECT_EQ(presenter.getFrameCount(), 0);
    for (const auto& p : presenter.getPoints()) EXPECT_EQ(p.target, 0.0f);
}

TEST_F(Presenter, FrozenKeepsTargets) {
    source.flat(-30.0f);
    run(1, 40);
    presenter.live = false;
    source.flat(0.0f);
    run(30, 40);
    EXPECT_NEAR(at(100), -30.0f, 0.05f);
    // Frozen is not silent: no timeout drops the held curve.
    run(30, 40, false);
    EXPECT_FALSE(presenter.isTimedOut());
    EXPECT_NEAR(at(100), -30.0f, 0.05f);
}

TEST_F(Presenter, SharedBinsMakeOnePointAndTheCurveIsInterpolated) {
    // 20 Hz .. 20 kHz over 200 columns with 10.8 Hz bins: the low columns share bins.
    source.flat(-60.0f);
    run(1, 40);
    const auto& points = presenter.getPoints();
    ASSERT_GT(points.size(), 4u);
    EXPECT_LT(points.size(), 200u);
    for (std::size_t i = 1; i < points.size(); ++i) EXPECT_GT(points[i].lastBin, points[i - 1].lastBin);
    EXPECT_GT(points[1].index - points[0].index, 1);
    // A rising spectrum gives a curve without flat steps between the sparse low points.
    for (std::size_t b = 0; b < source.bins.size(); ++b)
        source.bins[b] = std::min(0.01f * static_cast<float>(b + 1), 1.0f);
    ++source.updates;
    presenter.smoothing = 1;
    run(30, 40);
    const int a = points[1].index, z = points[2].index;
    ASSERT_GT(z - a, 2);
    for (int x = a; x < z; ++x) EXPECT_LT(at(x), at(x + 1)) << x;
}

TEST_F(Presenter, NarrowAndEmptyCasesStayAtTheFloor) {
    for (int count : {1, 2, 3}) {
        presenter.pointCount = count;
        source.flat(0.0f);
        run(3, 40);
        for (int x = 0; x < count; ++x) EXPECT_EQ(at(x), -60.0f) << count;
    }
    presenter.pointCount = 200;
    source.empty = true; // no values yet
    ++source.updates;
    run(3, 40);
    source.empty = false;
    source.bins.clear(); // no bins at all
    ++source.updates;
    run(3, 40);
    EXPECT_EQ(at(100), -60.0f);
    presenter.setSource(nullptr);
    run(3, 40);
    EXPECT_EQ(at(100), -60.0f);
}

TEST_F(Presenter, TiltPivotsAtOneKilohertz) {
    presenter.tilt = 3.0f;
    source.flat(-20.0f);
    run(30, 40);
    const float pivot = (9.965784f - 4.321928f) * 199.0f / (14.287712f - 4.321928f);
    const int x = static_cast<int>(pivot);
    EXPECT_NEAR(at(x), -20.0f, 0.3f);
    // One octave up is 3 dB higher.
    const int octave = static_cast<int>(199.0f / (14.287712f - 4.321928f));
    EXPECT_NEAR(at(x + octave) - at(x), 3.0f, 0.3f);
}

} // namespace

namespace {

TEST_F(Presenter, NewLayoutKeepsTheShownLevels) {
    source.flat(-20.0f);
    run(30, 40);
    presenter.pointCount = 400; // the display grew
    presenter.live = false;
    run(1, 40);
    EXPECT_LE(presenter.getPoints().back().index, 399);
    EXPECT_NEAR(presenter.getCurve()[200], -20.0f, 0.1f);
    // A new bin count (another transform length) also carries the levels over.
    source.bins.assign(8192, std::pow(10.0f, -20.0f / 20.0f));
    run(1, 40);
    EXPECT_NEAR(presenter.getCurve()[200], -20.0f, 0.1f);
}

TEST_F(Presenter, FocusSlowsRisingNearIt) {
    presenter.focusPoint = 100;
    presenter.riseDamping = 1.0f;
    source.flat(-20.0f);
    run(1, 40);
    EXPECT_NEAR(presenter.getPoints().back().shown, -60.0f + 40.0f * (1.0f - std::pow(10.0f, -0.8f)), 0.05f);
    bool found = false;
    for (const auto& p : presenter.getPoints()) {
        if (p.index != 100) continue;
        found = true;
        EXPECT_EQ(p.shown, -60.0f);
    }
    EXPECT_TRUE(found);
}

} // namespace
