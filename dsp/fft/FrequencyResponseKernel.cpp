#include "dsp/fft/FrequencyResponseKernel.h"

#include <algorithm>
#include <cmath>

// Samples the response on bins 0 .. L/2 into the kernel workspace.
class FrequencyResponseKernel::InitSpectrumTask : public Convolver::UpdateTask {
public:
    explicit InitSpectrumTask(FrequencyResponseKernel& owner) : owner(owner) {}
    void prepare() override { stepCount = owner.workspace.transform().length() / 2 + 1; }
    void runSteps(std::int32_t first, std::int32_t count) override {
        auto* values = owner.spectrum.data() + first;
        if (owner.source) owner.source->getResponses(first, values, count);
        else std::fill(values, values + count, FrequencyResponseSource::Complex(1.0f, 0.0f));
        // A bin the source cannot give a number for passes nothing rather than spreading its NaN
        // over the whole kernel.
        for (std::int32_t i = 0; i < count; ++i)
            if (!std::isfinite(values[i].real()) || !std::isfinite(values[i].imag())) values[i] = {0.0f, 0.0f};
        owner.workspace.loadSpectrum(first, reinterpret_cast<const float*>(values), count);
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
    : Kernel(environment, plan), responsePlan(plan), workspace(*plan.kernelFFT),
      spectrum(std::size_t(plan.kernelFFT->length() / 2 + 1 + 4)) {
    initTask = new InitSpectrumTask(*this);
    addUpdateTask(initTask);
    addUpdateTask(new InverseFFTTask(*this));
    addUpdateTask(new StoreResponseTask(*this));
}

void FrequencyResponseKernel::setInitCostPerBin(std::int32_t units) { initTask->costPerStep = std::max(units, 1); }
