// A text measured and rendered with GDI: black on white into a DIB section, then turned into the
// text colour with the glyph coverage as alpha.
#pragma once
#include "gui/Text.h"
#include "gui/windows/WindowsBitmap.h"

#include <windows.h>

namespace gui {

class WindowsText : public Text {
public:
    WindowsText() = default;
    ~WindowsText() override;

    Bitmap* getBitmap() override;
    int getHeight() override;
    int getDrawOffset() override { return -1; }
    int getWidth() override;

    // The text's font; the caller deletes it (DeleteObject).
    HFONT createFont() const;
    // The LOGFONTW createFont uses.
    LOGFONTW makeLogFont() const;
    // DrawTextW flags of the layout.
    UINT getDrawFlags() const;

protected:
    void update() override;

private:
    void measure();
    void refresh();
    void renderText();

    WindowsBitmap bitmap;
    int height = 0;
    int state = 2; // 0 up to date, 1 measured, 2 must be measured
    int width = 0;
};

} // namespace gui
