// A graph source whose block holds fixed noise, for benchmarks that need a busy input.
#pragma once

#include <cstdint>

#include "dsp/wave/Producer.h"

namespace bench {

struct NoiseSource : dsp::wave::Source {
    explicit NoiseSource(dsp::wave::Environment* e, std::uint32_t seed = 1) : Source(e) {
        std::uint32_t x = seed;
        for (float& v : *getOwnBuffer()) {
            x = x * 1664525u + 1013904223u;
            v = float(x >> 8) / float(1u << 24) - 0.5f;
        }
    }
    bool produce(dsp::AlignedArray<float>*, std::int32_t, std::uint32_t) override { return false; }
};

} // namespace bench
