#include "gui/ImageSource.h"

#include "gui/Bitmap.h"

#include <exception>

namespace gui {

namespace {
ImageOpener currentOpener = nullptr;
} // namespace

void setImageOpener(ImageOpener opener) { currentOpener = opener; }

bool loadImage(Bitmap& bitmap, std::string_view name) {
    bitmap.setSize(0, 0);
    if (name.empty() || !currentOpener) return false;
    std::unique_ptr<std::istream> stream = currentOpener(name);
    if (!stream) return false;
    try {
        bitmap.load(*stream);
        return true;
    } catch (const std::exception&) {
        bitmap.setSize(0, 0);
        return false;
    }
}

} // namespace gui
