/*
 * Blits a text's bitmap at the given point, moved down by its draw offset; a missing or empty
 * bitmap draws nothing.
 */
#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Text.h"

namespace gui {

void Canvas::drawText(Text& text, Point at, int alpha) {
    Bitmap* bitmap = text.getBitmap();
    if (!bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0) return;
    at.y += text.getDrawOffset();
    blit(*bitmap, Rect(at.x, at.y, at.x + bitmap->getWidth(), at.y + bitmap->getHeight()), Point(), alpha);
}

} // namespace gui
