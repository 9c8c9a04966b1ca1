/*
 * Reads integers, floats, headers and length-prefixed strings from a stream, all through
 * readBytes. Failure is kept in the stream's own state, so a caller can make several reads in a
 * row and check once at the end.
 */
#include "foundation/BinaryDataReader.h"
#include "foundation/ChunkHeader.h"
#include <algorithm>
#include <bit>
#include <cstring>

bool BinaryDataReader::readBytes(void* data, size_t count) {
    if (!stream) return false;
    if (count == 0) return !stream->fail();
    stream->read(static_cast<char*>(data), std::streamsize(count));
    // A short read zeroes the rest of the buffer, so callers never see stale bytes after the ones
    // that arrived.
    const size_t got = size_t(std::max<std::streamsize>(stream->gcount(), 0));
    if (got < count) {
        std::memset(static_cast<char*>(data) + got, 0, count - got);
        stream->setstate(std::ios::failbit);
        return false;
    }
    return !stream->fail();
}

uint32_t BinaryDataReader::readUInt32() {
    unsigned char b[4];
    readBytes(b, 4);
    // Assembled byte by byte, so the result doesn't depend on the machine's byte order.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

int32_t BinaryDataReader::readInt32() { return static_cast<int32_t>(readUInt32()); }

float BinaryDataReader::readFloat() { return std::bit_cast<float>(readUInt32()); }

std::string BinaryDataReader::readHeader() {
    ChunkHeader header;
    const bool tagRead = readBytes(header.tag, 4);
    version = readUInt32();
    if (!tagRead || failed()) return {};
    return header.tagText();
}

std::string BinaryDataReader::readString() {
    const int32_t length = readInt32();
    // This test also rules out a null stream before it is dereferenced below.
    if (failed() || length < 1) return {};
    const size_t n = size_t(length);

    std::string text;
    // Only a stream that says it holds the whole text is read in one go; otherwise
    // the text is read in pieces, so a bogus length cannot claim memory the stream
    // does not back with data.
    const std::streamsize available = stream->rdbuf() ? stream->rdbuf()->in_avail() : -1;
    if (available < 0) {
        stream->setstate(std::ios::failbit);
        return {};
    }
    if (size_t(available) >= n) {
        text.resize(n);
        if (!readBytes(text.data(), n)) return {};
        return text;
    }
    // With a claimed length of 150000, the pieces are 65536, 65536 and 18928 bytes. The first
    // short piece ends the loop and discards the text.
    constexpr size_t kPiece = 64 * 1024;
    while (text.size() < n) {
        const size_t piece = std::min(kPiece, n - text.size());
        const size_t at = text.size();
        text.resize(at + piece);
        if (!readBytes(text.data() + at, piece)) return {};
    }
    return text;
}
