// Turns the spectra of one source into one level in dB per pixel column: rising fast, falling
// slowly (or averaging), smoothed across frequency and tilted around 1 kHz. UI thread only; the
// caller holds the source's lock around update().
#pragma once
#include "dsp/AlignedArray.h"
#include "dsp/DisplaySources.h"
#include "foundation/IntervalTimer.h"
#include "foundation/Property.h"

#include <memory>
#include <vector>

namespace gui {
class Curve;
}

namespace window {

struct SpectrumPoint {
    int index;
    int lastBin;
    float target;
    float shown;
};

class SpectrumPresenter : public PropertyOwner {
public:
    // source may be null (the curve stays at the floor); clock defaults to the platform's.
    explicit SpectrumPresenter(dsp::SpectrumSource* source, IntervalTimer* clock = nullptr);
    virtual ~SpectrumPresenter();
    SpectrumPresenter(const SpectrumPresenter&) = delete;
    SpectrumPresenter& operator=(const SpectrumPresenter&) = delete;

    Property<int> pointCount{this, 0};
    Property<float> riseTime{nullptr, 0.025f};
    Property<bool> averaging{this, false};
    Property<bool> live{nullptr, true};
    Property<bool> freezeRelease{nullptr, false};
    LimitedProperty<float> riseDamping{nullptr, 0.0f, 0.0f, 1.0f};
    Property<int> focusPoint{nullptr, -1};
    LimitedProperty<float> fallDamping{nullptr, 0.0f, 0.0f, 1.0f};
    Property<float> highFrequency{this, 14.287712f};
    Property<float> lowFrequency{this, 4.321928f};
    Property<float> floor{this, -60.0f};
    Property<float> fallTime{nullptr, 2.0f};
    Property<float> sampleRate{this, 44100.0f};
    LimitedProperty<int> smoothing{this, 3, 1, 16};
    Property<float> tilt{this, 0.0f};
    gui::Curve* offsetCurve = nullptr;

    // One animation step, elapsed ms since the previous one.
    void update(int elapsedMs);
    void resetHold();
    void propertyChanged(const void* property) override;

    // pointCount levels in dB.
    const float* getCurve() const { return curve.data(); }
    const dsp::AlignedArray<float>& getKernel() const { return kernel; }
    const std::vector<SpectrumPoint>& getPoints() const { return points; }
    int getFrameCount() const { return frameCount; }
    bool isTimedOut() const { return timedOut; }
    float getReleaseGain() const { return releaseGain; }
    void setSource(dsp::SpectrumSource* s) { source = s; }

    static float approachFactor(float seconds, int elapsedMs);

private:
    float levelToDb(float magnitude, int index) const;
    void buildKernel();
    void updateTilt();
    void rebuildLayout(int binCount);
    void buildCurve();

    int frameCount = 0;
    dsp::AlignedArray<float> kernel{16};
    dsp::AlignedArray<float> workCurve;
    bool dirty = true;
    bool timedOut = false;
    float releaseGain = 0;
    dsp::AlignedArray<float> curve{1};
    float layoutFloor = -60.0f;
    dsp::SpectrumSource* source;
    std::vector<SpectrumPoint> points;
    int binCount = 0;
    std::int64_t lastUpdateCount = -1;
    float tiltSlope = 0;
    float tiltPivot = 0;
    std::unique_ptr<IntervalTimer> timer;
};

} // namespace window
