// Colour ramps and HSL colours.
#pragma once
#include "gui/Color.h"

#include <cstddef>
#include <vector>

namespace gui {

// A colour on the 0..255 scale in floats.
struct ColorF {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

// Stops in ascending position order (two may share a position); the caller keeps the order.
class Gradient {
public:
    struct Stop {
        Color color;
        float position = 0.0f;
    };

    Gradient() = default;
    // Appends a stop; the cursor moves to the end.
    void addStop(Color color, float position);
    void clear();
    const std::vector<Stop>& getStops() const { return stops; }

    // The colour at position: the first stop's colour below it, the last one's at or beyond the
    // last stop, (0, 0, 0, 0) without stops, linear in between.
    ColorF getColorAt(float position);

private:
    std::size_t cursor = 0; // the stop that ends the segment used last
    std::vector<Stop> stops;
};

// Hue in degrees (0 <= hue < 360); saturation, lightness and alpha on the 0..255 scale.
struct Hsl {
    float hue = 0.0f, saturation = 0.0f, lightness = 0.0f, alpha = 0.0f;
};

Hsl rgbToHsl(Color color);
Color hslToRgb(const Hsl& hsl);

} // namespace gui
