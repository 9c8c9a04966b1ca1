// Rectangles shrunk on all four sides.
#pragma once
#include "gui/Geometry.h"

namespace gui {

// r shrunk by inset on every side; all zero when nothing is left.
constexpr Rect insetOrEmpty(const Rect& r, int inset) {
    const Rect out(r.left + inset, r.top + inset, r.right - inset, r.bottom - inset);
    return out.isEmpty() ? Rect() : out;
}

} // namespace gui
