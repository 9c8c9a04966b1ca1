/*
 * Converts between float samples, one vector per channel, and the interleaved bytes of a WAVE
 * file. The conversion works on byte vectors alone; the two file functions just move such a vector
 * to or from disk. Numbers are built and split by shifts, so the machine's byte order does not
 * matter. Decoding walks the chunks and ends at the first data chunk, which must come after the
 * format chunk.
 */
#include "testhost/WavFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Lowest byte first: 48000 is 0xBB80 and becomes 80 BB 00 00.
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void putTag(std::vector<uint8_t>& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(tag[i]));
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The result is false in every case, so a caller can report and leave in one statement.
bool fail(std::string* error, const char* text) {
    if (error) *error = text;
    return false;
}

} // namespace

// Channel 0 sets the frame count, so the others must be at least as long. The size fields have 32
// bits, so the whole must stay below 4 GiB.
std::vector<uint8_t> encodeWav(const WavData& data) {
    const uint32_t channels = uint32_t(data.channels.size());
    const uint32_t frames = uint32_t(data.frames());
    const uint32_t bytes = frames * channels * 4;
    std::vector<uint8_t> b;
    b.reserve(44 + bytes);
    putTag(b, "RIFF");
    // Counts what follows this field: 100 stereo frames hold 800 sample bytes, giving 836 here and
    // 844 in all.
    put32(b, 36 + bytes);
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, 16);
    put16(b, 3); // IEEE float
    put16(b, uint16_t(channels));
    put32(b, data.sampleRate);
    put32(b, data.sampleRate * channels * 4);
    put16(b, uint16_t(channels * 4));
    put16(b, 32);
    putTag(b, "data");
    put32(b, bytes);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c) {
            uint32_t v;
            // Copies the bit pattern, so decodeWav() gets back exactly the same float.
            std::memcpy(&v, &data.channels[c][f], 4);
            put32(b, v);
        }
    return b;
}

// data is written only after the checks have passed, so a failure leaves it unchanged.
bool decodeWav(const std::vector<uint8_t>& b, WavData& data, std::string* error) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return fail(error, "not a RIFF/WAVE file");
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = get32(&b[at + 4]);
        const size_t body = at + 8;
        // The loop condition keeps body within the vector, so this subtraction cannot wrap.
        if (size > b.size() - body) return fail(error, "chunk runs past the end of the file");
        if (std::memcmp(&b[at], "fmt ", 4) == 0) {
            if (size < 16) return fail(error, "format chunk too short");
            format = get16(&b[body]);
            channels = get16(&b[body + 2]);
            rate = get32(&b[body + 4]);
            bits = get16(&b[body + 14]);
            // The actual format code is in the first two bytes of the subformat at offset 24,
            // hence the minimum of 26.
            if (format == 0xFFFE && size >= 26) format = get16(&b[body + 24]); // extensible
            haveFormat = true;
        } else if (std::memcmp(&b[at], "data", 4) == 0) {
            if (!haveFormat) return fail(error, "data before format");
            const bool isFloat = format == 3 && bits == 32;
            const bool isPcm = format == 1 && (bits == 16 || bits == 24);
            if (!isFloat && !isPcm) return fail(error, "sample format is neither 32-bit float nor 16/24-bit PCM");
            if (channels == 0 || channels > 64 || rate == 0) return fail(error, "bad channel count or rate");
            const size_t width = bits / 8;
            // Rounds down: 10 bytes of 16-bit stereo give 2 frames, and the last 2 bytes are
            // ignored.
            const size_t frames = size / (width * channels);
            data.sampleRate = rate;
            data.channels.assign(channels, std::vector<float>(frames));
            const uint8_t* p = &b[body];
            for (size_t f = 0; f < frames; ++f)
                for (size_t c = 0; c < channels; ++c, p += width) {
                    float v;
                    if (isFloat) {
                        const uint32_t u = get32(p);
                        std::memcpy(&v, &u, 4);
                    } else if (bits == 16) {
                        v = float(int16_t(get16(p))) / 32768.0f;
                    } else {
                        // The bytes fill the top of the word so that shifting back extends the
                        // sign: FF FF FF gives -256, then -1.
                        const int32_t s = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
                        v = float(s) / 8388608.0f;
                    }
                    data.channels[c][f] = v;
                }
            return true;
        }
        // Chunks are padded to an even length, so a size of 5 moves on by 6.
        at = body + size + (size & 1);
    }
    return fail(error, "no data chunk");
}

// A path that cannot be opened also gives false, as the stream is already in a failed state.
bool writeWavFile(const std::string& path, const WavData& data) {
    const std::vector<uint8_t> b = encodeWav(data);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return bool(out);
}

bool readWavFile(const std::string& path, WavData& data, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(error, "cannot open the file");
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decodeWav(b, data, error);
}
