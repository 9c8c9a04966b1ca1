/*
 * Evaluates curves at a pixel position, either by table lookup or as a cubic polynomial. A Cubic
 * is fitted first, which turns four points into the coefficients that evaluate then uses.
 */
#include "gui/Curve.h"

#include <algorithm>
#include <cmath>

namespace gui {

float Graph::evaluate(float x) const {
    if (!table || table->count <= 0 || !table->values) return 0;
    // Infinities take the nearer end and NaN the first value, since neither converts to an
    // integer.
    if (!std::isfinite(x)) return x > 0 ? table->values[table->count - 1] : table->values[0];
    // Clamping first keeps the conversion in range, and the wide type keeps the added offset from
    // overflowing.
    const long long i = static_cast<long long>(std::clamp(x, -4e9f, 4e9f)) + offset;
    if (i < 0) return table->values[0];
    if (i > table->count - 1) return table->values[table->count - 1];
    return table->values[i];
}

float Cubic::evaluate(float x) const {
    const double v = x;
    return static_cast<float>(a + b * v + c * v * v + d * v * v * v);
}

void Cubic::fit(PointF p0, PointF p1, PointF p2, PointF p3) {
    const double x0 = p0.x, y0 = p0.y, x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y, x3 = p3.x, y3 = p3.y;
    const double h = x2 - x1;
    double c1 = y1, c2 = y2;
    if (h > 0) {
        const double delta = y2 - y1;
        // Strict comparisons give both slopes the same sign, so their sum is never zero. For
        // points (0,0), (10,10), (20,30), c1 = 10 + 2/3 * 20 * 10 / 30 = 14.44, a slope of 1.33 at
        // p1.
        if ((y0 < y1 && y1 < y2) || (y0 > y1 && y1 > y2)) {
            // Harmonic mean of the two slopes.
            const double before = (y1 - y0) * h / std::max(x1 - x0, 1.0);
            c1 = y1 + (2.0 / 3.0) * delta * before / (delta + before);
        }
        if ((y1 < y2 && y2 < y3) || (y1 > y2 && y2 > y3)) {
            const double after = (y3 - y2) * h / std::max(x3 - x2, 1.0);
            c2 = y2 - (2.0 / 3.0) * delta * after / (delta + after);
        }
    }
    // The Bezier in u = (x - x1) / h, expanded into powers of x.
    const double k1 = 3 * (c1 - y1);
    const double k2 = 3 * (y1 - 2 * c1 + c2);
    const double k3 = y2 - y1 + 3 * (c1 - c2);
    // The floor of 1 avoids dividing by zero when p1 and p2 share an x.
    const double r = 1.0 / std::max(h, 1.0);
    const double s = -x1 * r;
    d = k3 * r * r * r;
    c = (3 * k3 * s + k2) * r * r;
    b = (3 * k3 * s * s + 2 * k2 * s + k1) * r;
    a = k3 * s * s * s + k2 * s * s + k1 * s + y1;
}

int sign(int v) { return (v > 0) - (v < 0); }

} // namespace gui
