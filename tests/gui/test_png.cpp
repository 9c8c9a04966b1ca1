/*
 * Checks how a bitmap loads PNG data, using files built in memory. Whole images come from
 * png::encode, while broken or unusual ones are put together chunk by chunk with fileOf and
 * header, or made by changing or cutting a good file. They go through Bitmap::load, mostly by way
 * of load or errorOf, and the tests compare pixels, the alpha flag or the text of the EBitmap
 * thrown. One small image and its compressed rows are shared by many cases, so that a case differs
 * from a loadable file only in what it tests.
 */
#include "gui/BitmapFiler.h"
#include "gui/MemoryBitmap.h"
#include "tools/generators/PngWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using gui::Color;

namespace {

// The seed fixes the image from run to run. With alpha, about a third of the pixels are made fully
// opaque and the rest get any alpha; without it all are 255. The order in which the channels draw
// their numbers is up to the compiler, so compare results with the returned vector and not with
// stored values.
std::vector<Color> randomImage(int w, int h, bool alpha, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Color> px(static_cast<std::size_t>(w) * h);
    for (Color& c : px) {
        c = Color(static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                  alpha ? static_cast<std::uint8_t>(rng() % 3 == 0 ? 255 : rng()) : 255);
    }
    return px;
}

void load(gui::Bitmap& b, const std::string& bytes) {
    std::istringstream in(bytes);
    b.load(in);
}

// Turns the outcome into text that a table can compare. Only EBitmap is caught, so any other
// exception from the reader fails the test by itself.
std::string errorOf(const std::string& bytes) {
    gui::MemoryBitmap b;
    try {
        load(b, bytes);
    } catch (const gui::EBitmap& e) {
        return e.what();
    }
    return "no error";
}

// Replaces the bytes at a position of a file.
std::string patched(std::string file, std::size_t at, const std::string& bytes) {
    // As many bytes are removed as are put in, so the length of the file and all later offsets
    // stay the same.
    file.replace(at, bytes.size(), bytes);
    return file;
}

std::string be32(std::uint32_t v) {
    std::string s;
    png::put32(s, v);
    return s;
}

// A file built from chunks after the signature.
std::string fileOf(const std::vector<std::pair<const char*, std::string>>& chunks) {
    // Nothing but the signature is added, so a case can leave out, repeat or misplace any chunk,
    // IEND included.
    std::string out("\x89PNG\r\n\x1a\n", 8);
    for (const auto& [type, data] : chunks) png::chunk(out, type, data);
    return out;
}

// Builds the 13 bytes of IHDR: two 4-byte sizes and five single bytes. The defaults describe a
// file the reader accepts, 8 bits per channel with alpha, so a case names only the field it
// spoils.
std::string header(std::uint32_t w, std::uint32_t h, int depth = 8, int type = 6, int compression = 0, int filter = 0,
                   int interlace = 0) {
    return be32(w) + be32(h) +
           std::string{static_cast<char>(depth), static_cast<char>(type), static_cast<char>(compression),
                       static_cast<char>(filter), static_cast<char>(interlace)};
}

const std::vector<Color> kSmall = randomImage(3, 2, true, 1);
// Must stay below kSmall: globals of one file are initialised from top to bottom, and this one
// reads the pixels.
const std::string kSmallData = png::deflateBytes(png::scanlines(3, 2, kSmall, {}), 9);

} // namespace

TEST(PngReader, RoundTripsThroughEveryFilterAndLayout) {
    struct Variant {
        const char* name;
        png::Options options;
    };
    std::vector<Variant> variants;
    // 0 to 4 are the five row filters of PNG; -1 is one more setting of the writer.
    for (int filter = -1; filter <= 4; ++filter) {
        png::Options o;
        o.filter = filter;
        variants.push_back({"filter", o});
    }
    png::Options split;
    split.filter = -1;
    // Seven bytes per IDAT cut the compressed stream at arbitrary places, so the reader has to
    // carry its state across chunk borders.
    split.idatSize = 7;
    split.extraChunk = true;
    variants.push_back({"split IDAT and a chunk before it", split});
    png::Options crc = split;
    // Such a file must still load with the right pixels: the reader is expected not to refuse
    // wrong CRCs.
    crc.badCrc = true;
    variants.push_back({"wrong CRCs", crc});
    png::Options big = split;
    big.idatSize = 3000; // larger than the reader's input buffer
    // Level 0 stores the rows uncompressed. The image with alpha then has 19 * (1 + 37 * 4) = 2831
    // bytes of rows, which fit in a single IDAT.
    big.level = 0;
    variants.push_back({"stored blocks", big});

    for (bool alpha : {true, false}) {
        const int w = 37, h = 19;
        const std::vector<Color> image = randomImage(w, h, alpha, alpha ? 2 : 3);
        // The variant is copied because its alpha option is set for this pass only.
        for (Variant v : variants) {
            v.options.alpha = alpha;
            gui::MemoryBitmap b;
            load(b, png::encode(w, h, image, v.options));
            ASSERT_EQ(b.getWidth(), w);
            ASSERT_EQ(b.getHeight(), h);
            EXPECT_EQ(b.hasAlpha.get(), alpha) << v.name;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(b.row(y)[x], b.toPixel(image[static_cast<std::size_t>(y) * w + x]))
                        << v.name << " filter " << v.options.filter << " alpha " << alpha << " at " << x << "," << y;
        }
    }
}

// The pixel at x holds the value x in all channels, so the loaded row shows the reader's gamma
// mapping directly. One bitmap is used for all three loads.
TEST(PngReader, GammaExponents) {
    std::vector<Color> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[i] = Color(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i));
    png::Options o;
    o.alpha = false;
    gui::MemoryBitmap b;
    // 45455: every value maps to itself.
    load(b, png::encode(256, 1, ramp, o));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(b.getPixel({i, 0}).g, i) << i;
    // Without gAMA most values lose one.
    o.gamma = false;
    load(b, png::encode(256, 1, ramp, o));
    const int in[5] = {0, 1, 128, 254, 255}, out[5] = {0, 0, 127, 253, 255};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(b.getPixel({in[k], 0}).r, out[k]) << in[k];
    // And back: the table is rebuilt for the other exponent.
    o.gamma = true;
    load(b, png::encode(256, 1, ramp, o));
    EXPECT_EQ(b.getPixel({128, 0}).r, 128);
}

TEST(PngReader, HasAlphaOnlyWhenSomePixelIsTransparent) {
    std::vector<Color> opaque(4, Color(1, 2, 3, 255));
    gui::MemoryBitmap b;
    load(b, png::encode(2, 2, opaque, {}));
    EXPECT_FALSE(b.hasAlpha.get());
    // In a bitmap without alpha the top byte of a stored pixel is 0, not 255.
    EXPECT_EQ(b.row(1)[1] >> 24, 0u);
    // The smallest possible step from opaque, in the last pixel, so the reader has to look at the
    // whole image.
    opaque[3].a = 254;
    load(b, png::encode(2, 2, opaque, {}));
    EXPECT_TRUE(b.hasAlpha.get());
}

// The reader must count from where the stream stands, here 4, and not from its start. Setting the
// size and filling in the pixels must reach listeners as a single change.
TEST(PngReader, LoadsFromTheStreamPositionAndNotifiesOnce) {
    struct Counter {
        int n = 0;
        void changed(NotifyEvent::Argument) { ++n; }
    } counter;
    const std::string file = "junk" + png::encode(3, 2, kSmall, {});
    std::istringstream in(file);
    in.seekg(4);
    gui::MemoryBitmap b;
    b.changed.addListener(&counter, &Counter::changed);
    b.load(in);
    EXPECT_EQ(counter.n, 1);
    EXPECT_EQ(b.getWidth(), 3);
}

// The three texts separate a wrong signature, a header with a layout or size the reader does not
// take, and a broken file. The cases with only an IHDR show that the header is judged before any
// image data is looked for.
TEST(PngReader, RejectionTable) {
    const std::string good = png::encode(3, 2, kSmall, {});
    const std::string gama45455 = be32(45455);
    // 4097 x 4096 is just over 2^24 pixels while each side is far below 16385, so there the
    // product is refused. A row of 0x40000000 pixels at 4 bytes is 2^32 bytes, which would wrap to
    // 0 in 32 bits. Offset 33 is the length field of the second chunk: 8 bytes of signature plus 4
    // + 4 + 13 + 4 for IHDR.
    struct Case {
        const char* name;
        std::string file;
        const char* error;
    } cases[] = {
        {"not an image", "GIF89a...........", "Unknown file format"},
        {"empty stream", "", "Unknown file format"},
        {"signature only", good.substr(0, 8), "Invalid PNG image"},
        {"first chunk not IHDR", fileOf({{"gAMA", gama45455}, {"IHDR", header(3, 2)}}), "Invalid PNG image"},
        {"IHDR too short", fileOf({{"IHDR", header(3, 2).substr(0, 12)}, {"IDAT", kSmallData}}), "Invalid PNG image"},
        {"IHDR too long", fileOf({{"IHDR", header(3, 2) + "x"}, {"IDAT", kSmallData}}), "Invalid PNG image"},
        {"palette", fileOf({{"IHDR", header(3, 2, 8, 3)}}), "Unsupported PNG format"},
        {"grey", fileOf({{"IHDR", header(3, 2, 8, 0)}}), "Unsupported PNG format"},
        {"grey with alpha", fileOf({{"IHDR", header(3, 2, 8, 4)}}), "Unsupported PNG format"},
        {"16-bit", fileOf({{"IHDR", header(3, 2, 16, 6)}}), "Unsupported PNG format"},
        {"interlaced", fileOf({{"IHDR", header(3, 2, 8, 6, 0, 0, 1)}}), "Unsupported PNG format"},
        {"compression 1", fileOf({{"IHDR", header(3, 2, 8, 6, 1)}}), "Unsupported PNG format"},
        {"filter method 1", fileOf({{"IHDR", header(3, 2, 8, 6, 0, 1)}}), "Unsupported PNG format"},
        {"zero width", fileOf({{"IHDR", header(0, 2)}}), "Unsupported PNG format"},
        {"zero height", fileOf({{"IHDR", header(3, 0)}}), "Unsupported PNG format"},
        {"width too large", fileOf({{"IHDR", header(16385, 1)}}), "Unsupported PNG format"},
        {"negative width", fileOf({{"IHDR", header(0x80000000u, 1)}}), "Unsupported PNG format"},
        {"area too large", fileOf({{"IHDR", header(4097, 4096)}}), "Unsupported PNG format"},
        {"largest row overflows 32 bits", fileOf({{"IHDR", header(0x40000000u, 1)}}), "Unsupported PNG format"},
        {"gAMA zero", fileOf({{"IHDR", header(3, 2)}, {"gAMA", be32(0)}, {"IDAT", kSmallData}}), "Invalid PNG image"},
        {"gAMA too long", fileOf({{"IHDR", header(3, 2)}, {"gAMA", gama45455 + "xxxx"}, {"IDAT", kSmallData}}), "Invalid PNG image"},
        {"gAMA too short", fileOf({{"IHDR", header(3, 2)}, {"gAMA", "ab"}, {"IDAT", kSmallData}}), "Invalid PNG image"},
        {"IEND before IDAT", fileOf({{"IHDR", header(3, 2)}, {"IEND", ""}, {"IDAT", kSmallData}}), "Invalid PNG image"},
        {"no IDAT, stream ends", fileOf({{"IHDR", header(3, 2)}, {"tEXt", "abc"}}), "Invalid PNG image"},
        {"image data continues in another chunk",
         fileOf({{"IHDR", header(3, 2)}, {"IDAT", kSmallData.substr(0, 5)}, {"tEXt", "x"}, {"IDAT", kSmallData.substr(5)}}),
         "Invalid PNG image"},
        {"image data ends early", fileOf({{"IHDR", header(3, 2)}, {"IDAT", kSmallData.substr(0, kSmallData.size() - 6)}, {"IEND", ""}}),
         "Invalid PNG image"},
        {"stream ends inside IDAT", good.substr(0, good.size() - 20), "Invalid PNG image"},
        {"data for fewer rows", fileOf({{"IHDR", header(3, 3)}, {"IDAT", kSmallData}, {"IEND", ""}}), "Invalid PNG image"},
        {"not zlib data", fileOf({{"IHDR", header(3, 2)}, {"IDAT", std::string(40, '\x55')}}), "Invalid PNG image"},
        {"chunk length near 2^32", patched(good, 33, be32(0xfffffff0u)), "Invalid PNG image"},
        {"chunk length 2^31", patched(good, 33, be32(0x80000000u)), "Invalid PNG image"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.file), c.error) << c.name;
    // The counterpart to the table: the unchanged file loads, so the cut and patched copies fail
    // because of the change.
    EXPECT_EQ(errorOf(good), "no error");
}

// 0x7fffffff is the largest length below the refused 2^31. The chunk's data starts at 33 + 8 = 41,
// so adding the length to the position exceeds a signed 32-bit number.
TEST(PngReader, SkippedChunkLengthCannotWrapThePosition) {
    // A chunk before IDAT claims 0x7fffffff bytes: the walk seeks beyond the end and stops.
    const std::string file = fileOf({{"IHDR", header(3, 2)}}) + be32(0x7fffffffu) + "tEXt" + "short";
    EXPECT_EQ(errorOf(file), "Invalid PNG image");
}

TEST(PngReader, EveryTruncationAndHugeSizeEndsInAnError) {
    const auto start = std::chrono::steady_clock::now();
    png::Options o;
    o.filter = -1;
    o.idatSize = 50;
    o.extraChunk = true;
    const std::string files[] = {png::encode(24, 16, randomImage(24, 16, true, 9), o),
                                 png::encode(9, 30, randomImage(9, 30, false, 8), [] {
                                     png::Options rgb;
                                     rgb.alpha = false;
                                     return rgb;
                                 }())};
    int errors = 0;
    // The 16 bytes kept out of the cuts are the last CRC and the 12 bytes of IEND. Adding 16 to n,
    // rather than subtracting it from the unsigned size, cannot wrap for a short file.
    for (const std::string& file : files) {
        // Cut before the last CRC and IEND: every shorter file lacks some image data.
        for (std::size_t n = 0; n + 16 < file.size(); ++n) {
            const std::string e = errorOf(file.substr(0, n));
            ASSERT_NE(e, "no error") << n;
            ++errors;
        }
    }
    // Headers of large sizes followed by far too little data.
    for (std::uint32_t side : {4096u, 8192u, 16384u, 65535u, 0x7fffffffu, 0xffffffffu}) {
        // Each pair is tried both ways round, so a limit that held only for the width or only for
        // the height would show.
        for (std::uint32_t other : {1u, 2u, 4096u}) {
            const std::string file = fileOf({{"IHDR", header(side, other)}, {"gAMA", be32(45455)}, {"IDAT", kSmallData}});
            EXPECT_NE(errorOf(file), "no error") << side << " x " << other;
            EXPECT_NE(errorOf(fileOf({{"IHDR", header(other, side)}, {"IDAT", kSmallData}})), "no error");
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Guards the test itself: if the files became tiny, the loop would pass with hardly any cuts
    // tried. The time limit covers both loops and catches work that grows with the claimed size
    // instead of the data present.
    EXPECT_GT(errors, 500);
    EXPECT_LT(seconds, 2.0);
}

namespace {

// A bitmap whose pixel memory can never be had.
class NoMemoryBitmap : public gui::MemoryBitmap {
protected:
    // Throws what a failed new would throw, so the test needs no huge image to reach that path.
    gui::Pixel* allocatePixels(int, int) override { throw std::bad_alloc(); }
};

} // namespace

// The reader must turn std::bad_alloc into EBitmap. Only EBitmap is caught here, so an
// untranslated exception fails the test, as does a load that succeeds and reaches FAIL.
TEST(PngReader, AllocationFailureIsABitmapError) {
    NoMemoryBitmap b;
    std::istringstream in(png::encode(3, 2, kSmall, {}));
    try {
        b.load(in);
        FAIL() << "no error";
    } catch (const gui::EBitmap& e) {
        EXPECT_STREQ(e.what(), "Out of memory");
    }
    // The bitmap keeps its new size without pixels.
    EXPECT_EQ(b.getWidth(), 3);
    // After such a failure a size above zero does not mean there are pixels, so callers have to
    // check the pointer.
    EXPECT_EQ(b.getPixels(), nullptr);
}
