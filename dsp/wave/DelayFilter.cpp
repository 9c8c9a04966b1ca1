/*
 * Delays a sample stream by copying each block into a ring and reading it back from further
 * behind, and stages samples in a doubled buffer for contiguous reads. DelayFilter works out its
 * delay in sampleRateChanged(), and filter() then passes each block through its DelayLine. A
 * restart leaves old samples in the ring, and the fill count is what makes reads return zeros in
 * their place.
 */
#include "dsp/wave/DelayFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dsp {

namespace {

std::int32_t capacityFor(std::int32_t needed) {
    if (needed < 2) return 1;
    // A power of two lets positions wrap with a bit mask: a delay of 1000 plus a block of 256
    // needs 1256, which gives 2048 and a mask of 2047.
    std::int32_t c = 1;
    while (c < needed && c < (1 << 30)) c <<= 1;
    return c;
}

} // namespace

DelayLine::DelayLine(wave::Environment* environment, std::int32_t maximumDelay)
    : environment(environment), maximumDelay(std::clamp(maximumDelay, 0, (1 << 29))) {
    const std::int32_t capacity = capacityFor(this->maximumDelay + environment->getBlockSize());
    buffer.resize(capacity);
    mask = capacity - 1;
}

void DelayLine::setDelay(std::int32_t samples) { delay = std::clamp(samples, 0, maximumDelay); }

void DelayLine::restart() {
    writePosition = 0;
    filled = 0;
}

void DelayLine::write(const float* samples, std::int32_t n) {
    n = std::clamp(n, 0, environment->getBlockSize());
    const std::int32_t capacity = buffer.size();
    float* data = buffer.data();
    // A block that crosses the end is split: with capacity 512, position 400 and 256 samples, 112
    // go to the end and 144 to the start.
    const std::int32_t first = std::min(n, capacity - writePosition);
    std::memcpy(data + writePosition, samples, std::size_t(first) * sizeof(float));
    const std::int32_t rest = n - first;
    if (rest > 0) {
        std::memcpy(data, samples + first, std::size_t(rest) * sizeof(float));
        writePosition = rest;
    } else {
        writePosition = (writePosition + n) & mask;
    }
    if (filled < capacity) filled += n;
}

void DelayLine::read(float* out, std::int32_t n) const {
    n = std::clamp(n, 0, environment->getBlockSize());
    const std::int32_t capacity = buffer.size();
    const float* data = buffer.data();
    // Capacity covers the longest delay plus a block, so the sum is never negative before masking.
    const std::int32_t readPosition = (writePosition - delay - n + capacity) & mask;
    const std::int32_t first = std::min(n, capacity - readPosition);
    // Until the ring has filled once, a range reaching behind the first sample starts at or past
    // filled. With capacity 512, 256 samples written and a delay of 100, it starts at 412: 100
    // zeros, then 156 samples from the start of the buffer.
    if (readPosition < filled)
        std::memcpy(out, data + readPosition, std::size_t(first) * sizeof(float));
    else
        std::memset(out, 0, std::size_t(first) * sizeof(float));
    if (n > first) std::memcpy(out + first, data, std::size_t(n - first) * sizeof(float));
}

namespace wave {

DelayFilter::DelayFilter(Environment* environment, std::int32_t maximumDelay)
    : Filter(environment, false, 3), line(environment, maximumDelay) {
    listenToRate();
}

void DelayFilter::sampleRateChanged() {
    const double samples = std::trunc(double(environment->getSampleRate()) * double(delaySeconds)) + extraSamples;
    // Held within the line before the conversion, so no value (huge or NaN) overflows.
    const double held = samples >= 0.0 ? std::min(samples, double(line.getMaximumDelay())) : 0.0;
    line.setDelay(std::int32_t(held));
    line.restart();
}

bool DelayFilter::filter(const AlignedArray<float>* input, AlignedArray<float>* output, std::int32_t frames,
                         std::uint32_t) {
    const float* in = input ? input->data() : environment->getZeroBuffer()->data();
    // Writing comes first because read() counts back from the end of the block just written; a
    // delay of 0 returns that block.
    line.write(in, frames);
    line.read(output->data(), frames);
    return false;
}

} // namespace wave

MirroredSampleBuffer::MirroredSampleBuffer(std::int32_t period, std::int32_t startPosition) {
    setPeriod(period, startPosition);
}

void MirroredSampleBuffer::setPeriod(std::int32_t newPeriod, std::int32_t startPosition) {
    period = std::max(newPeriod, 1);
    buffer.resize(0);
    buffer.resize(2 * period);
    // A start before -N would place the first kept samples outside the buffer.
    position = std::clamp(startPosition, -period, period - 1);
}

void MirroredSampleBuffer::write(const float* samples, std::int32_t n) {
    // The mirroring works on pieces of at most one period.
    while (n > 0) {
        const std::int32_t chunk = std::min(n, period);
        writeChunk(samples, chunk);
        samples += chunk;
        n -= chunk;
    }
}

void MirroredSampleBuffer::writeChunk(const float* samples, std::int32_t n) {
    float* data = buffer.data();
    const std::int32_t old = position;
    if (old >= 0) {
        std::memcpy(data + old, samples, std::size_t(n) * sizeof(float));
    } else {
        // With a period of 4, position -2 and 4 samples, the last two go to slots 0 and 1, and the
        // copy further down puts all four in slots 2 to 5.
        const std::int32_t kept = old + n;
        if (kept >= 1) std::memcpy(data, samples + (n - kept), std::size_t(kept) * sizeof(float));
    }
    position = old + n;
    if (position < period) {
        // old >= -N, so this stays inside the buffer; samples before position 0 land at the end of
        // the period, as the oldest part of its history.
        std::memcpy(data + old + period, samples, std::size_t(n) * sizeof(float));
    } else {
        // With a period of 4, position 2 and samples a, b, c, slots 2 to 4 take them, the position
        // becomes 1 and c is repeated in slot 0. The 4 slots from 1 on then hold the previous
        // sample, a, b and c.
        position -= period;
        if (position > 0)
            std::memcpy(data, samples + (n - position), std::size_t(position) * sizeof(float));
    }
}

} // namespace dsp
