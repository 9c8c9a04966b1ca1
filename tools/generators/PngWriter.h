// Writes 8-bit RGB or RGBA PNG files with zlib's deflate, for generators and test fixtures.
#pragma once
#include "gui/Color.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace png {

// Builds a complete PNG file in a string from a row-major array of pixels. encode() writes the
// signature and the header, then the optional chunks, and passes the rows filtered by scanlines()
// through deflateBytes() before cutting the result into IDAT chunks. chunk() adds the length and
// CRC around each payload. One Options value steers the whole run: its alpha flag sets both the
// colour type in the header and the bytes per pixel in the rows, and the two must agree.
struct Options {
    bool alpha = true;          // colour type 6, else 2
    int filter = 0;             // 0..4 for every row; -1 cycles 0..4 by row
    bool gamma = true;          // writes a gAMA chunk
    std::uint32_t gammaValue = 45455;
    std::size_t idatSize = 0;   // > 0 splits the image data into chunks of at most this many bytes
    bool extraChunk = false;    // a private chunk between gAMA and the image data
    bool badCrc = false;        // writes every CRC wrong
    int level = 9;
};

inline void put32(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xff));
}

// Exactly four characters are read from type. The length field counts data alone, while the CRC
// covers type and data, hence the joined body.
inline void chunk(std::string& out, const char* type, const std::string& data, bool badCrc = false) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    // Flipping all 32 bits guarantees a value that differs from the right CRC.
    put32(out, static_cast<std::uint32_t>(crc) ^ (badCrc ? 0xffffffffu : 0u));
}

// Picks the neighbour closest to a + b - c, ties going to a, then b. For a = 10, b = 20, c = 12: p
// = 18, the distances are 8, 2 and 6, so b wins.
inline int paethPredictor(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// The filtered scanlines (each with its filter byte) of straight-alpha pixels, row-major.
inline std::string scanlines(int width, int height, const std::vector<gui::Color>& pixels, const Options& o) {
    const int bpp = o.alpha ? 4 : 3;
    const std::size_t length = static_cast<std::size_t>(width) * bpp;
    std::string out;
    // The row above the first one counts as zeros.
    std::vector<unsigned char> previous(length, 0), current(length);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const gui::Color c = pixels[static_cast<std::size_t>(y) * width + x];
            unsigned char* p = &current[static_cast<std::size_t>(x) * bpp];
            p[0] = c.r, p[1] = c.g, p[2] = c.b;
            if (o.alpha) p[3] = c.a;
        }
        // With cycling, row 7 gets filter 7 % 5 = 2.
        const int filter = o.filter < 0 ? y % 5 : o.filter;
        out.push_back(static_cast<char>(filter));
        for (std::size_t i = 0; i < length; ++i) {
            const int left = i >= static_cast<std::size_t>(bpp) ? current[i - bpp] : 0;
            const int up = previous[i];
            const int upLeft = i >= static_cast<std::size_t>(bpp) ? previous[i - bpp] : 0;
            int predictor = 0;
            switch (filter) {
            case 1: predictor = left; break;
            case 2: predictor = up; break;
            case 3: predictor = (left + up) >> 1; break;
            case 4: predictor = paethPredictor(left, up, upLeft); break;
            default: break;
            }
            // Differences wrap modulo 256: 10 with predictor 20 is stored as 246.
            out.push_back(static_cast<char>((current[i] - predictor) & 0xff));
        }
        previous.swap(current);
    }
    return out;
}

inline std::string deflateBytes(const std::string& raw, int level) {
    // compressBound() gives the worst case; compress2() then lowers size to the bytes used.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), level) != Z_OK)
        throw std::runtime_error("deflate failed");
    out.resize(size);
    return out;
}

// A complete PNG file of straight-alpha pixels (row-major, width x height).
inline std::string encode(int width, int height, const std::vector<gui::Color>& pixels, const Options& o = {}) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    // The brace list keeps the three zero bytes, which a C string would end at.
    header += std::string{'\x08', static_cast<char>(o.alpha ? 6 : 2), '\0', '\0', '\0'};
    chunk(out, "IHDR", header, o.badCrc);
    if (o.gamma) {
        std::string g;
        put32(g, o.gammaValue);
        chunk(out, "gAMA", g, o.badCrc);
    }
    if (o.extraChunk) chunk(out, "prVt", "private data", o.badCrc);
    const std::string data = deflateBytes(scanlines(width, height, pixels, o), o.level);
    const std::size_t piece = o.idatSize > 0 ? o.idatSize : data.size();
    // With 250 bytes and pieces of 100 the chunks hold 100, 100 and 50.
    for (std::size_t at = 0; at < data.size() || at == 0; at += piece) {
        chunk(out, "IDAT", data.substr(at, piece), o.badCrc);
        if (data.empty()) break;
    }
    chunk(out, "IEND", "", o.badCrc);
    return out;
}

} // namespace png
