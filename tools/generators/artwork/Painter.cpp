/*
 * Pictures are built here from closures: a shape returns the signed distance in pixels from a
 * point to its edge, negative inside, and a paint returns the colour at a point. Shapes wrap other
 * shapes by value, so nothing is drawn until fill or glow evaluates the whole chain at the centre
 * of every bitmap pixel. Later calls go on top of earlier ones, so call order is layer order. Text
 * takes the same route, with its letters turned into line segments from a glyph table that is
 * built once.
 */
#include "Painter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>

namespace artwork {

namespace {

constexpr float kPi = 3.14159265358979f;

float length(float x, float y) { return std::sqrt(x * x + y * y); }

// Projects the point onto the line and clamps to the ends. A zero-length segment takes t = 0 and
// becomes a plain point distance, which the '.' glyph relies on to draw a dot.
float segmentDistance(float px, float py, float x0, float y0, float x1, float y1) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float l2 = dx * dx + dy * dy;
    const float t = l2 > 0.0f ? std::clamp(((px - x0) * dx + (py - y0) * dy) / l2, 0.0f, 1.0f) : 0.0f;
    return length(px - (x0 + t * dx), py - (y0 + t * dy));
}

// Rounds before clamping, so 127.5 gives 128. The limits are long literals because std::clamp
// needs the type that lround returns.
std::uint8_t byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

} // namespace

Shape roundRect(Box b, float r) {
    return [=](float x, float y) {
        const float cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        const float hx = (b.right - b.left) / 2 - r, hy = (b.bottom - b.top) / 2 - r;
        const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        return length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
    };
}

Shape circle(float cx, float cy, float radius) {
    return [=](float x, float y) { return length(x - cx, y - cy) - radius; };
}

// Taking the absolute value makes the old edge the middle of a band reaching width / 2 to each
// side, so the former inside becomes hollow.
Shape outline(Shape shape, float width) {
    return [=](float x, float y) { return std::fabs(shape(x, y)) - width / 2; };
}

Shape segment(float x0, float y0, float x1, float y1, float width) {
    return [=](float x, float y) { return segmentDistance(x, y, x0, y0, x1, y1) - width / 2; };
}

// Angles are degrees clockwise from up, and from must not exceed to: a sweep over the top is
// written 300 to 420, not 300 to 60.
Shape arc(float cx, float cy, float radius, float from, float to, float width) {
    const float a0 = from * kPi / 180, a1 = to * kPi / 180;
    const float ex0 = cx + radius * std::sin(a0), ey0 = cy - radius * std::cos(a0);
    const float ex1 = cx + radius * std::sin(a1), ey1 = cy - radius * std::cos(a1);
    return [=](float x, float y) {
        float a = std::atan2(x - cx, -(y - cy)); // clockwise from up
        // Bring the angle into [a0, a0 + 2π).
        while (a < a0) a += 2 * kPi;
        while (a >= a0 + 2 * kPi) a -= 2 * kPi;
        // Within the sweep the distance is to the ring; elsewhere it is to the nearer end point,
        // which gives the stroke round caps.
        if (a <= a1) return std::fabs(length(x - cx, y - cy) - radius) - width / 2;
        return std::min(length(x - ex0, y - ey0), length(x - ex1, y - ey1)) - width / 2;
    };
}

// The last point joins back to the first. Distance comes from the nearest edge and the sign from
// counting edges crossed by a ray to the right, so overlapping areas follow the even-odd rule. An
// empty list skips the loop and counts as far outside.
Shape polygon(std::vector<std::pair<float, float>> v) {
    return [v](float x, float y) {
        float d = 1e9f;
        bool inside = false;
        for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
            d = std::min(d, segmentDistance(x, y, v[j].first, v[j].second, v[i].first, v[i].second));
            // The one-sided comparison counts a vertex lying exactly on the ray once, and rules
            // out horizontal edges, so the division below never has a zero divisor.
            const bool crosses = (v[i].second > y) != (v[j].second > y);
            if (crosses && x < (v[j].first - v[i].first) * (y - v[i].second) / (v[j].second - v[i].second) + v[i].first)
                inside = !inside;
        }
        return inside ? -d : d;
    };
}

Shape unite(Shape a, Shape b) {
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}
// The sign stays exact, but near corners max can report less than the true distance, which shows
// when outline or glow uses values away from the edge.
Shape subtract(Shape a, Shape b) {
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}
Shape intersect(Shape a, Shape b) {
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

Paint solid(Color c) {
    return [=](float, float) { return c; };
}

// Clamping t lets gradients hold their end colours beyond their range. Alpha is interpolated like
// the other channels.
Color mix(Color a, Color b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return Color(byte(a.r + (b.r - a.r) * t), byte(a.g + (b.g - a.g) * t), byte(a.b + (b.b - a.b) * t),
                 byte(a.a + (b.a - a.a) * t));
}

Color withAlpha(Color c, int alpha) {
    c.a = static_cast<std::uint8_t>(std::clamp(alpha, 0, 255));
    return c;
}

// y0 and y1 must differ, since their difference is the divisor.
Paint vertical(Color top, float y0, Color bottom, float y1) {
    return [=](float, float y) { return mix(top, bottom, (y - y0) / (y1 - y0)); };
}

Paint radial(float cx, float cy, float radius, Color centre, Color edge) {
    return [=](float x, float y) { return mix(centre, edge, length(x - cx, y - cy) / radius); };
}

void fill(gui::Bitmap& bitmap, const Shape& shape, const Paint& paint, float opacity) {
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        for (int x = 0; x < bitmap.getWidth(); ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            // Turns distance into a one-pixel soft edge: -0.5 or less is full coverage, 0 is half,
            // and 0.2 gives 0.3, so a paint alpha of 200 becomes 60.
            const float coverage = std::clamp(0.5f - shape(px, py), 0.0f, 1.0f) * opacity;
            if (coverage <= 0.0f) continue;
            Color c = paint(px, py);
            c.a = byte(c.a * coverage);
            if (c.a > 0) bitmap.setPixel({x, y}, c);
        }
    }
}

void fill(gui::Bitmap& bitmap, const Shape& shape, Color color) { fill(bitmap, shape, solid(color)); }

// At a distance equal to softness the factor is exp(-2.5), about 0.08, so alpha 255 falls to 21.
void glow(gui::Bitmap& bitmap, const Shape& shape, Color color, float softness) {
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        for (int x = 0; x < bitmap.getWidth(); ++x) {
            const float d = shape(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            // A smooth falloff from the edge outwards (and full inside).
            const float t = d <= 0.0f ? 1.0f : std::exp(-(d * d) / (softness * softness / 2.5f));
            const int a = static_cast<int>(std::lround(color.a * t));
            if (a > 0) bitmap.setPixel({x, y}, withAlpha(color, a));
        }
    }
}

namespace {

// Glyphs on a grid 6 units high: advance width, then polylines of "x,y" points split by '|'.
struct Glyph {
    float advance;
    // Coordinates are in grid units with y growing downwards: 0 is the top of a capital and 6 the
    // baseline.
    std::vector<std::vector<std::pair<float, float>>> strokes;
};

// Holds capitals only, so callers convert with toupper before looking up. The table is built on
// the first call and then shared.
const std::map<char, Glyph>& glyphs() {
    static const std::map<char, Glyph> table = [] {
        const std::pair<char, const char*> source[] = {
            {'A', "4.4|0,6 2.2,0 4.4,6|0.8,4 3.6,4"},
            {'B', "4|0,3 3,3 4,4 4,5 3,6 0,6 0,0 2.8,0 3.8,0.9 3.8,2.1 2.8,3"},
            {'C', "4|4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5"},
            {'D', "4|0,0 0,6 2.4,6 4,4.4 4,1.6 2.4,0 0,0"},
            {'E', "3.6|3.6,0 0,0 0,6 3.6,6|0,3 3,3"},
            {'F', "3.6|3.6,0 0,0 0,6|0,3 3,3"},
            {'G', "4|4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,3.4 2.4,3.4"},
            {'H', "4|0,0 0,6|4,0 4,6|0,3 4,3"},
            {'I', "0|0,0 0,6"},
            {'J', "3.6|3.6,0 3.6,5 2.6,6 1,6 0,5"},
            {'K', "4|0,0 0,6|4,0 0,3.6|1.4,2.6 4,6"},
            {'L', "3.6|0,0 0,6 3.6,6"},
            {'M', "5|0,6 0,0 2.5,4 5,0 5,6"},
            {'N', "4|0,6 0,0 4,6 4,0"},
            {'O', "4.4|1.1,0 3.3,0 4.4,1.1 4.4,4.9 3.3,6 1.1,6 0,4.9 0,1.1 1.1,0"},
            {'P', "4|0,6 0,0 3,0 4,1 4,2 3,3 0,3"},
            {'Q', "4.4|1.1,0 3.3,0 4.4,1.1 4.4,4.9 3.3,6 1.1,6 0,4.9 0,1.1 1.1,0|2.6,4.4 4.6,6.4"},
            {'R', "4|0,6 0,0 3,0 4,1 4,2 3,3 0,3|2,3 4,6"},
            {'S', "4|4,1 3,0 1,0 0,1 0,2 1,3 3,3 4,4 4,5 3,6 1,6 0,5"},
            {'T', "4|0,0 4,0|2,0 2,6"},
            {'U', "4|0,0 0,5 1,6 3,6 4,5 4,0"},
            {'V', "4.4|0,0 2.2,6 4.4,0"},
            {'W', "5.6|0,0 1.4,6 2.8,1.6 4.2,6 5.6,0"},
            {'X', "4|0,0 4,6|4,0 0,6"},
            {'Y', "4.4|0,0 2.2,3 4.4,0|2.2,3 2.2,6"},
            {'Z', "4|0,0 4,0 0,6 4,6"},
            {'0', "4|1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0"},
            {'1', "2.4|0,1.2 1.4,0 1.4,6"},
            {'2', "4|0,1 1,0 3,0 4,1 4,2 0,6 4,6"},
            {'3', "4|0,0 4,0 2,2.6 3,2.6 4,3.6 4,5 3,6 1,6 0,5"},
            {'4', "4|3,6 3,0 0,4 4,4"},
            {'5', "4|4,0 0.2,0 0,2.7 3,2.7 4,3.7 4,5 3,6 0,6"},
            {'6', "4|3.6,0 1,0 0,1 0,5 1,6 3,6 4,5 4,4 3,3 0,3"},
            {'7', "4|0,0 4,0 1.4,6"},
            {'8', "4|1,3 0,2 0,1 1,0 3,0 4,1 4,2 3,3 1,3 0,4 0,5 1,6 3,6 4,5 4,4 3,3"},
            {'9', "4|4,3 1,3 0,2 0,1 1,0 3,0 4,1 4,5 3,6 0.4,6"},
            {'-', "3|0,3.2 3,3.2"},
            {'+', "4|0,3.2 4,3.2|2,1.2 2,5.2"},
            {'.', "0|0,6 0,6"},
            {'/', "3|0,6 3,0"},
            {' ', "2|"},
        };
        std::map<char, Glyph> out;
        for (const auto& [c, text] : source) {
            std::string s(text);
            Glyph g;
            std::size_t bar = s.find('|');
            g.advance = std::stof(s.substr(0, bar));
            // Each pass reads the stroke between one bar and the next; the last one runs to the
            // end of the string.
            while (bar != std::string::npos) {
                const std::size_t next = s.find('|', bar + 1);
                std::istringstream points(s.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1));
                std::vector<std::pair<float, float>> stroke;
                std::string p;
                while (points >> p) {
                    const std::size_t comma = p.find(',');
                    stroke.emplace_back(std::stof(p.substr(0, comma)), std::stof(p.substr(comma + 1)));
                }
                // The space glyph has nothing after its bar, so it keeps its advance but gets no
                // strokes.
                if (!stroke.empty()) g.strokes.push_back(stroke);
                bar = next;
            }
            out[c] = g;
        }
        return out;
    }();
    return table;
}

// Gap between glyphs in grid units, shared by textWidth and text so that measured and drawn widths
// agree.
constexpr float kSpacing = 1.7f;

} // namespace

// Adds no gap after the last character: "AB" at height 12 is (4.4 + 1.7 + 4) * 2 = 20.2. Stroke
// thickness is not included. The width of 3 for unknown characters must match the one in text.
float textWidth(const std::string& s, float capHeight) {
    const float unit = capHeight / 6.0f;
    float w = 0.0f;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto it = glyphs().find(static_cast<char>(std::toupper(static_cast<unsigned char>(s[i]))));
        w += (it == glyphs().end() ? 3.0f : it->second.advance) + (i + 1 < s.size() ? kSpacing : 0.0f);
    }
    return w * unit;
}

// x and y mark the top left of the capitals, before stroke thickness. Segments are worked out once
// here, so the returned closure only measures distances.
Shape text(const std::string& s, float x, float y, float capHeight, float strokeWidth) {
    const float unit = capHeight / 6.0f;
    std::vector<std::array<float, 4>> lines;
    float pen = x;
    for (char ch : s) {
        const auto it = glyphs().find(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
        if (it == glyphs().end()) {
            pen += (3.0f + kSpacing) * unit;
            continue;
        }
        for (const auto& stroke : it->second.strokes) {
            for (std::size_t i = 0; i < stroke.size(); ++i) {
                const auto& a = stroke[i];
                // Clamping the index lets a single-point stroke pair with itself and draw a dot,
                // while the check below stops longer strokes from adding an extra segment at their
                // end.
                const auto& b = stroke[std::min(i + 1, stroke.size() - 1)];
                if (i + 1 < stroke.size() || stroke.size() == 1)
                    lines.push_back({pen + a.first * unit, y + a.second * unit, pen + b.first * unit, y + b.second * unit});
            }
        }
        pen += (it->second.advance + kSpacing) * unit;
    }
    const float half = strokeWidth / 2;
    // The factor 1.1 leaves room for the tail of Q, which reaches 6.4 on the 6-unit grid.
    const float left = x - strokeWidth, top = y - strokeWidth, right = pen + strokeWidth, bottom = y + capHeight * 1.1f + strokeWidth;
    return [=](float px, float py) {
        // Skips the segment loop for distant pixels. The constant is no real distance, so a glow
        // on text ends at this box.
        if (px < left || px > right || py < top || py > bottom) return 1e3f;
        float d = 1e9f;
        for (const auto& l : lines) d = std::min(d, segmentDistance(px, py, l[0], l[1], l[2], l[3]));
        return d - half;
    };
}

} // namespace artwork
