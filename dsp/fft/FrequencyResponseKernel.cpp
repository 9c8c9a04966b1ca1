#include "dsp/fft/FrequencyResponseKernel.h"

#include <algorithm>
#include <cmath>

namespace dsp {

// Samples the response on bins 0 .. L/2 into the kernel workspace.
class FrequencyResponseKernel::InitSpectrumTask : public Convolver::UpdateTask {
public:
    static constexpr std::int32_t kPiece = 256;

    explicit InitSpectrumTask(FrequencyResponseKernel& owner) : owner(owner) {}
    void prepare() override {
        stepCount = owner.workspace.transform().length() / 2 + 1;
        // A new cost takes effect here only: a running job keeps the units it was planned with.
        costPerStep = owner.initCostPerBin;
    }
    void runSteps(std::int32_t first, std::int32_t count) override {
        // In pieces through a small buffer: the workspace holds the spectrum.
        FrequencyResponseSource::Complex values[kPiece];
        for (std::int32_t done = 0; done < count;) {
            const std::int32_t n = std::min(kPiece, count - done);
            if (owner.source) owner.source->getResponses(first + done, values, n);
            else std::fill(values, values + n, FrequencyResponseSource::Complex(1.0f, 0.0f));
            // A bin the source cannot give a number for passes nothing rather than spreading its
            // NaN over the whole kernel.
            for (std::int32_t i = 0; i < n; ++i)
                if (!std::isfinite(values[i].real()) || !std::isfinite(values[i].imag())) values[i] = {0.0f, 0.0f};
            owner.workspace.loadSpectrum(first + done, reinterpret_cast<const float*>(values), n);
            done += n;
        }
    }

private:
    FrequencyResponseKernel& owner;
};

class FrequencyResponseKernel::InverseFFTTask : public Convolver::UpdateTask {
public:
    explicit InverseFFTTask(FrequencyResponseKernel& owner) : owner(owner) {}
    void prepare() override { stepCount = owner.workspace.transform().totalCost(); }
    void runSteps(std::int32_t, std::int32_t count) override { owner.workspace.runInverse(count); }

private:
    FrequencyResponseKernel& owner;
};

// Sample i = x[(i + L/2) mod L] / L x window[i].
class FrequencyResponseKernel::StoreResponseTask : public Convolver::UpdateTask {
public:
    explicit StoreResponseTask(FrequencyResponseKernel& owner) : owner(owner) {}
    void prepare() override {
        const std::int32_t length = owner.workspace.transform().length();
        stepCount = version ? std::min(length, version->samples.size()) : 0;
    }
    void begin(std::int32_t) override {
        if (version) version->usedLength = stepCount;
    }
    void runSteps(std::int32_t first, std::int32_t count) override {
        const FFT& t = owner.workspace.transform();
        const std::int32_t mask = t.length() - 1;
        const std::int32_t half = t.length() / 2;
        const float scale = t.inverseLength();
        const float* x = owner.workspace.data();
        const float* w = t.window();
        float* out = version->samples.data();
        for (std::int32_t i = first; i < first + count; ++i) {
            const float v = x[(i + half) & mask] * scale * w[i];
            out[i] = std::isfinite(v) ? v : 0.0f; // never a kernel that poisons every convolver on it
        }
    }

private:
    FrequencyResponseKernel& owner;
};

FrequencyResponseKernel::FrequencyResponseKernel(wave::Environment* environment, ResponseKernelPlan& plan)
    : Kernel(environment, plan), responsePlan(plan), workspace(*plan.kernelFFT) {
    initTask = new InitSpectrumTask(*this);
    addUpdateTask(initTask);
    addUpdateTask(new InverseFFTTask(*this));
    addUpdateTask(new StoreResponseTask(*this));
}

void FrequencyResponseKernel::setInitCostPerBin(std::int32_t units) { initCostPerBin = std::max(units, 1); }

} // namespace dsp
