// Where controls get their images by name: the platform installs an opener (the plug-in module's
// resources on Windows, a folder in tests). Loading fails quietly into an empty image.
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
// Loads the named image into bitmap; an empty name, a missing or undecodable image leave it 0 x 0.
// True when an image was loaded.
bool loadImage(Bitmap& bitmap, std::string_view name);

} // namespace gui
