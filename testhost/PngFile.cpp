/*
 * Builds a PNG file in memory and writes it in one go. The pixel rows are gathered into one
 * buffer, compressed with zlib and wrapped, like the header and the end mark, in a chunk with
 * length and checksum. Nothing is written to disk unless the image size is consistent and the
 * compression succeeded.
 */
#include "testhost/PngFile.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace {

// Most significant byte first, as PNG requires: 258 is written as 0, 0, 1, 2.
void put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFF));
}

void chunk(std::string& out, const char* type, const std::string& data) {
    // The length counts the data alone, while the checksum below also covers the four type
    // letters.
    put32(out, uint32_t(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// The image data as a zlib stream, as small as zlib makes it; empty if zlib fails.
std::string compressedStream(const std::string& raw) {
    // compressBound gives the worst-case size; compress2 then overwrites size with the real
    // length, to which the string is cut.
    uLongf size = compressBound(uLong(raw.size()));
    std::string z(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return std::string();
    z.resize(size);
    return z;
}

} // namespace

size_t RgbImage::countColours(size_t limit) const {
    std::set<uint32_t> seen;
    // Each pixel is packed into one number as red, green, blue; the scan ends as soon as limit
    // colours are found.
    for (size_t i = 0; i + 2 < pixels.size() && seen.size() < limit; i += 3)
        seen.insert(uint32_t(pixels[i]) << 16 | uint32_t(pixels[i + 1]) << 8 | pixels[i + 2]);
    return seen.size();
}

bool writePngFile(const std::string& path, const RgbImage& image) {
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * size_t(image.height) * 3)
        return false;
    std::string raw;
    raw.reserve(size_t(image.height) * (size_t(image.width) * 3 + 1));
    for (int y = 0; y < image.height; ++y) {
        // Each row starts with a filter byte, 0 for unfiltered, hence the + 1 in the reserve: a 2
        // by 2 image takes 2 * (6 + 1) = 14 bytes.
        raw.push_back(0);
        raw.append(reinterpret_cast<const char*>(image.pixels.data()) + size_t(y) * size_t(image.width) * 3,
                   size_t(image.width) * 3);
    }
    std::string header;
    put32(header, uint32_t(image.width));
    put32(header, uint32_t(image.height));
    // The explicit length is needed because the text contains zero bytes, which would otherwise
    // end it early.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    const std::string data = compressedStream(raw);
    if (data.empty()) return false;
    chunk(png, "IDAT", data);
    chunk(png, "IEND", std::string());
    std::ofstream out(path, std::ios::binary);
    out.write(png.data(), std::streamsize(png.size()));
    return bool(out);
}
