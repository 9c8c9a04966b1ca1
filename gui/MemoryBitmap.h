// A bitmap in plain memory with the Windows byte order (blue, green, red, transparency), for
// platform-neutral code, generators and tests.
#pragma once
#include "gui/Bitmap.h"

namespace gui {

class MemoryBitmap : public Bitmap {
public:
    MemoryBitmap() = default;
    MemoryBitmap(int width, int height) { setSize(width, height); }
    ~MemoryBitmap() override;

protected:
    Pixel colorToPixel(Color color) const override {
        return static_cast<Pixel>(color.b) | static_cast<Pixel>(color.g) << 8 | static_cast<Pixel>(color.r) << 16 |
               static_cast<Pixel>(color.a) << 24;
    }
    Color pixelToColor(Pixel pixel, int alpha) const override {
        return Color(static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                     static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(alpha));
    }
};

} // namespace gui
