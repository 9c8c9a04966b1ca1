/*
 * Checks the binary stream that carries audio frames, levels, spectra and echoed MIDI from a
 * processor to its display. Fake sources with predictable values are plugged into a processor,
 * exchange() turns one write into a string, and proxies read that string back. The records carry
 * no type marks, so proxies have to read in the order of writing: audio, then levels, then
 * spectra. Other tests feed hand-made records to a single proxy to check accumulation, consumption
 * through unlock() and the refusal of bad sizes. The fakes log their locking in one global
 * journal, which a test has to clear before comparing it.
 */
#include "ProcessorHarness.h"
#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include "dsp/RealTimeFrequencyAnalyzer.h"
#include "framework/DisplayDataProxies.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace dsp;
using namespace framework;

namespace {

std::vector<std::string> journal;

// Frames whose sample k of frame f and channel c is base + 100 f + 10 c + k.
class FakeAudio : public AudioSource {
public:
    // Samples lie frame by frame, with the channels of a frame side by side. With 2 channels of
    // size 4, frame 1 of channel 1 starts at (1 * 2 + 1) * 4 = 12.
    FakeAudio(std::string name, std::int32_t channels, std::int32_t frames, std::int32_t size, float base)
        : name(std::move(name)), channels(channels), frames(frames), size(size), base(base) {
        data.resize(std::size_t(channels * frames * size));
        for (std::int32_t f = 0; f < frames; ++f)
            for (std::int32_t c = 0; c < channels; ++c)
                for (std::int32_t k = 0; k < size; ++k) data[std::size_t((f * channels + c) * size + k)] = value(f, c, k);
    }
    float value(std::int32_t f, std::int32_t c, std::int32_t k) const { return base + 100.0f * f + 10.0f * c + k; }
    void lock() override { journal.push_back("lock " + name); }
    void unlock() override { journal.push_back("unlock " + name); }
    std::int32_t getFrameSize() override { return size; }
    // Indices past the end give null, so a source with no frames never hands out a pointer.
    // Negative indices are not checked.
    const float* getFrame(std::int32_t f, std::int32_t c) override {
        return f < frames && c < channels ? &data[std::size_t((f * channels + c) * size)] : nullptr;
    }
    std::int32_t getFrameCount() override { return frames; }
    std::int32_t getChannelCount() override { return channels; }

    std::string name;
    std::int32_t channels, frames, size;
    float base;
    std::vector<float> data;
};

class FakeLevel : public LevelSource {
public:
    explicit FakeLevel(float base) : base(base) {}
    // Each index gives a different value, so swapped fields in a record show up: base -20 gives
    // -20, -21, -22.
    float getLevel(std::int32_t i) override { return base - float(i); }
    void resetPeaks() override { ++resets; }
    float base;
    int resets = 0;
};

class FakeSpectrum : public SpectrumSource {
public:
    void lock() override { journal.push_back("lock spectrum"); }
    void unlock() override { journal.push_back("unlock spectrum"); }
    // An empty spectrum is reported as null with a bin count of 0.
    const float* getSpectrum() override { return bins.empty() ? nullptr : bins.data(); }
    std::int32_t getBinCount() override { return std::int32_t(bins.size()); }
    std::uint32_t getUpdateCount() override { return updates; }
    std::vector<float> bins;
    std::uint32_t updates = 0;
};

// A processor with 3 audio sources, one level source per channel plus one single, one spectrum.
class DisplayProcessor : public GenericPluginProcessor {
public:
    // Two channels with one level source each plus the single one make three level entries, which
    // is why the tests read three level records.
    explicit DisplayProcessor(bool echo = false) : GenericPluginProcessor(2) {
        setAudioSourceCount(3);
        setChannelLevelSourceCount(1);
        setSingleLevelSourceCount(1);
        setSpectrumSourceCount(1);
        setMidiEcho(echo);
        initialize();
    }
    ~DisplayProcessor() override { deinitialize(); }
};

// The string is binary and may contain zero bytes, so callers have to compare it by length and not
// as a C string.
std::string exchange(GenericPluginProcessor& p) {
    std::ostringstream out;
    BinaryDataWriter writer(&out);
    p.writeDisplayData(writer);
    return out.str();
}

TEST(DisplayDataTest, StreamRoundTripThroughProxies) {
    ControlWordGuard guard;
    DisplayProcessor p;
    // The three shapes differ on purpose: one ordinary, one with no frames, and one with a
    // different channel count and frame size, so a reader that assumed a fixed shape would lose
    // its place.
    FakeAudio in("in", 2, 3, 4, 1000.0f), out("out", 2, 0, 4, 0.0f), side("side", 1, 2, 8, 5000.0f);
    FakeLevel single(-1.0f), left(-10.0f), right(-20.0f);
    FakeSpectrum spectrum;
    spectrum.bins = {1.0f, 2.0f, 3.0f};
    spectrum.updates = 9;
    p.getAudioSources() = {&in, &out, &side};
    p.getLevelSources() = {&single, &left, &right};
    p.getSpectrumSources() = {&spectrum};

    // The journal is global, so entries left by earlier use have to go before the order is
    // compared.
    journal.clear();
    std::istringstream stream(exchange(p));
    // The audio locks are all taken before the spectrum is touched and released only after it is
    // done, while the spectrum is held just for its own record.
    EXPECT_EQ(journal, (std::vector<std::string>{"lock in", "lock out", "lock side", "lock spectrum", "unlock spectrum",
                                                 "unlock in", "unlock out", "unlock side"}));
    // 3 audio records (headers + 24 + 0 + 16 samples), 3 levels, 1 spectrum, no MIDI section.
    EXPECT_EQ(stream.str().size(), std::size_t(3 * 12 + 40 * 4 + 3 * 12 + 8 + 3 * 4));

    BinaryDataReader reader(&stream);
    AudioSourceProxy audio[3];
    LevelSourceProxy levels[3];
    SpectrumSourceProxy spectra[1];
    for (auto& a : audio) a.read(reader);
    for (auto& l : levels) l.read(reader);
    for (auto& s : spectra) s.read(reader);
    EXPECT_FALSE(reader.failed());
    // Reaching the end exactly shows that the proxies consumed as many bytes as were written.
    EXPECT_EQ(stream.peek(), std::char_traits<char>::eof());

    // This has to stop the test on failure, because the loops below dereference the frame
    // pointers.
    ASSERT_EQ(audio[0].getFrameCount(), 3);
    EXPECT_EQ(audio[0].getChannelCount(), 2);
    EXPECT_EQ(audio[0].getFrameSize(), 4);
    for (std::int32_t f = 0; f < 3; ++f)
        for (std::int32_t c = 0; c < 2; ++c)
            for (std::int32_t k = 0; k < 4; ++k) EXPECT_EQ(audio[0].getFrame(f, c)[k], in.value(f, c, k));
    EXPECT_EQ(audio[1].getFrameCount(), 0);
    EXPECT_EQ(audio[1].getFrame(0, 0), nullptr);
    EXPECT_EQ(audio[2].getFrame(1, 0)[7], side.value(1, 0, 7));
    EXPECT_EQ(audio[2].getFrame(2, 0), nullptr);
    // Stream order follows the source vector, so the third record belongs to the source with base
    // -20.
    EXPECT_EQ(levels[2].getLevel(0), -20.0f);
    EXPECT_EQ(levels[2].getLevel(2), -22.0f);
    EXPECT_EQ(levels[0].getLevel(1), -2.0f);
    EXPECT_EQ(spectra[0].getUpdateCount(), 9u);
    ASSERT_EQ(spectra[0].getBinCount(), 3);
    EXPECT_EQ(spectra[0].getSpectrum()[2], 3.0f);
}

// Null source entries still write records, so the reader stays in step.
TEST(DisplayDataTest, MissingSourcesWriteEmptyRecords) {
    ControlWordGuard guard;
    DisplayProcessor p;
    std::istringstream stream(exchange(p));
    BinaryDataReader reader(&stream);
    AudioSourceProxy audio[3];
    LevelSourceProxy levels[3];
    SpectrumSourceProxy spectrum;
    for (auto& a : audio) a.read(reader);
    for (auto& l : levels) l.read(reader);
    spectrum.read(reader);
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(stream.peek(), std::char_traits<char>::eof());
    // A level without a source reads as -180, not 0, which would look like a loud signal.
    EXPECT_EQ(levels[1].getLevel(0), -180.0f);
    EXPECT_EQ(spectrum.getSpectrum(), nullptr);
}

TEST(DisplayDataTest, AudioProxyAccumulatesUntilConsumed) {
    AudioSourceProxy proxy;
    // Writes one source as a single record and reads it into the shared proxy, so each call acts
    // like one message arriving.
    const auto feed = [&](FakeAudio& source) {
        std::ostringstream out;
        BinaryDataWriter writer(&out);
        writeAudioFramesRecord(&source, writer);
        std::istringstream in(out.str());
        BinaryDataReader reader(&in);
        proxy.read(reader);
    };
    FakeAudio a("a", 2, 2, 4, 0.0f), b("b", 2, 3, 4, 500.0f), mono("m", 1, 1, 4, 900.0f), none("n", 2, 0, 4, 0.0f);
    feed(a);
    feed(b);
    ASSERT_EQ(proxy.getFrameCount(), 5);
    EXPECT_EQ(proxy.getFrame(1, 1)[3], a.value(1, 1, 3));
    // The proxy held 2 frames when the 3 of b were added, so its frame 4 is frame 4 - 2 = 2 of b.
    EXPECT_EQ(proxy.getFrame(4, 1)[3], b.value(2, 1, 3));
    feed(none); // nothing collected: the frames held stay
    EXPECT_EQ(proxy.getFrameCount(), 5);
    feed(mono); // another shape: the old frames go
    EXPECT_EQ(proxy.getFrameCount(), 1);
    EXPECT_EQ(proxy.getChannelCount(), 1);
    EXPECT_EQ(proxy.getFrame(0, 0)[0], 900.0f);
    // unlock() marks the held frames as consumed; the next record then starts from an empty proxy.
    proxy.unlock();
    EXPECT_EQ(proxy.getFrameCount(), 0);
    feed(mono);
    EXPECT_EQ(proxy.getFrameCount(), 1);
}

// Sizes that no processor writes (from a damaged or foreign message) fail the stream; the proxy
// keeps what it had and allocates nothing for them.
TEST(DisplayDataTest, ImplausibleRecordsAreRefused) {
    struct Case {
        std::uint32_t channels, frames, size;
    };
    // More frames than a capture buffer hands out, with or without channels.
    for (const Case& c : {Case{2, 0xFFFFFFFFu, 4096}, Case{100000, 1, 1}, Case{2, 1, 0x7FFFFFFF},
                          Case{0, 0xFFFFFFFFu, 65536}, Case{0, 65537, 1}, Case{1, 65537, 1}, Case{0, 65536, 65536}}) {
        // Only a header is written. With zero channels no samples are due, so a refusal there
        // cannot come from running out of data and has to come from the header values themselves.
        AudioSourceProxy proxy;
        std::ostringstream out;
        BinaryDataWriter writer(&out);
        writer.writeUInt32(c.channels);
        writer.writeUInt32(c.frames);
        writer.writeUInt32(c.size);
        std::istringstream in(out.str());
        BinaryDataReader reader(&in);
        proxy.read(reader);
        EXPECT_TRUE(reader.failed());
        EXPECT_EQ(proxy.getFrameCount(), 0);
        EXPECT_EQ(proxy.getChannelCount(), 0);
    }
    // A record cut short keeps the frames held before it.
    AudioSourceProxy proxy;
    std::ostringstream out;
    BinaryDataWriter writer(&out);
    FakeAudio a("a", 1, 1, 2, 7.0f);
    writeAudioFramesRecord(&a, writer);
    writeAudioFramesRecord(&a, writer);
    std::string bytes = out.str();
    // Each record takes 12 header bytes plus 2 floats, 20 in all. Cutting 40 to 38 bytes damages
    // only the last sample of the second record, whose frame must then not be added.
    bytes.resize(bytes.size() - 2);
    std::istringstream in(bytes);
    BinaryDataReader reader(&in);
    proxy.read(reader);
    proxy.read(reader);
    EXPECT_EQ(proxy.getFrameCount(), 1);
    EXPECT_EQ(proxy.getFrame(0, 0)[1], 8.0f);

    SpectrumSourceProxy spectrum;
    std::ostringstream sout;
    BinaryDataWriter swriter(&sout);
    // The header is the update count followed by a signed bin count; this one promises bins that
    // never follow.
    swriter.writeUInt32(1);
    swriter.writeInt32(0x7FFFFFFF);
    std::istringstream sin(sout.str());
    BinaryDataReader sreader(&sin);
    spectrum.read(sreader);
    EXPECT_TRUE(sreader.failed());
    EXPECT_EQ(spectrum.getBinCount(), 0);
}

// Records of empty frames pile up only to what a capture buffer holds, and the analyser reads
// such a proxy in bounded time.
TEST(DisplayDataTest, ChannelLessRecordsStayBounded) {
    std::ostringstream out;
    BinaryDataWriter writer(&out);
    // Each record is acceptable alone and brings no samples, so the limit has to hold for the
    // accumulated count too.
    for (int i = 0; i < 8; ++i) {
        writer.writeUInt32(0);
        writer.writeUInt32(AudioSourceProxy::kMaxFrames);
        writer.writeUInt32(64);
    }
    std::istringstream in(out.str());
    BinaryDataReader reader(&in);
    AudioSourceProxy proxy;
    for (int i = 0; i < 8; ++i) proxy.read(reader);
    EXPECT_FALSE(reader.failed());
    EXPECT_LE(proxy.getFrameCount(), AudioSourceProxy::kMaxFrames);
    EXPECT_EQ(proxy.getFrameSize(), 64);

    // The analyser is given a pointer to the proxy, which is declared earlier and therefore
    // destroyed later.
    RealTimeFrequencyAnalyzer analyser(1, 2, 4096, 120.0f);
    analyser.getMeasurement(0)->setSource(&proxy);
    analyser.getMeasurement(0)->lock();
    analyser.getMeasurement(0)->unlock();
    EXPECT_EQ(proxy.getFrameCount(), 0); // consumed
}

TEST(DisplayDataTest, SpectrumProxyKeepsPeaksUntilConsumed) {
    SpectrumSourceProxy proxy;
    // Writes the record by hand, so the field order here has to match what the proxy reads: count
    // of updates, number of bins, then the bins.
    const auto feed = [&](std::uint32_t updates, std::vector<float> bins) {
        std::ostringstream out;
        BinaryDataWriter writer(&out);
        writer.writeUInt32(updates);
        writer.writeInt32(std::int32_t(bins.size()));
        for (float b : bins) writer.writeFloat(b);
        std::istringstream in(out.str());
        BinaryDataReader reader(&in);
        proxy.read(reader);
    };
    feed(1, {1.0f, 5.0f, 2.0f});
    feed(2, {3.0f, 4.0f, 2.5f});
    // The larger value is kept bin by bin: max(1, 3) = 3, max(5, 4) = 5, max(2, 2.5) = 2.5.
    EXPECT_EQ(std::vector<float>(proxy.getSpectrum(), proxy.getSpectrum() + 3), (std::vector<float>{3.0f, 5.0f, 2.5f}));
    proxy.unlock();
    feed(3, {0.5f, 0.5f, 0.5f});
    // After unlock() the old peak of 5 no longer counts, so the lower 0.5 gets through.
    EXPECT_EQ(proxy.getSpectrum()[1], 0.5f);
    feed(4, {}); // no bins: only the count changes
    EXPECT_EQ(proxy.getUpdateCount(), 4u);
    EXPECT_EQ(proxy.getBinCount(), 3);
    feed(5, {9.0f, 9.0f}); // another length replaces
    EXPECT_EQ(proxy.getBinCount(), 2);
}

TEST(DisplayDataTest, LevelResetRequests) {
    ControlWordGuard guard;
    DisplayProcessor p;
    FakeLevel a(0.0f), b(0.0f), c(0.0f);
    p.getLevelSources() = {&a, &b, &c};
    // One byte stands for each level source, and nonzero asks for a reset. The explicit length 2
    // is needed because the string begins with a zero byte. The missing third byte must not count
    // as a request.
    std::istringstream in(std::string("\x00\x02", 2)); // ends before the third byte
    BinaryDataReader reader(&in);
    p.readLevelResetRequests(reader);
    EXPECT_EQ(a.resets, 0);
    EXPECT_EQ(b.resets, 1);
    EXPECT_EQ(c.resets, 0);

    LevelSourceProxy left, right;
    left.setLevel(0, -6.0f);
    right.setLevel(0, -3.0f);
    CombinedLevelSource louder(CombinedLevelSource::kLouder, &left, &right), quieter(0, &left, &right), single(1, &left);
    EXPECT_EQ(louder.getLevel(0), -3.0f);
    EXPECT_EQ(quieter.getLevel(0), -6.0f);
    EXPECT_EQ(single.getLevel(0), -6.0f);
    // Only index 0 was set, so index 1 still has the floor value in both proxies.
    EXPECT_EQ(louder.getLevel(1), -180.0f);
    // A proxy cannot reset the real source, so it records a request; the combined source passes
    // the call to both of its inputs.
    louder.resetPeaks();
    EXPECT_TRUE(left.hasResetRequest());
    EXPECT_TRUE(right.hasResetRequest());
}

TEST(DisplayDataTest, EchoedMidiEndsTheStream) {
    ControlWordGuard guard;
    DisplayProcessor p(true);
    ASSERT_NE(p.getMidiEchoQueue(), nullptr);
    p.receiveMidiMessage({0x90, 60, 100, 5});
    p.receiveMidiMessage({0xB0, 7, 1, 0});
    const std::string stream = exchange(p);
    // Each message is a 1 followed by its three MIDI bytes, and a 0 ends the list: 4 + 4 + 1 = 9
    // bytes. The fourth field of the messages is not sent, and they keep their order of arrival
    // although those fields are 5 and then 0.
    const std::string tail = stream.substr(stream.size() - 9);
    EXPECT_EQ(tail, std::string("\x01\x90\x3C\x64\x01\xB0\x07\x01\x00", 9));
    const std::string again = exchange(p);
    EXPECT_EQ(again.back(), '\0');
    // The first write emptied the queue, so the two 4-byte entries are gone and only the closing 0
    // remains.
    EXPECT_EQ(again.size(), stream.size() - 8);
}

} // namespace
