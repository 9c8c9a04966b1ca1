/*
 * Converts between RIFF/WAVE bytes and one float vector per channel. Reading loads the whole file,
 * walks its chunks to find the format and the sample bytes, and de-interleaves after the walk, so
 * those two chunks may come in either order. Writing emits a 44-byte header followed by
 * interleaved 32-bit floats. Both directions go through helpers that handle one byte at a time,
 * low byte first, so the host's byte order does not matter.
 */
#include "tests/vst3host/WavFile.h"

#include <cstring>
#include <fstream>

namespace vst3host {

namespace {
std::uint32_t u32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t u16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
void put32(std::ofstream& out, std::uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    out.write(reinterpret_cast<const char*>(b), 4);
}
void put16(std::ofstream& out, std::uint16_t v)
{
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    out.write(reinterpret_cast<const char*>(b), 2);
}
}  // namespace

bool readWav(const std::string& path, Wav& wav)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = u32(&bytes[at + 4]);
        const std::size_t body = at + 8;
        // The loop condition guarantees body <= bytes.size(), so the subtraction cannot wrap. A
        // chunk that claims more bytes than remain rejects the whole file.
        if (size > bytes.size() - body) return false;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
            format = u16(&bytes[body]);
            channels = u16(&bytes[body + 2]);
            rate = u32(&bytes[body + 4]);
            bits = u16(&bytes[body + 14]);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            data = &bytes[body];
            dataSize = size;
        }
        // Chunks start on even offsets: a 5-byte body at 20 is followed by one pad byte, and the
        // next header is at 26.
        at = body + size + (size & 1);
    }
    const bool isFloat = format == 3 && bits == 32;
    const bool isPcm = format == 1 && bits == 16;
    // This also keeps frameBytes below from being zero. Up to here wav is untouched, so a failed
    // read leaves the caller's data as it was.
    if (data == nullptr || channels == 0 || (!isFloat && !isPcm)) return false;
    const std::size_t frameBytes = std::size_t(channels) * (bits / 8);
    // A trailing partial frame is dropped: 10 bytes of 16-bit stereo give 2 frames.
    const std::size_t frames = dataSize / frameBytes;
    wav.sampleRate = rate;
    wav.channels.assign(channels, std::vector<float>(frames));
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t c = 0; c < channels; ++c) {
            const unsigned char* p = data + f * frameBytes + c * (bits / 8);
            if (isFloat) {
                const std::uint32_t v = u32(p);
                std::memcpy(&wav.channels[c][f], &v, 4);
            } else {
                // The cast to int16_t restores the sign: 0x8000 becomes -32768 and reads as -1.0,
                // while 0x7FFF ends just below 1.0.
                wav.channels[c][f] = static_cast<float>(static_cast<std::int16_t>(u16(p))) / 32768.0f;
            }
        }
    return true;
}

bool writeWav(const std::string& path, const Wav& wav)
{
    std::ofstream out(path, std::ios::binary);
    if (!out || wav.channels.empty()) return false;
    const auto channels = static_cast<std::uint16_t>(wav.channels.size());
    const auto frames = static_cast<std::uint32_t>(wav.frames());
    const std::uint32_t dataSize = frames * channels * 4;
    out.write("RIFF", 4);
    // 36 counts the header bytes after this field: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data chunk's header.
    put32(out, 36 + dataSize);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 3);
    put16(out, channels);
    put32(out, wav.sampleRate);
    put32(out, wav.sampleRate * channels * 4);
    put16(out, static_cast<std::uint16_t>(channels * 4));
    put16(out, 32);
    out.write("data", 4);
    put32(out, dataSize);
    for (std::uint32_t f = 0; f < frames; ++f)
        for (const auto& ch : wav.channels) {
            std::uint32_t v;
            // The frame count comes from channel 0, so a shorter channel is filled with silence
            // and a longer one is cut.
            const float s = f < ch.size() ? ch[f] : 0.0f;
            std::memcpy(&v, &s, 4);
            put32(out, v);
        }
    return static_cast<bool>(out);
}

}  // namespace vst3host
