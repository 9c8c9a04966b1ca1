#include "editor/BandPanelRules.h"

#include <algorithm>
#include <cmath>

#include "dsp/AnalogFilterPrototype.h"

namespace bandpanel {

namespace {

constexpr int kPoints = 9;
constexpr float kFraction[kPoints] = {0.0f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 1.0f};
constexpr float kTurn[kPoints] = {0.0f, 0.3f, 0.4f, 7.0f / 15.0f, 0.5f, 8.0f / 15.0f, 0.6f, 0.7f, 1.0f};

// Interpolates x from table a onto table b at the first breakpoint of a at or above x.
float lookUp(const float* a, const float* b, float x) {
    if (!(x > 0.0f)) return 0.0f;
    for (int i = 1; i < kPoints; ++i)
        if (a[i] >= x) return b[i - 1] + (x - a[i - 1]) * (b[i] - b[i - 1]) / (a[i] - a[i - 1]);
    return 1.0f;
}

bool isBellLike(int kind) {
    return kind == AnalogFilterPrototype::Bell || kind == AnalogFilterPrototype::BandPass ||
           kind == AnalogFilterPrototype::Notch;
}

bool hasGain(int kind) {
    return kind == AnalogFilterPrototype::Bell || kind == AnalogFilterPrototype::LowShelf ||
           kind == AnalogFilterPrototype::HighShelf || kind == AnalogFilterPrototype::TiltShelf ||
           kind == 1 || kind == 4;
}

} // namespace

float gainToKnob(float fraction) { return lookUp(kFraction, kTurn, fraction); }
float knobToGain(float position) { return lookUp(kTurn, kFraction, position); }

ControlUse evaluate(const std::vector<SelectedBand>& bands, int referencePlacement) {
    ControlUse u;
    for (const SelectedBand& b : bands) {
        if (u.first < 0) u.first = b.index;
        if (!isBellLike(b.shapeKind)) {
            u.allBellLike = false;
            if (b.slope > 0) u.qUsable = true;
        } else if (u.allBellLike || b.slope > 0) {
            u.qUsable = true;
        }
        if (hasGain(b.shapeKind)) u.gainUsable = true;
        if (b.placement != referencePlacement) u.samePlacement = false;
        if (b.state == 1) u.anyEnabled = true;
        if (b.shapeKind == AnalogFilterPrototype::Bell) u.anyBell = true;
    }
    return u;
}

int panelX(int centre, int w, int area) {
    const int x = centre - w / 2;
    if (x < 4) return 4;
    return std::min(x, area - w - 4);
}

} // namespace bandpanel
