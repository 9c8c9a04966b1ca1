// Installs an image opener that reads the generated artwork folder.
#pragma once
#include "gui/ImageSource.h"

#include <fstream>
#include <memory>
#include <string>

namespace guitest {

inline std::unique_ptr<std::istream> openArtwork(std::string_view name) {
    std::string file(name);
    if (file.find('.') == std::string::npos) file += ".png";
    auto in = std::make_unique<std::ifstream>(std::string(ORVELLA_ARTWORK_DIR) + "/" + file, std::ios::binary);
    if (!*in) return nullptr;
    return in;
}

struct ArtworkOpener {
    ArtworkOpener() { gui::setImageOpener(&openArtwork); }
    ~ArtworkOpener() { gui::setImageOpener(nullptr); }
};

} // namespace guitest
