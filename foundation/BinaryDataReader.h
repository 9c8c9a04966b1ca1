// Little-endian reader of the binary primitives over an input stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

// Never raises for bad data: a short or failed read leaves the stream failed, and the
// caller checks the header text or the stream state. Values not delivered read as 0.
class BinaryDataReader {
public:
    // The stream is not owned.
    explicit BinaryDataReader(std::istream* stream) : stream(stream) {}
    virtual ~BinaryDataReader() = default;
    BinaryDataReader(const BinaryDataReader&) = delete;
    BinaryDataReader& operator=(const BinaryDataReader&) = delete;

    // The 4 tag bytes (a text of length 4), or empty when the stream failed or ended
    // during the header. The version is kept whatever happens.
    std::string readHeader();
    // Version of the last header read; 0 before any.
    uint32_t getVersion() const { return version; }

    // A 32-bit signed length n, then n bytes of UTF-8. n < 1 gives the empty text. A
    // length beyond what the stream still holds fails the stream and gives the empty
    // text; memory grows only with the bytes that actually arrive.
    std::string readString();

    uint32_t readUInt32();
    int32_t readInt32();
    float readFloat();
    // Reads count bytes; false (stream failed) when fewer arrived.
    bool readBytes(void* data, size_t count);

    bool good() const { return stream && stream->good(); }
    bool failed() const { return !stream || stream->fail(); }
    std::istream* getStream() const { return stream; }

protected:
    std::istream* stream;
    uint32_t version = 0;
};
