// The partitioning of a convolution kernel into levels of growing block size.
//
// A level of block size B convolves by uniformly partitioned overlap-save with partitions of
// hop = B / 2 kernel samples. Each level is eight times the block size of the level it nests, the
// top level is the first with N < 32 B, and the first B kernel samples of a level are left to its
// nested level (or, on the innermost level of a zero-latency plan, to a direct FIR over the first
// two partitions). For N = 8192 and a first block size of 64: B = 512 (30 partitions of 256) over
// B = 64 (16 partitions of 32), latency 64.
#pragma once
#include "dsp/FrequencyResponseSource.h"
#include "dsp/fft/FFT.h"

#include <cstdint>
#include <memory>

namespace dsp {

class ConvolutionPlan {
public:
    // Kernel length N and first block size F (below 1: 64, rounded up to a power of two, at least 8).
    // F = 0 asks for a zero-latency plan.
    ConvolutionPlan(std::int32_t kernelLength, std::int32_t firstBlockSize);
    virtual ~ConvolutionPlan();
    ConvolutionPlan(const ConvolutionPlan&) = delete;
    ConvolutionPlan& operator=(const ConvolutionPlan&) = delete;

    // Spacing of kernel updates and length of the crossfade, on this level and every nested one.
    void setUpdatePeriod(float milliseconds);

    // Partitions start at kernel sample skip x hop: 2 when a nested level or the direct FIR covers
    // the first block, else 0.
    std::int32_t firstPartitionOffset() const { return (nested || latency == 0) ? 2 : 0; }
    std::int32_t blockSize() const { return 2 * hop; }
    // Allocated partitions of this level and every nested one.
    std::int32_t totalPartitions() const { return partitions + (nested ? nested->totalPartitions() : 0); }
    // The innermost level of a zero-latency plan convolves its first 2 x hop samples directly.
    bool hasDirectPart() const { return !nested && latency == 0; }
    std::int32_t levelCount() const { return 1 + (nested ? nested->levelCount() : 0); }

    std::int32_t latency = 0;
    std::unique_ptr<FFT> partitionFFT;
    float updatePeriod = 20.0f;
    std::int32_t requestedLength = 0;
    std::int32_t updateRate = 4;
    std::int32_t kernelLength = 0;
    std::int32_t partitions = 0;
    // Partitions in use (at most the allocated count); kernels and convolvers follow a change.
    std::int32_t activePartitions = 0;
    std::int32_t hop = 0;
    std::unique_ptr<ConvolutionPlan> nested;
};

// The plan of a FrequencyResponseKernel: also owns the kernel-length transform (Hamming window).
class ResponseKernelPlan : public ConvolutionPlan {
public:
    ResponseKernelPlan(std::int32_t kernelLength, std::int32_t firstBlockSize);

    // Linear bins from 0 Hz to half the sample rate, one per bin of the kernel transform.
    void configureMapping(DiscreteFrequencyResponseSource::Mapping& mapping, float sampleRate) const;

    std::unique_ptr<FFT> kernelFFT;
};

} // namespace dsp
