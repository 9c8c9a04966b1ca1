// Captures the audio of up to three points of the graph into fixed-size frames on the audio thread
// and hands complete frames to one reader on another thread, without locks.
//
// Frames cycle through owners, one at a time:
//   free queue -> being filled (audio) -> filled queue -> available (reader, lock..unlock) -> free
// When no free frame is left, capture stops (stop when full) until the reader collects; that
// collection throws the frames captured before the stop away, so what the reader gets afterwards
// starts with whole, contiguous frames again.
//
// Each measurement point is an AudioSource. Reader protocol: lock one or more measurements, read
// getFrameCount() frames with getFrame(), unlock; the frames stay valid until the last unlock.
#pragma once
#include "dsp/AlignedArray.h"
#include "dsp/DisplaySources.h"
#include "dsp/wave/Producer.h"
#include "foundation/LockFreeQueue.h"
#include "foundation/Property.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace dsp {

class RealTimeAudioBuffer : public wave::Producer {
public:
    static constexpr std::int32_t kMaxMeasurements = 3;
    static constexpr std::uint32_t kNoFrame = 0xFFFFFFFFu;
    // However few frames the owner asks for, the buffer keeps enough for this much audio at
    // kCoverageRate, so a reader that collects every 70 ms or so still gets data at high rates.
    static constexpr double kCoverageSeconds = 0.25;
    static constexpr double kCoverageRate = 192000.0;

    // One measurement point: a channel's worth of input holders and the AudioSource view of the
    // frames captured from them.
    class Measurement : public AudioSource, public PropertyOwner {
    public:
        Measurement(RealTimeAudioBuffer* buffer, std::int32_t index);

        // [reader]
        void lock() override;
        void unlock() override;
        std::int32_t getFrameSize() override;
        const float* getFrame(std::int32_t frame, std::int32_t channel) override;
        std::int32_t getFrameCount() override;
        std::int32_t getChannelCount() override;
        ~Measurement() override = default;

        // The buffer captures only while at least one measurement is enabled. A change registers or
        // unregisters the buffer with the environment, so it belongs to the thread that runs the
        // graph (or to a time when the graph does not run).
        Property<bool> enabled{this, true};
        void propertyChanged(const void* property) override;

        // [construction] The producer captured for a channel; an empty holder captures silence.
        void setInput(std::int32_t channel, wave::Producer* producer);
        wave::Producer* getInput(std::int32_t channel) const;
        std::int32_t getIndex() const { return index; }

    private:
        RealTimeAudioBuffer* buffer;
        std::int32_t index;
        std::vector<wave::Producer*> inputs;
    };

    // [construction] measurements is clamped to 1..3, channels to at least 1, frame size to at
    // least 1. frameCount frames are made, or more when needed for kCoverageSeconds at
    // kCoverageRate (bounded by what a frame queue holds).
    RealTimeAudioBuffer(wave::Environment* environment, std::int32_t measurements, std::int32_t channels,
                        std::int32_t frameSize, std::int32_t frameCount);
    ~RealTimeAudioBuffer() override;

    // [audio] Captures one block of every (measurement, channel) input.
    bool produce(AlignedArray<float>* output, std::int32_t frames, std::uint32_t flags) override;
    // [audio] Reset or rate change: frames waiting for the reader are discarded.
    void sampleRateChanged() override;

    // [reader] Takes every filled frame into the available list (or back to the free queue after
    // an overflow) and ends the overflow. Run by the first lock.
    virtual void collect();

    Measurement* getMeasurement(std::int32_t i) const;
    std::int32_t getMeasurementCount() const { return measurementCount; }
    std::int32_t getChannelCount() const { return channels; }
    std::int32_t getFrameSize() const { return frameSize; }
    // Frames made at construction.
    std::int32_t getTotalFrames() const { return totalFrames; }
    bool isOverflowed() const { return overflowed.load(std::memory_order_relaxed); }

    // When false, a full buffer reuses the oldest frame waiting for the reader instead of stopping.
    bool stopWhenFull = true;

protected:
    virtual Measurement* createMeasurement(std::int32_t index);

private:
    friend class Measurement;

    void lockReader();
    void unlockReader();
    void updateActive();
    float* frameData(std::uint32_t frame, std::int32_t measurement, std::int32_t channel) {
        return frameBuffers[std::size_t(frame) * std::size_t(measurementCount * channels) +
                            std::size_t(measurement * channels + channel)]
            .data();
    }

    std::vector<AlignedArray<float>> frameBuffers;
    std::unique_ptr<LockFreeQueue<std::uint32_t>> freeFrames;
    std::vector<const float*> blockInputs;
    // Written by both sides; a lost update costs one block of capture or one collection.
    std::atomic<bool> overflowed{false};
    // Reader side.
    std::int32_t lockCount = 0;
    std::vector<std::uint32_t> available;

    std::unique_ptr<Measurement> measurements[kMaxMeasurements];
    std::int32_t measurementCount;
    std::int32_t channels;
    std::int32_t frameSize;
    std::int32_t totalFrames;
    // Audio side.
    std::int32_t fillPosition = 0;
    std::uint32_t frameBeingFilled = kNoFrame;
    std::unique_ptr<LockFreeQueue<std::uint32_t>> filledFrames;
};

} // namespace dsp
