// Granular tasks that run FFT work on a workspace, for the convolver's and the kernels' task lists.
// The workspaces are owned elsewhere and outlive the tasks. A task's workspaces may be changed
// between runs (before the list's restart): the convolver's slots and the kernel's versions rotate.
// Without a workspace a task has no steps. [audio]
#pragma once
#include "dsp/fft/FFT.h"
#include "dsp/fft/GranularTaskList.h"

namespace dsp {

class FFTTask : public GranularTask {
public:
    FFTTask() = default;
    explicit FFTTask(FFTWorkspace& workspace) : workspace_(&workspace) {}

    void setWorkspace(FFTWorkspace* workspace) { workspace_ = workspace; }
    FFTWorkspace* getWorkspace() const { return workspace_; }

protected:
    FFTWorkspace* workspace_ = nullptr;
};

// A forward transform of the workspace, one work unit per step.
class FFTCalculateTask : public FFTTask {
public:
    using FFTTask::FFTTask;
    void prepare() override;
    // A workspace with a shared scratch keeps the result in its own buffer.
    void finish() override;
    void runSteps(std::int32_t first, std::int32_t count) override;
};

// An inverse transform of the workspace, one work unit per step.
class FFTCalculateInverseTask : public FFTCalculateTask {
public:
    using FFTCalculateTask::FFTCalculateTask;
    void runSteps(std::int32_t first, std::int32_t count) override;
};

// The workspace's spectrum becomes a x b (or gains a x b when accumulating), one element per step
// (half a bin). A non-accumulating product readies the workspace for an inverse transform. Without
// both operands the task has no steps.
class FFTMultiplyTask : public FFTTask {
public:
    FFTMultiplyTask() = default;
    FFTMultiplyTask(FFTWorkspace& workspace, const FFTWorkspace& a, const FFTWorkspace& b, bool accumulate)
        : FFTTask(workspace), accumulate(accumulate), a_(&a), b_(&b) {}
    void prepare() override;
    void runSteps(std::int32_t first, std::int32_t count) override;

    void setOperands(const FFTWorkspace* a, const FFTWorkspace* b) {
        a_ = a;
        b_ = b;
    }
    const FFTWorkspace* getA() const { return a_; }
    const FFTWorkspace* getB() const { return b_; }

    bool accumulate = false;

private:
    const FFTWorkspace* a_ = nullptr;
    const FFTWorkspace* b_ = nullptr;
};

// Tasks that load time samples into the workspace, one sample per step over the transform length.
class FFTStoreInputTask : public FFTTask {
public:
    using FFTTask::FFTTask;
    void prepare() override;

protected:
    // Elements first .. first + count - 1 of the workspace become source[i] below `available` and
    // zero from there; the workspace is readied for a forward transform.
    void store(const float* source, std::int32_t available, std::int32_t first, std::int32_t count);
};

} // namespace dsp
