// Functions y = f(x) in pixels, drawn by the canvas's graphs: a table of values and a cubic that
// fits a smooth segment through four points.
#pragma once
#include "gui/Geometry.h"

#include <cstdint>

namespace gui {

class Curve {
public:
    virtual ~Curve() = default;
    virtual float evaluate(float x) const = 0;
};

// Values of a table, not owned: x (toward zero) + offset indexes it, held at both ends.
class Graph : public Curve {
public:
    struct Table {
        std::int32_t count = 0;
        const float* values = nullptr;
    };

    float evaluate(float x) const override;

    std::int32_t offset = 0;
    const Table* table = nullptr;
};

// y = a + b x + c x^2 + d x^3.
class Cubic : public Curve {
public:
    float evaluate(float x) const override;
    // The segment from p1 to p2, with slopes taken from the neighbours p0 and p3; flat at a local
    // extremum, so it never overshoots.
    void fit(PointF p0, PointF p1, PointF p2, PointF p3);

    double a = 0, b = 0, c = 0, d = 0;
};

int sign(int v);

} // namespace gui
