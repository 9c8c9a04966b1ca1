/*
 * Pins down the byte format of BinaryDataWriter and checks that BinaryDataReader recovers the
 * values from it. Well-formed cases go through written(), which collects a callback's output as
 * bytes; these are compared with literal images and then fed to a reader through textOf() and a
 * string stream. Damaged input (short headers, negative or excessive string lengths) is built by
 * hand, and the tests check both the returned value and the reader's state afterwards.
 * OpaqueBuffer stands in for a source of unknown size, to bound how much the reader requests at
 * once.
 */
#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Going through unsigned char lets a byte such as 0xFF compare equal to its literal whether or not
// plain char is signed.
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Takes any callable that accepts the writer by reference. The bytes are copied out of the stream
// only after the last write.
template <typename Write>
Bytes written(Write write) {
    std::ostringstream out(std::ios::binary);
    BinaryDataWriter writer(&out);
    write(writer);
    EXPECT_TRUE(writer.good());
    return bytesOf(out.str());
}

TEST(BinaryData, HeaderByteImagesAndReadBack) {
    struct Case {
        const char* tag;
        uint32_t version;
        Bytes image;
        // A std::string rather than a pointer, because a tag read back can contain zero bytes and
        // its length of 4 has to be kept.
        std::string readTag;
    };
    // The tag fills exactly four bytes: "VTC" is padded with a zero and "Kw7mXY" is cut to "Kw7m".
    // The version follows with its lowest byte first, so 0x01020304 becomes 04 03 02 01.
    const Case cases[] = {
        {"PMap", 1, {0x50, 0x4D, 0x61, 0x70, 0x01, 0x00, 0x00, 0x00}, "PMap"},
        {"VTC", 2, {0x56, 0x54, 0x43, 0x00, 0x02, 0x00, 0x00, 0x00}, std::string("VTC\0", 4)},
        {"Kw7mXY", 0x01020304, {0x4B, 0x77, 0x37, 0x6D, 0x04, 0x03, 0x02, 0x01}, "Kw7m"},
        {"", 0xFFFFFFFF, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, std::string(4, '\0')},
    };
    for (const Case& c : cases) {
        const Bytes image = written([&](BinaryDataWriter& w) { w.writeHeader(c.tag, c.version); });
        EXPECT_EQ(image, c.image) << c.tag;
        std::istringstream in(textOf(image), std::ios::binary);
        BinaryDataReader reader(&in);
        const std::string tag = reader.readHeader();
        EXPECT_EQ(tag.size(), 4u);
        EXPECT_EQ(tag, c.readTag) << c.tag;
        EXPECT_EQ(reader.getVersion(), c.version);
    }
}

TEST(BinaryData, HeaderFromShortStreamIsEmptyButKeepsTheVersionBytes) {
    std::istringstream empty(std::string(), std::ios::binary);
    BinaryDataReader reader(&empty);
    EXPECT_EQ(reader.getVersion(), 0u);
    EXPECT_EQ(reader.readHeader(), "");
    EXPECT_TRUE(reader.failed());

    // The tag is complete, but only one of the four version bytes follows, so the header as a
    // whole reads as empty. That byte is the lowest one, hence version 7.
    std::istringstream five(std::string("Vltr\x07", 5), std::ios::binary);
    BinaryDataReader shortReader(&five);
    EXPECT_EQ(shortReader.readHeader(), "");
    EXPECT_EQ(shortReader.getVersion(), 7u) << "what arrived of the version is kept";
}

TEST(BinaryData, PrimitivesAreLittleEndian) {
    const Bytes image = written([](BinaryDataWriter& w) {
        w.writeInt32(-2);
        w.writeUInt32(0x12345678);
        w.writeFloat(1.0f);
        w.writeFloat(-0.15625f);
    });
    // -0.15625 is -1.25 * 2^-3: sign bit set, exponent 127 - 3 = 124, fraction 0.25, giving
    // 0xBE200000, stored from its low end.
    const Bytes expected = {0xFE, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12,
                            0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xBE};
    EXPECT_EQ(image, expected);
    std::istringstream in(textOf(image), std::ios::binary);
    BinaryDataReader reader(&in);
    EXPECT_EQ(reader.readInt32(), -2);
    EXPECT_EQ(reader.readUInt32(), 0x12345678u);
    EXPECT_EQ(reader.readFloat(), 1.0f);
    EXPECT_EQ(reader.readFloat(), -0.15625f);
    // Consuming the final byte is not a failure yet; the next read is what fails.
    EXPECT_TRUE(reader.good());
    EXPECT_EQ(reader.readUInt32(), 0u) << "a value past the end reads as 0";
    EXPECT_TRUE(reader.failed());
}

TEST(BinaryData, StringImagesAndReadBack) {
    struct Case {
        std::string text;
        Bytes image;
    };
    // The prefix counts bytes, not characters: the third text has three characters but length 5.
    // Because the length is stored, a zero byte inside the text survives.
    const Case cases[] = {
        {"", {0, 0, 0, 0}},
        {"Bass", {4, 0, 0, 0, 'B', 'a', 's', 's'}},
        {"S\xC3\xBC\xC3\x9F", {5, 0, 0, 0, 'S', 0xC3, 0xBC, 0xC3, 0x9F}},  // UTF-8, bytes as they are
        {std::string("a\0b", 3), {3, 0, 0, 0, 'a', 0, 'b'}},
    };
    for (const Case& c : cases) {
        const Bytes image = written([&](BinaryDataWriter& w) { w.writeString(c.text); });
        EXPECT_EQ(image, c.image);
        std::istringstream in(textOf(image), std::ios::binary);
        BinaryDataReader reader(&in);
        EXPECT_EQ(reader.readString(), c.text);
        EXPECT_TRUE(reader.good());
    }
}

TEST(BinaryData, NegativeStringLengthReadsAsEmptyAndGoesOn) {
    // The length is -1 as a signed number. Only its four bytes are consumed, so the next read
    // starts at 0x2A, which is 42.
    std::istringstream in(textOf({0xFF, 0xFF, 0xFF, 0xFF, 0x2A, 0, 0, 0}), std::ios::binary);
    BinaryDataReader reader(&in);
    EXPECT_EQ(reader.readString(), "");
    EXPECT_TRUE(reader.good());
    EXPECT_EQ(reader.readInt32(), 42);
}

// A stream that does not tell how much it holds (as a pipe or a socket would), and
// records the largest single read asked of it.
class OpaqueBuffer : public std::streambuf {
public:
    explicit OpaqueBuffer(std::string content) : content(std::move(content)) {}
    size_t largestRequest = 0;

protected:
    std::streamsize showmanyc() override { return 0; }
    int_type underflow() override {
        return at < content.size() ? traits_type::to_int_type(content[at]) : traits_type::eof();
    }
    // No get area is ever set up, so single characters come through here and must advance `at`
    // themselves; underflow only peeks.
    int_type uflow() override {
        return at < content.size() ? traits_type::to_int_type(content[at++]) : traits_type::eof();
    }
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        // Records the size asked for, before it is cut to what is left, so an oversized request
        // shows even though few bytes are copied.
        largestRequest = std::max(largestRequest, size_t(n));
        const size_t k = std::min(size_t(n), content.size() - at);
        std::memcpy(s, content.data() + at, k);
        at += k;
        return std::streamsize(k);
    }

private:
    std::string content;
    size_t at = 0;
};

TEST(BinaryData, StringLongerThanTheStreamFailsWithoutClaimingItsLength) {
    // Declared 0x7FFFFFFF, 8 bytes follow: 12 bytes in all.
    const std::string image = textOf({0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
    {
        std::istringstream in(image, std::ios::binary);
        BinaryDataReader reader(&in);
        EXPECT_EQ(reader.readString(), "");
        EXPECT_TRUE(reader.failed());
    }
    {
        OpaqueBuffer opaque(image);
        std::istream in(&opaque);
        BinaryDataReader reader(&in);
        EXPECT_EQ(reader.readString(), "");
        EXPECT_TRUE(reader.failed());
        // The limit is 1 MiB, against a declared length of almost 2 GiB.
        EXPECT_LE(opaque.largestRequest, size_t(1) << 20) << "no read (and no buffer) of the declared length";
    }
    {
        // A text that the opaque stream does hold, longer than one piece, still arrives whole.
        std::string text(200000, 'x');
        // A running alphabet instead of one repeated letter, so pieces joined in the wrong order
        // or at the wrong place would normally change the text.
        for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 26);
        std::ostringstream out(std::ios::binary);
        BinaryDataWriter(&out).writeString(text);
        OpaqueBuffer opaque(out.str());
        std::istream in(&opaque);
        BinaryDataReader reader(&in);
        EXPECT_EQ(reader.readString(), text);
        EXPECT_TRUE(reader.good());
    }
    {
        // Truncated by a few bytes: failed, nothing returned.
        std::istringstream in(textOf({10, 0, 0, 0, 'a', 'b', 'c', 'd'}), std::ios::binary);
        BinaryDataReader reader(&in);
        EXPECT_EQ(reader.readString(), "");
        EXPECT_TRUE(reader.failed());
    }
}

}  // namespace
