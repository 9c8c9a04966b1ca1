// The VST 3 component of the plug-in: owns the equaliser's processor, declares the buses, turns
// the host's process calls into processor blocks, saves and loads the component state, and talks
// to the controller only through messages and hidden parameters.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/DisplayDataStream.h"
#include "framework/GenericPluginProcessor.h"
#include "hosts/vst3/sdk/Vst3Component.h"

class CriticalSection;

namespace hosts {

class HostParameterTable;
struct HostTransport;

class Vst3PluginProcessor : public Steinberg::Vst::AudioEffect, public framework::GenericPluginProcessor::ProcessorAdapter {
public:
    static const Steinberg::FUID kClassId;
    // Most channel buffers taken from the host per direction.
    static constexpr int kMaxChannels = 16;
    static constexpr Steinberg::Vst::SpeakerArrangement kMono = 0x80000;
    static constexpr Steinberg::Vst::SpeakerArrangement kStereo = 3;

    // A new processor as its IAudioProcessor interface, or null.
    static Steinberg::FUnknown* createInstance(void* context);

    Vst3PluginProcessor();
    ~Vst3PluginProcessor() override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    // IComponent
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& in,
                                                 Steinberg::Vst::RoutingInfo& out) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;
    // IConnectionPoint
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    // GenericPluginProcessor::ProcessorAdapter [audio thread]
    void programChange(std::int32_t bank, std::int32_t program) override;
    void processorNotification(std::int32_t value) override;
    void reportParameterChange(std::int32_t index) override;
    // Any process mode but kOffline.
    bool isRenderingRealtime() override { return realtime.load(std::memory_order_relaxed); }

    framework::GenericPluginProcessor* getProcessor() const { return processor.get(); }
    HostParameterTable* getHostTable() const { return hostTable.get(); }
    const std::string& getPresetName() const { return presetName; }
    bool isStateLoaded() const { return stateLoaded; }
    bool isProcessing() const { return processing; }
    std::uint32_t getFlags() const { return flags; }
    float getHiddenValue(int n) const { return n >= 0 && n < 3 ? hiddenValues[n] : 0.0f; }
    std::int32_t getInputChannelCount() const { return inputChannelCount; }
    // Length of the silence that stands in for missing input channels.
    std::int32_t getZeroBufferLength() const { return static_cast<std::int32_t>(zeroBuffer.size()); }

protected:
    // One slice of the host's block through the processor. [audio thread]
    virtual void renderSlice(const float* const* inputs, std::int32_t inputCount, float* const* outputs,
                             std::int32_t outputCount, std::int32_t frames, std::uint32_t& word);
    // A MIDI message for the processor's next slice. [any]
    virtual void deliverMidi(const framework::GenericPluginProcessor::MidiItem& item);

private:
    void createBuses();
    // Sets up the processor's sample rate, adapter and host table after a (re)build.
    void adoptProcessor(framework::GenericPluginProcessor* next);
    // The host's buffers of one block as the processor's channel lists.
    struct BlockBuffers {
        const float* inputs[kMaxChannels] = {};
        // Slots that read the host's buffers (the others read the zero buffer).
        bool hostInput[kMaxChannels] = {};
        float* outputs[kMaxChannels] = {};
        std::int32_t inputCount = 0;
        std::int32_t outputCount = 0;
        bool silent = true;
        bool allSupplied = true;
    };
    // A parameter queue of the block and its first point not yet passed.
    struct QueueCursor {
        Steinberg::Vst::IParamValueQueue* queue = nullptr;
        Steinberg::Vst::ParamID id = 0;
        std::int32_t points = 0;
        std::int32_t next = 0;
    };
    void mapBuses(Steinberg::Vst::ProcessData& data, BlockBuffers& buffers);
    // Renders the block in slices cut at the parameter points; true when no slice rendered anything.
    bool renderSlices(Steinberg::Vst::ProcessData& data, BlockBuffers& buffers, std::int32_t frames,
                      const HostTransport& transport);
    // Takes the block's queues, every cursor at the first point.
    void startParameterQueues(Steinberg::Vst::IParameterChanges* changes);
    // Applies the points at the slice start; the offset of the next point (at most limit).
    // Points outside the block count at its nearest sample.
    std::int32_t applyParameterChanges(Steinberg::Vst::IParameterChanges* changes, std::int32_t frames,
                                       std::int32_t limit);
    void queueMidiEvents(Steinberg::Vst::IEventList* events, std::int32_t end);
    void applyHiddenParameter(std::uint32_t n, float value);
    void addOutputParameterChange(Steinberg::Vst::ParamID id, double value);
    void answerRealTimeRequest(Steinberg::Vst::IMessage* message);
    Steinberg::tresult handleMessage(Steinberg::Vst::IMessage* message);

    std::int32_t sliceStart = 0;
    bool processing = false;
    // The process mode of the last setup, read on the audio thread.
    std::atomic<bool> realtime{true};
    bool stateLoaded = false;
    std::int32_t inputChannelCount = 0;
    Steinberg::Vst::IParameterChanges* outputChanges = nullptr;
    std::unique_ptr<HostParameterTable> hostTable;
    std::string presetName;
    std::unique_ptr<framework::GenericPluginProcessor> processor;
    std::unique_ptr<CriticalSection> messageLock;
    float hiddenValues[3] = {0.0f, 0.0f, 0.0f};
    // A host bypass loaded from a state while processing, applied at the start of the next
    // block; not a number when there is none.
    std::atomic<float> pendingHostBypass{std::numeric_limits<float>::quiet_NaN()};
    framework::DisplayDataStream messageStream;
    std::string messageBytes;
    std::uint32_t flags = 1;
    std::vector<float> zeroBuffer;
    std::vector<QueueCursor> queueCursors;
    std::int32_t queueCount = 0;
};

} // namespace hosts
