// Where controls get their images by name: the platform installs an opener (the plug-in module's
// resources on Windows, a folder in tests). A failed load leaves an empty image, which keeps the
// window usable, and is reported once per name.
#pragma once
#include <istream>
#include <memory>
#include <string_view>

namespace gui {

class Bitmap;

// A stream of the image file named name ("KnobSmallBackNormal.png" or without the extension),
// or null when there is none.
using ImageOpener = std::unique_ptr<std::istream> (*)(std::string_view name);

void setImageOpener(ImageOpener opener);

// Told of an image that could not be loaded (missing, or not a readable image), once per name.
using ImageFailureReporter = void (*)(std::string_view name, const char* reason);
// Installs the reporter (null: standard error) and forgets the names reported so far.
void setImageFailureReporter(ImageFailureReporter reporter);
// Loads the named image into bitmap; an empty name, a missing or undecodable image leave it 0 x 0.
// True when an image was loaded.
bool loadImage(Bitmap& bitmap, std::string_view name);
// Whether the opener has the named image; for optional artwork, whose absence is no failure.
bool imageExists(std::string_view name);

} // namespace gui
