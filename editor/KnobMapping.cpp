/*
 * Converts between two scales by straight lines through one table, read in either direction. Both
 * columns rise strictly, so within 0 to 1 each function undoes the other apart from float
 * rounding.
 */
#include "editor/KnobMapping.h"

#include <cmath>
#include <cstddef>

namespace editor {

namespace {
struct Point {
    float f, p;
};
constexpr Point kPoints[] = {{0.0f, 0.0f},         {0.2f, 0.3f}, {0.3f, 0.4f}, {0.4f, 7.0f / 15.0f},
                             {0.5f, 0.5f},         {0.6f, 8.0f / 15.0f}, {0.7f, 0.6f}, {0.8f, 0.7f},
                             {1.0f, 1.0f}};
constexpr std::size_t kCount = sizeof(kPoints) / sizeof(kPoints[0]);

float interpolate(float x, float Point::*from, float Point::*to)
{
    if (!(x > 0.0f)) // also NaN
        return 0.0f;
    for (std::size_t i = 1; i < kCount; ++i) {
        const Point& a = kPoints[i - 1];
        const Point& b = kPoints[i];
        // The first segment whose end reaches x is used: 0.25 lies between 0.2 and 0.3 and gives
        // 0.35 in the f to p direction.
        if (x <= b.*from)
            return a.*to + (x - a.*from) * (b.*to - a.*to) / (b.*from - a.*from);
    }
    return 1.0f;
}
} // namespace

float centreWeightedToKnob(float fraction) { return interpolate(fraction, &Point::f, &Point::p); }
float centreWeightedFromKnob(float position) { return interpolate(position, &Point::p, &Point::f); }

} // namespace editor
