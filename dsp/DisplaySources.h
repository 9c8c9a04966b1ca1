// Interfaces through which displays read what the audio side measured: captured audio frames,
// magnitude spectra and meter levels. A reader locks a source, reads, and unlocks it; what it read
// stays valid until the unlock.
#pragma once
#include <cstdint>

namespace dsp {

class LockedSource {
public:
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual ~LockedSource() = default;
};

// Frames of captured audio: getFrameCount() frames of getFrameSize() samples for each channel.
class AudioSource : public LockedSource {
public:
    virtual std::int32_t getFrameSize() = 0;
    // The samples of one frame and channel; null when either is out of range.
    virtual const float* getFrame(std::int32_t frame, std::int32_t channel) = 0;
    // Frames available since the last lock.
    virtual std::int32_t getFrameCount() = 0;
    virtual std::int32_t getChannelCount() = 0;
};

// A magnitude spectrum (linear amplitudes). Bin b stands for b x sample rate / getBinCount() Hz.
class SpectrumSource : public LockedSource {
public:
    // Null when the source holds no values.
    virtual const float* getSpectrum() = 0;
    virtual std::int32_t getBinCount() = 0;
    // Changes with every new spectrum.
    virtual std::uint32_t getUpdateCount() = 0;
};

// Three levels in dB: 0 the fast level, 1 the held level, 2 the maximum since the last reset.
class LevelSource {
public:
    virtual float getLevel(std::int32_t index) = 0;
    // Resets the held and the maximum level.
    virtual void resetPeaks() = 0;
    virtual ~LevelSource() = default;
};

} // namespace dsp
