// The equaliser's audio processor: per channel a chain of 24 band filters, an automatic-gain stage,
// a solo path, the output level and pan stage, optional mid/side conversion, a level meter and the
// analyser's capture taps.
//
// Signal path of one channel (Zero Latency):
//   main input -> input router (as is, or mid/side) -> bands 1..24 -> automatic-gain stage -> mixer 0
//   chain input -> solo pre-filter -> solo filter -> mixer 1
//   mixer -> output stage (level and pan) -> output router (as is, or back to left/right) -> output
// The level meter and the capture buffer read the output as auto-run nodes.
//
// Linear Phase feeds a convolver from the chain input instead of the band chain; its kernel has the
// product of the bands' analog magnitudes (times the automatic gain) and no phase. The solo path,
// the pre tap and the side-chain tap are delayed by the latency.
// Natural Phase follows the band chain with a short convolver that corrects its magnitude and phase
// towards the analog prototypes.
#pragma once
#include "dsp/AlignedArray.h"
#include "dsp/FrequencyResponseSource.h"
#include "dsp/fft/ConvolutionPlan.h"
#include "dsp/fft/Convolver.h"
#include "dsp/fft/FrequencyResponseKernel.h"
#include "dsp/wave/DelayFilter.h"
#include "dsp/wave/LevelMeter.h"
#include "dsp/wave/LevelPanConverter.h"
#include "dsp/wave/MidSideConverter.h"
#include "dsp/wave/Mixer.h"
#include "dsp/wave/RealTimeAudioBuffer.h"
#include "dsp/wave/Router.h"
#include "dsp/wave/VolumeFilter.h"
#include "equaliser/EQFilter.h"
#include "equaliser/OrvellaParameters.h"
#include "foundation/ValueText.h"
#include "framework/GenericPluginProcessor.h"

#include <atomic>
#include <complex>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace equaliser {

class OrvellaProcessor;

// A new equaliser processor with 1 channel, else 2; null when out of memory.
OrvellaProcessor* createOrvellaProcessor(std::int32_t channelCount);

// Kernel length of a processing mode: 0 Zero Latency, 512 Natural Phase, and in Linear Phase the
// resolution's length (4096, 8192, 16384, 32768, 131072) times the rate factor 1, 2 or 4.
std::int32_t getKernelLength(std::int32_t mode, std::int32_t resolution, float sampleRate);

// Latency of a mode with its kernel: 0, length / 2 + 64 (Natural Phase), length / 2 + 1024 (Linear).
std::int32_t getModeLatency(std::int32_t mode, std::int32_t resolution, float sampleRate);

class OrvellaProcessor : public framework::GenericPluginProcessor, public OrvellaParameters {
public:
    static constexpr std::int32_t kCaptureFrameSize = 256;
    static constexpr std::int32_t kCaptureFrames = 8192 / 256 + 4;
    static constexpr float kMaxAutoGain = 31.6227766f;  // +30 dB
    static constexpr float kMinAutoGain = 0.0316227766f; // -30 dB

    class OrvellaChannel;
    class BandResponse;

    // Automatic gain: 512 analysis points from 20 Hz to one step below 20 kHz, log-spaced.
    static constexpr std::int32_t kAnalysisPoints = 512;
    // log2 Hz of analysis point i.
    static float analysisFrequency(std::int32_t i);
    // Loudness weight of a frequency in hertz, piecewise linear, 0 outside 10 Hz .. 20 kHz.
    static float loudnessWeight(float hz);
    // The process-wide weighting table (sums to 1 once the first processor filled it).
    static const float* getWeightingTable();
    // -30 dB: the smallest average magnitude the automatic gain compensates.
    static float autoGainFloor();

    // A band filter whose input mask can be set: the last band of a chain pulls its input also
    // when it runs as an auto-run node with stale computation switched off.
    class BandFilter : public EQFilter {
    public:
        using EQFilter::EQFilter;
        void setConsumerFlagsMask(std::uint32_t mask) { flagsMask = mask; }
    };

    // Nodes whose input mask the path sets (auto-run nodes that must pull their input).
    class PathConvolver : public dsp::Convolver {
    public:
        using dsp::Convolver::Convolver;
        void setConsumerFlagsMask(std::uint32_t mask) { flagsMask = mask; }
    };
    class PathDelay : public dsp::wave::DelayFilter {
    public:
        using dsp::wave::DelayFilter::DelayFilter;
        void setConsumerFlagsMask(std::uint32_t mask) { flagsMask = mask; }
    };

    // channelCount 1 makes a mono processor; any other value a stereo one.
    explicit OrvellaProcessor(std::int32_t channelCount);
    ~OrvellaProcessor() override;

    std::int32_t getTailSize() override { return 4096; }
    void createSharedObjects() override;
    void handleParameterChange(std::int32_t index, float value, std::int32_t flags) override;
    void applyParameterChange(std::int32_t index) override;
    // Also sets the kernels' rebuild costs once, after all of the queued changes.
    void applyQueuedParameterChanges() override;
    void rebuildProcessing() override;
    // The latency of the path that runs (getBuiltMode), which the bypass follows.
    std::uint32_t getRunningLatency() const override { return builtLatency.load(std::memory_order_relaxed); }

    // Latency of the path that runs for the current mode, resolution and rate. [any]
    void updateLatency();
    // Rebuilds every channel's path for the current processing mode, at once.
    void rebuildLinearPhase();

    // Whether a "Processing Mode" value names a path; any other value runs Zero Latency.
    static bool isModeBuilt(std::int32_t mode) { return mode >= 0 && mode <= 2; }
    // The mode whose path the parameters ask for (and whose latency is reported). [any]
    std::int32_t getRunningMode() const;
    // The mode of the path that runs now. With rebuilds off the audio thread it follows
    // getRunningMode() once the new path is built.
    std::int32_t getBuiltMode() const { return builtMode; }

    // [not audio] With on set, a change of "Processing Mode" or "Processing Resolution" applied on
    // the audio thread builds the new path on a worker thread while the old one keeps running, and
    // the new one takes over at the start of the first block after it is ready; with an adapter,
    // only while it says the host renders in real time. Off (the default, and what offline
    // rendering wants): the path is rebuilt in the block that applies the change.
    void setRebuildsOffThread(bool on);
    bool getRebuildsOffThread() const { return offThread.load(std::memory_order_relaxed); }
    // Whether a path is being built or waits to be installed.
    bool isPathPending() const;
    // [not audio] Waits until the worker is done with what it was given (tests, offline use).
    void waitForPathBuild();

    float getAutoGainFactor() const { return autoGainFactor; }
    // The linear compensation of the current band curve (1 with "Auto Gain" off).
    float computeAutoGain();
    // Angular frequencies of the analysis points at the current rate.
    void updateFrequencyTable();
    const dsp::AlignedArray<float>& getAnalysisOmegas() const { return analysisOmegas; }
    BandResponse& getBandResponse(std::int32_t k) const { return *bandResponses[k]; }
    dsp::ResponseKernelPlan* getKernelPlan() const { return plan.get(); }
    dsp::DiscreteFrequencyResponseSource::Mapping& getResponseMapping() { return responseMapping; }
    const dsp::AlignedArray<float>& getBinOmegas() const { return binOmegas; }
    // cos and sin of the bin omegas in double precision (Natural Phase only, else empty).
    const dsp::AlignedArray<double>& getBinCosines() const { return binCosines; }
    const dsp::AlignedArray<double>& getBinSines() const { return binSines; }
    OrvellaChannel* getOrvellaChannel(std::int32_t c) const;
    dsp::RealTimeAudioBuffer* getCaptureBuffer() const { return capture.get(); }
    dsp::LevelPanConverter* getLevelPanConverter() const { return levelPan.get(); }
    // Converter 0 encodes left/right to mid/side, 1 and 2 decode; null with one channel.
    dsp::MidSideConverter* getConverter(std::int32_t i) const { return i >= 0 && i < 3 ? converters[i].get() : nullptr; }

    // Whether band set k (0..23) acts on channel c: one channel, placement "Stereo", or equal to c.
    bool bandActsOnChannel(std::int32_t band, std::int32_t channel) const;
    bool isBandEnabled(std::int32_t band) const;

private:
    struct PathParts;
    // Builds the path of parts' mode, resolution and rate into parts; touches nothing the audio
    // thread uses. [any]
    // With bypassLines set it also makes the bypass's dry delay lines for the path's latency.
    void buildPath(PathParts& parts, bool bypassLines);
    // Puts a built path in place of the running one, which is left in parts. [audio]
    void installPath(PathParts& parts);
    // Asks for the path of the current parameters (off the audio thread).
    void requestPath();
    // At the start of a block: installs a path that is ready, hands finished parts to the worker.
    void pollPathBuild();
    void wakeWorker();
    void workerLoop();
    void stopWorker();

    std::unique_ptr<dsp::RealTimeAudioBuffer> capture;
    dsp::AlignedArray<float> powerScratch;
    dsp::AlignedArray<float> analysisOmegas;
    dsp::AlignedArray<float> combinedPower;
    std::unique_ptr<BandResponse> bandResponses[OrvellaParameters::kBandCount];
    dsp::AlignedArray<float> binScratch[2];
    std::unique_ptr<dsp::ResponseKernelPlan> plan;
    dsp::AlignedArray<float> binOmegas;
    dsp::AlignedArray<double> binCosines;
    dsp::AlignedArray<double> binSines;
    // Bins one channel computed, kept for the other: they are its own while the key (the epoch, the
    // counting bands, the gain) is the same. One run of bins first .. end - 1.
    struct SharedBins {
        std::uint64_t epoch = 0;
        std::uint32_t gain = 0;
        std::int32_t bands[OrvellaParameters::kBandCount] = {};
        std::int32_t bandCount = -1;
        std::int32_t first = 0, end = 0;
        // Keeps the bins when the key is theirs; else drops them and takes the key.
        void key(std::uint64_t epoch, std::uint32_t gain, const std::int32_t* bands, std::int32_t count);
        bool holds(std::int32_t from, std::int32_t n) const { return from >= first && from + n <= end; }
        // Takes bins from .. from + n - 1 into the run (after it, or starting a new one) of at most
        // `capacity` bins; returns the run index of `from`, or -1 when they do not fit.
        std::int32_t take(std::int32_t from, std::int32_t n, std::int32_t capacity);
    };
    // Natural Phase: the band products A and D, four values a bin.
    SharedBins naturalShare;
    dsp::AlignedArray<double> naturalProducts;
    // Linear Phase: the channel responses of a rebuild's bins.
    SharedBins linearShare;
    std::vector<std::complex<float>> linearResponses;
    // Advanced by every band update and path rebuild: products of an older epoch are stale.
    std::uint64_t responseEpoch = 1;
    dsp::DiscreteFrequencyResponseSource::Mapping responseMapping;
    std::unique_ptr<OrvellaChannel> orvellaChannels[2];
    float autoGainFactor = 1.0f;
    bool applyingQueue = false;
    std::unique_ptr<dsp::MidSideConverter> converters[3];
    std::unique_ptr<dsp::LevelPanConverter> levelPan;

    // The running path's mode (see getBuiltMode).
    std::int32_t builtMode = 0;
    std::atomic<std::uint32_t> builtLatency{0};
    // Rebuilds off the audio thread: the worker and the one set of parts it and the audio thread
    // hand to each other. The state says who owns the parts: Idle and Ready the audio thread,
    // Requested and Retiring the worker.
    enum WorkerState : std::int32_t { Idle, Requested, Ready, Retiring };
    std::atomic<bool> offThread{false};
    std::atomic<std::int32_t> workerState{Idle};
    std::unique_ptr<PathParts> workerParts;
    std::thread worker;
    std::mutex workerMutex;
    std::condition_variable workerWake;
    bool workerStop = false;
    // [audio] A path is wanted for the current parameters; the worker has not been told yet.
    bool pathWanted = false;
    // [audio] The worker missed a wake-up (its lock was busy): retried next block.
    bool wakePending = false;
    // [audio] applyParameterChange() runs for a path that is ready: install it.
    bool installing = false;
};

} // namespace equaliser
