/*
 * Pulls one block from every measurement input on the audio thread, cuts it into fixed-size frames
 * and passes frame numbers, not samples, between two queues; the samples stay in frameBuffers.
 * produce() takes a number from the free queue, fills that frame over one or more blocks and
 * pushes it to the filled queue. The first lock() makes collect() move the filled numbers into
 * available, where getFrame() looks them up, and the last unlock() frees them again. The
 * overflowed flag links both sides: with stopWhenFull set, produce() raises it when frames run out
 * and stays idle until collect() clears it.
 */
#include "dsp/wave/RealTimeAudioBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dsp {

namespace {

// The coverage constants amount to 48000 samples. With frameSize 1024 that is ceil(46.875) = 47
// frames, so a request for 10 still makes 47, while a request for 60 makes 60. Requests below 1
// count as 1.
std::int32_t framesToMake(std::int32_t frameSize, std::int32_t requested) {
    const double covering = std::ceil(RealTimeAudioBuffer::kCoverageSeconds * RealTimeAudioBuffer::kCoverageRate /
                                      double(frameSize));
    const double wanted = std::max(double(std::max(requested, 1)), covering);
    return std::int32_t(std::min(wanted, double(LockFreeQueue<std::uint32_t>::kMaxItems)));
}

} // namespace

// ---- Measurement ---------------------------------------------------------------------------------

RealTimeAudioBuffer::Measurement::Measurement(RealTimeAudioBuffer* buffer, std::int32_t index)
    : buffer(buffer), index(index), inputs(std::size_t(buffer->channels), nullptr) {}

void RealTimeAudioBuffer::Measurement::lock() { buffer->lockReader(); }

void RealTimeAudioBuffer::Measurement::unlock() { buffer->unlockReader(); }

std::int32_t RealTimeAudioBuffer::Measurement::getFrameSize() { return buffer->frameSize; }

const float* RealTimeAudioBuffer::Measurement::getFrame(std::int32_t frame, std::int32_t channel) {
    if (frame < 0 || frame >= std::int32_t(buffer->available.size())) return nullptr;
    if (channel < 0 || channel >= buffer->channels) return nullptr;
    return buffer->frameData(buffer->available[std::size_t(frame)], index, channel);
}

std::int32_t RealTimeAudioBuffer::Measurement::getFrameCount() { return std::int32_t(buffer->available.size()); }

std::int32_t RealTimeAudioBuffer::Measurement::getChannelCount() { return buffer->channels; }

void RealTimeAudioBuffer::Measurement::propertyChanged(const void* property) {
    if (property == &enabled) buffer->updateActive();
}

void RealTimeAudioBuffer::Measurement::setInput(std::int32_t channel, wave::Producer* producer) {
    if (channel >= 0 && channel < std::int32_t(inputs.size())) inputs[std::size_t(channel)] = producer;
}

wave::Producer* RealTimeAudioBuffer::Measurement::getInput(std::int32_t channel) const {
    if (channel < 0 || channel >= std::int32_t(inputs.size())) return nullptr;
    return inputs[std::size_t(channel)];
}

// ---- Buffer ---------------------------------------------------------------------------------------

RealTimeAudioBuffer::RealTimeAudioBuffer(wave::Environment* environment, std::int32_t measurementCount,
                                         std::int32_t channels, std::int32_t frameSize, std::int32_t frameCount)
    : Producer(environment),
      measurementCount(std::clamp(measurementCount, 1, kMaxMeasurements)),
      channels(std::max(channels, 1)),
      frameSize(std::max(frameSize, 1)),
      totalFrames(framesToMake(this->frameSize, frameCount)) {
    // Enough queue nodes for every frame, so the audio thread never grows a pool.
    const std::uint32_t nodes = std::max<std::uint32_t>(1024, std::uint32_t(totalFrames) + 2);
    freeFrames = std::make_unique<LockFreeQueue<std::uint32_t>>(nodes);
    filledFrames = std::make_unique<LockFreeQueue<std::uint32_t>>(nodes);

    // A measurement sizes its input list from channels, so it can be made only after the
    // initialisers have clamped that value.
    for (std::int32_t i = 0; i < this->measurementCount; ++i) measurements[i].reset(createMeasurement(i));
    const std::int32_t perFrame = this->measurementCount * this->channels;
    frameBuffers.resize(std::size_t(totalFrames) * std::size_t(perFrame));
    for (std::int32_t f = 0; f < totalFrames; ++f) {
        freeFrames->push(std::uint32_t(f));
        for (std::int32_t b = 0; b < perFrame; ++b)
            frameBuffers[std::size_t(f) * std::size_t(perFrame) + std::size_t(b)].resize(this->frameSize);
    }
    blockInputs.resize(std::size_t(perFrame), nullptr);
    // Reserving room for every frame here keeps push_back in collect() from reallocating.
    available.reserve(std::size_t(totalFrames));
    setAutoProcess(0);
    listenToRate();
}

RealTimeAudioBuffer::~RealTimeAudioBuffer() = default;

RealTimeAudioBuffer::Measurement* RealTimeAudioBuffer::createMeasurement(std::int32_t index) {
    return new Measurement(this, index);
}

RealTimeAudioBuffer::Measurement* RealTimeAudioBuffer::getMeasurement(std::int32_t i) const {
    if (i < 0 || i >= measurementCount) return nullptr;
    return measurements[i].get();
}

bool RealTimeAudioBuffer::produce(AlignedArray<float>*, std::int32_t frames, std::uint32_t) {
    if (overflowed.load(std::memory_order_relaxed)) return false;

    const float* silence = zeros()->data();
    // Each input is pulled once per block, before any copying, because a frame boundary can split
    // the block into several chunks.
    for (std::int32_t m = 0; m < measurementCount; ++m) {
        for (std::int32_t c = 0; c < channels; ++c) {
            const float* samples = wave::pullOutput(measurements[m]->getInput(c), frames, 0);
            blockInputs[std::size_t(m * channels + c)] = samples ? samples : silence;
        }
    }

    std::int32_t done = 0;
    while (done < frames) {
        if (frameBeingFilled == kNoFrame) {
            std::uint32_t frame;
            if (!freeFrames->pop(frame)) {
                // Stopping drops the rest of this block. Otherwise the oldest waiting frame is
                // overwritten; if the reader holds them all, the rest of the block is dropped and
                // the next block tries again.
                if (stopWhenFull) {
                    overflowed.store(true, std::memory_order_relaxed);
                    return false;
                }
                if (!filledFrames->pop(frame)) return false;
            }
            frameBeingFilled = frame;
            fillPosition = 0;
        }
        // With frames of 1024 and a block of 1500, the first chunk of 1024 completes a frame and
        // the second puts 476 samples into the next one, which the following block continues.
        const std::int32_t chunk = std::min(frameSize - fillPosition, frames - done);
        for (std::int32_t m = 0; m < measurementCount; ++m) {
            for (std::int32_t c = 0; c < channels; ++c) {
                std::memcpy(frameData(frameBeingFilled, m, c) + fillPosition,
                            blockInputs[std::size_t(m * channels + c)] + done, std::size_t(chunk) * sizeof(float));
            }
        }
        fillPosition += chunk;
        done += chunk;
        if (fillPosition == frameSize) {
            filledFrames->push(frameBeingFilled);
            frameBeingFilled = kNoFrame;
            fillPosition = 0;
        }
    }
    return false;
}

void RealTimeAudioBuffer::sampleRateChanged() {
    std::uint32_t frame;
    while (filledFrames->pop(frame)) freeFrames->push(frame);
    // The frame being filled keeps its number and starts over at sample 0, so it does not drop out
    // of the cycle. Frames the reader has already collected are left alone.
    fillPosition = 0;
}

void RealTimeAudioBuffer::collect() {
    const bool discard = overflowed.load(std::memory_order_relaxed);
    std::uint32_t frame;
    while (filledFrames->pop(frame)) {
        if (discard || available.size() >= std::size_t(totalFrames))
            freeFrames->push(frame);
        else
            available.push_back(frame);
    }
    // Cleared only after the queue is drained. Any earlier, produce() could resume and push new
    // frames that the loop above would then throw away.
    overflowed.store(false, std::memory_order_relaxed);
}

void RealTimeAudioBuffer::lockReader() {
    // Nested locks, also from different measurements, share the frames taken by the first one, so
    // their frame numbers match.
    if (lockCount++ == 0) collect();
}

void RealTimeAudioBuffer::unlockReader() {
    // An unlock without a lock is ignored, which keeps the count from going negative.
    if (lockCount <= 0) return;
    if (--lockCount > 0) return;
    while (!available.empty()) {
        freeFrames->push(available.back());
        available.pop_back();
    }
}

void RealTimeAudioBuffer::updateActive() {
    bool any = false;
    for (std::int32_t i = 0; i < measurementCount; ++i) any = any || measurements[i]->enabled.get();
    setActive(any);
}

} // namespace dsp
