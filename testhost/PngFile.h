// Writes 8-bit RGB images as PNG files (zlib-compressed) for screenshots of the test hosts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // rows top to bottom, 3 bytes per pixel

    // The number of distinct colours, counted up to limit.
    size_t countColours(size_t limit = 256) const;
};

bool writePngFile(const std::string& path, const RgbImage& image);
