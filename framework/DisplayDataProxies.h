// The model side of the display-data stream: sources rebuilt from the records the processor
// writes, which the window reads like the processor's own sources. The stream has no header; both
// sides agree through the source counts they declare. Proxies belong to the thread that holds the
// window's lock and need no locks of their own.
//
// Records (little-endian):
//   audio frames: channel count, frame count, frame size (uint32 each), then for each frame and
//                 within it each channel, frame-size float32 samples;
//   level:        three float32 (fast, held, maximum level in dB);
//   spectrum:     update count (uint32), bin count (int32), bin-count float32.
// The stream comes back through the host's message channel with some hosts, so a record whose
// sizes pass the limits below fails the stream instead of being believed.
#pragma once
#include "dsp/AlignedArray.h"
#include "dsp/DisplaySources.h"

#include <cstdint>

class BinaryDataReader;
class BinaryDataWriter;

namespace framework {

// Writes one audio-frames record from any audio source (locked by the caller). Frames the source
// cannot give are written as zeros.
void writeAudioFramesRecord(dsp::AudioSource* source, BinaryDataWriter& writer);

class AudioSourceProxy : public dsp::AudioSource {
public:
    static constexpr std::int32_t kMaxChannels = 64;
    static constexpr std::int32_t kMaxFrameSize = 1 << 16;
    // Frames held at most (a capture buffer never hands out more at once).
    static constexpr std::int32_t kMaxFrames = 1 << 16;
    // Samples held at most, a channel-less record counting as one channel; older frames are dropped
    // when more arrive unconsumed.
    static constexpr std::int64_t kMaxSamples = std::int64_t(1) << 22;
    // Whether a record of this shape is one a producer can send.
    static bool acceptsRecord(std::uint32_t channels, std::uint32_t frames, std::uint32_t frameSize) {
        return channels <= std::uint32_t(kMaxChannels) && frameSize <= std::uint32_t(kMaxFrameSize) &&
               frames <= std::uint32_t(kMaxFrames) &&
               std::uint64_t(frames) * frameSize * (channels ? channels : 1u) <= std::uint64_t(kMaxSamples);
    }

    void lock() override {}
    // The reader has consumed what it saw.
    void unlock() override { frameCount = 0; }
    std::int32_t getFrameSize() override { return frameSize; }
    const float* getFrame(std::int32_t frame, std::int32_t channel) override;
    std::int32_t getFrameCount() override { return frameCount; }
    std::int32_t getChannelCount() override { return channelCount; }

    // Appends the frames of one record behind those held; a record of another shape replaces them.
    // A failed or refused record leaves the proxy as it was.
    void read(BinaryDataReader& reader);

private:
    std::int32_t frameSize = 0;
    std::int32_t frameCount = 0;
    std::int32_t channelCount = 0;
    dsp::AlignedArray<float> samples;
};

class SpectrumSourceProxy : public dsp::SpectrumSource {
public:
    static constexpr std::int32_t kMaxBins = 1 << 20;

    void lock() override {}
    void unlock() override { consumed = true; }
    const float* getSpectrum() override { return spectrum.size() > 0 ? spectrum.data() : nullptr; }
    std::int32_t getBinCount() override { return spectrum.size(); }
    std::uint32_t getUpdateCount() override { return updateCount; }

    // Takes one record: a new spectrum when the last one was consumed or the bin count changed,
    // otherwise the bin-wise maximum with the one held, so no peak is lost.
    void read(BinaryDataReader& reader);

private:
    bool consumed = false;
    dsp::AlignedArray<float> scratch;
    dsp::AlignedArray<float> spectrum;
    std::uint32_t updateCount = 0;
};

class LevelSourceProxy : public dsp::LevelSource {
public:
    static constexpr float kSilence = -180.0f;

    float getLevel(std::int32_t index) override { return index >= 0 && index < 3 ? levels[index] : kSilence; }
    void resetPeaks() override { resetRequest = true; }

    void setLevel(std::int32_t index, float value) {
        if (index >= 0 && index < 3) levels[index] = value;
    }
    // Reads one level record; a failed read keeps the levels.
    void read(BinaryDataReader& reader);
    bool hasResetRequest() const { return resetRequest; }
    void clearResetRequest() { resetRequest = false; }

private:
    float levels[3] = {kSilence, kSilence, kSilence};
    bool resetRequest = false;
};

// Two level sources shown as one: with mode 1 the larger level, otherwise the smaller; without a
// second source the first one's. Neither source is owned.
class CombinedLevelSource : public dsp::LevelSource {
public:
    static constexpr std::int32_t kLouder = 1;

    CombinedLevelSource(std::int32_t mode, dsp::LevelSource* first, dsp::LevelSource* second = nullptr)
        : mode(mode), first(first), second(second) {}

    float getLevel(std::int32_t index) override;
    void resetPeaks() override;

private:
    std::int32_t mode;
    dsp::LevelSource* first;
    dsp::LevelSource* second;
};

} // namespace framework
