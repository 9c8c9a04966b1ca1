// The display-data stream in memory: what one exchange wrote, bytes from a message, and the layout
// check for bytes that came through a host.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "framework/DisplayDataStream.h"
#include "framework/GenericPluginBase.h"

using namespace framework;

namespace {

// A stream of one layout written by hand: audio records of (channels, frames, size), then three
// levels each, then spectra of the given bin counts, then an optional MIDI section.
struct Records {
    std::vector<AudioFramesRecord> audio;
    int levels = 0;
    std::vector<std::int32_t> spectra;
    std::vector<std::uint8_t> midi; // three bytes per message; the section exists when echo is set
    bool echo = false;

    DisplayDataStream::Layout layout() const {
        DisplayDataStream::Layout l;
        l.audioRecords = std::int32_t(audio.size());
        l.levelRecords = levels;
        l.spectrumRecords = std::int32_t(spectra.size());
        l.midiEcho = echo;
        return l;
    }
    void write(BinaryDataWriter& w) const {
        float v = 0.0f;
        for (const AudioFramesRecord& r : audio) {
            r.writeHeader(w);
            if (std::uint64_t(r.frameSize) * r.frameCount > 0)
                for (std::uint64_t i = 0; i < r.sampleCount(); ++i) w.writeFloat(v += 1.0f);
        }
        for (int i = 0; i < levels * 3; ++i) w.writeFloat(-float(i));
        for (std::int32_t bins : spectra) {
            SpectrumRecord{7, bins}.writeHeader(w);
            for (std::int32_t b = 0; b < bins; ++b) w.writeFloat(float(b));
        }
        if (echo) {
            for (size_t i = 0; i + 2 < midi.size(); i += 3) {
                const std::uint8_t m[4] = {1, midi[i], midi[i + 1], midi[i + 2]};
                w.writeBytes(m, 4);
            }
            const std::uint8_t end = 0;
            w.writeBytes(&end, 1);
        }
    }
    std::string bytes() const {
        DisplayDataStream s;
        write(s.writer());
        return std::string(reinterpret_cast<const char*>(s.data()), s.size());
    }
};

// An owner that only declares display sources.
struct Owner : GenericPluginBase {
    using GenericPluginBase::GenericPluginBase;
    void beginUpdate() override {}
    void endUpdate() override {}
    void parameterChanged(std::int32_t, float, std::int32_t) override {}
    std::int32_t addParameterGroup(const std::string&) override { return 0; }
};

bool fits(const Records& r, const std::string& b) {
    return DisplayDataStream::matches(r.layout(), reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
}

} // namespace

TEST(DisplayDataStream, HoldsExactlyWhatTheLastExchangeWrote) {
    Records big{{{2, 3, 4}, {2, 5, 4}, {1, 2, 8}}, 3, {3}, {0x90, 60, 100}, true};
    Records small{{{2, 3, 4}, {2, 0, 4}, {1, 2, 8}}, 3, {0}, {}, true};
    DisplayDataStream stream;
    big.write(stream.writer());
    const std::string first(reinterpret_cast<const char*>(stream.data()), stream.size());
    EXPECT_EQ(first.size(), size_t(3 * 12 + (24 + 40 + 16) * 4 + 3 * 12 + 8 + 3 * 4 + 4 + 1));
    EXPECT_TRUE(fits(big, first));
    // A shorter second exchange: only its own bytes.
    stream.rewind();
    small.write(stream.writer());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.data()), stream.size()), small.bytes());
    EXPECT_TRUE(DisplayDataStream::matches(small.layout(), stream.data(), stream.size()));
    // The reader takes it from the start.
    AudioSourceProxy proxy;
    proxy.read(stream.reader());
    EXPECT_FALSE(stream.reader().failed());
    ASSERT_EQ(proxy.getFrameCount(), 3);
    EXPECT_EQ(proxy.getFrame(0, 0)[0], 1.0f);
    EXPECT_EQ(proxy.getFrame(2, 1)[3], 24.0f);

    // Bytes from a message become the content, read from the start; more than fits at first grows.
    DisplayDataStream other(16);
    other.assign(first.data(), first.size());
    EXPECT_EQ(other.size(), first.size());
    AudioSourceProxy copy;
    copy.read(other.reader());
    EXPECT_EQ(copy.getFrame(1, 1)[2], 15.0f);
    other.assign(nullptr, 0);
    EXPECT_EQ(other.size(), 0u);
    other.reader().readUInt32();
    EXPECT_TRUE(other.reader().failed());
    other.rewind();
    EXPECT_FALSE(other.reader().failed());
}

TEST(DisplayDataStream, BytesThatDoNotFitTheLayoutAreRefused) {
    const Records r{{{2, 3, 4}, {1, 0, 0}}, 2, {2}, {0x90, 60, 100}, true};
    const std::string good = r.bytes();
    ASSERT_TRUE(fits(r, good));
    auto withWord = [&](size_t at, std::uint32_t v) {
        std::string b = good;
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char(v >> (8 * i));
        return b;
    };
    const size_t spectrumAt = 12 + 24 * 4 + 12 + 2 * 12;
    const std::string cases[] = {
        good.substr(0, good.size() - 1),          // no MIDI terminator
        good + std::string(1, '\0'),              // a byte too many
        good.substr(0, 20),                       // cut inside the first record
        withWord(0, 65),                          // 65 channels
        withWord(8, (1u << 16) + 1),              // frame size above the limit
        withWord(4, 0x7FFFFFFF),                  // frames beyond the bytes
        withWord(spectrumAt + 4, (1u << 20) + 1), // bins above the limit
        withWord(spectrumAt + 4, 5),              // more bins than the bytes hold
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_FALSE(fits(r, cases[i])) << i;
    std::string badMarker = good;
    badMarker[good.size() - 5] = 2;
    EXPECT_FALSE(fits(r, badMarker));
    Records fewer = r;
    fewer.levels = 1;
    EXPECT_FALSE(fits(fewer, good));
    Records noEcho = r;
    noEcho.echo = false;
    EXPECT_FALSE(fits(noEcho, good));
    // A record without samples and a spectrum of no bins carry only their counts.
    const Records empty{{{2, 0, 4}}, 0, {0, -3}, {}, false};
    EXPECT_TRUE(fits(empty, empty.bytes()));
    EXPECT_TRUE(DisplayDataStream::matches(DisplayDataStream::Layout{}, nullptr, 0));
    EXPECT_FALSE(DisplayDataStream::matches(r.layout(), nullptr, 0));
}

TEST(DisplayDataStream, LayoutFollowsTheDeclaredSources) {
    Owner owner(2);
    owner.setAudioSourceCount(3);
    owner.setSingleLevelSourceCount(1);
    owner.setChannelLevelSourceCount(2);
    owner.setSpectrumSourceCount(1);
    DisplayDataStream::Layout l = DisplayDataStream::Layout::of(owner);
    EXPECT_EQ(l.audioRecords, 3);
    EXPECT_EQ(l.levelRecords, 5);
    EXPECT_EQ(l.spectrumRecords, 1);
    EXPECT_FALSE(l.midiEcho);
    Owner mono(1);
    mono.setChannelLevelSourceCount(2);
    mono.setMidiEcho(true);
    l = DisplayDataStream::Layout::of(mono);
    EXPECT_EQ(l.levelRecords, 2);
    EXPECT_TRUE(l.midiEcho);
}
