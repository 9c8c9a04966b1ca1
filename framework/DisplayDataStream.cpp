/*
 * Reads and writes the record headers of the display-data stream, checks a byte range against the
 * layout an owner declares, and keeps the stream's bytes in a memory buffer that grows. The binary
 * reader and writer share one iostream over that buffer, so records are written after a rewind and
 * read back from the start in the same order. The read and write positions are separate. The end
 * mark is the highest position written since the last reset, and it is brought up to date from the
 * write pointer whenever a read, a seek or a growth needs it.
 */
#include "framework/DisplayDataStream.h"

#include <algorithm>
#include <cstring>

#include "framework/GenericPluginBase.h"

namespace framework {

// ---- Records

bool AudioFramesRecord::readHeader(BinaryDataReader& reader) {
    channelCount = reader.readUInt32();
    frameCount = reader.readUInt32();
    frameSize = reader.readUInt32();
    return !reader.failed();
}

void AudioFramesRecord::writeHeader(BinaryDataWriter& writer) const {
    writer.writeUInt32(channelCount);
    writer.writeUInt32(frameCount);
    writer.writeUInt32(frameSize);
}

bool SpectrumRecord::readHeader(BinaryDataReader& reader) {
    updateCount = reader.readUInt32();
    binCount = reader.readInt32();
    return !reader.failed();
}

void SpectrumRecord::writeHeader(BinaryDataWriter& writer) const {
    writer.writeUInt32(updateCount);
    writer.writeInt32(binCount);
}

// ---- Layout

DisplayDataStream::Layout DisplayDataStream::Layout::of(const GenericPluginBase& owner) {
    Layout layout;
    // Negative counts are taken as none, since matches turns these numbers into byte lengths.
    layout.audioRecords = std::max(owner.getAudioSourceCount(), 0);
    // A per-channel source counts once for each channel, up to two: 3 single and 2 per-channel
    // sources on 6 channels give 3 + 2 * 2 = 7 records.
    layout.levelRecords = std::max(owner.getSingleLevelSourceCount(), 0) +
                          std::max(owner.getChannelLevelSourceCount(), 0) * std::clamp(owner.getChannelCount(), 0, 2);
    layout.spectrumRecords = std::max(owner.getSpectrumSourceCount(), 0);
    layout.midiEcho = owner.hasMidiEcho();
    return layout;
}

namespace {

// Reads little-endian numbers from a byte range, refusing to run past its end.
struct Cursor {
    const std::uint8_t* at;
    std::size_t left;

    bool take(std::size_t n) {
        if (n > left) return false;
        at += n;
        left -= n;
        return true;
    }
    bool u32(std::uint32_t& v) {
        if (left < 4) return false;
        // Put together byte by byte, so neither alignment nor the byte order of the machine
        // matters: 01 02 00 00 gives 513.
        v = std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
        return take(4);
    }
};

} // namespace

// Walks the records in stream order and looks only at sizes and markers; the sample values
// themselves are skipped unread.
bool DisplayDataStream::matches(const Layout& layout, const std::uint8_t* bytes, std::size_t size) {
    if (!bytes && size > 0) return false;
    Cursor c{bytes, size};
    for (std::int32_t i = 0; i < layout.audioRecords; ++i) {
        AudioFramesRecord r;
        // The shape is checked before its sizes are used, which bounds the samples skipped below
        // to kMaxSamples.
        if (!c.u32(r.channelCount) || !c.u32(r.frameCount) || !c.u32(r.frameSize) || !r.isAcceptable()) return false;
        const std::uint64_t samples = std::uint64_t(r.frameSize) * r.frameCount > 0 ? r.sampleCount() : 0;
        if (!c.take(std::size_t(samples) * 4)) return false;
    }
    // Level records carry no sizes of their own: three float32 make 12 bytes each.
    if (!c.take(std::size_t(layout.levelRecords) * 12)) return false;
    for (std::int32_t i = 0; i < layout.spectrumRecords; ++i) {
        std::uint32_t updates = 0, bins = 0;
        if (!c.u32(updates) || !c.u32(bins)) return false;
        // A count with its top bit set turns negative here and, as in sampleCount, stands for no
        // bins, so nothing is skipped for it.
        const std::int32_t binCount = std::int32_t(bins);
        if (binCount > SpectrumRecord::kMaxBins) return false;
        if (binCount > 0 && !c.take(std::size_t(binCount) * 4)) return false;
    }
    if (layout.midiEcho) {
        for (;;) {
            // The closing 0 is required even without messages: a lone 0 is an empty echo, while 1,
            // three bytes and 0 hold one message.
            if (c.left < 1) return false;
            const std::uint8_t marker = *c.at;
            c.take(1);
            if (marker == 0) break;
            if (marker != 1 || !c.take(3)) return false;
        }
    }
    // Bytes left over fail the match too, as a sender with more sources than the layout would
    // leave them.
    return c.left == 0;
}

// ---- Stream

DisplayDataStream::DisplayDataStream(std::size_t capacity)
    : ioStream(&buffer), binaryReader(&ioStream), binaryWriter(&ioStream) {
    // With capacity 0 nothing is allocated here, and the first write grows the storage to at least
    // 4096 bytes.
    buffer.reserveBytes(capacity);
    buffer.reset();
}

void DisplayDataStream::rewind() {
    buffer.reset();
    // A read past the end leaves error bits set, and the iostream refuses further transfers until
    // they are cleared.
    ioStream.clear();
}

void DisplayDataStream::assign(const void* bytes, std::size_t size) {
    rewind();
    if (size > 0 && bytes) ioStream.write(static_cast<const char*>(bytes), std::streamsize(size));
    // The seek also stretches the read area over the bytes just written.
    ioStream.seekg(0);
}

const std::uint8_t* DisplayDataStream::data() const { return buffer.bytes(); }
std::size_t DisplayDataStream::size() const { return buffer.contentSize(); }

void DisplayDataStream::Buffer::reset() {
    // Storage keeps its size, so old bytes remain in memory but lie beyond the end and cannot be
    // read.
    end = 0;
    char* b = storage.data();
    setp(b, b + storage.size());
    setg(b, b, b);
}

void DisplayDataStream::Buffer::reserveBytes(std::size_t n) {
    if (n <= storage.size()) return;
    // Resizing can move the storage, so both positions are kept as offsets and set again on the
    // new block.
    const std::size_t put = std::size_t(pptr() - pbase());
    const std::size_t get = std::size_t(gptr() - eback());
    // Has to run while the write pointers still refer to the old block.
    noteEnd();
    // At least doubling keeps moves rare: 4096 bytes that must hold 4097 become 8192.
    storage.resize(std::max(n, storage.size() * 2));
    char* b = storage.data();
    setp(b, b + storage.size());
    pbump(int(put));
    setg(b, b + get, b + end);
}

void DisplayDataStream::Buffer::noteEnd() {
    // The end only rises here, so seeking back and writing over earlier bytes does not shorten the
    // content.
    if (pbase()) end = std::max(end, std::size_t(pptr() - pbase()));
}

std::size_t DisplayDataStream::Buffer::contentSize() const {
    return std::max(end, pbase() ? std::size_t(pptr() - pbase()) : std::size_t(0));
}

DisplayDataStream::Buffer::int_type DisplayDataStream::Buffer::overflow(int_type c) {
    // An eof argument means that there is no character to store, and not_eof reports success for
    // it.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    reserveBytes(std::max<std::size_t>(storage.size() + 1, 4096));
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize DisplayDataStream::Buffer::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) return 0;
    const std::size_t put = std::size_t(pptr() - pbase());
    if (put + std::size_t(n) > storage.size()) reserveBytes(std::max<std::size_t>(put + std::size_t(n), 4096));
    std::memcpy(pptr(), s, std::size_t(n));
    // pbump takes an int: large writes move in steps.
    for (std::streamsize left = n; left > 0;) {
        const int step = int(std::min<std::streamsize>(left, 1 << 30));
        pbump(step);
        left -= step;
    }
    return n;
}

DisplayDataStream::Buffer::int_type DisplayDataStream::Buffer::underflow() {
    // Bytes written since the last read become readable here, with the read position kept; eof is
    // returned only when there are none.
    noteEnd();
    char* b = storage.data();
    setg(b, gptr(), b + end);
    return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

DisplayDataStream::Buffer::pos_type DisplayDataStream::Buffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                                        std::ios_base::openmode which) {
    noteEnd();
    const bool in = (which & std::ios_base::in) != 0, out = (which & std::ios_base::out) != 0;
    if (!in && !out) return pos_type(off_type(-1));
    off_type base = 0;
    if (dir == std::ios_base::cur) {
        // The two positions can differ, so a relative move of both has no single starting point.
        if (in && out) return pos_type(off_type(-1));
        base = in ? off_type(gptr() - eback()) : off_type(pptr() - pbase());
    } else if (dir == std::ios_base::end) {
        base = off_type(end);
    }
    const off_type target = base + off;
    // The end itself is a valid target, but nothing beyond it, where no byte was written.
    if (target < 0 || target > off_type(end)) return pos_type(off_type(-1));
    char* b = storage.data();
    if (in) setg(b, b + target, b + end);
    if (out) {
        // setp puts the write position back to the start, from where pbump moves it to the target.
        setp(b, b + storage.size());
        pbump(int(target));
    }
    return pos_type(target);
}

DisplayDataStream::Buffer::pos_type DisplayDataStream::Buffer::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

} // namespace framework
