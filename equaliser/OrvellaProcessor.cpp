/*
 * Turns the chosen processing mode into a path of kernels, convolvers and delays, and swaps whole
 * paths in and out of the running processor. buildPath() fills a PathParts without changing the
 * path in use; installPath() exchanges its contents with the members, so the old path leaves in
 * the same object. With the worker on, workerParts goes round Idle, Requested, Ready and Retiring:
 * pollPathBuild() requests and installs, workerLoop() builds and frees, and the state decides
 * which thread may touch the parts. Direct rebuilds do both halves on the calling thread.
 */
#include "equaliser/OrvellaProcessor.h"

#include "equaliser/BandResponse.h"
#include "equaliser/OrvellaChannelGraph.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <new>
#include <utility>

using namespace dsp;
using namespace framework;

namespace equaliser {

namespace {

// Indexed by the resolution, for a rate factor of 1. All are powers of two and stay so after
// scaling by 2 or 4.
constexpr std::int32_t kLinearPhaseLengths[5] = {4096, 8192, 16384, 32768, 131072};

// The most Linear Phase bins one channel keeps for the other.
constexpr std::int32_t kSharedLinearBins = 16384;

} // namespace

// Any channel count other than 1 is taken as 2. Running out of memory gives null, so callers must
// check.
OrvellaProcessor* createOrvellaProcessor(std::int32_t channelCount) {
    try {
        return new OrvellaProcessor(channelCount == 1 ? 1 : 2);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Mode 1 has one fixed length and modes other than 1 and 2 have no kernel. Mode 2 scales its
// length with the rate: 96000 gives a ratio of 2.18 and a factor of 2, 192000 gives 4.35 and a
// factor of 4.
std::int32_t getKernelLength(std::int32_t mode, std::int32_t resolution, float sampleRate) {
    if (mode == 1) return 512;
    if (mode != 2) return 0;
    if (resolution < 0) resolution = 0;
    if (resolution > 4) resolution = 4;
    float ratio = sampleRate * 2.2675737e-5f;
    // A zero, negative, NaN or infinite rate counts as factor 1.
    if (!(ratio > 0.0f) || !std::isfinite(ratio)) ratio = 1.0f;
    // The comparison comes before the conversion because a huge float does not fit the integer.
    std::int32_t factor = ratio > 1.0e6f ? 4 : std::int32_t(std::round(ratio));
    if (factor < 1) factor = 1;
    // A rounded ratio of 3 also goes to 4, which keeps the length a power of two.
    if (factor > 2) factor = 4;
    return kLinearPhaseLengths[resolution] * factor;
}

// Half the kernel plus the second number buildPath() gives the plan; the two places must agree or
// the delays no longer match. Mode 2 at resolution 0 and 44100 gives 4096 / 2 + 1024 = 3072
// samples.
std::int32_t getModeLatency(std::int32_t mode, std::int32_t resolution, float sampleRate) {
    if (mode != 1 && mode != 2) return 0;
    const std::int32_t length = getKernelLength(mode, resolution, sampleRate);
    return length / 2 + (mode == 1 ? 64 : 1024);
}

// Everything one processing mode's path consists of beyond the band chain: the plan, the bin
// tables, each channel's kernel, convolver and delays, and the bands' Natural Phase sources.
struct OrvellaProcessor::PathParts {
    std::int32_t mode = 0;
    std::int32_t resolution = 0;
    float rate = 0.0f;
    // Set when the worker ran out of memory; pollPathBuild() then keeps the old path.
    bool failed = false;
    // The plan goes last: the kernels and convolvers use it.
    std::unique_ptr<ResponseKernelPlan> plan;
    // Storage for the mapping's table of the path's grid.
    std::vector<float> mappingTable;
    AlignedArray<float> binOmegas;
    AlignedArray<float> binScratch[2];
    AlignedArray<double> binCosines;
    AlignedArray<double> binSines;
    AlignedArray<double> naturalProducts;
    std::vector<std::complex<float>> linearResponses;
    OrvellaChannel::PathNodes channels[2];
    std::unique_ptr<BandResponse::AnalogResponse> analog[kBandCount];
    std::unique_ptr<BandResponse::BiquadResponse> biquad[kBandCount];
    // The bypass's dry delay lines for the path's latency, when made with it.
    bool bypassLinesMade = false;
    std::unique_ptr<DelayLine> bypassLines[2];

    // Releases the convolvers before the kernels and the plan after both, as each uses the next.
    // Mode, resolution and rate stay, since every request writes them anew.
    void clear() {
        for (auto& l : bypassLines) l.reset();
        bypassLinesMade = false;
        for (auto& a : analog) a.reset();
        for (auto& b : biquad) b.reset();
        for (auto& c : channels) {
            c.sideChainDelay.reset();
            c.inputDelay.reset();
            c.convolver.reset();
            c.kernel.reset();
        }
        // Swapping with an empty vector gives the memory back, where a plain clear() would keep
        // the capacity.
        std::vector<float>().swap(mappingTable);
        binOmegas.free();
        for (auto& a : binScratch) a.free();
        binCosines.free();
        binSines.free();
        naturalProducts.free();
        std::vector<std::complex<float>>().swap(linearResponses);
        plan.reset();
        failed = false;
    }
};

OrvellaProcessor::OrvellaProcessor(std::int32_t channelCount)
    : GenericPluginProcessor(channelCount == 1 ? 1 : 2), OrvellaParameters(this), powerScratch(kAnalysisPoints),
      analysisOmegas(kAnalysisPoints), combinedPower(kAnalysisPoints), workerParts(std::make_unique<PathParts>()) {
    initialize();
    wave::Environment* env = getEnvironment();
    updateFrequencyTable();
    for (std::int32_t k = 0; k < kBandCount; ++k) bandResponses[k] = std::make_unique<BandResponse>(this, getBand(k));

    levelPan = std::make_unique<LevelPanConverter>(env);
    globals.outputInvertPhase.addTarget(&levelPan->invert);
    globals.outputLevel.addTarget(&levelPan->level.ramp);

    if (getChannelCount() >= 2) {
        for (std::int32_t i = 0; i < 3; ++i) converters[i] = std::make_unique<MidSideConverter>(env);
        converters[0]->mode.set(1);
        converters[1]->mode.set(2);
        converters[2]->mode.set(2);
    }

    capture = std::make_unique<RealTimeAudioBuffer>(env, 3, getChannelCount(), kCaptureFrameSize, kCaptureFrames);

    setUpParameters();

    for (std::int32_t i = 0; i < 3; ++i) getAudioSources()[std::size_t(i)] = capture->getMeasurement(i);

    for (std::int32_t c = 0; c < getChannelCount() && c < 2; ++c)
        orvellaChannels[c] = std::make_unique<OrvellaChannel>(this);

    applyAllParameters();
    // What the set-up queued is applied already.
    applyQueuedParameterChanges();
    // A path built off the audio thread registers its convolver and delays when it is installed,
    // while the old ones are out of the lists: room for one path's nodes keeps that allocation-free.
    env->reserveNodes(3 * getChannelCount());
}

// The worker reads the channels, band responses and workerParts during a build, so it must have
// ended before any of them goes. deinitialize() waits until the objects made with the environment
// are gone.
OrvellaProcessor::~OrvellaProcessor() {
    stopWorker();
    workerParts.reset();
    for (auto& c : orvellaChannels) c.reset();
    capture.reset();
    for (auto& c : converters) c.reset();
    levelPan.reset();
    for (auto& b : bandResponses) b.reset();
    deinitialize();
}

OrvellaProcessor::OrvellaChannel* OrvellaProcessor::getOrvellaChannel(std::int32_t c) const {
    return c >= 0 && c < 2 ? orvellaChannels[c].get() : nullptr;
}

bool OrvellaProcessor::isBandEnabled(std::int32_t band) const {
    const EQParameterSet* set = getBand(band);
    return set && set->state.getEnumValue() == ItemEnableState::Enabled;
}

// In stereo, a placement other than Stereo is compared directly with the channel number, so one of
// value 1 acts on channel 1 alone. A mono processor ignores the placement.
bool OrvellaProcessor::bandActsOnChannel(std::int32_t band, std::int32_t channel) const {
    const EQParameterSet* set = getBand(band);
    if (!set) return false;
    if (getChannelCount() == 1) return true;
    const std::int32_t placement = std::int32_t(set->stereoPlacement.getEnumValue());
    return placement == std::int32_t(StereoPlacement::Stereo) || placement == channel;
}

// A mode that is not built runs as mode 0, and both the path and the reported latency follow from
// that.
std::int32_t OrvellaProcessor::getRunningMode() const {
    const std::int32_t mode = std::int32_t(globals.processingMode.getEnumValue());
    return isModeBuilt(mode) ? mode : 0;
}

// Reports the latency of the parameters at once, while builtLatency keeps that of the installed
// path; the two can differ until a requested path arrives.
void OrvellaProcessor::updateLatency() {
    const float rate = getEnvironment() ? getEnvironment()->getSampleRate() : 44100.0f;
    const std::int32_t latency =
        getModeLatency(getRunningMode(), std::int32_t(globals.processingResolution.getEnumValue()), rate);
    setLatency(std::uint32_t(latency));
}

// Serves every mode, not just Linear Phase. It allocates and frees on the calling thread and makes
// no bypass lines.
void OrvellaProcessor::rebuildLinearPhase() {
    PathParts parts;
    parts.mode = getRunningMode();
    parts.resolution = std::int32_t(globals.processingResolution.getEnumValue());
    parts.rate = getEnvironment()->getSampleRate();
    buildPath(parts, false);
    installPath(parts);
    // The old path goes with parts.
}

// Works from the mode, resolution and rate stored in parts, not from the live parameters, which
// may change during a build on the worker.
void OrvellaProcessor::buildPath(PathParts& parts, bool bypassLines) {
    // Nodes built here stay out of the graph until installPath() activates them.
    wave::DetachedNodes detached;
    wave::Environment* env = getEnvironment();
    const std::int32_t mode = parts.mode;
    const float rate = parts.rate;
    const std::int32_t latency = getModeLatency(mode, parts.resolution, rate);
    if (bypassLines) {
        for (auto& line : parts.bypassLines) {
            // Without latency the lines stay null, yet bypassLinesMade is still set, so the bypass
            // is also told when the latency falls to zero.
            if (latency < 1) continue;
            line = std::make_unique<DelayLine>(env, latency);
            line->setDelay(latency);
        }
        parts.bypassLinesMade = true;
    }
    const std::int32_t length = mode == 0 ? 0 : getKernelLength(mode, parts.resolution, rate);
    // Mode 0 leaves the parts without a plan; installing them is what takes the previous path out.
    if (length <= 0) return;
    parts.plan = std::make_unique<ResponseKernelPlan>(length, mode == 1 ? 64 : 1024);
    ResponseKernelPlan& p = *parts.plan;
    // The grid the processor's mapping takes at installation, here on a mapping of its own.
    DiscreteFrequencyResponseSource::Mapping grid;
    p.configureMapping(grid, rate);
    // A quarter of the kernel length, in milliseconds: 128 samples at 48000 are about 2.67 ms.
    p.setUpdatePeriod(float(length / 4) / rate * 1000.0f);
    const std::int32_t n = grid.getBinCount();
    parts.mappingTable.assign(std::size_t(n), 0.0f);
    // Room for the four-wide kernels past the last bin.
    const std::int32_t padded = (n + 3) / 4 * 4 + 4;
    // For n = 257 the padded size is 260 + 4 = 264. The extra entries repeat the last bin's
    // frequency, so a read past the end still meets a valid value.
    parts.binOmegas.resize(padded);
    for (std::int32_t i = 0; i < padded; ++i)
        parts.binOmegas[i] = float(double(grid.getBinFrequency(std::min(i, n - 1))) * 2.0 * std::numbers::pi / rate);
    // Kernel bins are sampled in pieces of at most 4096.
    for (auto& a : parts.binScratch) a.resize(std::min(padded, 4096 + 8));
    if (mode == 1) {
        parts.binCosines.resize(padded);
        parts.binSines.resize(padded);
        parts.naturalProducts.resize(4 * n);
        for (std::int32_t i = 0; i < padded; ++i) {
            parts.binCosines[i] = std::cos(double(parts.binOmegas[i]));
            parts.binSines[i] = std::sin(double(parts.binOmegas[i]));
        }
    }
    if (mode == 2) parts.linearResponses.assign(std::size_t(std::min(n, kSharedLinearBins)), {});

    for (std::int32_t c = 0; c < 2; ++c) {
        if (!orvellaChannels[c]) continue;
        OrvellaChannel::PathNodes& nodes = parts.channels[c];
        // The convolver is given a reference to this kernel, so the kernel has to exist first and
        // outlive it.
        nodes.kernel = std::make_unique<FrequencyResponseKernel>(env, p);
        if (mode == 1) nodes.steadyProducts.resize(4 * n);
        nodes.convolver = std::make_unique<PathConvolver>(env, *nodes.kernel, p);
        nodes.convolver->initialize();
        nodes.convolver->setAutoProcess(1);
        nodes.convolver->setConsumerFlagsMask(2);
        nodes.inputDelay = std::make_unique<PathDelay>(env, latency);
        nodes.sideChainDelay = std::make_unique<PathDelay>(env, latency);
        for (PathDelay* d : {nodes.inputDelay.get(), nodes.sideChainDelay.get()}) {
            // The whole delay is set as extra samples, which keeps it exactly equal to the path's
            // latency.
            d->setDelaySeconds(0.0f);
            d->setExtraSamples(latency);
        }
        nodes.inputDelay->setAutoProcess(2);
        nodes.inputDelay->setConsumerFlagsMask(3);
    }
    // The new sources are kept in parts while the bands go on using their own; rebuild() hands
    // them over at installation.
    if (mode == 1)
        for (std::int32_t k = 0; k < kBandCount; ++k) bandResponses[k]->createSources(n, parts.analog[k], parts.biquad[k]);
}

// Works by swapping, so that the old path's memory ends up in parts and is freed by whoever owns
// them: the worker, or rebuildLinearPhase() on return.
void OrvellaProcessor::installPath(PathParts& parts) {
    // The convolvers and kernels use the plan: they leave the graph first.
    for (auto& c : orvellaChannels)
        if (c) c->deactivatePath();
    plan.swap(parts.plan);
    if (plan) {
        // The table sized during the build goes in first; the mapping is then configured as
        // buildPath() configured its own grid, so the bin tables fit it.
        responseMapping.takeTable(parts.mappingTable);
        plan->configureMapping(responseMapping, parts.rate);
    }
    std::swap(binOmegas, parts.binOmegas);
    for (std::int32_t i = 0; i < 2; ++i) std::swap(binScratch[i], parts.binScratch[i]);
    std::swap(binCosines, parts.binCosines);
    std::swap(binSines, parts.binSines);
    std::swap(naturalProducts, parts.naturalProducts);
    linearResponses.swap(parts.linearResponses);
    builtMode = parts.mode;
    const std::int32_t latency = getModeLatency(parts.mode, parts.resolution, parts.rate);
    builtLatency.store(std::uint32_t(latency), std::memory_order_relaxed);
    if (parts.bypassLinesMade && getBypassProcessor()) getBypassProcessor()->adoptDelayLines(parts.bypassLines, latency);
    // Results one channel kept for the other belong to the old grid. A band count of -1 cannot
    // occur, so they do not pass for current ones.
    ++responseEpoch;
    naturalShare.bandCount = linearShare.bandCount = -1;
    for (std::int32_t c = 0; c < 2; ++c)
        if (orvellaChannels[c]) orvellaChannels[c]->installPath(parts.channels[c]);
    for (std::int32_t k = 0; k < kBandCount; ++k)
        if (bandResponses[k]) bandResponses[k]->rebuild(parts.analog[k], parts.biquad[k]);
}

// The thread is started once, before the flag lets changes rely on it. Switching off only clears
// the flag; the worker stays asleep until stopWorker().
void OrvellaProcessor::setRebuildsOffThread(bool on) {
    if (on && !worker.joinable()) worker = std::thread(&OrvellaProcessor::workerLoop, this);
    offThread.store(on, std::memory_order_release);
}

// Retiring does not count: by then the path has been installed or turned down, and only freeing
// remains.
bool OrvellaProcessor::isPathPending() const {
    if (pathWanted) return true;
    const std::int32_t state = workerState.load(std::memory_order_acquire);
    return state == Requested || state == Ready;
}

// Returns once the worker has nothing to do, which may be at Ready; installing the path still
// takes a pollPathBuild().
void OrvellaProcessor::waitForPathBuild() {
    for (;;) {
        const std::int32_t state = workerState.load(std::memory_order_acquire);
        if (state != Requested && state != Retiring) return;
        // The audio thread's wake-up may have found the lock busy (it tries once a block): here
        // the lock can be waited for.
        {
            std::lock_guard<std::mutex> lock(workerMutex);
            workerWake.notify_one();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void OrvellaProcessor::wakeWorker() {
    // The audio thread never waits for the worker's lock: a busy lock is tried again next block.
    std::unique_lock<std::mutex> lock(workerMutex, std::try_to_lock);
    wakePending = !lock.owns_lock();
    // Holding the lock means the worker is either already waiting or has yet to check the state,
    // so the wake-up cannot fall between its check and its wait.
    if (lock.owns_lock()) workerWake.notify_one();
}

// The worker owns workerParts only in Requested and Retiring. Each store of a new state hands them
// back, and its release order makes the finished contents visible to the thread that reads the
// state.
void OrvellaProcessor::workerLoop() {
    for (;;) {
        std::int32_t state = Idle;
        {
            std::unique_lock<std::mutex> lock(workerMutex);
            workerWake.wait(lock, [&] {
                state = workerState.load(std::memory_order_acquire);
                return workerStop || state == Requested || state == Retiring;
            });
            if (workerStop) return;
        }
        PathParts& parts = *workerParts;
        if (state == Requested) {
            try {
                buildPath(parts, true);
            } catch (const std::bad_alloc&) {
                parts.clear();
                // Set after clear(), which resets the flag.
                parts.failed = true;
            }
            workerState.store(Ready, std::memory_order_release);
        } else {
            // A replaced path (or one not taken) is freed here, off the audio thread.
            parts.clear();
            workerState.store(Idle, std::memory_order_release);
        }
    }
}

// The flag changes under the lock so that a worker about to sleep cannot miss it. The join waits
// for a build in progress to finish.
void OrvellaProcessor::stopWorker() {
    if (!worker.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(workerMutex);
        workerStop = true;
    }
    workerWake.notify_all();
    worker.join();
}

// Takes at most one step of the cycle per call and does not wait for the worker.
void OrvellaProcessor::pollPathBuild() {
    if (wakePending) wakeWorker();
    const std::int32_t state = workerState.load(std::memory_order_acquire);
    if (state == Ready) {
        PathParts& parts = *workerParts;
        // A path for parameters or a rate that have changed since it was asked for is not taken.
        const bool current = !pathWanted && !parts.failed && parts.mode == getRunningMode() &&
                             parts.resolution == std::int32_t(globals.processingResolution.getEnumValue()) &&
                             parts.rate == getEnvironment()->getSampleRate();
        if (current) {
            installing = true;
            // Going through the mode's parameter change, rather than calling installPath() here,
            // also updates the bands, the automatic gain and the kernels.
            applyParameterChange(globals.processingMode.getIndex());
            installing = false;
        }
        // Taken or not, the parts now hold a path to be freed, and that is the worker's job.
        workerState.store(Retiring, std::memory_order_release);
        wakeWorker();
        return;
    }
    // A change during a build waits in pathWanted. If mode 2 is chosen while mode 1 is being
    // built, the mode 1 path is turned down at Ready, freed, and mode 2 requested once the state
    // is Idle.
    if (state == Idle && pathWanted) {
        PathParts& parts = *workerParts;
        parts.mode = getRunningMode();
        parts.resolution = std::int32_t(globals.processingResolution.getEnumValue());
        parts.rate = getEnvironment()->getSampleRate();
        parts.failed = false;
        pathWanted = false;
        // The request's fields must be written before this store, which passes them to the worker.
        workerState.store(Requested, std::memory_order_release);
        wakeWorker();
    }
}

// Rebuilds on the calling thread even when off-thread rebuilding is on.
void OrvellaProcessor::rebuildProcessing() {
    updateFrequencyTable();
    rebuildLinearPhase();
    updateLatency();
}

} // namespace equaliser
