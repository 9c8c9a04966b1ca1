#include "equaliser/OrvellaProcessor.h"

#include "dsp/ComplexDivide.h"
#include "dsp/MatchedBiquadDesign.h"
#include "dsp/ResponseKernels.h"
#include "equaliser/EQBandDesign.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <numbers>
#include <new>
#include <utility>

using namespace dsp;
using namespace framework;

namespace equaliser {

namespace {

constexpr std::int32_t kLinearPhaseLengths[5] = {4096, 8192, 16384, 32768, 131072};

constexpr float kWeightFrequencies[8] = {10.0f, 20.0f, 30.0f, 60.0f, 90.0f, 6250.0f, 18000.0f, 20000.0f};
constexpr float kWeights[8] = {0.0f, 0.035f, 0.2f, 0.85f, 1.0f, 1.0f, 0.4f, 0.0f};

// Filled by the first processor; lives to the end of the process.
float weightingTable[OrvellaProcessor::kAnalysisPoints];

const float kAnalysisStart = float(std::log(20.0) / std::log(2.0));
const float kAnalysisEnd = float(std::log(20000.0) / std::log(2.0));
const float kAnalysisStep = (kAnalysisEnd - kAnalysisStart) * 0.001953125f;

// A power that rounding took below zero (or NaN) is no power: 0.
float nonNegativePower(float p) { return p > 0.0f ? p : 0.0f; }

// Natural Phase spectrum sampling cost per bin, in transform work units.
constexpr std::int32_t kNaturalBinUnits = 8;
constexpr std::int32_t kNaturalBandUnits = 4;
constexpr std::int32_t kNaturalSectionUnits = 20;
// The same for Linear Phase (magnitudes only, four bins at a time).
constexpr std::int32_t kLinearBinUnits = 2;
constexpr std::int32_t kLinearBandUnits = 1;
constexpr std::int32_t kLinearSectionUnits = 2;
// The most Linear Phase bins one channel keeps for the other.
constexpr std::int32_t kSharedLinearBins = 16384;

} // namespace

OrvellaProcessor* createOrvellaProcessor(std::int32_t channelCount) {
    try {
        return new OrvellaProcessor(channelCount == 1 ? 1 : 2);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::int32_t getKernelLength(std::int32_t mode, std::int32_t resolution, float sampleRate) {
    if (mode == 1) return 512;
    if (mode != 2) return 0;
    if (resolution < 0) resolution = 0;
    if (resolution > 4) resolution = 4;
    float ratio = sampleRate * 2.2675737e-5f;
    if (!(ratio > 0.0f) || !std::isfinite(ratio)) ratio = 1.0f;
    std::int32_t factor = ratio > 1.0e6f ? 4 : std::int32_t(std::round(ratio));
    if (factor < 1) factor = 1;
    if (factor > 2) factor = 4;
    return kLinearPhaseLengths[resolution] * factor;
}

std::int32_t getModeLatency(std::int32_t mode, std::int32_t resolution, float sampleRate) {
    if (mode != 1 && mode != 2) return 0;
    const std::int32_t length = getKernelLength(mode, resolution, sampleRate);
    return length / 2 + (mode == 1 ? 64 : 1024);
}

// ---------------------------------------------------------------------------------------------
// Automatic gain

float OrvellaProcessor::analysisFrequency(std::int32_t i) { return float(i) * kAnalysisStep + kAnalysisStart; }

float OrvellaProcessor::loudnessWeight(float hz) {
    if (!(hz > 10.0f) || hz > 20000.0f) return 0.0f;
    std::int32_t k = 1;
    while (k < 7 && kWeightFrequencies[k] < hz) ++k;
    return kWeights[k - 1] +
           (hz - kWeightFrequencies[k - 1]) / (kWeightFrequencies[k] - kWeightFrequencies[k - 1]) * (kWeights[k] - kWeights[k - 1]);
}

const float* OrvellaProcessor::getWeightingTable() { return weightingTable; }

float OrvellaProcessor::autoGainFloor() { return float(std::exp(-3.4538776394910693)); }

void OrvellaProcessor::createSharedObjects() {
    double sum = 0.0;
    for (std::int32_t i = 0; i < kAnalysisPoints; ++i) {
        const float hz = float(std::exp(double(analysisFrequency(i)) * std::numbers::ln2));
        weightingTable[i] = loudnessWeight(hz);
        sum += double(weightingTable[i]);
    }
    const double scale = sum > 0.0 ? 1.0 / sum : 0.0;
    for (std::int32_t i = 0; i < kAnalysisPoints; ++i) weightingTable[i] = float(double(weightingTable[i]) * scale);
}

void OrvellaProcessor::updateFrequencyTable() {
    const double rate = double(getEnvironment()->getSampleRate());
    for (std::int32_t i = 0; i < kAnalysisPoints; ++i) {
        const double hz = std::exp(double(analysisFrequency(i)) * std::numbers::ln2);
        analysisOmegas[i] = float(2.0 * hz * std::numbers::pi / rate);
    }
}

float OrvellaProcessor::computeAutoGain() {
    const std::int32_t mode = std::int32_t(globals.autoGain.getEnumValue());
    if (mode == 0) return 1.0f;
    float* combined = combinedPower.data();
    bool oneSided = false;
    if (mode == 2 && getChannelCount() >= 2) {
        for (std::int32_t k = 0; k < kBandCount && !oneSided; ++k)
            oneSided = isBandEnabled(k) && getBand(k)->stereoPlacement.getEnumValue() != StereoPlacement::Stereo;
    }
    if (oneSided) {
        orvellaChannels[0]->multiplyBandPowers(combined);
        float* scratch = powerScratch.data();
        for (std::int32_t c = 1; c < getChannelCount() && c < 2; ++c) {
            orvellaChannels[c]->multiplyBandPowers(scratch);
            for (std::int32_t i = 0; i < kAnalysisPoints; ++i) combined[i] = std::max(combined[i], scratch[i]);
        }
    } else {
        for (std::int32_t i = 0; i < kAnalysisPoints; ++i) combined[i] = 1.0f;
        for (std::int32_t k = 0; k < kBandCount; ++k) {
            if (!isBandEnabled(k)) continue;
            const float* power = bandResponses[k]->getBandPower().data();
            for (std::int32_t i = 0; i < kAnalysisPoints; ++i) combined[i] *= power[i];
        }
    }
    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (std::int32_t i = 0; i < kAnalysisPoints; i += 4)
        for (std::int32_t j = 0; j < 4; ++j) sums[j] += magnitudeOfPower(combined[i + j]) * weightingTable[i + j];
    const float sum = sums[0] + ((sums[1] + sums[2]) + sums[3]);
    const float floor = autoGainFloor();
    if (!(sum >= floor)) return 1.0f / floor;
    return 1.0f / sum;
}

OrvellaProcessor::BandResponse::BandResponse(OrvellaProcessor* processor, EQParameterSet* set)
    : bandPower(kAnalysisPoints), set(set), processor(processor) {
    for (std::int32_t i = 0; i < kAnalysisPoints; ++i) bandPower[i] = 1.0f;
}

void OrvellaProcessor::BandResponse::computePowers(std::int32_t firstBin, float* out, std::int32_t count) {
    const AlignedArray<float>& omegas = processor->getBinOmegas();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t bin = firstBin + i;
        if (bin >= 0 && bin < omegas.size()) {
            // The run of bins inside the table at once (four-wide where aligned).
            const std::int32_t n = std::min(count - i, omegas.size() - bin);
            prototype.getMagnitudes(omegas.data() + bin, out + i, n);
            for (std::int32_t j = i; j < i + n; ++j) out[j] = nonNegativePower(out[j]);
            i += n - 1;
        } else {
            out[i] = 1.0f;
        }
    }
}

FrequencyResponseSource::Complex OrvellaProcessor::BandResponse::AnalogResponse::computeResponse(std::int32_t bin) {
    Complex h;
    computeResponses(bin, &h, 1);
    return h;
}

void OrvellaProcessor::BandResponse::AnalogResponse::computeResponses(std::int32_t firstBin, Complex* out,
                                                                     std::int32_t count) {
    const AlignedArray<float>& omegas = processor->getBinOmegas();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t bin = firstBin + i;
        if (bin >= 0 && bin < omegas.size()) {
            // The run of bins inside the table at once.
            const std::int32_t n = std::min(count - i, omegas.size() - bin);
            prototype.getResponses(omegas.data() + bin, out + i, n);
            i += n - 1;
        } else {
            out[i] = Complex(1.0f, 0.0f);
        }
    }
}

OrvellaProcessor::BandResponse::BiquadResponse::BiquadResponse(OrvellaProcessor* processor,
                                                               AnalogFilterPrototype& prototype, std::int32_t bins)
    : CachedDiscreteFrequencyResponseSource(processor->getResponseMapping(), bins), processor(processor),
      prototype(prototype) {
    for (std::int32_t k = 0; k < BiquadFilter::kMaxSections; ++k) {
        double* set = sections + 5 * k;
        set[0] = 1.0;
        set[1] = set[2] = set[3] = set[4] = 0.0;
    }
}

void OrvellaProcessor::BandResponse::BiquadResponse::redesign() {
    designMatchedBiquads(prototype, sections, nullptr, audibleTop(processor->getEnvironment()->getSampleRate()));
}

void OrvellaProcessor::BandResponse::BiquadResponse::computeResponses(std::int32_t firstBin, Complex* out,
                                                                     std::int32_t count) {
    const AlignedArray<double>& c = processor->getBinCosines();
    const AlignedArray<double>& s = processor->getBinSines();
    const std::int32_t sectionCount = std::min(prototype.getSectionCount(), std::int32_t(BiquadFilter::kMaxSections));
    if (firstBin >= 0 && count >= 0 && std::int64_t(firstBin) + count <= c.size() && c.size() <= processor->getBinOmegas().size()) {
        BiquadFilter::computeResponses(sections, sectionCount, c.data() + firstBin, s.data() + firstBin, out, count);
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) out[i] = computeResponse(firstBin + i);
}

FrequencyResponseSource::Complex OrvellaProcessor::BandResponse::BiquadResponse::computeResponse(std::int32_t bin) {
    const AlignedArray<float>& omegas = processor->getBinOmegas();
    if (bin < 0 || bin >= omegas.size()) return Complex(1.0f, 0.0f);
    const std::int32_t count = std::min(prototype.getSectionCount(), std::int32_t(BiquadFilter::kMaxSections));
    const AlignedArray<double>& c = processor->getBinCosines();
    const AlignedArray<double>& s = processor->getBinSines();
    if (bin < c.size()) return BiquadFilter::computeResponse(sections, count, c[bin], s[bin]);
    return BiquadFilter::computeResponse(sections, count, double(omegas[bin]));
}

float OrvellaProcessor::BandResponse::getDesignGain() const { return set->gain.getValue() * set->gain.gainScale.get(); }

void OrvellaProcessor::BandResponse::createSources(std::int32_t bins, std::unique_ptr<AnalogResponse>& analog,
                                                  std::unique_ptr<BiquadResponse>& biquad) {
    analog = std::make_unique<AnalogResponse>(processor, prototype, bins);
    biquad = std::make_unique<BiquadResponse>(processor, prototype, bins);
}

void OrvellaProcessor::BandResponse::rebuild(std::unique_ptr<AnalogResponse>& analog,
                                            std::unique_ptr<BiquadResponse>& biquad) {
    ++processor->responseEpoch;
    version = processor->responseEpoch;
    analogResponse.swap(analog);
    biquadResponse.swap(biquad);
    update();
}

void OrvellaProcessor::BandResponse::update() {
    ++processor->responseEpoch;
    if (set->state.getEnumValue() != ItemEnableState::Enabled) return;
    const float q = knobToQ(set->q.getValue());
    const double hz = std::exp2(double(set->frequency.getValue()));
    const float w0 = float(hz * 2.0 * std::numbers::pi / double(processor->getEnvironment()->getSampleRate()));
    designBandPrototype(set->shape.getEnumValue(), std::int32_t(set->slope.getEnumValue()), getDesignGain(), q, w0,
                        prototype);
    if (processor->globals.autoGain.getEnumValue() != AutoGainMode::Off) {
        prototype.getMagnitudes(processor->analysisOmegas.data(), bandPower.data(), kAnalysisPoints);
        for (std::int32_t i = 0; i < kAnalysisPoints; ++i) bandPower[i] = nonNegativePower(bandPower[i]);
    }
    version = processor->responseEpoch;
    if (analogResponse) analogResponse->resetCache();
    if (biquadResponse) {
        biquadResponse->redesign();
        biquadResponse->resetCache();
    }
}

// ---------------------------------------------------------------------------------------------
// Processor

// Everything one processing mode's path consists of beyond the band chain: the plan, the bin
// tables, each channel's kernel, convolver and delays, and the bands' Natural Phase sources.
struct OrvellaProcessor::PathParts {
    std::int32_t mode = 0;
    std::int32_t resolution = 0;
    float rate = 0.0f;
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

bool OrvellaProcessor::bandActsOnChannel(std::int32_t band, std::int32_t channel) const {
    const EQParameterSet* set = getBand(band);
    if (!set) return false;
    if (getChannelCount() == 1) return true;
    const std::int32_t placement = std::int32_t(set->stereoPlacement.getEnumValue());
    return placement == std::int32_t(StereoPlacement::Stereo) || placement == channel;
}

std::int32_t OrvellaProcessor::getRunningMode() const {
    const std::int32_t mode = std::int32_t(globals.processingMode.getEnumValue());
    return isModeBuilt(mode) ? mode : 0;
}

void OrvellaProcessor::updateLatency() {
    const float rate = getEnvironment() ? getEnvironment()->getSampleRate() : 44100.0f;
    const std::int32_t latency =
        getModeLatency(getRunningMode(), std::int32_t(globals.processingResolution.getEnumValue()), rate);
    setLatency(std::uint32_t(latency));
}

void OrvellaProcessor::rebuildLinearPhase() {
    PathParts parts;
    parts.mode = getRunningMode();
    parts.resolution = std::int32_t(globals.processingResolution.getEnumValue());
    parts.rate = getEnvironment()->getSampleRate();
    buildPath(parts, false);
    installPath(parts);
    // The old path goes with parts.
}

void OrvellaProcessor::buildPath(PathParts& parts, bool bypassLines) {
    // Nodes built here stay out of the graph until installPath() activates them.
    wave::DetachedNodes detached;
    wave::Environment* env = getEnvironment();
    const std::int32_t mode = parts.mode;
    const float rate = parts.rate;
    const std::int32_t latency = getModeLatency(mode, parts.resolution, rate);
    if (bypassLines) {
        for (auto& line : parts.bypassLines) {
            if (latency < 1) continue;
            line = std::make_unique<DelayLine>(env, latency);
            line->setDelay(latency);
        }
        parts.bypassLinesMade = true;
    }
    const std::int32_t length = mode == 0 ? 0 : getKernelLength(mode, parts.resolution, rate);
    if (length <= 0) return;
    parts.plan = std::make_unique<ResponseKernelPlan>(length, mode == 1 ? 64 : 1024);
    ResponseKernelPlan& p = *parts.plan;
    // The grid the processor's mapping takes at installation, here on a mapping of its own.
    DiscreteFrequencyResponseSource::Mapping grid;
    p.configureMapping(grid, rate);
    p.setUpdatePeriod(float(length / 4) / rate * 1000.0f);
    const std::int32_t n = grid.getBinCount();
    parts.mappingTable.assign(std::size_t(n), 0.0f);
    // Room for the four-wide kernels past the last bin.
    const std::int32_t padded = (n + 3) / 4 * 4 + 4;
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
        nodes.kernel = std::make_unique<FrequencyResponseKernel>(env, p);
        if (mode == 1) nodes.steadyProducts.resize(4 * n);
        nodes.convolver = std::make_unique<PathConvolver>(env, *nodes.kernel, p);
        nodes.convolver->initialize();
        nodes.convolver->setAutoProcess(1);
        nodes.convolver->setConsumerFlagsMask(2);
        nodes.inputDelay = std::make_unique<PathDelay>(env, latency);
        nodes.sideChainDelay = std::make_unique<PathDelay>(env, latency);
        for (PathDelay* d : {nodes.inputDelay.get(), nodes.sideChainDelay.get()}) {
            d->setDelaySeconds(0.0f);
            d->setExtraSamples(latency);
        }
        nodes.inputDelay->setAutoProcess(2);
        nodes.inputDelay->setConsumerFlagsMask(3);
    }
    if (mode == 1)
        for (std::int32_t k = 0; k < kBandCount; ++k) bandResponses[k]->createSources(n, parts.analog[k], parts.biquad[k]);
}

void OrvellaProcessor::installPath(PathParts& parts) {
    // The convolvers and kernels use the plan: they leave the graph first.
    for (auto& c : orvellaChannels)
        if (c) c->deactivatePath();
    plan.swap(parts.plan);
    if (plan) {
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
    ++responseEpoch;
    naturalShare.bandCount = linearShare.bandCount = -1;
    for (std::int32_t c = 0; c < 2; ++c)
        if (orvellaChannels[c]) orvellaChannels[c]->installPath(parts.channels[c]);
    for (std::int32_t k = 0; k < kBandCount; ++k)
        if (bandResponses[k]) bandResponses[k]->rebuild(parts.analog[k], parts.biquad[k]);
}

void OrvellaProcessor::setRebuildsOffThread(bool on) {
    if (on && !worker.joinable()) worker = std::thread(&OrvellaProcessor::workerLoop, this);
    offThread.store(on, std::memory_order_release);
}

bool OrvellaProcessor::isPathPending() const {
    return pathWanted || workerState.load(std::memory_order_acquire) == Requested ||
           workerState.load(std::memory_order_acquire) == Ready;
}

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
    if (lock.owns_lock()) workerWake.notify_one();
}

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

void OrvellaProcessor::stopWorker() {
    if (!worker.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(workerMutex);
        workerStop = true;
    }
    workerWake.notify_all();
    worker.join();
}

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
            applyParameterChange(globals.processingMode.getIndex());
            installing = false;
        }
        workerState.store(Retiring, std::memory_order_release);
        wakeWorker();
        return;
    }
    if (state == Idle && pathWanted) {
        PathParts& parts = *workerParts;
        parts.mode = getRunningMode();
        parts.resolution = std::int32_t(globals.processingResolution.getEnumValue());
        parts.rate = getEnvironment()->getSampleRate();
        parts.failed = false;
        pathWanted = false;
        workerState.store(Requested, std::memory_order_release);
        wakeWorker();
    }
}

void OrvellaProcessor::rebuildProcessing() {
    updateFrequencyTable();
    rebuildLinearPhase();
    updateLatency();
}

void OrvellaProcessor::handleParameterChange(std::int32_t index, float, std::int32_t) {
    if (index == -1 || index == globals.processingMode.getIndex() || index == globals.processingResolution.getIndex())
        updateLatency();
}

void OrvellaProcessor::applyParameterChange(std::int32_t index) {
    const bool all = index == -1;
    const std::int32_t channelCount = getChannelCount();

    if ((all || index == globals.outputPan.getIndex()) && channelCount >= 2)
        levelPan->pan.setTarget(globals.outputPan.getValue());

    bool pathRebuilt = false;
    if (all || index == globals.processingMode.getIndex() || index == globals.processingResolution.getIndex()) {
        if (installing) {
            installPath(*workerParts);
            pathRebuilt = true;
        } else if (offThread.load(std::memory_order_acquire) && (!getAdapter() || getAdapter()->isRenderingRealtime())) {
            // The old path runs on until the worker has built the new one.
            pathWanted = true;
        } else {
            rebuildLinearPhase();
            pathRebuilt = true;
        }
    }

    const bool autoGainOn = globals.autoGain.getEnumValue() != AutoGainMode::Off;
    // Switching "Auto Gain" changes whether the bands keep their powers: every band updates.
    const bool gainSwitched = all || index == globals.autoGain.getIndex();
    bool gainDirty = gainSwitched;
    if (autoGainOn || builtMode != 0) {
        for (std::int32_t k = 0; k < kBandCount; ++k) {
            const EQParameterSet* set = getBand(k);
            // "Gain Scale" moves every band's gain.
            const bool changed = all || index == globals.gainScale.getIndex() ||
                                 (index >= set->state.getIndex() && index <= set->stereoPlacement.getIndex());
            if (changed && autoGainOn) gainDirty = true;
            if (changed || pathRebuilt || gainSwitched) {
                bandResponses[k]->update();
                if (plan)
                    for (auto& c : orvellaChannels)
                        if (c) c->requestKernelUpdate();
            }
        }
    }
    if (gainDirty || pathRebuilt) {
        autoGainFactor = computeAutoGain();
        const float stage = builtMode == 2 ? 1.0f : autoGainFactor;
        for (auto& c : orvellaChannels)
            if (c) {
                c->getAutoGainStage().gain.setTarget(stage);
                // In Linear Phase the factor is part of the kernel.
                if (plan) c->requestKernelUpdate();
            }
    }

    for (std::int32_t k = 0; k < kBandCount; ++k) {
        const EQParameterSet* set = getBand(k);
        if (!all && index != set->state.getIndex() && index != set->stereoPlacement.getIndex()) continue;
        const bool enabled = set->state.getEnumValue() == ItemEnableState::Enabled;
        for (std::int32_t c = 0; c < channelCount && c < 2; ++c)
            if (orvellaChannels[c]) orvellaChannels[c]->getBand(k).enabled.set(enabled && bandActsOnChannel(k, c));
    }

    const IndexedPluginParameter<bool>* shows[3] = {&globals.analyzer.showPreProcessing,
                                                     &globals.analyzer.showPostProcessing,
                                                     &globals.analyzer.showSideChain};
    for (std::int32_t i = 0; i < 3; ++i)
        if (all || index == shows[i]->getIndex()) capture->getMeasurement(i)->enabled.set(shows[i]->getEnumValue());

    GenericPluginProcessor::applyParameterChange(index);
}

void OrvellaProcessor::applyQueuedParameterChanges() {
    applyingQueue = true;
    GenericPluginProcessor::applyQueuedParameterChanges();
    pollPathBuild();
    applyingQueue = false;
    for (auto& c : orvellaChannels)
        if (c && c->isKernelCostDue()) c->updateKernelCost();
}

// ---------------------------------------------------------------------------------------------
// Channel

OrvellaProcessor::OrvellaChannel::OrvellaChannel(OrvellaProcessor* owner)
    : Channel(owner), DiscreteFrequencyResponseSource(owner->responseMapping), processor(owner) {
    wave::Environment* env = owner->getEnvironment();
    const std::int32_t index = getIndex();
    const bool stereo = owner->getChannelCount() >= 2;

    soloPreFilter = std::make_unique<EQFilter>(env);
    soloFilter = std::make_unique<EQFilter>(env);
    soloPreFilter->shape.set(AnalogFilterPrototype::BandPass);
    soloPreFilter->slope.set(EQFilter::Slope96);
    soloFilter->setInput(soloPreFilter.get());

    outputStage = std::make_unique<VolumeFilter>(env);
    autoGainStage = std::make_unique<VolumeFilter>(env);

    mixer = std::make_unique<Mixer>(env);
    mixer->inputCount.set(2);
    RampedValue& soloGain = mixer->record(1).source.ramp;
    soloGain.setLimits(0.0f, kMaxAutoGain);
    soloGain.setRange(kMaxAutoGain);
    mixer->record(1).source.setTarget(0.0f);
    mixer->record(1).input = soloFilter.get();

    outputStage->gainInput = owner->levelPan->getOutput(index);
    outputStage->setInput(mixer.get());

    if (stereo) {
        const bool midSide = owner->globals.channelMode.getEnumValue() == MidSideMode;
        owner->converters[0]->setInput(index, getMainInput());
        inputRouter = std::make_unique<Router>(env, 2);
        preRouter = std::make_unique<Router>(env, 2);
        outputRouter = std::make_unique<Router>(env, 2);
        for (Router* r : {inputRouter.get(), preRouter.get(), outputRouter.get()}) {
            owner->globals.channelMode.addTarget(&r->selected);
            r->selected.set(midSide ? 1 : 0);
            r->record(0).gain.jump(midSide ? 0.0f : 1.0f);
            r->record(1).gain.jump(midSide ? 1.0f : 0.0f);
        }
        inputRouter->record(0).input = getMainInput();
        inputRouter->record(1).input = owner->converters[0]->getOutput(index);
        owner->converters[2]->setInput(index, outputStage.get());
        outputRouter->record(0).input = outputStage.get();
        outputRouter->record(1).input = owner->converters[2]->getOutput(index);
        setOutput(outputRouter.get());
    } else {
        setOutput(outputStage.get());
    }

    wave::Producer* previous = getChainInput();
    for (std::int32_t k = 0; k < kBandCount; ++k) {
        bands[k] = std::make_unique<BandFilter>(env);
        BandFilter& band = *bands[k];
        band.setInput(previous);
        band.setOutputReadOnlyByNext(k + 1 < kBandCount);
        previous = &band;
        EQParameterSet* set = owner->getBand(k);
        set->frequency.addTarget(&band.getFrequencySource().ramp);
        set->gain.addTarget(&band.getGainSource().ramp);
        set->q.addTarget(&band.getQSource().ramp);
        set->shape.addTarget(&band.shape);
        set->slope.addTarget(&band.slope);
        if (index > 0) {
            BandFilter& first = owner->orvellaChannels[0]->getBand(k);
            band.setPartner(&first);
            first.setPartner(&band);
            band.linkPartner();
        }
    }
    BandFilter& last = *bands[kBandCount - 1];
    last.setAutoProcess(1);
    last.setConsumerFlagsMask(2);

    RampedValue& agc = autoGainStage->gain.ramp;
    agc.setLimits(kMinAutoGain, kMaxAutoGain);
    agc.setRange(1.0f);
    autoGainStage->gain.setTarget(1.0f);
    agc.fastTime.set(10.0f);
    mixer->record(0).input = autoGainStage.get();

    levelMeter = std::make_unique<LevelMeter>(env);
    levelMeter->clipHold.set(false);
    levelMeter->floor.set(-180.0f);
    levelMeter->ceiling.set(4.0f);
    levelMeter->direction.set(1);
    levelMeter->inputKind.set(0);
    levelMeter->peakWindow.set(0.05f);
    levelMeter->fastFallRate.set(40.0f);
    levelMeter->setInput(getOutput());
    const std::int32_t levelIndex = owner->getChannelLevelSourceCount() * index + owner->getSingleLevelSourceCount();
    auto& levels = owner->getLevelSources();
    if (levelIndex >= 0 && std::size_t(levelIndex) < levels.size()) levels[std::size_t(levelIndex)] = levelMeter.get();

    owner->capture->getMeasurement(1)->setInput(index, getOutput());

    PathNodes none;
    installPath(none);
}

OrvellaProcessor::OrvellaChannel::~OrvellaChannel() {
    clearPath();
    for (auto& b : bands)
        if (b && b->isLinked()) b->unlinkPartner();
    for (auto& b : bands)
        if (b) b->setPartner(nullptr);
}

wave::Producer* OrvellaProcessor::OrvellaChannel::getChainInput() {
    if (inputRouter) return inputRouter.get();
    return getMainInput();
}

void OrvellaProcessor::OrvellaChannel::clearPath() {
    if (autoGainStage) autoGainStage->setInput(bands[kBandCount - 1].get());
    if (soloPreFilter) soloPreFilter->setInput(getChainInput());
    convolver.reset();
    kernel.reset();
    inputDelay.reset();
    sideChainDelay.reset();
}

void OrvellaProcessor::OrvellaChannel::deactivatePath() {
    for (wave::Producer* node : {static_cast<wave::Producer*>(convolver.get()), static_cast<wave::Producer*>(inputDelay.get()),
                                 static_cast<wave::Producer*>(sideChainDelay.get())})
        if (node) node->setActive(false);
}

void OrvellaProcessor::OrvellaChannel::installPath(PathNodes& nodes) {
    deactivatePath();
    kernel.swap(nodes.kernel);
    convolver.swap(nodes.convolver);
    inputDelay.swap(nodes.inputDelay);
    sideChainDelay.swap(nodes.sideChainDelay);
    const std::int32_t index = getIndex();
    wave::Producer* chainInput = getChainInput();
    wave::Producer* sideChain = getSideChainInput();
    wave::Producer* pre = chainInput;

    std::swap(steadyProducts, nodes.steadyProducts);
    steady.bandCount = -1;
    steady.first = steady.end = 0;
    if (convolver && kernel && inputDelay && sideChainDelay) {
        kernel->setSource(this);
        kernel->updateRequested = true;
        convolver->setInput(processor->builtMode == 1 ? static_cast<wave::Producer*>(bands[kBandCount - 1].get())
                                                      : chainInput);
        autoGainStage->setInput(convolver.get());
        convolver->setActive(true);
        inputDelay->setInput(chainInput);
        sideChainDelay->setInput(sideChain);
        soloPreFilter->setInput(inputDelay.get());
        // Activation applies the delays and starts their lines empty.
        inputDelay->setActive(true);
        sideChainDelay->setActive(true);
        pre = inputDelay.get();
        sideChain = sideChainDelay.get();
    } else {
        // Zero Latency: the band chain feeds the automatic-gain stage directly.
        autoGainStage->setInput(bands[kBandCount - 1].get());
        soloPreFilter->setInput(chainInput);
    }

    if (preRouter) {
        MidSideConverter* decode = processor->converters[1].get();
        decode->setInput(index, pre);
        preRouter->record(0).input = pre;
        preRouter->record(1).input = decode->getOutput(index);
        pre = preRouter.get();
    }
    processor->capture->getMeasurement(0)->setInput(index, pre);
    processor->capture->getMeasurement(2)->setInput(index, sideChain);
}

void OrvellaProcessor::OrvellaChannel::requestKernelUpdate() {
    if (!kernel) return;
    kernel->updateRequested = true;
    // The weight takes effect when a rebuild starts (while rendering): the last one counts.
    if (processor->applyingQueue) {
        kernelCostDue = true;
        return;
    }
    updateKernelCost();
}

void OrvellaProcessor::OrvellaChannel::updateKernelCost() {
    kernelCostDue = false;
    if (!kernel) return;
    const std::int32_t mode = processor->builtMode;
    if (mode != 1 && mode != 2) return;
    // Work units per bin (one unit is about one transform butterfly element): the product over the
    // counting bands, plus the evaluation of every band whose responses are not cached.
    const bool natural = mode == 1;
    std::int32_t units = natural ? kNaturalBinUnits : kLinearBinUnits;
    const std::int32_t bins = processor->responseMapping.getBinCount();
    for (std::int32_t k = 0; k < kBandCount; ++k) {
        if (!processor->isBandEnabled(k) || !processor->bandActsOnChannel(k, getIndex())) continue;
        const BandResponse& band = *processor->bandResponses[k];
        const std::int32_t sections = band.getPrototype().getSectionCount();
        if (natural) {
            if (!band.getAnalogResponse() || !band.getBiquadResponse()) continue;
            units += kNaturalBandUnits;
            if (band.getAnalogResponse()->getCachedCount() < bins) units += kNaturalSectionUnits * sections;
            if (band.getBiquadResponse()->getCachedCount() < bins) units += kNaturalSectionUnits * sections;
        } else {
            units += kLinearBandUnits + kLinearSectionUnits * sections;
        }
    }
    kernel->setInitCostPerBin(units);
}

void OrvellaProcessor::OrvellaChannel::multiplyBandPowers(float* out) {
    for (std::int32_t i = 0; i < kAnalysisPoints; ++i) out[i] = 1.0f;
    for (std::int32_t k = 0; k < kBandCount; ++k) {
        if (!processor->isBandEnabled(k) || !processor->bandActsOnChannel(k, getIndex())) continue;
        const float* power = processor->bandResponses[k]->getBandPower().data();
        for (std::int32_t i = 0; i < kAnalysisPoints; ++i) out[i] *= power[i];
    }
}

FrequencyResponseSource::Complex OrvellaProcessor::OrvellaChannel::getResponse(std::int32_t bin) {
    Complex out;
    getResponses(bin, &out, 1);
    return out;
}

void OrvellaProcessor::OrvellaChannel::getResponses(std::int32_t firstBin, Complex* out, std::int32_t count) {
    if (processor->builtMode != 2) {
        getNaturalResponses(firstBin, out, count);
        return;
    }
    AlignedArray<float>& power = processor->binScratch[0];
    AlignedArray<float>& scratch = processor->binScratch[1];
    const float g = processor->autoGainFactor;
    // What the other channel computed for the same bands and gain since the last change is taken.
    std::int32_t counting[kBandCount];
    std::int32_t countingBands = 0;
    for (std::int32_t k = 0; k < kBandCount; ++k)
        if (processor->isBandEnabled(k) && processor->bandActsOnChannel(k, getIndex())) counting[countingBands++] = k;
    SharedBins& shared = processor->linearShare;
    shared.key(processor->responseEpoch, std::bit_cast<std::uint32_t>(g), counting, countingBands);
    std::vector<Complex>& kept = processor->linearResponses;
    // In pieces that fit the per-bin scratch (with room for a piece widened to whole groups of four).
    const std::int32_t room = std::max(0, power.size() - 8);
    while (count > 0) {
        const std::int32_t n = room > 0 ? std::min(count, room) : count;
        if (shared.holds(firstBin, n)) {
            std::copy_n(kept.data() + (firstBin - shared.first), n, out);
            firstBin += n;
            out += n;
            count -= n;
            continue;
        }
        for (std::int32_t i = 0; i < n; ++i) {
            float p = g * g;
            if (room > 0) power[i] = p;
            if (room == 0) out[i] = Complex(g, 0.0f);
        }
        if (room == 0) return;
        for (std::int32_t j = 0; j < countingBands; ++j) {
            // Whole groups of four around the piece, so the four-wide kernels apply.
            const std::int32_t group = firstBin & ~3;
            const std::int32_t end = (firstBin + n + 3) & ~3;
            processor->bandResponses[counting[j]]->computePowers(group, scratch.data(), end - group);
            const float* values = scratch.data() + (firstBin - group);
            for (std::int32_t i = 0; i < n; ++i) power[i] *= values[i];
        }
        for (std::int32_t i = 0; i < n; ++i) out[i] = Complex(magnitudeOfPower(power[i]), 0.0f);
        const std::int32_t at = firstBin >= 0 ? shared.take(firstBin, n, std::int32_t(kept.size())) : -1;
        if (at >= 0) std::copy_n(out, n, kept.data() + at);
        firstBin += n;
        out += n;
        count -= n;
    }
}

void OrvellaProcessor::SharedBins::key(std::uint64_t e, std::uint32_t g, const std::int32_t* b, std::int32_t count) {
    if (epoch == e && gain == g && bandCount == count && std::equal(b, b + count, bands)) return;
    epoch = e;
    gain = g;
    bandCount = count;
    std::copy(b, b + count, bands);
    first = end = 0;
}

std::int32_t OrvellaProcessor::SharedBins::take(std::int32_t from, std::int32_t n, std::int32_t capacity) {
    if (end > first && from == end && std::int64_t(end) + n - first <= capacity) {
        end += n;
        return from - first;
    }
    if (n <= 0 || n > capacity) return -1;
    first = from;
    end = from + n;
    return 0;
}

void OrvellaProcessor::OrvellaChannel::computeNaturalProducts(BandResponse* const* counting, std::int32_t bands,
                                                              std::int32_t first, std::int32_t n, double* aRe,
                                                              double* aIm, double* dRe, double* dIm) {
    for (std::int32_t i = 0; i < n; ++i) {
        aRe[i] = dRe[i] = 1.0;
        aIm[i] = dIm[i] = 0.0;
    }
    multiplyNaturalProducts(counting, bands, first, n, aRe, aIm, dRe, dIm);
}

void OrvellaProcessor::OrvellaChannel::multiplyNaturalProducts(BandResponse* const* counting, std::int32_t bands,
                                                               std::int32_t first, std::int32_t n, double* aRe,
                                                               double* aIm, double* dRe, double* dIm) {
    for (std::int32_t k = 0; k < bands; ++k) {
        const Complex* ha = counting[k]->getAnalogResponse()->getCachedResponses(first, n);
        const Complex* hd = counting[k]->getBiquadResponse()->getCachedResponses(first, n);
        for (std::int32_t i = 0; i < n && !(ha && hd); ++i) {
            // Bins past the cache: one at a time.
            const Complex va = counting[k]->getAnalogResponse()->getResponse(first + i);
            const Complex vd = counting[k]->getBiquadResponse()->getResponse(first + i);
            multiplyResponses(aRe + i, aIm + i, &va, 1);
            multiplyResponses(dRe + i, dIm + i, &vd, 1);
        }
        if (ha && hd) {
            multiplyResponses(aRe, aIm, ha, n);
            multiplyResponses(dRe, dIm, hd, n);
        }
    }
}

void OrvellaProcessor::OrvellaChannel::getNaturalResponses(std::int32_t firstBin, Complex* out, std::int32_t count) {
    const std::int32_t channel = getIndex();
    const float rate = processor->getEnvironment()->getSampleRate();
    BandResponse* counting[kBandCount];
    std::int32_t countingIndices[kBandCount];
    std::int32_t countingBands = 0;
    std::int32_t notches[kBandCount + 1];
    std::int32_t notchCount = 0;
    for (std::int32_t k = 0; k < kBandCount; ++k) {
        if (!processor->isBandEnabled(k) || !processor->bandActsOnChannel(k, channel)) continue;
        BandResponse* band = processor->bandResponses[k].get();
        if (!band->getAnalogResponse() || !band->getBiquadResponse()) continue;
        countingIndices[countingBands] = k;
        counting[countingBands++] = band;
        const EQParameterSet* set = processor->getBand(k);
        if (set->shape.getEnumValue() != AnalogFilterPrototype::Notch) continue;
        const double hz = double(set->frequency.toDisplayValue(set->frequency.getValue()));
        const double x = hz / double(rate) * 512.0;
        const double n = std::round(x);
        if (n >= double(firstBin) && n < 256.0 && std::fabs(n - x) <= n * 0.0002) notches[notchCount++] = std::int32_t(n);
    }
    std::sort(notches, notches + notchCount);
    notches[notchCount] = 512;
    std::int32_t nextNotch = 0;

    // Bands whose responses did not change since the last sampling while others did: their
    // products are kept while they stay so, and the changed bands are multiplied into them.
    bool keep = steady.bandCount > 0;
    for (std::int32_t i = 0, j = 0; keep && i < steady.bandCount; ++i) {
        while (j < countingBands && countingIndices[j] < steady.bands[i]) ++j;
        keep = j < countingBands && countingIndices[j] == steady.bands[i] &&
               counting[j]->getVersion() == steadyVersions[i];
    }
    BandResponse* steadyBands[kBandCount];
    BandResponse* changedBands[kBandCount];
    std::int32_t steadyCount = 0, changedCount = 0;
    if (!keep) {
        std::int32_t indices[kBandCount];
        for (std::int32_t j = 0; j < countingBands; ++j)
            if (counting[j]->getVersion() == seenVersions[countingIndices[j]]) {
                steadyVersions[steadyCount] = counting[j]->getVersion();
                indices[steadyCount++] = countingIndices[j];
            }
        steady.key(++steadyKey, 0, indices, steadyCount);
        steadyCount = 0;
    }
    for (std::int32_t j = 0; j < countingBands; ++j) {
        if (steadyCount < steady.bandCount && steady.bands[steadyCount] == countingIndices[j])
            steadyBands[steadyCount++] = counting[j];
        else
            changedBands[changedCount++] = counting[j];
        seenVersions[countingIndices[j]] = counting[j]->getVersion();
    }
    const std::int32_t steadyBins = steadyProducts.size() / 4;

    // Products another channel made for these bands since the last change are taken as they are.
    SharedBins& shared = processor->naturalShare;
    shared.key(processor->responseEpoch, 0, countingIndices, countingBands);
    const std::int32_t sharedBins = processor->naturalProducts.size() / 4;

    // The products A and D of a chunk of bins, band by band (each bin sees the same operations in
    // the same order as when taken one at a time).
    constexpr std::int32_t kChunk = 64;
    double aRe[kChunk], aIm[kChunk], dRe[kChunk], dIm[kChunk];
    std::complex<double> response = heldResponse;
    for (std::int32_t chunkStart = 0; chunkStart < count; chunkStart += kChunk) {
        const std::int32_t n = std::min(kChunk, count - chunkStart);
        const std::int32_t first = firstBin + chunkStart;
        if (shared.holds(first, n)) {
            const double* stored = processor->naturalProducts.data() + 4 * (first - shared.first);
            for (std::int32_t i = 0; i < n; ++i) {
                aRe[i] = stored[4 * i];
                aIm[i] = stored[4 * i + 1];
                dRe[i] = stored[4 * i + 2];
                dIm[i] = stored[4 * i + 3];
            }
        } else {
            if (steadyCount > 0 && steady.holds(first, n)) {
                const double* stored = steadyProducts.data() + 4 * (first - steady.first);
                for (std::int32_t i = 0; i < n; ++i) {
                    aRe[i] = stored[4 * i];
                    aIm[i] = stored[4 * i + 1];
                    dRe[i] = stored[4 * i + 2];
                    dIm[i] = stored[4 * i + 3];
                }
                multiplyNaturalProducts(changedBands, changedCount, first, n, aRe, aIm, dRe, dIm);
            } else if (steadyCount > 0) {
                computeNaturalProducts(steadyBands, steadyCount, first, n, aRe, aIm, dRe, dIm);
                const std::int32_t at = first >= 0 ? steady.take(first, n, steadyBins) : -1;
                if (at >= 0) {
                    double* stored = steadyProducts.data() + 4 * at;
                    for (std::int32_t i = 0; i < n; ++i) {
                        stored[4 * i] = aRe[i];
                        stored[4 * i + 1] = aIm[i];
                        stored[4 * i + 2] = dRe[i];
                        stored[4 * i + 3] = dIm[i];
                    }
                }
                multiplyNaturalProducts(changedBands, changedCount, first, n, aRe, aIm, dRe, dIm);
            } else {
                computeNaturalProducts(counting, countingBands, first, n, aRe, aIm, dRe, dIm);
            }
            const std::int32_t at = first >= 0 ? shared.take(first, n, sharedBins) : -1;
            if (at >= 0) {
                double* stored = processor->naturalProducts.data() + 4 * at;
                for (std::int32_t i = 0; i < n; ++i) {
                    stored[4 * i] = aRe[i];
                    stored[4 * i + 1] = aIm[i];
                    stored[4 * i + 2] = dRe[i];
                    stored[4 * i + 3] = dIm[i];
                }
            }
        }
        // The quotients A / D, two bins at a time (those the loop below does not take are unused).
        double qRe[kChunk], qIm[kChunk];
        std::int32_t q = 0;
        for (; q + 2 <= n; q += 2) {
            __m128d re, im;
            divideComplex2(_mm_loadu_pd(aRe + q), _mm_loadu_pd(aIm + q), _mm_loadu_pd(dRe + q), _mm_loadu_pd(dIm + q),
                           re, im);
            _mm_storeu_pd(qRe + q, re);
            _mm_storeu_pd(qIm + q, im);
        }
        if (q < n) {
            const std::complex<double> r = divideComplex({aRe[q], aIm[q]}, {dRe[q], dIm[q]});
            qRe[q] = r.real();
            qIm[q] = r.imag();
        }
        for (std::int32_t j = 0; j < n; ++j) {
            const std::int32_t b = first + j;
            while (notches[nextNotch] < b) ++nextNotch;
            if (b == 0) {
                response = {1.0, 0.0};
            } else if (b == notches[nextNotch]) {
                // At a notch centre the ratio would divide by a near-zero: keep the neighbour's value.
                ++nextNotch;
            } else {
                const std::complex<double> d(dRe[j], dIm[j]);
                if (std::norm(d) > 0.0) {
                    std::complex<double> r(qRe[j], qIm[j]);
                    if (b > 248) {
                        double phi = std::arg(r);
                        const double t = double(b - 248) * 0.125;
                        phi -= t * t * phi;
                        r = std::polar(std::abs(r), phi);
                    }
                    response = r;
                } else {
                    response = {1.0, 0.0};
                }
            }
            if (!std::isfinite(response.real()) || !std::isfinite(response.imag())) response = {1.0, 0.0};
            out[chunkStart + j] = Complex(float(response.real()), float(response.imag()));
        }
    }
    heldResponse = response;
}

float OrvellaProcessor::OrvellaChannel::getPower(std::int32_t bin) { return std::norm(getResponse(bin)); }

void OrvellaProcessor::OrvellaChannel::getPowers(std::int32_t firstBin, float* out, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) out[i] = getPower(firstBin + i);
}

void OrvellaProcessor::OrvellaChannel::parameterChanged(std::int32_t index) {
    const GlobalParameters& globals = processor->globals;
    if (index == -1 || index == globals.soloBand.getIndex()) {
        updateSolo();
        return;
    }
    if (soloBand < 0 || !processor->bandActsOnChannel(soloBand, getIndex())) return;
    const EQParameterSet* set = processor->getBand(soloBand);
    if (index == set->frequency.getIndex() || index == set->q.getIndex()) updateSoloFilter();
}

void OrvellaProcessor::OrvellaChannel::updateSolo() {
    // "Solo Band" 24 names no band and solos nothing.
    const std::int32_t s = processor->globals.getSoloedBand();
    if (s == soloBand) return;
    soloBand = s;
    Mixer::Record& wet = mixer->record(0);
    Mixer::Record& solo = mixer->record(1);
    if (s < 0) {
        wet.source.setTarget(1.0f);
        solo.source.setTarget(0.0f);
        return;
    }
    if (!processor->bandActsOnChannel(s, getIndex())) {
        // The other channel's band is soloed: this channel is silent.
        solo.source.setTarget(0.0f);
        wet.source.setTarget(0.0f);
        return;
    }
    const EQParameterSet* set = processor->getBand(s);
    const AnalogFilterPrototype::Shape shape = set->shape.getEnumValue();
    std::int32_t slope = std::int32_t(set->slope.getEnumValue());
    if ((shape == AnalogFilterPrototype::LowShelf || shape == AnalogFilterPrototype::HighShelf) && slope < 6) slope = 6;
    soloFilter->slope.set(EQFilter::Slope(slope));

    AnalogFilterPrototype::Shape soloShape = AnalogFilterPrototype::BandPass;
    switch (shape) {
    case AnalogFilterPrototype::LowCut:
    case AnalogFilterPrototype::LowShelf: soloShape = AnalogFilterPrototype::HighCut; break;
    case AnalogFilterPrototype::HighCut:
    case AnalogFilterPrototype::HighShelf: soloShape = AnalogFilterPrototype::LowCut; break;
    case AnalogFilterPrototype::TiltShelf: soloShape = AnalogFilterPrototype::TiltShelf; break;
    default: soloShape = AnalogFilterPrototype::BandPass; break;
    }
    soloFilter->shape.set(soloShape);

    float gain = 1.0f;
    if (shape == AnalogFilterPrototype::Bell) {
        const float g = float(std::exp(double(set->gain.getValue()) * 0.1151292546497023));
        gain = g > 1.0f ? g : 1.0f;
    }
    updateSoloFilter();
    solo.source.setTarget(gain);
    wet.source.setTarget(0.0f);
}

void OrvellaProcessor::OrvellaChannel::updateSoloFilter() {
    if (soloBand < 0) return;
    const EQParameterSet* set = processor->getBand(soloBand);
    if (!set) return;
    const AnalogFilterPrototype::Shape shape = set->shape.getEnumValue();
    const std::int32_t slope = std::int32_t(set->slope.getEnumValue());
    const float q = knobToQ(set->q.getValue());
    const float frequency = set->frequency.getValue();

    float soloFrequency = frequency;
    if (shape == AnalogFilterPrototype::LowShelf || shape == AnalogFilterPrototype::HighShelf) {
        const float qEdge = slope == 0 ? 1.0f : q;
        const double b = 0.5 / double(scaleQForShape(shape, qEdge)) * 2.0 / double(slopeToOrder(shape, slope));
        const double s = std::sqrt(b * b + 1.0);
        const double f = std::exp2(double(frequency));
        const double edge = shape == AnalogFilterPrototype::LowShelf ? (s + b) * f : (s - b) * f;
        soloFrequency = float(std::log2(edge));
    }
    soloFilter->getFrequencySource().setTarget(soloFrequency);

    const bool pre = shape == AnalogFilterPrototype::Bell || shape == AnalogFilterPrototype::Notch;
    soloPreFilter->enabled.set(pre);
    float soloQ = 1.0f;
    if (pre) {
        soloPreFilter->getFrequencySource().setTarget(frequency);
        soloPreFilter->getQSource().setTarget(q * (shape == AnalogFilterPrototype::Bell ? 0.4f : 0.9f));
        soloQ = (4.0f / float(slopeToOrder(shape, slope)) + 1.0f) * q;
    } else if (shape == AnalogFilterPrototype::TiltShelf || shape == AnalogFilterPrototype::BandPass) {
        soloQ = q;
    }
    soloFilter->getQSource().setTarget(soloQ);
    soloFilter->getGainSource().setTarget(set->gain.getValue());
}

} // namespace equaliser
