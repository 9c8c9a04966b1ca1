/*
 * Measures a text and renders it into a bitmap on demand. A change only sets state to 2; asking
 * for a size measures and moves it to 1, and asking for the bitmap also renders and moves it to 0.
 * Measuring and drawing share the same font and flags, so the bitmap fits what is drawn.
 */
#include "gui/windows/WindowsText.h"

#include "foundation/TextEncoding.h"

#include <algorithm>

namespace gui {

WindowsText::~WindowsText() = default;

void WindowsText::update() {
    state = 2;
    Text::update();
}

LOGFONTW WindowsText::makeLogFont() const {
    LOGFONTW lf{};
    // A negative height asks for the character height without internal leading. The 96 dpi is
    // fixed: size 12 gives -16 on every screen.
    lf.lfHeight = -MulDiv(size, 96, 72);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic ? TRUE : FALSE;
    lf.lfUnderline = underline ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    // Asks for grey smoothing; ClearType would give each colour channel its own coverage.
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH;
    const Utf16String face = fontName.get().empty() ? Utf16String(L"Tahoma") : utf8ToUtf16(fontName.get());
    // Longer names are cut to leave room for the terminating zero.
    const std::size_t n = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
    std::copy_n(face.begin(), n, lf.lfFaceName);
    lf.lfFaceName[n] = 0;
    return lf;
}

HFONT WindowsText::createFont() const {
    const LOGFONTW lf = makeLogFont();
    return CreateFontIndirectW(&lf);
}

UINT WindowsText::getDrawFlags() const {
    UINT flags = DT_NOPREFIX;
    if (maxWidth > 0) {
        if (layoutMode == 1) flags |= DT_END_ELLIPSIS;
        if (layoutMode == 2) flags |= DT_WORDBREAK;
    }
    return flags;
}

void WindowsText::measure() {
    if (state != 2) return;
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = createFont();
    HGDIOBJ oldFont = SelectObject(dc, font);
    const Utf16String wide = utf8ToUtf16(text.get());
    RECT r{0, 0, maxWidth, 0};
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r, getDrawFlags() | DT_CALCRECT);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteDC(dc);
    width = std::max(0, static_cast<int>(r.right));
    // DT_CALCRECT can widen the rectangle past maxWidth, for instance for a single long word.
    if (maxWidth > 0) width = std::min(width, static_cast<int>(maxWidth));
    height = std::max(0, static_cast<int>(r.bottom));
    state = 1;
}

void WindowsText::refresh() {
    if (state == 0) return;
    measure();
    bitmap.setSize(width, height);
    renderText();
    state = 0;
}

void WindowsText::renderText() {
    if (!bitmap.getSection()) return;
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = createFont();
    HGDIOBJ oldFont = SelectObject(dc, font);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap.getSection());
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    RECT r{0, 0, width, height};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const Utf16String wide = utf8ToUtf16(text.get());
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r, getDrawFlags());
    // GDI may batch its drawing, so it must be flushed before the pixels are read directly.
    GdiFlush();
    // A font or bitmap still selected into a DC cannot be deleted properly, so the old objects go
    // back first.
    SelectObject(dc, oldBitmap);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteDC(dc);
    bitmap.colorizeCoverage(colour);
}

Bitmap* WindowsText::getBitmap() {
    refresh();
    return &bitmap;
}

int WindowsText::getHeight() {
    measure();
    return height;
}

int WindowsText::getWidth() {
    measure();
    return width;
}

} // namespace gui
