// Bitmaps of the Windows back end: pixels in the byte order GDI shows directly, and a bitmap whose
// pixels live in a DIB section so it can be selected into a device context.
#pragma once
#include "gui/opengl/AcceleratedRenderer.h"

#include <windows.h>

namespace gui {

// Pixels stored as bytes B, G, R, A.
class WindowsCompatibleBitmap : public AcceleratedBitmap {
public:
    WindowsCompatibleBitmap() = default;
    ~WindowsCompatibleBitmap() override;

protected:
    Pixel colorToPixel(Color color) const override;
    Color pixelToColor(Pixel pixel, int alpha) const override;
};

// The pixels are the memory of a top-down 32-bit DIB section.
class WindowsBitmap : public WindowsCompatibleBitmap {
public:
    WindowsBitmap() = default;
    WindowsBitmap(int width, int height) { setSize(width, height); }
    ~WindowsBitmap() override;

    HBITMAP getSection() const { return section; }
    // Copies the whole bitmap to point of dc (SRCCOPY).
    void blitTo(HDC dc, Point point);

protected:
    Pixel* allocatePixels(int pixelWidth, int pixelHeight) override;
    void freePixels() override;

private:
    HBITMAP section = nullptr;
};

} // namespace gui
