// Drives EQFilter nodes block by block for the band filter tests.
#pragma once
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "dsp/wave/Environment.h"
#include "dsp/wave/Producer.h"
#include "equaliser/EQFilter.h"

namespace eqtest {

// One band (an EQFilter or a subclass) fed from a host-style buffer.
template <typename FilterT>
struct BasicBand {
    explicit BasicBand(float sampleRate) {
        env.setSampleRate(sampleRate);
        filter.setInput(&input);
    }

    // Sets the band at once (no ramps).
    void set(dsp::AnalogFilterPrototype::Shape shape, int slope, double hz, float gainDb, float q) {
        filter.shape = shape;
        filter.slope = equaliser::EQFilter::Slope(slope);
        filter.getFrequencySource().jump(float(std::log2(hz)));
        filter.getGainSource().jump(gainDb);
        filter.getQSource().jump(q);
    }

    // Renders in blocks of at most blockSize samples; `before` runs before each block with its
    // start sample.
    template <typename F>
    std::vector<float> render(const std::vector<float>& in, int blockSize, F&& before) {
        std::vector<float> out(in.size());
        for (std::size_t pos = 0; pos < in.size();) {
            const int n = int(std::min<std::size_t>(std::size_t(blockSize), in.size() - pos));
            before(pos);
            env.beginBlock();
            input.setSource(in.data() + pos, n);
            const float* y = filter.getOutputData(n, 0);
            for (int i = 0; i < n; ++i) out[pos + std::size_t(i)] = y[i];
            env.advance(n, 0);
            pos += std::size_t(n);
        }
        return out;
    }
    std::vector<float> render(const std::vector<float>& in, int blockSize = 256) {
        return render(in, blockSize, [](std::size_t) {});
    }

    dsp::wave::Environment env;
    dsp::wave::Input input{&env};
    FilterT filter{&env};
};

using Band = BasicBand<equaliser::EQFilter>;

// |H(e^jw)| in dB of an impulse response, at w radians per sample.
inline double magnitudeDb(const std::vector<float>& h, double w) {
    std::complex<double> acc = 0, rot(std::cos(w), -std::sin(w)), z = 1;
    for (float v : h) {
        acc += double(v) * z;
        z *= rot;
    }
    return 20.0 * std::log10(std::max(std::abs(acc), 1e-30));
}

} // namespace eqtest
