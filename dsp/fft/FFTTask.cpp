/*
 * Runs transforms, products and sample loading in slices. prepare sets stepCount from the
 * workspace, runSteps does part of it, and finish settles a transform's result. A null workspace
 * yields zero steps, so runSteps dereferences it unchecked.
 */
#include "dsp/fft/FFTTask.h"

#include "dsp/fft/FFTPasses.h"

#include <algorithm>
#include <cstring>

namespace dsp {

void FFTCalculateTask::prepare() { stepCount = workspace_ ? workspace_->transform().totalCost() : 0; }

void FFTCalculateTask::finish() {
    if (workspace_) workspace_->keepResultInOwnBuffer();
}

// The start index is ignored: progress lives in the workspace, so slices must run in order.
void FFTCalculateTask::runSteps(std::int32_t, std::int32_t count) { workspace_->runForward(count); }

void FFTCalculateInverseTask::runSteps(std::int32_t, std::int32_t count) { workspace_->runInverse(count); }

void FFTMultiplyTask::prepare() { stepCount = workspace_ && a_ && b_ ? workspace_->transform().length() : 0; }

void FFTMultiplyTask::runSteps(std::int32_t first, std::int32_t count) {
    const std::int32_t length = workspace_->transform().length();
    if (accumulate) {
        multiplyAddSpectra(a_->data(), b_->data(), workspace_->data(), length, first, count);
        return;
    }
    // Only the slice holding step 0 resets; accumulating products returned above and leave that
    // state alone.
    if (first == 0 && count >= 1) workspace_->resetInverse();
    multiplySpectra(a_->data(), b_->data(), workspace_->data(), length, first, count);
}

void FFTStoreInputTask::prepare() { stepCount = workspace_ ? workspace_->transform().length() : 0; }

void FFTStoreInputTask::store(const float* source, std::int32_t available, std::int32_t first, std::int32_t count) {
    float* d = workspace_->data();
    const std::int32_t end = first + count;
    // With first 256, count 128 and available 300, 44 samples are copied and 84 zeroed.
    const std::int32_t copyEnd = std::clamp(available, first, end);
    if (copyEnd > first) std::memcpy(d + first, source + first, std::size_t(copyEnd - first) * sizeof(float));
    if (end > copyEnd) std::memset(d + copyEnd, 0, std::size_t(end - copyEnd) * sizeof(float));
    workspace_->resetForward();
}

} // namespace dsp
