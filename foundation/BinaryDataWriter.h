// Little-endian writer of the binary primitives over an output stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string_view>

// Reports nothing itself: a failed write shows as a failed stream.
class BinaryDataWriter {
public:
    // The stream is not owned.
    explicit BinaryDataWriter(std::ostream* stream) : stream(stream) {}
    virtual ~BinaryDataWriter() = default;
    BinaryDataWriter(const BinaryDataWriter&) = delete;
    BinaryDataWriter& operator=(const BinaryDataWriter&) = delete;

    // The tag as 4 bytes (zero-padded or cut), then the version.
    void writeHeader(std::string_view tag, uint32_t version);
    // The length as 32 bits, then the bytes. A text too long for the length field
    // fails the stream and writes nothing.
    void writeString(std::string_view text);

    void writeUInt32(uint32_t value);
    void writeInt32(int32_t value);
    void writeFloat(float value);
    void writeBytes(const void* data, size_t count);

    bool good() const { return stream && stream->good(); }
    bool failed() const { return !stream || stream->fail(); }
    std::ostream* getStream() const { return stream; }

protected:
    std::ostream* stream;
};
