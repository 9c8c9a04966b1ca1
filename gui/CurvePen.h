// The pen of a curve as it moves along the columns of a graph: a window of curve samples around
// the current column, the slopes the pen takes from its neighbours, and the four edges of the
// stroke (outer and inner, top and bottom; values grow downwards).
#pragma once
#include "gui/Curve.h"
#include "gui/GraphStyle.h"

#include <algorithm>
#include <cmath>

namespace gui {

struct CurvePen {
    static constexpr int kMaxSamples = 9;

    const Curve* curve = nullptr;
    float yOffset = 0;
    int n = 3;
    float window[kMaxSamples] = {};
    float weights[kMaxSamples / 2] = {};
    float width = 1;
    int curveX = 0; // curve coordinate of the window's centre
    float upperSlope = 0, lowerSlope = 0;
    float innerTop = 0, outerTop = 0, innerBottom = 0, outerBottom = 0;

    // The pen of style at curve coordinate x (yOffset set beforehand).
    void start(const GraphStyle::CurveStyle& style, int x) {
        curve = style.curve;
        width = std::isfinite(style.width) ? std::max(style.width, 0.0f) : 0.0f;
        n = penSampleCount(width);
        const float r = std::max((width + 1) / 2, 1.0f);
        for (int i = 0; i < n / 2; ++i) weights[i] = std::clamp(r - i, 0.0f, 1.0f) / r;
        curveX = x;
        for (int k = 0; k < n; ++k) window[k] = sample(x - n / 2 + k);
        edges();
    }
    float sample(int x) const {
        const float v = curve ? curve->evaluate(static_cast<float>(x)) + yOffset : yOffset;
        return std::isfinite(v) ? std::clamp(v, -1e6f, 1e6f) : 1e6f;
    }
    void advance() {
        ++curveX;
        std::copy(window + 1, window + n, window);
        window[n - 1] = sample(curveX + n / 2);
        edges();
    }
    float centre() const { return window[n / 2]; }

private:
    void edges() {
        const int c = n / 2;
        float left = 0, right = 0;
        for (int i = 0; i < c; ++i) {
            const float dL = (window[c - i] - window[c - i - 1]) * weights[i];
            const float dR = (window[c + i + 1] - window[c + i]) * weights[i];
            if (i == 0 || dL * left >= 0) left += dL;
            if (i == 0 || dR * right >= 0) right += dR;
        }
        float su = 0, sd = 0;
        if (left > 0) su = left;
        if (left < 0) sd = -left;
        if (right < 0) su = std::max(su, -right);
        if (right > 0) sd = std::max(sd, right);
        const float v = window[c];
        upperSlope = su;
        lowerSlope = sd;
        outerTop = v - (std::sqrt(su * su + 1) * width + su) * 0.5f;
        innerTop = outerTop + su;
        outerBottom = v + (std::sqrt(sd * sd + 1) * width + sd) * 0.5f;
        innerBottom = outerBottom - sd;
    }
};

} // namespace gui
