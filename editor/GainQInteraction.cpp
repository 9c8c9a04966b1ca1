/*
 * Computes how gain and Q of a band pull on each other, and converts between display pixels and
 * gain or log2 frequency. Both interaction functions add the difference of a curve between new and
 * start value, so an unmoved control changes nothing.
 */
#include "editor/GainQInteraction.h"

#include <cmath>

namespace editor {

namespace {
constexpr float kThirtieth = 0.033333335f;

// Boost and cut count alike; 30 dB gives the full 0.125.
float qShare(float g) { return 0.125f * std::pow(std::fabs(g * kThirtieth), 1.3f); }
} // namespace

float gainQInteractionCurve(float x, float g) {
    float d = x - 0.47f;
    // Holds k at about 0.043 for x up to 0.486. There the squared ramp, rising from 0 at x = 0.34,
    // reaches 1, so both branches meet.
    if (!(d > 0.016f)) d = 0.016f;
    const float a = (d * 1.82f) * 5.0f;
    const float k = (1.0f - 1.0f / std::exp(a)) * 0.317f;
    if (x > 0.486f) return k * g;
    float u = x >= 0.34f ? x : 0.34f;
    u = (u - 0.34f) * 6.849315f;
    return (k * u * u) * g;
}

float interactionQForGain(float q0, float g0, float g) { return q0 + qShare(g) - qShare(g0); }

float interactionGainForQ(float g0, float x0, float x) {
    return g0 + gainQInteractionCurve(x, g0) - gainQInteractionCurve(x0, g0);
}

GainAxis GainAxis::make(int height, int margin, int plotTopInset, int gainBottomInset, int scaleHeight, float range) {
    GainAxis a;
    a.top = plotTopInset + margin;
    a.half = (height - 2 * margin - plotTopInset - gainBottomInset - scaleHeight - 1) / 2;
    a.range = range;
    return a;
}

float GainAxis::gainAt(float y) const {
    // A gain area without height would divide by zero.
    if (half == 0) return 0.0f;
    return range - (y - float(top)) * range / float(half);
}

void GainAxis::rows(const float* gains, float* out, std::int32_t count) const {
    const float t = float(top), h = float(half), r = range;
    for (std::int32_t i = 0; i < count; ++i) out[i] = t + h * ((r - gains[i]) / r);
}

float FrequencyAxis::x(float f) const {
    const float span = high - low;
    if (!(span != 0.0f)) return float(margin);
    return (f - low) * float(width - 2 * margin - 1) / span + float(margin);
}

float FrequencyAxis::log2FrequencyAt(float px) const {
    const int w = width - 2 * margin - 1;
    // Too narrow for any pixel span, so the low end is returned.
    if (w <= 0) return low;
    return (px - float(margin)) * (high - low) / float(w) + low;
}

} // namespace editor
