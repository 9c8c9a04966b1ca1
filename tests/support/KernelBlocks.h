// Blocks for the tests of the four-wide kernels: canaries after the whole groups of four a kernel may
// touch, and a bit-for-bit comparison.
#pragma once
#include "dsp/AlignedArray.h"

#include <cstdint>
#include <cstring>

namespace kerneltest {

constexpr float kCanary = -12345.678f;
const std::int32_t kCounts[] = {1, 3, 4, 5, 17};

inline std::int32_t roundUp4(std::int32_t n) { return (n + 3) & ~3; }

inline bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A buffer with canaries after the whole groups of four that a kernel may touch.
struct Block {
    explicit Block(std::int32_t count) : count(count), data(roundUp4(count) + 8) {
        for (std::int32_t i = roundUp4(count); i < data.size(); ++i) data[i] = kCanary;
    }
    bool canariesIntact() const {
        for (std::int32_t i = roundUp4(count); i < data.size(); ++i)
            if (!sameBits(data[i], kCanary)) return false;
        return true;
    }
    std::int32_t count;
    dsp::AlignedArray<float> data;
};

} // namespace kerneltest
