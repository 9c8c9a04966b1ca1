#include "testhost/PngFile.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace {

void put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFF));
}

void chunk(std::string& out, const char* type, const std::string& data) {
    put32(out, uint32_t(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A zlib stream of stored blocks.
std::string storedStream(const std::string& raw) {
    std::string z("\x78\x01", 2);
    size_t done = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - done);
        const bool last = done + n == raw.size();
        z.push_back(char(last ? 1 : 0));
        z.push_back(char(n & 0xFF));
        z.push_back(char(n >> 8));
        z.push_back(char(~n & 0xFF));
        z.push_back(char((~n >> 8) & 0xFF));
        z.append(raw, done, n);
        done += n;
    } while (done < raw.size());
    put32(z, uint32_t(adler32(1, reinterpret_cast<const Bytef*>(raw.data()), uInt(raw.size()))));
    return z;
}

} // namespace

size_t RgbImage::countColours(size_t limit) const {
    std::set<uint32_t> seen;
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
        raw.push_back(0);
        raw.append(reinterpret_cast<const char*>(image.pixels.data()) + size_t(y) * size_t(image.width) * 3,
                   size_t(image.width) * 3);
    }
    std::string header;
    put32(header, uint32_t(image.width));
    put32(header, uint32_t(image.height));
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", storedStream(raw));
    chunk(png, "IEND", std::string());
    std::ofstream out(path, std::ios::binary);
    out.write(png.data(), std::streamsize(png.size()));
    return bool(out);
}
