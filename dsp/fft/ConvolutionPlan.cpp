/*
 * Sets the block size and partition count of each level, working from the outermost level inwards.
 * The constructor builds the nested plan from its own block size and then takes over the latency
 * found further in. ResponseKernelPlan adds a transform over the whole kernel and the frequency
 * mapping that goes with it.
 */
#include "dsp/fft/ConvolutionPlan.h"

#include <algorithm>

namespace dsp {

namespace {

// Block sizes are powers of two the transform supports; far beyond any use is held back.
std::int32_t startingBlockSize(std::int32_t first) {
    std::int32_t wanted = first < 1 ? 64 : std::min(first, 1 << 24);
    std::int32_t b = 8;
    while (b < wanted) b <<= 1;
    return b;
}

} // namespace

ConvolutionPlan::ConvolutionPlan(std::int32_t length, std::int32_t firstBlockSize)
    : requestedLength(length), kernelLength(std::max(length, 0)) {
    const std::int32_t start = startingBlockSize(firstBlockSize);
    std::int64_t b = start;
    while (std::int64_t(kernelLength) >= 32 * b) b *= 8;
    const std::int32_t block = std::int32_t(b);
    partitionFFT = std::make_unique<FFT>(block);
    partitionFFT->setWindow(FFT::Rectangular, 60.0f);
    partitionFFT->setLength(block);
    if (block == start) {
        latency = firstBlockSize == 0 ? 0 : block;
    } else {
        // The nested plan covers this level's first block. firstBlockSize goes down unrounded, so
        // a request of 0 still reaches the innermost level and gives latency 0.
        nested = std::make_unique<ConvolutionPlan>(block, firstBlockSize);
        latency = nested->latency;
    }
    hop = block / 2;
    // Reads nested and latency, so both must be set by now. Length 1000 with first size 0 gives
    // hop 32 and 32 - 2 = 30 partitions.
    const std::int32_t skip = firstPartitionOffset();
    const std::int64_t count = (std::int64_t(kernelLength) + hop - 1) / hop - skip;
    partitions = activePartitions = std::int32_t(std::max<std::int64_t>(0, count));
}

ConvolutionPlan::~ConvolutionPlan() {
    nested.reset();
    partitionFFT.reset();
}

void ConvolutionPlan::setUpdatePeriod(float milliseconds) {
    updatePeriod = milliseconds;
    if (nested) nested->setUpdatePeriod(milliseconds);
}

ResponseKernelPlan::ResponseKernelPlan(std::int32_t length, std::int32_t firstBlockSize)
    : ConvolutionPlan(length, firstBlockSize) {
    kernelFFT = std::make_unique<FFT>(std::max(kernelLength, 8));
    kernelFFT->setWindow(FFT::Hamming, 60.0f);
    kernelFFT->setLength(std::max(kernelLength, 8));
}

void ResponseKernelPlan::configureMapping(DiscreteFrequencyResponseSource::Mapping& mapping, float sampleRate) const {
    mapping.logarithmic = false;
    mapping.lowest = 0.0f;
    mapping.highest = sampleRate * 0.5f;
    mapping.intervals = kernelFFT->length() / 2;
}

} // namespace dsp
