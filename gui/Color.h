// A colour of four bytes: red, green, blue, alpha.
#pragma once
#include <cstdint>

namespace gui {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;

    constexpr Color() = default;
    constexpr Color(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255)
        : r(red), g(green), b(blue), a(alpha) {}

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

static_assert(sizeof(Color) == 4, "a colour is four bytes");

} // namespace gui
