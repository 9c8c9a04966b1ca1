// The PNG reader: 8-bit RGB or RGBA, not interlaced. Image data is inflated with zlib a row at a
// time; CRCs are not checked. Built for outside input: sizes are bounded before anything is
// allocated, every read is checked, and a chunk walk ends at the end of the stream.
#include "gui/BitmapFiler.h"

#include <zlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace gui {

namespace {

// Compared twice: the factory uses it to recognise the format, and decodeImage() reads it again
// because load() rewinds the stream in between.
constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// The largest image the reader decodes, in pixels (64 MiB of pixels, 4096 x 4096).
constexpr std::uint64_t kMaxImagePixels = std::uint64_t(1) << 24;
// Chunk lengths above this are not valid PNG.
constexpr std::uint32_t kMaxChunkLength = 0x7fffffffu;

const char* const kInvalidImage = "Invalid PNG image";
const char* const kUnsupported = "Unsupported PNG format";

std::uint32_t bigEndian32(const unsigned char* p) {
    // Widened before the shift, since a byte of 0x80 or more shifted by 24 would overflow int.
    // Bytes 0, 0, 1, 2 give 258.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

// The gamma table, shared by every reader and rebuilt only for another exponent.
struct GammaTable {
    std::mutex lock;
    float exponent = -1.0f;
    float factor = 1.0f;
    std::array<std::int32_t, 256> entries{};
};

GammaTable& gammaTable() {
    static GammaTable table;
    return table;
}

// A copy of the table for exponent × the gamma factor.
std::array<std::int32_t, 256> gammaEntries(float exponent) {
    GammaTable& table = gammaTable();
    // The copy is made under the lock, so a decoder keeps steady values while another thread
    // rebuilds the table.
    std::lock_guard<std::mutex> guard(table.lock);
    // The stored exponent includes the factor, so a new factor also causes a rebuild.
    exponent *= table.factor;
    if (std::fabs(exponent - table.exponent) > 1.1920929e-07f) {
        // The ends stay fixed and the middle bends: with exponent 2, 0 and 255 map to themselves
        // and 128 to 64.
        for (int i = 0; i < 256; ++i)
            table.entries[i] = static_cast<std::int32_t>(std::pow(static_cast<float>(i) / 255.0f, exponent) * 255.0f);
        table.exponent = exponent;
    }
    return table.entries;
}

// Picks the neighbour nearest to left + up - upLeft. Left 10, up 20 and upLeft 12 give 18, at
// distances 8, 2 and 6, so up wins. Ties go to left, then up; the PNG format fixes that order, so
// it must not change.
int paeth(int left, int up, int upLeft) {
    const int p = left + up - upLeft;
    const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
    if (pa <= pb && pa <= pc) return left;
    if (pb <= pc) return up;
    return upLeft;
}

// Restores one row in place. The first byte names the filter and the data follows; previous must
// be the row above after its own restoring, or zeros for the top row. Bytes wrap at 256, so 200 +
// 100 gives 44.
void unfilter(unsigned char* row, const unsigned char* previous, std::size_t length, int bpp) {
    unsigned char* data = row + 1;
    const unsigned char* up = previous + 1;
    switch (row[0]) {
    case 1:
        // Starts at the second pixel, as the first has nothing to its left. Going forward matters:
        // data[i - bpp] must already be restored.
        for (std::size_t i = static_cast<std::size_t>(bpp); i < length; ++i) data[i] = static_cast<unsigned char>(data[i] + data[i - bpp]);
        break;
    case 2:
        for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<unsigned char>(data[i] + up[i]);
        break;
    case 3:
        for (std::size_t i = 0; i < length; ++i) {
            const int left = i >= static_cast<std::size_t>(bpp) ? data[i - bpp] : 0;
            // The sum is taken in int, so its ninth bit survives: 200 and 101 average to 150.
            data[i] = static_cast<unsigned char>(data[i] + ((left + up[i]) >> 1));
        }
        break;
    case 4:
        for (std::size_t i = 0; i < length; ++i) {
            const bool first = i < static_cast<std::size_t>(bpp);
            data[i] = static_cast<unsigned char>(data[i] + paeth(first ? 0 : data[i - bpp], up[i], first ? 0 : up[i - bpp]));
        }
        break;
    default:
        break;
    }
}

// Decodes one PNG into the bitmap. Chunks are found by position: readChunkHeader() seeks to
// nextChunk and moves it on, so whatever a step leaves unread is skipped, and a step can hand a
// chunk back by restoring nextChunk.
class PNGFiler : public BitmapFiler {
public:
    explicit PNGFiler(Bitmap& bitmap) : bitmap(bitmap) {}
    ~PNGFiler() override {
        // Still set only if decoding threw midway; readImageData() otherwise frees it itself.
        if (zstream) inflateEnd(zstream.get());
    }

    void decode(std::istream& in) override {
        stream = &in;
        try {
            decodeImage();
        } catch (const std::bad_alloc&) {
            throw EBitmap("Out of memory");
        } catch (const std::ios_base::failure&) {
            throw EBitmap(kInvalidImage);
        }
    }

private:
    void decodeImage() {
        unsigned char signature[8];
        if (!readExactly(signature, 8) || std::memcmp(signature, kSignature, 8) != 0) throw EBitmap("Invalid PNG signature");
        // The position is absolute, so the image may begin anywhere in the stream.
        nextChunk = static_cast<std::uint64_t>(stream->tellg());

        readHeader();
        readGamma();
        readImageData();
    }

    void readHeader() {
        readChunkHeader();
        if (!isType("IHDR") || chunkLength != 13) throw EBitmap(kInvalidImage);
        unsigned char h[13];
        if (!readExactly(h, 13)) throw EBitmap(kInvalidImage);
        const std::uint32_t w = bigEndian32(h), hgt = bigEndian32(h + 4);
        const int depth = h[8], type = h[9];
        if (w < 1 || hgt < 1 || depth != 8 || (type != 2 && type != 6) || h[10] != 0 || h[11] != 0 || h[12] != 0)
            throw EBitmap(kUnsupported);
        // The product is taken in 64 bits and checked before setSize() allocates: 5000 x 5000 is
        // 25,000,000 and exceeds 16,777,216.
        if (w > static_cast<std::uint32_t>(kMaxImageSide) || hgt > static_cast<std::uint32_t>(kMaxImageSide) ||
            std::uint64_t(w) * hgt > kMaxImagePixels)
            throw EBitmap(kUnsupported);
        imageWidth = static_cast<int>(w);
        imageHeight = static_cast<int>(hgt);
        bytesPerPixel = type == 2 ? 3 : 4;
        bitmap.setSize(imageWidth, imageHeight);
        if (!bitmap.getPixels()) throw EBitmap("Out of memory");
    }

    void readGamma() {
        // Used when no gAMA chunk comes before the image data. A stored value of 45000 gives the
        // same: 1 / (0.45 * 2.2) = 1.0101.
        float exponent = 1.010101f;
        for (;;) {
            const std::uint64_t header = nextChunk;
            readChunkHeader();
            if (isType("gAMA")) {
                unsigned char g[4];
                if (chunkLength != 4 || !readExactly(g, 4)) throw EBitmap(kInvalidImage);
                const std::uint32_t value = bigEndian32(g);
                if (value == 0) throw EBitmap(kInvalidImage);
                exponent = static_cast<float>(1.0 / (value * 0.00001 * 2.2));
                nextChunk = header;
                break;
            }
            if (isType("IDAT") || isType("IEND")) {
                // Handed back, or readImageData() would start after the first IDAT chunk.
                nextChunk = header;
                break;
            }
        }
        gamma = gammaEntries(exponent);
    }

    void readImageData() {
        do {
            readChunkHeader();
            if (isType("IEND")) throw EBitmap(kInvalidImage);
        } while (!isType("IDAT"));

        zstream = std::make_unique<z_stream>();
        std::memset(zstream.get(), 0, sizeof(z_stream));
        // zlib wants its input fields set before inflateInit(), and the zeroed allocator fields
        // select its own allocator.
        fillInput();
        if (inflateInit(zstream.get()) != Z_OK) {
            zstream.reset();
            throw EBitmap(kInvalidImage);
        }

        const std::size_t length = static_cast<std::size_t>(bytesPerPixel) * static_cast<std::size_t>(imageWidth);
        // Two rows trade places by the low bit of y. Each has one extra byte for the filter type,
        // so 100 RGB pixels take 301. The zeros serve as the row above the first.
        std::vector<unsigned char> rows[2] = {std::vector<unsigned char>(length + 1, 0),
                                              std::vector<unsigned char>(length + 1, 0)};
        std::vector<Color> colors(static_cast<std::size_t>(imageWidth));
        bool alphaSeen = false;
        for (int y = 0; y < imageHeight; ++y) {
            unsigned char* current = rows[y & 1].data();
            const unsigned char* previous = rows[(y & 1) ^ 1].data();
            inflateRow(current, length + 1);
            unfilter(current, previous, length, bytesPerPixel);
            const unsigned char* p = current + 1;
            for (int x = 0; x < imageWidth; ++x, p += bytesPerPixel) {
                const std::uint8_t alpha = bytesPerPixel == 4 ? p[3] : 255;
                if (alpha != 255) alphaSeen = true;
                colors[x] = Color(static_cast<std::uint8_t>(gamma[p[0]]), static_cast<std::uint8_t>(gamma[p[1]]),
                                  static_cast<std::uint8_t>(gamma[p[2]]), alpha);
            }
            bitmap.setRow(y, colors.data());
        }
        // An RGBA image whose pixels are all opaque counts as having no alpha.
        bitmap.hasAlpha.set(alphaSeen);
        inflateEnd(zstream.get());
        zstream.reset();
    }

    void inflateRow(unsigned char* out, std::size_t size) {
        z_stream& z = *zstream;
        z.next_out = out;
        z.avail_out = static_cast<uInt>(size);
        while (z.avail_out > 0) {
            if (z.avail_in == 0) fillInput();
            const int result = inflate(&z, Z_SYNC_FLUSH);
            // The end of the compressed data is accepted only with a full row; ending sooner falls
            // through to the error.
            if (result == Z_STREAM_END && z.avail_out == 0) break;
            if (result != Z_OK) throw EBitmap(kInvalidImage);
        }
    }

    // The next piece of image data into the input buffer; the data may span IDAT chunks.
    void fillInput() {
        // Skips empty IDAT chunks; another type here means the data stopped short, as IDAT chunks
        // must be consecutive. A chunk of 2500 bytes is handed out as 1024, 1024 and 452.
        while (bytesLeft == 0) {
            readChunkHeader();
            if (!isType("IDAT")) throw EBitmap(kInvalidImage);
        }
        const std::uint32_t n = bytesLeft < sizeof(buffer) ? bytesLeft : static_cast<std::uint32_t>(sizeof(buffer));
        if (!readExactly(buffer, n)) throw EBitmap(kInvalidImage);
        bytesLeft -= n;
        zstream->next_in = buffer;
        zstream->avail_in = n;
    }

    // Moves to the next chunk and reads its length and type. Ends the walk at the end of the
    // stream; positions are 64-bit, so no length can wrap them.
    void readChunkHeader() {
        // An earlier short read leaves the stream failed, and the seek would then not work.
        stream->clear();
        stream->seekg(static_cast<std::streamoff>(nextChunk));
        unsigned char h[8];
        if (!*stream || !readExactly(h, 8)) throw EBitmap(kInvalidImage);
        chunkLength = bigEndian32(h);
        if (chunkLength > kMaxChunkLength) throw EBitmap(kInvalidImage);
        std::memcpy(chunkType, h + 4, 4);
        bytesLeft = chunkLength;
        // The 4 covers the CRC. With the header chunk at 8, tellg() gives 16 and the next chunk is
        // at 16 + 13 + 4 = 33.
        nextChunk = static_cast<std::uint64_t>(stream->tellg()) + chunkLength + 4;
    }

    bool isType(const char* type) const { return std::memcmp(chunkType, type, 4) == 0; }

    bool readExactly(unsigned char* out, std::size_t n) {
        stream->read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
        return static_cast<std::size_t>(stream->gcount()) == n;
    }

    Bitmap& bitmap;
    unsigned char buffer[1024];
    std::uint32_t chunkLength = 0;
    char chunkType[4] = {};
    std::uint32_t bytesLeft = 0;
    int imageHeight = 0;
    std::uint64_t nextChunk = 0;
    int bytesPerPixel = 0;
    std::istream* stream = nullptr;
    int imageWidth = 0;
    std::unique_ptr<z_stream> zstream;
    std::array<std::int32_t, 256> gamma{};
};

} // namespace

// Null when the signature does not match. The stream is left after the bytes read, and load() puts
// it back before decoding.
std::unique_ptr<BitmapFiler> PNGFilerFactory::createFiler(Bitmap& bitmap, std::istream& stream) {
    char signature[8];
    stream.read(signature, 8);
    if (stream.gcount() != 8 || std::memcmp(signature, kSignature, 8) != 0) return nullptr;
    return std::make_unique<PNGFiler>(bitmap);
}

const std::vector<BitmapFilerFactory*>& bitmapFilerFactories() {
    static PNGFilerFactory png;
    static const std::vector<BitmapFilerFactory*> factories{&png};
    return factories;
}

void setPngGammaFactor(float factor) {
    // Takes effect at the next gammaEntries() call; a decoder that already has its copy keeps it.
    GammaTable& table = gammaTable();
    std::lock_guard<std::mutex> guard(table.lock);
    table.factor = factor;
}

void Bitmap::load(std::istream& stream) {
    const std::streampos start = stream ? stream.tellg() : std::streampos(-1);
    try {
        for (BitmapFilerFactory* factory : bitmapFilerFactories()) {
            std::unique_ptr<BitmapFiler> filer = factory->createFiler(*this, stream);
            // A stream shorter than the signature has failed by now, and must be cleared for the
            // seek to work.
            stream.clear();
            if (start != std::streampos(-1)) stream.seekg(start);
            stream.clear();
            if (filer) {
                const auto lock = createLock();
                filer->decode(stream);
                requestUpdate();
                return;
            }
        }
    } catch (const std::bad_alloc&) {
        throw EBitmap("Out of memory");
    }
    throw EBitmap("Unknown file format");
}

} // namespace gui
