// Whole-sample delays: a circular DelayLine and the DelayFilter node around it.
#pragma once
#include "dsp/AlignedArray.h"
#include "dsp/wave/Producer.h"

#include <cstdint>

namespace dsp {

// A circular buffer that delays a stream by a whole number of samples, up to a maximum fixed at
// construction. Reads of positions not yet written since the last reset are zeros.
class DelayLine {
public:
    // [construction] Capacity: the smallest power of two holding maximum delay + block size.
    DelayLine(wave::Environment* environment, std::int32_t maximumDelay);

    // Delays beyond the maximum are held at it (and negative ones at 0): a longer delay would
    // need samples the line no longer holds.
    void setDelay(std::int32_t samples);
    std::int32_t getDelay() const { return delay; }
    std::int32_t getMaximumDelay() const { return maximumDelay; }
    std::int32_t getCapacity() const { return buffer.size(); }

    // Forgets the history: write position 0, nothing filled.
    void restart();

    // At most one block (the environment's block size) per call.
    void write(const float* samples, std::int32_t n);
    // The n samples that were written delay samples before the last n written.
    void read(float* out, std::int32_t n) const;

private:
    wave::Environment* environment;
    AlignedArray<float> buffer;
    std::int32_t mask = 0;
    std::int32_t maximumDelay = 0;
    std::int32_t delay = 0;
    std::int32_t filled = 0;
    std::int32_t writePosition = 0;
};

namespace wave {

// Delays its input by trunc(rate x seconds) + extra samples, held within the line's maximum.
// Set the seconds and extra samples, then apply them with sampleRateChanged(); rate changes and
// resets apply them too and restart the line.
class DelayFilter : public Filter {
public:
    DelayFilter(Environment* environment, std::int32_t maximumDelay);

    void setDelaySeconds(float seconds) { delaySeconds = seconds; }
    void setExtraSamples(std::int32_t samples) { extraSamples = samples; }
    float getDelaySeconds() const { return delaySeconds; }
    std::int32_t getExtraSamples() const { return extraSamples; }
    // The delay in force, in samples.
    std::int32_t getDelay() const { return line.getDelay(); }
    const DelayLine& getLine() const { return line; }

    void sampleRateChanged() override;
    bool filter(const AlignedArray<float>* input, AlignedArray<float>* output, std::int32_t frames,
                std::uint32_t flags) override;

private:
    DelayLine line;
    float delaySeconds = 0.0f;
    std::int32_t extraSamples = 0;
};

} // namespace wave

// A staging buffer of twice a period N in which sample i of the period also stands at i + N, so
// any N samples from a start below N are contiguous. A negative start position delays the stream:
// the first samples written fall before position 0, at the end of the period.
class MirroredSampleBuffer {
public:
    explicit MirroredSampleBuffer(std::int32_t period = 1, std::int32_t startPosition = 0);

    void setPeriod(std::int32_t period, std::int32_t startPosition = 0);
    void write(const float* samples, std::int32_t n);

    const float* data() const { return buffer.data(); }
    std::int32_t getPeriod() const { return period; }
    std::int32_t getPosition() const { return position; }

private:
    void writeChunk(const float* samples, std::int32_t n);

    AlignedArray<float> buffer;
    std::int32_t position = 0;
    std::int32_t period = 1;
};

} // namespace dsp
