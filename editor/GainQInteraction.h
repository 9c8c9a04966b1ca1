// The two Gain-Q interaction rules of Bell bands (gain moves Q, Q moves gain) and the display's
// mapping of gains to pixel rows, shared by the band knobs and the EQ display.
#pragma once

#include <cstdint>

namespace editor {

// Gain added to a Bell band of gain g (dB) at normalised Q x; 0 below x = 0.34.
float gainQInteractionCurve(float x, float g);

// Normalised Q of a Bell band whose gain moved from g0 to g (dB), starting from Q q0.
float interactionQForGain(float q0, float g0, float g);

// Gain of a Bell band of start gain g0 whose normalised Q moved from x0 to x.
float interactionGainForQ(float g0, float x0, float x);

// The vertical gain axis of the frequency-gain display: +range at the top of the gain area, 0 dB in
// its middle, -range at the bottom.
struct GainAxis {
    // t + m: the row of +range.
    int top = 0;
    // H: half the height of the gain area.
    int half = 0;
    float range = 30.0f;

    // H = (height - 2 margin - t - gainBottomInset - s - 1) / 2, toward zero.
    static GainAxis make(int height, int margin, int plotTopInset, int gainBottomInset, int scaleHeight,
                         float range);

    float row(float gain) const { return float(top) + float(half) * ((range - gain) / range); }
    float gainAt(float y) const;
    // Rows of count gains; not clipped.
    void rows(const float* gains, float* out, std::int32_t count) const;
};

// The horizontal axis in log2 Hz, as the frequency display maps it.
struct FrequencyAxis {
    float low = 3.321928f;
    float high = 14.872675f;
    int margin = 0;
    int width = 0;

    float x(float log2Frequency) const;
    float log2FrequencyAt(float x) const;
};

} // namespace editor
