/*
 * Interpolates colours between gradient stops and converts colours between RGB and HSL. A gradient
 * remembers the segment of its last lookup in cursor, so neighbouring positions skip the binary
 * search. Lookups therefore modify the object, and threads sharing one need a lock.
 */
#include "gui/Gradient.h"

#include <algorithm>
#include <cmath>

namespace gui {

namespace {

ColorF toFloats(Color c) {
    return {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(c.a)};
}

// Nearest integer, halves away from zero.
int nearest(float v) { return static_cast<int>(v < 0.0f ? v - 0.5f : v + 0.5f); }

std::uint8_t toByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

} // namespace

void Gradient::addStop(Color color, float position) {
    stops.push_back({color, position});
    // A cursor equal to the stop count marks no segment, so the next lookup has to search.
    cursor = stops.size();
}

void Gradient::clear() {
    stops.clear();
    cursor = 0;
}

ColorF Gradient::getColorAt(float p) {
    if (cursor == 0 || cursor >= stops.size() || p >= stops[cursor].position || p < stops[cursor - 1].position) {
        // Finds the first stop beyond p. If two stops share position 0.5, looking up 0.5 starts
        // from the later one, which gives a hard colour edge. The segment's end thus lies beyond
        // its start, and the division below can't be by zero.
        const auto it = std::upper_bound(stops.begin(), stops.end(), p,
                                         [](float value, const Stop& stop) { return value < stop.position; });
        if (it == stops.end()) return stops.empty() ? ColorF{} : toFloats(stops.back().color);
        if (it == stops.begin()) return toFloats(stops.front().color);
        cursor = static_cast<std::size_t>(it - stops.begin());
    }
    const Stop& s0 = stops[cursor - 1];
    const Stop& s1 = stops[cursor];
    const float t = (p - s0.position) / (s1.position - s0.position);
    const ColorF a = toFloats(s0.color), b = toFloats(s1.color);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Hsl rgbToHsl(Color c) {
    const int r = c.r, g = c.g, b = c.b;
    // Ties are decided in the order r, g, b.
    const int maxIndex = (r >= g && r >= b) ? 0 : (g >= b ? 1 : 2);
    const int minIndex = (r <= g && r <= b) ? 0 : (g <= b ? 1 : 2);
    const int channel[3] = {r, g, b};
    const float mx = static_cast<float>(channel[maxIndex]), mn = static_cast<float>(channel[minIndex]);
    Hsl out;
    out.alpha = static_cast<float>(c.a);
    out.lightness = (mx + mn) / 2.0f;
    const float d = mx - mn;
    // Black and greys have no hue; returning zeros here also avoids dividing by a zero d.
    if (out.lightness <= 0.0f || d <= 0.0f) return out;
    const float fr = static_cast<float>(r), fg = static_cast<float>(g), fb = static_cast<float>(b);
    float h;
    if (maxIndex == 0) {
        if (minIndex == 1) {
            h = 300.0f + 60.0f * (fr - fb) / d;
            // Pure red arrives here as 360. It must wrap to 0, because hslToRgb would send 360 to
            // its default case and return magenta.
            if (h >= 360.0f) h = 0.0f;
        } else {
            h = 60.0f - 60.0f * (fr - fg) / d;
        }
    } else if (maxIndex == 1) {
        h = minIndex == 2 ? 60.0f + 60.0f * (fg - fr) / d : 180.0f - 60.0f * (fg - fb) / d;
    } else {
        h = minIndex == 0 ? 180.0f + 60.0f * (fb - fg) / d : 300.0f - 60.0f * (fb - fr) / d;
    }
    out.hue = h;
    // The divisor is the largest spread possible at this lightness. For (200, 100, 50) it is 250,
    // so d = 150 gives saturation 153, with hue 20 and lightness 125.
    out.saturation = out.lightness <= 127.5f ? 255.0f * d / (mx + mn) : 255.0f * d / (510.0f - mx - mn);
    return out;
}

Color hslToRgb(const Hsl& hsl) {
    const float h = hsl.hue, s = hsl.saturation, l = hsl.lightness;
    const std::uint8_t alpha = toByte(static_cast<int>(hsl.alpha));
    // q is the largest channel and p the smallest. Hue 20, saturation 153 and lightness 125 give q
    // = 200 and p = 50; a third of the way through sector 0, k is 50, which restores (200, 100,
    // 50).
    const int q = l <= 127.5f ? nearest((s + 255.0f) * l / 255.0f) : nearest(l + s - l * s / 255.0f);
    if (q <= 0) return Color(0, 0, 0, alpha);
    const int p = nearest(2.0f * l - static_cast<float>(q));
    const float sixth = h * 0.016666668f;
    const int sector = static_cast<int>(sixth);
    const float f = sixth - static_cast<float>(sector);
    const int k = static_cast<int>(f * static_cast<float>(q - p));
    int r, g, b;
    switch (sector) {
    case 0: r = q, g = p + k, b = p; break;
    case 1: r = q - k, g = q, b = p; break;
    case 2: r = p, g = q, b = p + k; break;
    case 3: r = p, g = q - k, b = q; break;
    case 4: r = p + k, g = p, b = q; break;
    // Sector 5, from magenta back to red, with blue falling.
    default: r = q, g = p, b = q - k; break;
    }
    return Color(toByte(r), toByte(g), toByte(b), alpha);
}

} // namespace gui
