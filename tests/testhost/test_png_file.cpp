// The test hosts' PNG files: a small image written, read back through zlib, pixel for pixel.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "testhost/PngFile.h"

namespace {

// Reads four bytes as a big-endian number, the order PNG uses. The uint8_t casts matter where char
// is signed: a byte of 0x80 or more would otherwise extend its sign over the higher bytes.
uint32_t get32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint8_t(s[at + 3]);
}

} // namespace

TEST(PngFile, WritesACompressedImageThatReadsBack) {
    RgbImage image;
    image.width = 37;
    image.height = 5;
    // The first 100 pixels are all (0, 20, 40), a run that compresses well. The other 85 differ
    // from each other, as i * 7 modulo 256 repeats only after 256 steps, so there are 1 + 85 = 86
    // colours.
    for (int i = 0; i < image.width * image.height; ++i)
        for (int c = 0; c < 3; ++c) image.pixels.push_back(uint8_t(i < 100 ? 20 * c : (i * 7 + c) & 0xFF));
    EXPECT_EQ(image.countColours(), 86u);
    const std::string path = testing::TempDir() + "png_file_test.png";
    ASSERT_TRUE(writePngFile(path, image));
    std::ifstream in(path, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    // 33 bytes are the 8-byte signature and the IHDR chunk, 12 + 13.
    ASSERT_GT(png.size(), 33u);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // IHDR, then the chunks with their checksums; the image data inflates to the filtered rows.
    std::string data;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = get32(png, at);
        const std::string type = png.substr(at + 4, 4);
        ASSERT_LE(at + 12 + length, png.size());
        const std::string body = png.substr(at + 4, 4 + length);
        // The checksum covers the type and the body, not the length field.
        EXPECT_EQ(get32(png, at + 8 + length), uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))))
            << type;
        if (type == "IHDR") {
            EXPECT_EQ(get32(png, at + 8), 37u);
            EXPECT_EQ(get32(png, at + 12), 5u);
        }
        // A PNG may split its zlib stream over several IDAT chunks, so they are joined before
        // inflating.
        if (type == "IDAT") data += png.substr(at + 8, length);
        at += 12 + length;
    }
    // A row is one filter byte and 37 * 3 colour bytes: 5 * 112 = 560 in all.
    const size_t rawSize = size_t(image.height) * (size_t(image.width) * 3 + 1);
    // Not stored: a run of equal pixels packs smaller than the rows it holds.
    EXPECT_LT(data.size(), rawSize);
    std::string raw(rawSize, '\0');
    // Holds the buffer's capacity going in and the number of bytes inflated coming out.
    uLongf size = uLongf(rawSize);
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                         uLong(data.size())),
              Z_OK);
    ASSERT_EQ(size, rawSize);
    for (int y = 0; y < image.height; ++y) {
        const size_t row = size_t(y) * (size_t(image.width) * 3 + 1);
        // Filter type 0 stores the row unchanged, so it compares directly with the pixels.
        EXPECT_EQ(raw[row], 0);
        EXPECT_EQ(raw.compare(row + 1, size_t(image.width) * 3,
                              reinterpret_cast<const char*>(image.pixels.data()) + size_t(y) * size_t(image.width) * 3,
                              size_t(image.width) * 3),
                  0)
            << "row " << y;
    }
}
