#pragma once
// Plug-in side base classes of a VST 3 component: ComponentBase (host context and connection
// peer), the bus lists, Component (IComponent) and AudioEffect (IAudioProcessor).

#include <memory>
#include <string>
#include <vector>

#include "hosts/vst3/sdk/Vst3Object.h"

namespace Steinberg {
namespace Vst {

// Host context and the peer of the processor/controller connection.
class ComponentBase : public FObject, public IPluginBase, public IConnectionPoint {
public:
    ComponentBase() = default;
    ~ComponentBase() override;

    // IPluginBase: keeps the context; a second context answers kResultFalse.
    tresult PLUGIN_API initialize(FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    // IConnectionPoint
    tresult PLUGIN_API connect(IConnectionPoint* other) override;
    tresult PLUGIN_API disconnect(IConnectionPoint* other) override;
    // Base answer for messages nobody handled: kResultFalse.
    tresult PLUGIN_API notify(IMessage* message) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(FObject)

    FUnknown* getHostContext() const { return hostContext.get(); }
    IConnectionPoint* getPeer() const { return peerConnection.get(); }
    bool isConnected() const { return static_cast<bool>(peerConnection); }

    // A new message from the host context (the caller owns its reference), or null.
    IMessage* allocateMessage() const;
    // Delivers a message to the peer; kResultFalse without one.
    tresult sendMessage(IMessage* message) const;

private:
    IPtr<FUnknown> hostContext;
    IPtr<IConnectionPoint> peerConnection;
};

class Bus {
public:
    Bus(const TChar* name, BusType busType, int32 flags);
    virtual ~Bus() = default;
    bool isActive() const { return active; }
    void setActive(bool state) { active = state; }
    const std::u16string& getName() const { return name; }
    void setName(const TChar* text);
    BusType getBusType() const { return busType; }
    int32 getFlags() const { return flags; }
    // Fills the bus's fields of a BusInfo (name cut to fit); media type and direction stay.
    virtual void getInfo(BusInfo& info) const;

private:
    std::u16string name;
    BusType busType;
    int32 flags;
    bool active = false;
};

class EventBus : public Bus {
public:
    EventBus(const TChar* name, BusType busType, int32 flags, int32 channelCount);
    void getInfo(BusInfo& info) const override;
    int32 getChannelCount() const { return channelCount; }

private:
    int32 channelCount;
};

class AudioBus : public Bus {
public:
    AudioBus(const TChar* name, BusType busType, int32 flags, SpeakerArrangement arrangement);
    void getInfo(BusInfo& info) const override;
    SpeakerArrangement getArrangement() const { return arrangement; }
    void setArrangement(SpeakerArrangement arr) { arrangement = arr; }

private:
    SpeakerArrangement arrangement;
};

// Buses of one media type and direction, in index order.
class BusList {
public:
    BusList(MediaType type, BusDirection direction) : type(type), direction(direction) {}
    MediaType getType() const { return type; }
    BusDirection getDirection() const { return direction; }
    int32 size() const { return static_cast<int32>(buses.size()); }
    // Null for an index outside the list.
    Bus* at(int32 index) const;
    Bus* append(std::unique_ptr<Bus> bus);
    void clear() { buses.clear(); }

private:
    MediaType type;
    BusDirection direction;
    std::vector<std::unique_ptr<Bus>> buses;
};

class Component : public ComponentBase, public IComponent {
public:
    Component();

    tresult PLUGIN_API initialize(FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    tresult PLUGIN_API getControllerClassId(TUID classId) override;
    tresult PLUGIN_API setIoMode(IoMode mode) override;
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override;
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult PLUGIN_API setActive(TBool state) override;
    tresult PLUGIN_API setState(IBStream* state) override;
    tresult PLUGIN_API getState(IBStream* state) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(ComponentBase)

    void setControllerClass(const FUID& cid) { controllerClass = cid; }
    void setControllerClass(const TUID cid) { controllerClass = FUID::fromTUID(cid); }

    AudioBus* addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    AudioBus* addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventInput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventOutput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    void removeAudioBusses();
    void removeEventBusses();
    void removeAllBusses();

    // Null for a type, direction or index that names no bus.
    BusList* getBusList(MediaType type, BusDirection dir);
    AudioBus* getAudioInput(int32 index) const { return static_cast<AudioBus*>(audioInputs.at(index)); }
    AudioBus* getAudioOutput(int32 index) const { return static_cast<AudioBus*>(audioOutputs.at(index)); }
    EventBus* getEventInput(int32 index) const { return static_cast<EventBus*>(eventInputs.at(index)); }

protected:
    FUID controllerClass;
    BusList audioInputs {kAudio, kInput};
    BusList audioOutputs {kAudio, kOutput};
    BusList eventInputs {kEvent, kInput};
    BusList eventOutputs {kEvent, kOutput};
};

class AudioEffect : public Component, public IAudioProcessor {
public:
    AudioEffect();

    // Sets the arrangements of the audio buses in order; more arrangements than buses, or
    // a null list with a count, answer kResultFalse or kInvalidArgument.
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                          SpeakerArrangement* outputs, int32 numOuts) override;
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 PLUGIN_API getLatencySamples() override;
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override;
    tresult PLUGIN_API setProcessing(TBool state) override;
    tresult PLUGIN_API process(ProcessData& data) override;
    uint32 PLUGIN_API getTailSamples() override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(Component)

    const ProcessSetup& getProcessSetup() const { return processSetup; }

protected:
    ProcessSetup processSetup {kRealtime, kSample32, 1024, 44100.0};
};

}  // namespace Vst
}  // namespace Steinberg
