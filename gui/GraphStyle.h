// How a graph of one or two curves is drawn: the pen of each curve and the vertical colour
// gradients above, between and below them.
#pragma once
#include "gui/Color.h"

#include <cstdint>

namespace gui {

class Curve;

class GraphStyle {
public:
    struct CurveStyle {
        const Curve* curve = nullptr; // not owned
        Color above;
        Color line;
        Color below;
        float width = 0; // pixels
    };

    GraphStyle() = default;
    // One curve: above it the above colour, the pen the line colour, below it the below colour.
    GraphStyle(const Curve& curve, Color lineColor, Color aboveColor, Color belowColor, float width)
        : top(aboveColor), curveCount(1), curves{{&curve, aboveColor, lineColor, belowColor, width}, {}},
          bottom(belowColor) {}

    // Colour at the top edge of the graph's rectangle.
    Color top;
    // 1 or 2.
    std::int32_t curveCount = 0;
    CurveStyle curves[2];
    // Colour at the bottom edge.
    Color bottom;
};

// Samples of a pen of width w: 3 to 9, odd.
int penSampleCount(float width);

} // namespace gui
