// The audio half of a plug-in instance: the parameters as the audio thread sees them, the audio
// graph's environment and channels, the soft bypass, MIDI decoding, and the lock-free queues
// through which other threads hand it MIDI and parameter changes.
//
// A host block is cut into pieces of at most the graph's block size, split at the sample offsets
// of queued MIDI messages; each piece is rendered through the bypass stage around the product's
// graph. Everything runs on the audio thread except construction, initialize(), destruction and
// the operations marked [any].
#pragma once
#include "dsp/AlignedArray.h"
#include "dsp/DisplaySources.h"
#include "dsp/wave/DelayFilter.h"
#include "dsp/wave/Environment.h"
#include "dsp/wave/Producer.h"
#include "dsp/wave/RampedValue.h"
#include "foundation/LockFreeQueue.h"
#include "framework/ControllerMapping.h"
#include "framework/GenericPluginBase.h"
#include "framework/MidiDecoder.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BinaryDataReader;
class BinaryDataWriter;

namespace framework {

class GenericPluginProcessor : public GenericPluginBase {
public:
    // A MIDI message and its sample offset into the next block (0 for messages without a time).
    struct MidiItem {
        std::uint8_t status = 0;
        std::uint8_t data1 = 0;
        std::uint8_t data2 = 0;
        std::uint32_t offset = 0;
    };

    // A changed parameter; kAllParameters makes every retargeted ramp jump instead of sliding.
    struct ParameterItem {
        std::uint32_t index = 0;
        float value = 0.0f;
    };
    static constexpr std::uint32_t kAllParameters = 0xFFFFFFFFu;

    static constexpr std::uint32_t kMidiQueueNodes = 1024;
    static constexpr std::uint32_t kParameterQueueNodes = 8192;
    static constexpr std::uint32_t kMidiEchoQueueNodes = 32;

    // Flags of process(): on entry bit 0 = the inputs are silent; on return 0 = not silent,
    // 3 = silent and nothing rendered, 1 = silent but the tail was rendered.
    static constexpr std::uint32_t kInputSilent = 1;
    static constexpr std::uint32_t kNothingRendered = 2;

    // Tail length meaning "render for ever after the input fell silent".
    static constexpr std::uint32_t kEndlessTail = 0xFFFFFFFFu;

    // The floating-point control word set at every block: all exceptions masked, round to
    // nearest, flush-to-zero and denormals-are-zero.
    static constexpr std::uint32_t kControlWord = 0x9FC0;

    // How the processor talks back to its host adapter; every call comes on the audio thread.
    class ProcessorAdapter {
    public:
        virtual void programChange(std::int32_t bank, std::int32_t program) = 0;
        // After each block in which MIDI was decoded: the last controller number of the block, or -1.
        virtual void processorNotification(std::int32_t value) = 0;
        // A parameter changed inside the processor without the from-host flag.
        virtual void reportParameterChange(std::int32_t index) = 0;
        // Whether the host renders in real time, so that its audio thread must not wait for long
        // work (offline, each block may take its time and the same input must give the same
        // output). Asked when the processor could move work off the audio thread.
        virtual bool isRenderingRealtime() { return false; }

    protected:
        ~ProcessorAdapter() = default;
    };

    class Channel;
    class BypassProcessor;

    explicit GenericPluginProcessor(std::int32_t channelCount);
    ~GenericPluginProcessor() override;

    // GenericParameterOwner
    void beginUpdate() override;
    void endUpdate() override;
    // [any] Queues the change for the audio thread and reports it to the adapter unless it came
    // from the host. Index -1 queues the all-parameters marker.
    void parameterChanged(std::int32_t index, float value, std::int32_t flags) override;
    std::int32_t addParameterGroup(const std::string& name) override;

    virtual std::int32_t getTailLength();
    // Writes the display-data stream: audio records, level records, spectrum records and, with a
    // MIDI echo queue, the echoed messages. [display-data exchange]
    virtual void writeDisplayData(BinaryDataWriter& writer);
    // Samples to render after the input fell silent; -1 renders for ever.
    virtual std::int32_t getTailSize();
    virtual void noteOff(std::uint8_t note, float velocity);
    virtual void noteOn(std::uint8_t note, float velocity);
    virtual void reset();
    virtual void setBeatPosition(float tempo, float beatPosition);
    // Binds the host's input buffers for the next block: main inputs first, then, with the side
    // chain active, one side-chain buffer per channel. Missing or null buffers read as silence.
    virtual void connectBuffers(const float* const* inputs, std::int32_t inputCount, std::int32_t frames);
    virtual AbstractMusicEventReceiver* createEventReceiver();
    virtual void createSharedObjects();
    virtual std::int32_t getBlockSize();
    // [any] Runs on the thread that changed the parameter, before the change is queued.
    virtual void handleParameterChange(std::int32_t index, float value, std::int32_t flags);
    virtual void applyParameterChange(std::int32_t index);
    virtual void applyQueuedParameterChanges();
    // Pulls every channel's output for one piece: outputs[i] points at channel i's samples, or at
    // the shared zero buffer for a channel without output (and for indices past the channels).
    virtual void renderChannels(const float** outputs, std::int32_t outputCount, std::int32_t frames);
    virtual void destroySharedObjects();
    virtual void rebuildProcessing();

    // Second-stage set-up, called by the product after it declared its display-source counts.
    void initialize();
    // Counterpart of initialize(), called by the product after it deleted its channels and nodes.
    void deinitialize();

    // One host block. inputs: the main inputs, then the side-chain inputs when the side chain is
    // active. At most two outputs are written. flags may be null.
    void process(const float* const* inputs, std::int32_t inputCount, float* const* outputs,
                 std::int32_t outputCount, std::int32_t frames, std::uint32_t* flags);
    // Before process(): the tempo in beats per minute and the host's beat position.
    void setTransport(double tempo, double hostBeatPosition);
    // [any] Queues a MIDI message for the next block, unless the MIDI-state parameter ignores MIDI.
    void receiveMidiMessage(const MidiItem& item);
    // A MIDI control change (value 0..1): moves what the controller map assigns to the controller.
    void controlChange(std::int32_t controller, float value);
    // which 0 = the host's bypass, 1 = the plug-in's bypass parameter. Engaged while either is on.
    void setBypass(bool on, std::int32_t which);
    bool isSideChainActive() const { return sideChainSupported && sideChainEnabled; }
    // One byte per level source; a byte above 0 resets that source's peaks. [display-data exchange]
    void readLevelResetRequests(BinaryDataReader& reader);
    // Every parameter's value to its bound targets and to applyParameterChange().
    void applyAllParameters();

    ProcessorAdapter* getAdapter() const { return adapter; }
    void setAdapter(ProcessorAdapter* a) { adapter = a; }
    dsp::wave::Environment* getEnvironment() const { return environment.get(); }
    ControllerMapping* getControllerMapping() const { return controllerMapping.get(); }
    MidiDecoder* getMidiDecoder() const { return midiDecoder.get(); }
    AbstractMusicEventReceiver* getEventReceiver() const { return eventReceiver.get(); }
    BypassProcessor* getBypassProcessor() const { return bypass.get(); }
    const std::vector<Channel*>& getChannels() const { return channels; }

    // [any] Samples by which the processed signal lags the input; the product writes it.
    std::uint32_t getLatency() const { return latency.load(std::memory_order_acquire); }
    void setLatency(std::uint32_t samples) { latency.store(samples, std::memory_order_release); }
    // [audio] The lag of the processing that runs now, which the bypass's dry path follows: the
    // latency, unless the product changes its processing later than it reports the change.
    virtual std::uint32_t getRunningLatency() const { return getLatency(); }

    bool isSideChainConnected() const { return sideChainConnected; }
    void setSideChainConnected(bool on) { sideChainConnected = on; }
    bool getBypassRequest(std::int32_t which) const { return which == 0 || which == 1 ? bypassRequests[which] : false; }
    std::int32_t getLastController() const { return lastController; }
    std::int32_t getCurrentBlockLength() const { return currentBlockLength; }
    std::int32_t getMidiState() const { return midiState; }
    double getBeatPhase() const { return beatPhase; }
    std::int32_t getUpdateNestCount() const { return updateNestCount.load(); }

    // Display sources, filled by the product after initialize(); entries may stay null.
    std::vector<dsp::AudioSource*>& getAudioSources() { return audioSources; }
    std::vector<dsp::LevelSource*>& getLevelSources() { return levelSources; }
    std::vector<dsp::SpectrumSource*>& getSpectrumSources() { return spectrumSources; }
    LockFreeQueue<MidiItem>* getMidiEchoQueue() const { return midiEchoQueue.get(); }

    // Processors alive in the process.
    static std::int32_t getInstanceCount() { return instanceCount.load(); }

private:
    friend class Channel;
    friend class BypassProcessor;

    // Points every channel's inputs at the samples of the block from offset on.
    void positionInputs(std::int32_t offset);
    void decodeMidi(const MidiItem& item);

    static std::atomic<std::int32_t> instanceCount;

    std::atomic<std::int32_t> updateNestCount{0};
    ProcessorAdapter* adapter = nullptr;
    std::unique_ptr<BypassProcessor> bypass;
    std::vector<Channel*> channels;
    std::unique_ptr<ControllerMapping> controllerMapping;
    std::unique_ptr<dsp::wave::Environment> environment;
    // Calls rebuildProcessing() when the environment's sample rate changes.
    std::unique_ptr<dsp::wave::Producer> rateWatcher;
    std::unique_ptr<MidiDecoder> midiDecoder;
    std::unique_ptr<AbstractMusicEventReceiver> eventReceiver;
    double lastHostBeatPosition = 0.0;
    double beatPhase = 0.0;
    std::int32_t lastController = -1;
    std::int32_t currentBlockLength = 0;
    std::int32_t midiState = 0;
    bool sideChainConnected = false;
    bool bypassRequests[2] = {false, false};
    bool initialized = false;
    std::atomic<std::uint32_t> latency{0};
    // The block's input buffers (null when missing) and its length, for positionInputs().
    std::int32_t blockFrames = 0;
    LockFreeQueue<MidiItem> midiInputQueue{kMidiQueueNodes};
    LockFreeQueue<ParameterItem> parameterQueue{kParameterQueueNodes};
    // Set when a change found the queue full: the next block applies every parameter.
    std::atomic<bool> parameterQueueOverflow{false};
    // Parameters changed in the drain under way, each once, in the order of their first change.
    std::vector<std::uint8_t> parameterPending;
    std::vector<std::int32_t> pendingParameters;
    // Each parameter's value when applyParameterChange() last ran for it (NaN before).
    std::vector<float> appliedValues;
    std::unique_ptr<LockFreeQueue<MidiItem>> midiEchoQueue;
    std::vector<dsp::AudioSource*> audioSources;
    std::vector<dsp::LevelSource*> levelSources;
    std::vector<dsp::SpectrumSource*> spectrumSources;
};

// One audio channel of the processor: its host inputs and the node whose output is the channel's
// processed signal. Constructed after initialize(); appends itself to the processor's channels.
class GenericPluginProcessor::Channel {
public:
    // Host audio into the graph; samples that are not finite numbers enter as 0, so a NaN or an
    // infinity from the host cannot lodge in the state of a filter.
    class HostInput : public dsp::wave::Input {
    public:
        using dsp::wave::Input::Input;
        bool produce(dsp::AlignedArray<float>* output, std::int32_t frames, std::uint32_t flags) override;
    };

    // The side-chain signal: silence (the shared zero buffer) unless the side chain is active and
    // connected. The source pointer advances either way.
    class ConnectedSideChainInput : public HostInput {
    public:
        ConnectedSideChainInput(dsp::wave::Environment* environment, GenericPluginProcessor* processor)
            : HostInput(environment), processor(processor) {}
        bool produce(dsp::AlignedArray<float>* output, std::int32_t frames, std::uint32_t flags) override;

    private:
        GenericPluginProcessor* processor;
    };

    explicit Channel(GenericPluginProcessor* processor);
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    virtual ~Channel();
    virtual void parameterChanged(std::int32_t index);

    ConnectedSideChainInput* getSideChainInput() { return &sideChainInput; }
    HostInput* getMainInput() { return &mainInput; }
    HostInput* getRawSideChainInput() { return &rawSideChainInput; }
    std::int32_t getIndex() const { return index; }
    dsp::wave::Producer* getOutput() const { return output; }
    void setOutput(dsp::wave::Producer* node) { output = node; }
    GenericPluginProcessor* getProcessor() const { return processor; }

private:
    friend class GenericPluginProcessor;

    ConnectedSideChainInput sideChainInput;
    std::int32_t index;
    HostInput mainInput;
    HostInput rawSideChainInput;
    dsp::wave::Producer* output = nullptr;
    GenericPluginProcessor* processor;
    // This block's buffers (null when the host gave none).
    const float* blockMain = nullptr;
    const float* blockSideChain = nullptr;
};

// Renders each piece: crossfades between the graph's output (wet) and the input (dry) along a
// ramped bypass amount over 50 ms, delays the dry path by the processor's latency, waits that
// long before fading back in, and stops rendering a silent input once its tail has run out.
// Handles at most two channels.
class GenericPluginProcessor::BypassProcessor {
public:
    static constexpr float kFadeMilliseconds = 50.0f;

    explicit BypassProcessor(GenericPluginProcessor* processor);
    BypassProcessor(const BypassProcessor&) = delete;
    BypassProcessor& operator=(const BypassProcessor&) = delete;
    virtual ~BypassProcessor();

    // Rebuilds the dry delay lines when the processor's running latency changed (allocates).
    void updateLatency();
    // Takes delay lines made elsewhere for the running latency `samples` (each delaying by it, or
    // null for 0) and leaves its own in their place, so no lines are made here for that latency.
    void adoptDelayLines(std::unique_ptr<dsp::DelayLine> (&lines)[2], std::int32_t samples);
    // One piece of frames samples (at most the block size) at offset into the host's buffers.
    // flags is the block's flag word: bit 0 = input silent; bit 1 is cleared when the graph renders.
    void process(const float* const* inputs, std::int32_t inputCount, float* const* outputs, std::int32_t outputCount,
                 std::int32_t offset, std::int32_t frames, std::uint32_t& flags);

    // Starts the crossfade towards 1 (bypassed) or 0 (processed) from the current amount.
    void fadeTo(float target);
    void requestReset() { resetRequest = true; }

    const dsp::RampedValue& getRamp() const { return ramp; }
    bool isEngaged() const { return engaged; }
    bool isWaiting() const { return waiting; }
    std::int32_t getCountdown() const { return countdown; }
    std::int32_t getLatency() const { return latency; }
    std::uint32_t getTailRemaining() const { return tailRemaining; }
    const dsp::DelayLine* getDelayLine(std::int32_t channel) const {
        return channel == 0 || channel == 1 ? delayLines[channel].get() : nullptr;
    }

private:
    friend class GenericPluginProcessor;

    // The piece's outputs as the host receives them: no NaN or infinity, bounded as the input is.
    // A piece whose output was not finite restarts the graph.
    void guardOutputs(float* const* outputs, std::int32_t outputCount, std::int32_t offset, std::int32_t frames);

    dsp::RampedValue ramp;
    std::unique_ptr<dsp::DelayLine> delayLines[2];
    std::int32_t countdown = 0;
    bool engaged = false;
    bool waiting = false;
    bool resetRequest = false;
    std::int32_t latency = 0;
    const float* wet[2] = {nullptr, nullptr};
    GenericPluginProcessor* processor;
    std::uint32_t tailRemaining = kEndlessTail;
    // The piece's input with non-finite samples replaced by 0 (zeros for a missing input).
    dsp::AlignedArray<float> dry[2];
};

} // namespace framework
