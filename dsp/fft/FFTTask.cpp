#include "dsp/fft/FFTTask.h"

#include "dsp/fft/FFTPasses.h"

void FFTCalculateTask::prepare() { stepCount = workspace.transform().totalCost(); }

void FFTCalculateTask::runSteps(std::int32_t, std::int32_t count) { workspace.runForward(count); }

void FFTCalculateInverseTask::runSteps(std::int32_t, std::int32_t count) { workspace.runInverse(count); }

void FFTMultiplyTask::prepare() { stepCount = workspace.transform().length(); }

void FFTMultiplyTask::runSteps(std::int32_t first, std::int32_t count) {
    const std::int32_t length = workspace.transform().length();
    if (accumulate) {
        multiplyAddSpectra(a->data(), b->data(), workspace.data(), length, first, count);
        return;
    }
    if (first == 0 && count >= 1) workspace.resetInverse();
    multiplySpectra(a->data(), b->data(), workspace.data(), length, first, count);
}
