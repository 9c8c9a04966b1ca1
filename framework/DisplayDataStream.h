// The display-data stream: what the processor measured, as records the model rebuilds into proxies,
// carried in memory by the unified adapter and inside messages
// by the VST 3 halves. There is no header: both ends agree through the source counts their common
// base declares.
//
// Stream, little-endian, in this order:
//   one AudioFramesRecord per audio source; one level record (three float32) per level source;
//   one SpectrumRecord per spectrum source; with the MIDI-echo flag, each echoed message as the
//   byte 1 and its three bytes, then the byte 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <streambuf>
#include <vector>

#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include "framework/DisplayDataProxies.h"

namespace framework {

class GenericPluginBase;

// channel count, frame count, frame size (uint32 each), then for each frame and within it each
// channel, frame-size float32 samples.
struct AudioFramesRecord {
    static constexpr std::size_t kHeaderBytes = 12;

    std::uint32_t channelCount = 0;
    std::uint32_t frameCount = 0;
    std::uint32_t frameSize = 0;

    std::uint64_t sampleCount() const { return std::uint64_t(channelCount) * frameCount * frameSize; }
    // What the proxies accept; a record beyond that fails the stream.
    bool isAcceptable() const { return AudioSourceProxy::acceptsRecord(channelCount, frameCount, frameSize); }
    // False when the stream ran short.
    bool readHeader(BinaryDataReader& reader);
    void writeHeader(BinaryDataWriter& writer) const;
};

// update count (uint32), bin count (int32), then bin-count float32 (none for a count below 1).
struct SpectrumRecord {
    static constexpr std::size_t kHeaderBytes = 8;
    static constexpr std::int32_t kMaxBins = SpectrumSourceProxy::kMaxBins;

    std::uint32_t updateCount = 0;
    std::int32_t binCount = 0;

    std::size_t sampleCount() const { return binCount > 0 ? std::size_t(binCount) : 0; }
    bool readHeader(BinaryDataReader& reader);
    void writeHeader(BinaryDataWriter& writer) const;
};

// An in-memory byte stream for display data, read and written through the binary reader and
// writer it holds. Storage grows to the largest exchange and is then reused: after the first
// exchanges of a session, rewinding and writing again allocates nothing.
class DisplayDataStream {
public:
    // The records one stream holds.
    struct Layout {
        std::int32_t audioRecords = 0;
        std::int32_t levelRecords = 0;
        std::int32_t spectrumRecords = 0;
        bool midiEcho = false;

        // The layout of an owner's declared sources (per-channel level sources for up to two
        // channels, as the model keeps proxies for).
        static Layout of(const GenericPluginBase& owner);
    };

    explicit DisplayDataStream(std::size_t capacity = 0);
    DisplayDataStream(const DisplayDataStream&) = delete;
    DisplayDataStream& operator=(const DisplayDataStream&) = delete;

    // Empties the stream: both positions at 0, state cleared.
    void rewind();
    // Makes bytes the content, read position at the start.
    void assign(const void* bytes, std::size_t size);
    // What was written since the last rewind (or assigned).
    const std::uint8_t* data() const;
    std::size_t size() const;

    BinaryDataReader& reader() { return binaryReader; }
    BinaryDataWriter& writer() { return binaryWriter; }
    std::iostream& stream() { return ioStream; }

    // Whether bytes hold exactly one stream of the layout, every record within the limits the
    // readers accept. Checked before applying bytes that came through a host.
    static bool matches(const Layout& layout, const std::uint8_t* bytes, std::size_t size);

private:
    class Buffer : public std::streambuf {
    public:
        void reset();
        void reserveBytes(std::size_t n);
        std::size_t contentSize() const;
        const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(storage.data()); }

    protected:
        int_type overflow(int_type c) override;
        int_type underflow() override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
        pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

    private:
        void noteEnd();
        std::vector<char> storage;
        std::size_t end = 0;
    };

    Buffer buffer;
    std::iostream ioStream;
    BinaryDataReader binaryReader;
    BinaryDataWriter binaryWriter;
};

} // namespace framework
