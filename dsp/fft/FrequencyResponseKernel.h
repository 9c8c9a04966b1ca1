// A convolution kernel that realises a frequency response as a linear-phase FIR: the response is
// sampled on the bins of a kernel-length transform, inverse-transformed, centred at sample L/2 and
// Hamming-windowed. A zero-phase response so gives a symmetric kernel with L/2 samples of delay.
#pragma once
#include "dsp/FrequencyResponseSource.h"
#include "dsp/fft/Convolver.h"

#include <complex>
#include <vector>

namespace dsp {

class FrequencyResponseKernel : public Convolver::Kernel {
public:
    class InitSpectrumTask;
    class InverseFFTTask;
    class StoreResponseTask;

    // [construction] The source is set afterwards; map it to the kernel's bins with
    // ResponseKernelPlan::configureMapping.
    FrequencyResponseKernel(wave::Environment* environment, ResponseKernelPlan& plan);

    // What to realise (not owned); without one the response is 1 at every bin. The owner sets
    // updateRequested after changing it or its response.
    void setSource(DiscreteFrequencyResponseSource* source) { this->source = source; }
    DiscreteFrequencyResponseSource* getSource() const { return source; }
    // Work units per bin of the spectrum initialisation, so a costly source spreads over the rebuild;
    // applies from the next rebuild on.
    void setInitCostPerBin(std::int32_t units);

    ResponseKernelPlan& getResponsePlan() const { return responsePlan; }

private:
    ResponseKernelPlan& responsePlan;
    DiscreteFrequencyResponseSource* source = nullptr;
    FFTWorkspace workspace;
    InitSpectrumTask* initTask = nullptr;
    std::int32_t initCostPerBin = 1;
};

} // namespace dsp
