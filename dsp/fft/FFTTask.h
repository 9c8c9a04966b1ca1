// Granular tasks that run FFT work on a workspace, for the convolver's and the kernels' task lists.
// The workspaces are owned elsewhere and outlive the tasks. [audio]
#pragma once
#include "dsp/fft/FFT.h"
#include "dsp/fft/GranularTaskList.h"

class FFTTask : public GranularTask {
public:
    explicit FFTTask(FFTWorkspace& workspace) : workspace(workspace) {}

    FFTWorkspace& workspace;
};

// A forward transform of the workspace, one work unit per step.
class FFTCalculateTask : public FFTTask {
public:
    using FFTTask::FFTTask;
    void prepare() override;
    void runSteps(std::int32_t first, std::int32_t count) override;
};

// An inverse transform of the workspace, one work unit per step.
class FFTCalculateInverseTask : public FFTCalculateTask {
public:
    using FFTCalculateTask::FFTCalculateTask;
    void runSteps(std::int32_t first, std::int32_t count) override;
};

// The workspace's spectrum becomes a x b (or gains a x b when accumulating), one element per step
// (half a bin). A non-accumulating product readies the workspace for an inverse transform.
class FFTMultiplyTask : public FFTTask {
public:
    FFTMultiplyTask(FFTWorkspace& workspace, FFTWorkspace& a, FFTWorkspace& b, bool accumulate)
        : FFTTask(workspace), accumulate(accumulate), a(&a), b(&b) {}
    void prepare() override;
    void runSteps(std::int32_t first, std::int32_t count) override;

    bool accumulate;
    FFTWorkspace* a;
    FFTWorkspace* b;
};

// Tasks that load time samples into the workspace.
class FFTStoreInputTask : public FFTTask {
public:
    using FFTTask::FFTTask;
};
