// Antialiased shapes and a stroked capital font for the artwork generator. Shapes are signed
// distance functions; a pixel takes the paint with the coverage of its centre's distance.
#pragma once
#include "gui/Bitmap.h"
#include "gui/Color.h"

#include <functional>
#include <string>
#include <vector>

namespace artwork {

using gui::Color;

// Signed distance in pixels from a point to a shape's edge, negative inside.
using Shape = std::function<float(float x, float y)>;
// The colour at a point (straight alpha).
using Paint = std::function<Color(float x, float y)>;

struct Box {
    float left, top, right, bottom;
};

Shape roundRect(Box box, float radius);
Shape circle(float cx, float cy, float radius);
// A band of the given width centred on shape's edge.
Shape outline(Shape shape, float width);
Shape segment(float x0, float y0, float x1, float y1, float width);
// An arc of a circle, angles in degrees clockwise from straight up, with round ends.
Shape arc(float cx, float cy, float radius, float fromDegrees, float toDegrees, float width);
Shape polygon(std::vector<std::pair<float, float>> points);
Shape unite(Shape a, Shape b);
Shape subtract(Shape a, Shape b);
Shape intersect(Shape a, Shape b);

Paint solid(Color c);
// From top colour at y0 to bottom colour at y1.
Paint vertical(Color top, float y0, Color bottom, float y1);
// From the centre colour at distance 0 to the edge colour at radius.
Paint radial(float cx, float cy, float radius, Color centre, Color edge);

Color withAlpha(Color c, int alpha);
Color mix(Color a, Color b, float t);

// Blends paint over the bitmap where the shape covers it, scaled by opacity 0..1.
void fill(gui::Bitmap& bitmap, const Shape& shape, const Paint& paint, float opacity = 1.0f);
void fill(gui::Bitmap& bitmap, const Shape& shape, Color color);
// A soft shadow or glow: the shape's coverage blurred over softness pixels.
void glow(gui::Bitmap& bitmap, const Shape& shape, Color color, float softness);

// Capital letters, digits and " -./+": the text as one stroked shape, cap height in pixels,
// its top-left at (x, y).
Shape text(const std::string& s, float x, float y, float capHeight, float strokeWidth);
float textWidth(const std::string& s, float capHeight);

} // namespace artwork
