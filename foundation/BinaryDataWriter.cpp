/*
 * Turns integers, floats, tags and texts into bytes for a stream it borrows. Numbers, versions and
 * text lengths go through writeUInt32, and all output ends in writeBytes, which does nothing on a
 * null stream.
 */
#include "foundation/BinaryDataWriter.h"
#include "foundation/ChunkHeader.h"
#include <bit>
#include <limits>

void BinaryDataWriter::writeBytes(const void* data, size_t count) {
    if (!stream || count == 0) return;
    stream->write(static_cast<const char*>(data), std::streamsize(count));
}

void BinaryDataWriter::writeUInt32(uint32_t value) {
    // Shifting fixes the byte order whatever the host's own: 0x11223344 goes out as 44 33 22 11.
    const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    writeBytes(b, 4);
}

void BinaryDataWriter::writeInt32(int32_t value) { writeUInt32(static_cast<uint32_t>(value)); }

void BinaryDataWriter::writeFloat(float value) { writeUInt32(std::bit_cast<uint32_t>(value)); }

void BinaryDataWriter::writeHeader(std::string_view tag, uint32_t version) {
    const ChunkHeader header = ChunkHeader::make(tag, version);
    writeBytes(header.tag, 4);
    writeUInt32(header.version);
}

void BinaryDataWriter::writeString(std::string_view text) {
    if (!stream) return;
    // Tested before the length goes out, so a refused text leaves no stray length field.
    if (text.size() > size_t(std::numeric_limits<int32_t>::max())) {
        stream->setstate(std::ios::failbit);
        return;
    }
    writeUInt32(uint32_t(text.size()));
    writeBytes(text.data(), text.size());
}
