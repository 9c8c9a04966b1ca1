/*
 * Converts colours to 32-bit pixels and keeps a bitmap's pixels in a DIB section. The base class
 * asks for memory through allocatePixels and gives it back through freePixels, both of which work
 * on the single section handle that blitTo later selects into a temporary device context.
 */
#include "gui/windows/WindowsBitmap.h"

#include <new>

namespace gui {

WindowsCompatibleBitmap::~WindowsCompatibleBitmap() = default;

Pixel WindowsCompatibleBitmap::colorToPixel(Color color) const {
    // Red 0x11, green 0x22, blue 0x33 and alpha 0x44 give 0x44112233, which little-endian memory
    // holds as 33 22 11 44.
    return static_cast<Pixel>(color.b) | static_cast<Pixel>(color.g) << 8 | static_cast<Pixel>(color.r) << 16 |
           static_cast<Pixel>(color.a) << 24;
}

Color WindowsCompatibleBitmap::pixelToColor(Pixel pixel, int alpha) const {
    return Color(static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                 static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(alpha));
}

WindowsBitmap::~WindowsBitmap() {
    // Frees the section through the override (the base would free plain memory).
    setSize(0, 0);
}

Pixel* WindowsBitmap::allocatePixels(int pixelWidth, int pixelHeight) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = pixelWidth;
    info.bmiHeader.biHeight = -pixelHeight; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biXPelsPerMeter = 1000;
    info.bmiHeader.biYPelsPerMeter = 1000;
    void* bits = nullptr;
    section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section || !bits) {
        if (section) DeleteObject(section);
        section = nullptr;
        // The handle is null again before the throw, so a later freePixels or blitTo finds nothing
        // to use.
        throw std::bad_alloc();
    }
    return static_cast<Pixel*>(bits);
}

void WindowsBitmap::freePixels() {
    if (section) DeleteObject(section);
    section = nullptr;
}

void WindowsBitmap::blitTo(HDC dc, Point point) {
    if (!section) return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, section);
    BitBlt(dc, point.x, point.y, getWidth(), getHeight(), memory, 0, 0, SRCCOPY);
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(memory, old);
    DeleteDC(memory);
}

} // namespace gui
