/*
 * Carries display data through a binary stream: one function writes audio frames as a record, and
 * the proxies read records and then serve as sources themselves. Sizes are checked before they
 * shape a buffer, and samples from a record cut short are not shown. What arrives before the
 * display has consumed the last data is gathered: frames are appended and spectra merged by
 * maximum, while levels are simply replaced.
 */
#include "framework/DisplayDataProxies.h"

#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"

#include <algorithm>
#include <cstring>
#include <istream>

using namespace dsp;

namespace framework {

namespace {

void refuse(BinaryDataReader& reader) {
    // Failing the stream makes the caller's later reads fail too; the refused record's samples are
    // still unread, and would otherwise be taken for the next record's header.
    if (std::istream* s = reader.getStream()) s->setstate(std::ios::failbit);
}

// Reads count floats into out; false when the stream ran short.
bool readFloats(BinaryDataReader& reader, float* out, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        out[i] = reader.readFloat();
        if (reader.failed()) return false;
    }
    return true;
}

} // namespace

void writeAudioFramesRecord(AudioSource* source, BinaryDataWriter& writer) {
    // A missing source or a negative size counts as 0, so a null source still gives a complete
    // record: three zeros.
    const std::int32_t channels = source ? std::max(source->getChannelCount(), 0) : 0;
    const std::int32_t frames = source ? std::max(source->getFrameCount(), 0) : 0;
    const std::int32_t size = source ? std::max(source->getFrameSize(), 0) : 0;
    writer.writeUInt32(std::uint32_t(channels));
    writer.writeUInt32(std::uint32_t(frames));
    writer.writeUInt32(std::uint32_t(size));
    if (std::int64_t(size) * frames <= 0) return;
    for (std::int32_t f = 0; f < frames; ++f) {
        for (std::int32_t c = 0; c < channels; ++c) {
            const float* samples = source->getFrame(f, c);
            // A frame the source can't give is written as zeros, as the reader expects exactly the
            // number of samples the header promises.
            for (std::int32_t k = 0; k < size; ++k) writer.writeFloat(samples ? samples[k] : 0.0f);
        }
    }
}

// ---------------------------------------------------------------------------------------------

const float* AudioSourceProxy::getFrame(std::int32_t frame, std::int32_t channel) {
    if (frame < 0 || frame >= frameCount || channel < 0 || channel >= channelCount || frameSize < 1) return nullptr;
    // Frames lie one after another, each with its channels in turn. With 2 channels of 512
    // samples, channel 1 of frame 3 starts at (2 * 3 + 1) * 512 = 3584. The 64-bit product can't
    // overflow before the check against the size.
    const std::int64_t at = (std::int64_t(channelCount) * frame + channel) * frameSize;
    if (at + frameSize > samples.size()) return nullptr;
    return samples.data() + at;
}

void AudioSourceProxy::read(BinaryDataReader& reader) {
    const std::uint32_t channels = reader.readUInt32();
    const std::uint32_t n = reader.readUInt32();
    const std::uint32_t size = reader.readUInt32();
    if (reader.failed()) return;
    if (!acceptsRecord(channels, n, size)) {
        refuse(reader);
        return;
    }
    // Frames held in another shape can't be indexed with the new one, so a change of shape drops
    // them.
    if (std::int32_t(channels) != channelCount || std::int32_t(size) != frameSize) {
        channelCount = std::int32_t(channels);
        frameSize = std::int32_t(size);
        frameCount = 0;
    }
    const std::int64_t perFrame = std::int64_t(frameSize) * channelCount;
    // Unconsumed for too long: the old frames go.
    if (std::int64_t(frameSize) * std::max(channelCount, 1) * (frameCount + std::int64_t(n)) > kMaxSamples ||
        frameCount + std::int64_t(n) > kMaxFrames)
        frameCount = 0;
    // New samples go behind the held frames; after a drop frameCount is 0 and they start at the
    // front again.
    const std::int64_t held = perFrame * frameCount;
    const std::int64_t incoming = perFrame * n;
    if (incoming <= 0) {
        // Records without samples still count their frames (of an empty shape).
        if (perFrame == 0) frameCount += std::int32_t(n);
        return;
    }
    samples.resize(std::int32_t(held + incoming));
    if (!readFloats(reader, samples.data() + held, incoming)) {
        // The count rises only after a full read, so a record cut short leaves the frames held
        // before it as the only ones visible.
        samples.resize(std::int32_t(held));
        return;
    }
    frameCount += std::int32_t(n);
}

// ---------------------------------------------------------------------------------------------

void SpectrumSourceProxy::read(BinaryDataReader& reader) {
    const std::uint32_t updates = reader.readUInt32();
    const std::int32_t bins = reader.readInt32();
    if (reader.failed()) return;
    // Taken over before the bins are looked at, so a record without bins still moves the count on.
    updateCount = updates;
    if (bins < 1) return;
    if (bins > kMaxBins) {
        refuse(reader);
        return;
    }
    if (spectrum.size() != bins || consumed) {
        // Read into scratch first: if the stream runs short, the spectrum and its consumed mark
        // stay as they were.
        scratch.resize(bins);
        if (!readFloats(reader, scratch.data(), bins)) return;
        spectrum.resize(bins);
        std::memcpy(spectrum.data(), scratch.data(), std::size_t(bins) * sizeof(float));
        consumed = false;
        return;
    }
    scratch.resize(bins);
    if (!readFloats(reader, scratch.data(), bins)) return;
    float* s = spectrum.data();
    const float* v = scratch.data();
    // Until the spectrum is consumed, each bin keeps its largest value, so that a short peak
    // between two displays is not lost: 0.2 held and 0.5 read give 0.5.
    for (std::int32_t b = 0; b < bins; ++b) s[b] = std::max(s[b], v[b]);
}

// ---------------------------------------------------------------------------------------------

void LevelSourceProxy::read(BinaryDataReader& reader) {
    // All three are read before any is stored, so that a short record can't mix old and new
    // levels.
    float values[3];
    for (float& v : values) v = reader.readFloat();
    if (reader.failed()) return;
    for (int i = 0; i < 3; ++i) levels[i] = values[i];
}

float CombinedLevelSource::getLevel(std::int32_t index) {
    if (!first) return LevelSourceProxy::kSilence;
    const float a = first->getLevel(index);
    if (!second) return a;
    const float b = second->getLevel(index);
    // Levels of 0.5 and 0.25 give 0.5 in mode kLouder and 0.25 in any other.
    return mode == kLouder ? std::max(a, b) : std::min(a, b);
}

void CombinedLevelSource::resetPeaks() {
    if (first) first->resetPeaks();
    if (second) second->resetPeaks();
}

} // namespace framework
