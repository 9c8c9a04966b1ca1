// Partitioned linear-phase convolution with kernels rebuilt while audio plays.
//
// A Convolver::Kernel holds a ring of complete KernelVersions (time samples plus the spectra of every
// partition of the plan). A rebuild fills the next free version by a time-sliced job on the audio
// thread; when the job completes that version becomes active. Each Convolver runs one
// ConvolutionLevel per plan level (uniformly partitioned overlap-save, all FFT work time-sliced over
// the level's hop), takes the active version at a hop boundary and crossfades from the old kernel's
// output to the new one's over one update period. One kernel may feed several convolvers; its job
// advances once per environment block. [audio] throughout: nothing allocates after construction.
#pragma once
#include "dsp/AlignedArray.h"
#include "dsp/fft/ConvolutionPlan.h"
#include "dsp/fft/FFT.h"
#include "dsp/fft/FFTTask.h"
#include "dsp/fft/GranularTaskList.h"
#include "dsp/wave/DelayFilter.h"
#include "dsp/wave/Producer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace dsp {

// A version's time samples: its own array, or one array all versions of a kernel share (a plan
// without a direct part reads a version's samples only while the version is built).
class KernelSamples {
public:
    float* data() const { return data_; }
    std::int32_t size() const { return size_; }
    float* begin() const { return data_; }
    float* end() const { return data_ + size_; }
    float& operator[](std::int32_t i) const { return data_[i]; }

private:
    friend struct KernelVersion;
    float* data_ = nullptr;
    std::int32_t size_ = 0;
};

// One complete kernel: time samples and the spectrum of every allocated partition of every level,
// outermost level first.
struct KernelVersion {
    // scratch: per plan level (outermost first) the second transform buffer its partitions share;
    // sharedSamples: the kernel's shared sample array, or null for samples of the version's own.
    KernelVersion(const ConvolutionPlan& plan, const std::vector<float*>& scratch, AlignedArray<float>* sharedSamples);

    AlignedArray<float> ownSamples;
    KernelSamples samples;
    std::vector<std::unique_ptr<FFTWorkspace>> partitionSpectra;
    std::int32_t usedLength = 0;
    // Environment position until which convolvers may still read this version; 0 when free.
    std::uint64_t busyUntil = 0;
    const ConvolutionPlan& plan;
};

class ConvolutionLevel;

class Convolver : public wave::Filter {
public:
    class UpdateTask;
    class Kernel;

    // The kernel and the plan are shared and outlive the convolver. Call initialize() next.
    Convolver(wave::Environment* environment, Kernel& kernel, ConvolutionPlan& plan);
    ~Convolver() override;

    // [construction] Builds the level engines and the input delay, attaches the kernel. The plan must
    // be the kernel's; with another one the convolver outputs silence.
    void initialize();

    bool filter(const AlignedArray<float>* input, AlignedArray<float>* output, std::int32_t frames,
                std::uint32_t flags) override;

    // The delay the convolver adds (the kernel's centring adds its own).
    std::int32_t getLatency() const;
    Kernel& getKernel() const { return kernel; }
    const ConvolutionLevel* getTopLevel() const { return top.get(); }

private:
    std::unique_ptr<DelayLine> delayLine;
    AlignedArray<float> delayedInput;
    Kernel& kernel;
    std::unique_ptr<ConvolutionLevel> top;
    std::uint64_t expectedPosition = 0;
    ConvolutionPlan& plan;
};

// A subclass's step of a kernel rebuild, told the version being built.
class Convolver::UpdateTask : public GranularTask {
public:
    KernelVersion* version = nullptr;
};

class Convolver::Kernel : public wave::Component {
public:
    class StoreInputTask;

    // [construction] Allocates the version ring and the rebuild tasks.
    Kernel(wave::Environment* environment, ConvolutionPlan& plan);
    virtual ~Kernel();

    // Called once per environment block with its frames: starts requested rebuilds and advances the
    // running one. Returns the version that became active in this call, else null.
    virtual KernelVersion* update(std::int32_t elapsedFrames);

    // [construction] Puts a task (owned by the kernel) before the partition tasks of every rebuild;
    // tasks run in the order added.
    void addUpdateTask(UpdateTask* task);
    // [construction] Builds the rebuild job (update tasks, then per partition a store task and its
    // transform); convolvers call it when they attach. Later calls do nothing.
    void attach();

    // The owner asks for a rebuild (after changing what the kernel realises).
    bool updateRequested = true;

    KernelVersion& getActiveVersion() { return *versions[std::size_t(activeVersion)]; }
    std::int32_t getActiveVersionIndex() const { return activeVersion; }
    std::int32_t getVersionCount() const { return std::int32_t(versions.size()); }
    KernelVersion& getVersion(std::int32_t i) { return *versions[std::size_t(i)]; }
    std::int32_t getInUseTime() const { return inUseTime; }
    std::uint64_t getLastCompletion() const { return lastCompletion; }
    bool isRebuilding() const { return jobRunning; }
    const GranularTaskList& getJob() const { return job; }
    ConvolutionPlan& getPlan() const { return plan; }

    // The environment block counter at the last update call (convolvers call update once per block).
    std::uint32_t lastBlock = 0;

private:
    void reconfigure(std::int32_t active, float rate);
    std::int32_t hopsPerUpdatePeriod(float rate) const;

    std::int32_t activeVersion = 0;
    std::int32_t buildingVersion = 0;
    std::uint64_t lastCompletion = 0;
    std::vector<FFTCalculateTask*> fftTasks;
    std::vector<StoreInputTask*> storeTasks;
    // One second transform buffer per level for every version's partitions: the rebuild job
    // transforms one partition at a time.
    std::vector<AlignedArray<float>> transformScratch;
    AlignedArray<float> sharedSamples;
    std::vector<std::unique_ptr<KernelVersion>> versions;
    std::int32_t inUseTime = 0;
    std::int32_t activePartitionsSeen = -1;
    float sampleRateSeen = 0.0f;
    std::uint64_t expectedPosition = 0;
    bool jobRunning = false;
    bool jobBuilt = false;
    GranularTaskList job;
    ConvolutionPlan& plan;
    std::vector<UpdateTask*> updateTasks;
};

// Copies one partition of the version being built (zero-padded to the level's block) into its
// spectrum workspace, ready for the forward transform that follows it.
class Convolver::Kernel::StoreInputTask : public FFTStoreInputTask {
public:
    StoreInputTask(const ConvolutionPlan& level, std::int32_t partitionIndex)
        : level(level), partitionIndex(partitionIndex) {}
    void begin(std::int32_t leftoverUnits) override;
    void runSteps(std::int32_t first, std::int32_t count) override;

    std::int32_t samplesToCopy = 0;
    const float* source = nullptr;
    KernelVersion* version = nullptr;
    const ConvolutionPlan& level;
    // Partition index within the level, counted from kernel sample 0 in hops.
    std::int32_t partitionIndex;
};

// The engine of one plan level; owns the nested level's engine.
class ConvolutionLevel {
public:
    // [construction]
    ConvolutionLevel(wave::Environment* environment, ConvolutionPlan& level, Convolver::Kernel& kernel,
                     std::int32_t firstPartition, bool topLevel);
    ~ConvolutionLevel();
    ConvolutionLevel(const ConvolutionLevel&) = delete;
    ConvolutionLevel& operator=(const ConvolutionLevel&) = delete;

    // Forgets every version and all history (this level and the nested ones), then begins a hop.
    void reset();
    // Input x, the input delayed by the plan latency xd, output y.
    void run(const float* x, const float* xd, float* y, std::int32_t frames);

    std::int32_t getWarmUp() const { return warmUp; }
    std::int32_t getCrossfadeLeft() const { return crossfadeLeft; }
    std::int32_t getSwitchHold() const { return switchHold; }
    const ConvolutionLevel* getNested() const { return nested.get(); }
    // The row-0 version of the slot whose output is due next.
    const KernelVersion* getCurrentVersion() const;

private:
    class ProductsTask;

    // Slot of hop index i; the engine's indices lie within one ring turn of [0, slotCount).
    std::int32_t slot(std::int32_t i) const {
        if (i >= slotCount) i -= slotCount;
        else if (i < 0) i += slotCount;
        return (i >= 0 && i < slotCount) ? i : (i % slotCount + slotCount) % slotCount;
    }
    KernelVersion*& version(std::int32_t row, std::int32_t i) { return slotVersions[std::size_t(row * slotCount + slot(i))]; }
    FFTWorkspace& accumulator(std::int32_t row, std::int32_t i) { return *accumulators[std::size_t(row * slotCount + slot(i))]; }

    void clear();
    void beginHop();
    void take(KernelVersion* v);
    void configureJob();
    // Writes this level's output for a chunk of `count` samples at hop position `position`.
    void produce(const float* x, const float* xd, float* y, std::int32_t count);
    void directFIR(const KernelVersion* v, float* out, std::int32_t count);

    wave::Environment* environment;
    ConvolutionPlan& plan;
    Convolver::Kernel& kernel;
    std::int32_t firstPartition;
    bool topLevel;
    std::int32_t hop;
    std::int32_t slotCount; // partitions + 1
    std::int32_t crossfadeSamples = 0;
    // The second transform buffer of the inputs and accumulators: the level's job transforms one
    // of them at a time.
    AlignedArray<float> transformScratch;
    AlignedArray<float> previousHop;
    std::unique_ptr<FFTWorkspace> inputs[2];
    std::int32_t filling = 0;
    std::vector<std::unique_ptr<FFTWorkspace>> accumulators; // row 0 then row 1
    std::vector<KernelVersion*> slotVersions;                // row 0 then row 1
    std::int32_t origin = 0;
    std::int32_t position = 0;
    std::int32_t warmUp = 0;
    std::int32_t activePartitions = 0;
    GranularTaskList job;
    FFTCalculateTask* forwardTask = nullptr;
    ProductsTask* productTasks[2] = {nullptr, nullptr}; // row 0, row 1
    FFTCalculateInverseTask* inverseTasks[2] = {nullptr, nullptr};
    std::int32_t crossfadeLeft = 0;
    double crossfadeWeight = 0.0;
    std::int32_t switchHold = 0;
    AlignedArray<float> oldOutput;
    // Direct part: the last samples of input before the chunk, then the chunk (aligned), and its
    // output.
    bool direct = false;
    std::int32_t historyLength = 0;
    AlignedArray<float> history;
    AlignedArray<float> directOutput;
    std::unique_ptr<ConvolutionLevel> nested;
};

} // namespace dsp
