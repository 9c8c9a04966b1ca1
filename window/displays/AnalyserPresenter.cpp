/*
 * Maps the pixel columns of a logarithmic frequency axis to spectrum bins, moves a shown level
 * towards each measured peak and interpolates the points to one dB value per column. update drives
 * all of it: it rebuilds the points when the bin count or the axis changed, reads a spectrum if
 * the source's counter moved, eases or averages the levels and ends with buildCurve. The points
 * stay sorted by column and by bin, which lets a spectrum be read in one pass.
 */
#include "window/displays/AnalyserPresenter.h"

#include "dsp/fft/FirFilter.h"
#include "gui/Curve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace dsp;

namespace window {

namespace {
constexpr int kHistory = 16;
const float kLog2Of1000 = 9.965784f;
} // namespace

SpectrumPresenter::SpectrumPresenter(SpectrumSource* source, IntervalTimer* clock)
    : source(source), timer(clock ? clock : IntervalTimer::create()) {
    timer->restart();
    buildKernel();
    curve[0] = floor;
}

SpectrumPresenter::~SpectrumPresenter() = default;

// Share of the remaining gap to close in e ms so that 90 % is closed after t seconds, whatever the
// step length. With t = 2 and e = 100 it is 1 - 10^(-0.05), about 0.11. A zero, negative or NaN
// time jumps straight to the target.
float SpectrumPresenter::approachFactor(float t, int e) {
    if (!(t > 0.0f)) return 1.0f;
    return 1.0f - std::exp(-std::log(10.0f) * static_cast<float>(e) * 0.001f / t);
}

float SpectrumPresenter::levelToDb(float m, int i) const {
    const float db = m > 1e-10f ? std::max(20.0f * std::log10(m), -180.0f) : -180.0f;
    return db + (static_cast<float>(i) - tiltPivot) * tiltSlope;
}

// A Hann window of n taps without its zero ends, scaled to sum to 1 so that a flat curve keeps its
// level. Three taps give 0.25, 0.5, 0.25.
void SpectrumPresenter::buildKernel() {
    const int n = smoothing;
    const float w = static_cast<float>(2.0 * std::numbers::pi / (n + 1));
    const float norm = 1.0f / (static_cast<float>(n + 1) * 0.5f);
    for (int i = 0; i < 16; ++i)
        kernel[i] = i < n ? (0.5f - 0.5f * std::cos(static_cast<float>(i + 1) * w)) * norm : 0.0f;
}

void SpectrumPresenter::updateTilt() {
    const float span = highFrequency - lowFrequency;
    if (pointCount < 2 || !(span != 0.0f)) {
        tiltSlope = 0;
        tiltPivot = 0;
        return;
    }
    // tilt is in dB per octave, the slope in dB per column: 10 octaves over 101 columns with a
    // tilt of 3 give 0.3. The pivot is the fractional column of 1 kHz, where the tilt adds
    // nothing.
    tiltSlope = span * tilt / static_cast<float>(pointCount - 1);
    tiltPivot = (kLog2Of1000 - lowFrequency) * static_cast<float>(pointCount - 1) / span;
}

void SpectrumPresenter::propertyChanged(const void* property) {
    if (property == &smoothing) {
        buildKernel();
    } else if (property == &averaging) {
        resetHold();
    } else {
        updateTilt();
        // The tilt does not affect which bins a column covers, so the points can stay.
        if (property != &tilt) dirty = true;
    }
}

// target is a sum of magnitudes while averaging and a level in dB otherwise, hence the two
// different empty values.
void SpectrumPresenter::resetHold() {
    frameCount = 0;
    for (SpectrumPoint& p : points) p.target = averaging ? 0.0f : floor.get();
}

void SpectrumPresenter::rebuildLayout(int n) {
    const int count = pointCount;
    const int half = n / 2 - 1;
    std::vector<SpectrumPoint> fresh;
    const float span = highFrequency - lowFrequency;
    std::size_t cursor = 0;
    if (count >= 2 && n >= 4 && sampleRate > 0.0f) {
        for (int p = 0; p < count; ++p) {
            const float f = std::exp2(lowFrequency + static_cast<float>(p) * span / static_cast<float>(count - 1));
            const float bin = static_cast<float>(n) / sampleRate * f;
            // Compared as float before the cast, so a frequency beyond the spectrum ends at the
            // last usable bin and cannot overflow the int.
            const int b = bin < static_cast<float>(half) ? static_cast<int>(bin) : half;
            // At low frequencies several columns fall into one bin; only the first becomes a point
            // and buildCurve interpolates the rest.
            if (!fresh.empty() && fresh.back().lastBin == b) continue;
            SpectrumPoint point{p, b, averaging ? 0.0f : floor.get(), floor.get()};
            // The new bin expressed in the old bin count, which binCount still holds here: going
            // from 2048 to 4096 bins, bin 100 looks up old bin 50. This carries levels over, so
            // that zooming does not restart the curve from the floor.
            const int e = static_cast<int>(static_cast<std::int64_t>(b) * binCount / n);
            while (cursor < points.size() && points[cursor].lastBin < e) ++cursor;
            if (cursor < points.size() && !timedOut && points[cursor].shown - 1.0f > layoutFloor &&
                (cursor != 0 || points[0].lastBin == e)) {
                point.target = points[cursor].target;
                point.shown = points[cursor].shown;
            }
            fresh.push_back(point);
        }
    }
    points.swap(fresh);
    binCount = n;
    layoutFloor = floor;
    if (count > curve.size()) {
        workCurve.resize(count + kHistory);
        curve.resize(std::max(count, 1));
    }
    dirty = false;
}

void SpectrumPresenter::update(int e) {
    const int n = source ? source->getBinCount() : 0;
    if (n != binCount || dirty) rebuildLayout(std::max(n, 0));

    bool fresh = false;
    if (live && source && binCount >= 4) {
        const std::int64_t counter = source->getUpdateCount();
        // The counter is stored only once a spectrum was obtained, so a null one is tried again on
        // the next step.
        if (counter != lastUpdateCount) {
            const float* spectrum = source->getSpectrum();
            if (spectrum) {
                lastUpdateCount = counter;
                fresh = true;
                float frameMax = 0.0f;
                // bin runs on across the points, so each takes the peak of the bins since the
                // previous one: after lastBin 10, a point with lastBin 14 covers 11 to 14. Narrow
                // peaks between columns are not lost.
                int bin = 0;
                for (SpectrumPoint& p : points) {
                    float m = 0.0f;
                    for (; bin <= p.lastBin; ++bin) m = std::max(m, spectrum[bin]);
                    if (averaging) {
                        p.target += m;
                        frameMax = std::max(frameMax, m);
                    } else {
                        p.target = std::max(levelToDb(m, p.index), floor.get());
                    }
                }
                timer->restart();
                timedOut = false;
                // Frames whose peak is below about -90 dB are not counted, so silence does not
                // pull the average down.
                if (averaging && frameMax > 3.1622776e-5f) ++frameCount;
            }
        }
    }
    if (!fresh && live && !timedOut && !averaging) {
        // Without a new spectrum for three frame lengths the targets drop to the floor. 2048 bins
        // at 44100 Hz last about 46 ms, which gives a limit of about 139 ms.
        const float d = std::clamp(static_cast<float>(binCount) * 1000.0f / sampleRate, 20.0f, 500.0f);
        if (static_cast<float>(timer->getElapsedMs()) > 3.0f * d) {
            timedOut = true;
            resetHold();
        }
    }

    if (averaging) {
        // The mean of the counted frames, scaled up from zero over the first half second of
        // counted signal. Five frames of 2048 bins at 44100 Hz make 0.23 s, so the mean is
        // multiplied by 0.46.
        const float s = std::min(static_cast<float>(frameCount) * static_cast<float>(binCount) / sampleRate * 2.0f, 1.0f) /
                        static_cast<float>(std::max(frameCount, 1));
        for (SpectrumPoint& p : points) p.shown = levelToDb(s * p.target, p.index);
    } else {
        const float r = approachFactor(static_cast<float>(n) * riseTime * 44100.0f / (sampleRate * 2048.0f), e);
        if (freezeRelease) {
            // Freezing slows the fall to a stop within 350 ms; letting go restores its full speed
            // over one second.
            if (releaseGain > 1.1920929e-7f) releaseGain = std::max(releaseGain - static_cast<float>(e) * 0.0028571428f, 0.0f);
        } else if (releaseGain < 1.0f) {
            releaseGain = std::min(releaseGain + static_cast<float>(e) * 0.001f, 1.0f);
        }
        const float q = approachFactor(fallTime, e) * releaseGain;
        // Damping around focusPoint is full within c columns and fades out as a parabola over the
        // next w. With 1000 columns, w is 100 and c is 20, so a point 70 columns away has d = 50
        // and k = 0.75.
        const float w = static_cast<float>(pointCount) * 0.1f;
        const int c = static_cast<int>(w * 0.2f);
        for (SpectrumPoint& p : points) {
            const float g = p.target - p.shown;
            float k = 0.0f;
            if (focusPoint >= 0) {
                const float d = static_cast<float>(std::max(std::abs(p.index - focusPoint) - c, 0));
                k = d < w ? 1.0f - (d / w) * (d / w) : 0.0f;
            }
            if (g > 0.0f)
                p.shown += (1.0f - k * riseDamping) * r * g;
            else
                p.shown += (1.0f - k * fallDamping) * q * g;
        }
    }
    buildCurve();
}

void SpectrumPresenter::buildCurve() {
    const int count = pointCount;
    if (count < 1) return;
    if (points.size() < 4) {
        for (int x = 0; x < count; ++x) curve[x] = floor;
        return;
    }
    float* value = workCurve.data() + kHistory;
    auto y = [&](const SpectrumPoint& p) {
        return p.shown + (offsetCurve ? offsetCurve->evaluate(static_cast<float>(p.index)) : 0.0f);
    };
    struct Control {
        float x, y;
    };
    std::vector<Control> cps;
    cps.reserve(points.size() + 1);
    // An extra control left of column 0 repeats the first level, giving the first cubic segment
    // its outer neighbour.
    cps.push_back({-1.0f, y(points[0])});
    for (const SpectrumPoint& p : points) cps.push_back({static_cast<float>(p.index), y(p)});
    const std::size_t last = cps.size() - 1;
    gui::Cubic cubic;
    for (std::size_t i = 0; i + 3 <= last; ++i) {
        const Control &p0 = cps[i], &p1 = cps[i + 1], &p2 = cps[i + 2], &p3 = cps[i + 3];
        const int x1 = static_cast<int>(p1.x), x2 = static_cast<int>(p2.x);
        if (x2 - x1 > 1) {
            cubic.fit({p0.x, p0.y}, {p1.x, p1.y}, {p2.x, p2.y}, {p3.x, p3.y});
            for (int x = x1; x < x2; ++x) value[x] = cubic.evaluate(static_cast<float>(x));
        } else {
            value[x1] = p1.y;
        }
    }
    const Control &second = cps[last - 1], &end = cps[last];
    // The last segment has no right neighbour for a cubic, so its level is held up to the final
    // point.
    for (int x = static_cast<int>(second.x); x < static_cast<int>(end.x); ++x) value[x] = second.y;
    value[static_cast<int>(end.x)] = end.y;
    for (int x = static_cast<int>(end.x) + 1; x < count; ++x) value[x] = floor;
    for (int i = 1; i <= kHistory; ++i) value[-i] = value[0];
    const int s = smoothing;
    for (int x = 0; x < count; ++x) {
        float m = value[x];
        // Widens peaks to the left by s - 1 columns, so that the filter below does not flatten
        // them. Working in place is fine because only columns not yet overwritten are read.
        for (int j = x + 1; j < std::min(x + s, count); ++j) m = std::max(m, value[j]);
        value[x] = m;
    }
    // The filter's history must repeat column 0 as it is after the peak pass.
    for (int i = 1; i <= kHistory; ++i) value[-i] = value[0];
    firFilter(value, curve.data(), count, kernel.data(), s);
}

} // namespace window
