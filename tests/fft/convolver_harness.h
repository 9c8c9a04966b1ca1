// Shared pieces of the convolver tests: a kernel built from given samples, a graph runner and a
// double-precision direct convolution.
#pragma once
#include "dsp/fft/Convolver.h"
#include "dsp/wave/Environment.h"
#include "dsp/wave/Producer.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace convtest {

// A kernel whose rebuild copies a sample vector into the version being built (one sample per step).
class SampleKernel : public dsp::Convolver::Kernel {
public:
    SampleKernel(dsp::wave::Environment* environment, dsp::ConvolutionPlan& plan) : Kernel(environment, plan) {
        addUpdateTask(new CopyTask(*this));
    }
    // Takes effect with the next rebuild.
    void setSamples(std::vector<float> s) {
        samples = std::move(s);
        updateRequested = true;
    }
    std::vector<float> samples;

private:
    struct CopyTask : dsp::Convolver::UpdateTask {
        explicit CopyTask(SampleKernel& owner) : owner(owner) {}
        void prepare() override {
            stepCount = std::int32_t(std::min<std::size_t>(owner.samples.size(), std::size_t(version->samples.size())));
        }
        void begin(std::int32_t) override { version->usedLength = stepCount; }
        void runSteps(std::int32_t first, std::int32_t count) override {
            std::memcpy(version->samples.data() + first, owner.samples.data() + first, std::size_t(count) * sizeof(float));
        }
        SampleKernel& owner;
    };
};

// Runs one or more convolvers over a signal in pieces, the way the processor pulls the graph.
struct Graph {
    dsp::wave::Environment env;
    dsp::wave::Input input{&env};

    // Output of `node` for the whole signal, in pieces drawn from [minPiece, maxPiece].
    template <typename Node>
    std::vector<float> run(Node& node, const std::vector<float>& x, std::mt19937& rng, int minPiece = 1,
                           int maxPiece = 256) {
        std::uniform_int_distribution<int> piece(minPiece, maxPiece);
        std::vector<float> y(x.size());
        std::size_t done = 0;
        while (done < x.size()) {
            const int n = int(std::min<std::size_t>(std::size_t(piece(rng)), x.size() - done));
            env.beginBlock();
            input.setSource(x.data() + done, n);
            const float* out = node.getOutputData(n, 0);
            std::memcpy(y.data() + done, out, std::size_t(n) * sizeof(float));
            env.advance(n, 0);
            done += std::size_t(n);
        }
        return y;
    }
};

// y[t] = sum_k h[k] x[t - k], in double.
inline std::vector<double> directConvolution(const std::vector<float>& x, const std::vector<float>& h) {
    std::vector<std::size_t> taps;
    for (std::size_t k = 0; k < h.size(); ++k)
        if (h[k] != 0.0f) taps.push_back(k);
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t t = 0; t < x.size(); ++t) {
        double acc = 0.0;
        for (std::size_t k : taps)
            if (k <= t) acc += double(h[k]) * double(x[t - k]);
        y[t] = acc;
    }
    return y;
}

inline std::vector<float> noise(std::size_t n, std::uint32_t seed, float scale = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-scale, scale);
    std::vector<float> v(n);
    for (auto& s : v) s = u(rng);
    return v;
}

} // namespace convtest
