// Every image of the window, drawn by name.
#pragma once
#include "gui/MemoryBitmap.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace artwork {

struct Image {
    std::string name; // without ".png"
    std::unique_ptr<gui::MemoryBitmap> bitmap;
};

// All images in a fixed order; each drawn the same way on every run.
std::vector<Image> drawAll();

} // namespace artwork
