// Rectangles and points of the toolkit, in pixels. Right and bottom are exclusive.
#pragma once
#include <algorithm>
#include <cstdint>

namespace gui {

struct Point {
    std::int32_t x = 0, y = 0;

    constexpr Point() = default;
    constexpr Point(std::int32_t x, std::int32_t y) : x(x), y(y) {}

    friend constexpr bool operator==(const Point&, const Point&) = default;
    friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
};

// A point of the line operation, in fractional pixels.
struct PointF {
    float x = 0.0f, y = 0.0f;

    constexpr PointF() = default;
    constexpr PointF(float x, float y) : x(x), y(y) {}

    friend constexpr bool operator==(const PointF&, const PointF&) = default;
};

struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;

    constexpr Rect() = default;
    constexpr Rect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
        : left(left), top(top), right(right), bottom(bottom) {}

    constexpr std::int32_t width() const { return right - left; }
    constexpr std::int32_t height() const { return bottom - top; }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    constexpr Point topLeft() const { return {left, top}; }
    constexpr bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

    constexpr Rect offset(std::int32_t dx, std::int32_t dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    constexpr Rect offset(Point d) const { return offset(d.x, d.y); }

    // This rectangle limited to b. With b empty: the empty rectangle at this one's top-left
    // corner. This rectangle itself may be empty; the result then draws nothing.
    constexpr Rect clip(const Rect& b) const {
        if (b.isEmpty()) return {left, top, left, top};
        return {std::max(left, b.left), std::max(top, b.top), std::min(right, b.right), std::min(bottom, b.bottom)};
    }

    // The bounding box of both; an empty rectangle adds nothing.
    constexpr Rect unite(const Rect& b) const {
        if (b.isEmpty()) return *this;
        if (isEmpty()) return b;
        return {std::min(left, b.left), std::min(top, b.top), std::max(right, b.right), std::max(bottom, b.bottom)};
    }

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

} // namespace gui
