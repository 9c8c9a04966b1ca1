/*
 * Supplies the default behaviour a plug-in's processing class inherits: lifecycle and peer
 * connection, bus bookkeeping, and the processing setup. The host context kept by initialize is
 * the source of new messages, and the peer kept by connect is where they are sent; terminate drops
 * both, along with the buses. Host queries about buses resolve a media type, direction and index
 * to a bus object, which then describes itself. No audio is rendered here: process and the state
 * calls answer kNotImplemented until a derived class overrides them.
 */
#include "hosts/vst3/sdk/Vst3Component.h"

namespace Steinberg {
namespace Vst {

//------------------------------------------------------------------------ ComponentBase

ComponentBase::~ComponentBase() = default;

tresult PLUGIN_API ComponentBase::initialize(FUnknown* context)
{
    // Only a stored non-null context blocks a second call. After a null context the result is
    // still kResultOk, and a later call can supply a real one.
    if (hostContext) return kResultFalse;
    hostContext.reset(context);
    return kResultOk;
}

tresult PLUGIN_API ComponentBase::terminate()
{
    hostContext.reset();
    // The peer is dropped even if the host never called disconnect, so this object holds no
    // reference to it after terminate.
    peerConnection.reset();
    return kResultOk;
}

tresult PLUGIN_API ComponentBase::connect(IConnectionPoint* other)
{
    if (other == nullptr) return kInvalidArgument;
    // One peer at a time: even the same peer is refused until disconnect or terminate has cleared
    // the old one.
    if (peerConnection) return kResultFalse;
    peerConnection.reset(other);
    return kResultOk;
}

tresult PLUGIN_API ComponentBase::disconnect(IConnectionPoint* other)
{
    // Without the first test, a null argument would equal the empty peer pointer and be reported
    // as a successful disconnect.
    if (peerConnection && other == peerConnection.get()) {
        peerConnection.reset();
        return kResultOk;
    }
    return kResultFalse;
}

tresult PLUGIN_API ComponentBase::notify(IMessage* message)
{
    return message == nullptr ? kInvalidArgument : kResultFalse;
}

tresult PLUGIN_API ComponentBase::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (queryAs<IPluginBase>(this, iid, obj) || queryAs<IConnectionPoint>(this, iid, obj)) return kResultOk;
    return FObject::queryInterface(iid, obj);
}

// Fails with null when there is no context, when the context does not offer IHostApplication, or
// when the host refuses to create the object.
IMessage* ComponentBase::allocateMessage() const
{
    IPtr<IHostApplication> host = queryInterfaceOf<IHostApplication>(hostContext.get());
    if (!host) return nullptr;
    TUID cid;
    TUID iid;
    // The identifiers are constants, so createInstance gets writable local copies. IMessage::iid
    // serves as both class and interface id.
    std::memcpy(cid, IMessage::iid, sizeof(TUID));
    std::memcpy(iid, IMessage::iid, sizeof(TUID));
    void* obj = nullptr;
    if (host->createInstance(cid, iid, &obj) != kResultOk) return nullptr;
    return static_cast<IMessage*>(obj);
}

tresult ComponentBase::sendMessage(IMessage* message) const
{
    if (message == nullptr) return kInvalidArgument;
    if (!peerConnection) return kResultFalse;
    // The peer handles the message inside this call, on the caller's thread, and its result is
    // returned unchanged.
    return peerConnection->notify(message);
}

//------------------------------------------------------------------------ buses

Bus::Bus(const TChar* text, BusType busType, int32 flags) : busType(busType), flags(flags)
{
    setName(text);
    // The flag only sets the starting state. setActive later changes active alone, so getInfo
    // keeps reporting the original flags.
    active = (flags & BusInfo::kDefaultActive) != 0;
}

void Bus::setName(const TChar* text)
{
    name.clear();
    // Assigning a null pointer to a string is undefined, so null text leaves the name empty.
    if (text != nullptr) name = text;
}

void Bus::getInfo(BusInfo& info) const
{
    // The size is counted in UTF-16 units, not bytes. A field of 128 units holds at most 127 units
    // of text plus the terminator.
    const int32 n = static_cast<int32>(sizeof(info.name) / sizeof(info.name[0]));
    copyText16(info.name, n, name.c_str());
    info.busType = busType;
    info.flags = static_cast<uint32>(flags);
}

EventBus::EventBus(const TChar* name, BusType busType, int32 flags, int32 channelCount)
    : Bus(name, busType, flags), channelCount(channelCount)
{
}

void EventBus::getInfo(BusInfo& info) const
{
    info.channelCount = channelCount;
    Bus::getInfo(info);
}

AudioBus::AudioBus(const TChar* name, BusType busType, int32 flags, SpeakerArrangement arrangement)
    : Bus(name, busType, flags), arrangement(arrangement)
{
}

void AudioBus::getInfo(BusInfo& info) const
{
    // Derived from the arrangement on each call, so a change through setArrangement shows up at
    // once. An arrangement of 3 has two speaker bits set and gives 2 channels.
    info.channelCount = SpeakerArr::getChannelCount(arrangement);
    Bus::getInfo(info);
}

Bus* BusList::at(int32 index) const
{
    // The negative test must come before the cast: -1 as size_t would be a huge index.
    if (index < 0 || index >= size()) return nullptr;
    return buses[static_cast<size_t>(index)].get();
}

Bus* BusList::append(std::unique_ptr<Bus> bus)
{
    buses.push_back(std::move(bus));
    // The list owns the bus through a pointer, so the returned address survives growth of the
    // vector and ends only when the list is cleared.
    return buses.back().get();
}

//------------------------------------------------------------------------ Component

Component::Component() = default;

tresult PLUGIN_API Component::initialize(FUnknown* context)
{
    return ComponentBase::initialize(context);
}

tresult PLUGIN_API Component::terminate()
{
    // Bus pointers handed out earlier dangle from here on. Since initialize adds no buses, a
    // derived class must add them again before the component is reused.
    removeAllBusses();
    return ComponentBase::terminate();
}

tresult PLUGIN_API Component::getControllerClassId(TUID classId)
{
    if (classId == nullptr) return kInvalidArgument;
    // Until setControllerClass has stored an id, the host gets kResultFalse and classId is left
    // unwritten.
    if (!controllerClass.isValid()) return kResultFalse;
    controllerClass.toTUID(classId);
    return kResultOk;
}

tresult PLUGIN_API Component::setIoMode(IoMode)
{
    return kNotImplemented;
}

BusList* Component::getBusList(MediaType type, BusDirection dir)
{
    if (type == kAudio) {
        if (dir == kInput) return &audioInputs;
        if (dir == kOutput) return &audioOutputs;
    } else if (type == kEvent) {
        if (dir == kInput) return &eventInputs;
        if (dir == kOutput) return &eventOutputs;
    }
    return nullptr;
}

int32 PLUGIN_API Component::getBusCount(MediaType type, BusDirection dir)
{
    BusList* list = getBusList(type, dir);
    return list != nullptr ? list->size() : 0;
}

tresult PLUGIN_API Component::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info)
{
    // A reference crosses the binary interface as a pointer, so a host can pass null; the address
    // is tested before anything is written.
    if (isNullArgument(&info)) return kInvalidArgument;
    BusList* list = getBusList(type, dir);
    Bus* bus = list != nullptr ? list->at(index) : nullptr;
    if (bus == nullptr) return kInvalidArgument;
    info.mediaType = type;
    info.direction = dir;
    // The virtual call reaches the audio or event version, which adds the channel count to the
    // common fields.
    bus->getInfo(info);
    return kResultOk;
}

tresult PLUGIN_API Component::getRoutingInfo(RoutingInfo&, RoutingInfo&)
{
    return kNotImplemented;
}

tresult PLUGIN_API Component::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
    BusList* list = getBusList(type, dir);
    Bus* bus = list != nullptr ? list->at(index) : nullptr;
    if (bus == nullptr) return kInvalidArgument;
    bus->setActive(state != 0);
    return kResultOk;
}

tresult PLUGIN_API Component::setActive(TBool)
{
    return kResultOk;
}

tresult PLUGIN_API Component::setState(IBStream*)
{
    return kNotImplemented;
}

tresult PLUGIN_API Component::getState(IBStream*)
{
    return kNotImplemented;
}

tresult PLUGIN_API Component::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (queryAs<IComponent>(this, iid, obj)) return kResultOk;
    return ComponentBase::queryInterface(iid, obj);
}

// The audio lists must hold nothing but AudioBus objects, and the event lists nothing but
// EventBus: the getters and arrangement calls downcast without a check.
AudioBus* Component::addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType, int32 flags)
{
    return static_cast<AudioBus*>(audioInputs.append(std::make_unique<AudioBus>(name, busType, flags, arr)));
}

AudioBus* Component::addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType, int32 flags)
{
    return static_cast<AudioBus*>(audioOutputs.append(std::make_unique<AudioBus>(name, busType, flags, arr)));
}

EventBus* Component::addEventInput(const TChar* name, int32 channels, BusType busType, int32 flags)
{
    return static_cast<EventBus*>(eventInputs.append(std::make_unique<EventBus>(name, busType, flags, channels)));
}

EventBus* Component::addEventOutput(const TChar* name, int32 channels, BusType busType, int32 flags)
{
    return static_cast<EventBus*>(eventOutputs.append(std::make_unique<EventBus>(name, busType, flags, channels)));
}

void Component::removeAudioBusses()
{
    audioInputs.clear();
    audioOutputs.clear();
}

void Component::removeEventBusses()
{
    eventInputs.clear();
    eventOutputs.clear();
}

void Component::removeAllBusses()
{
    removeAudioBusses();
    removeEventBusses();
}

//------------------------------------------------------------------------ AudioEffect

AudioEffect::AudioEffect() = default;

tresult PLUGIN_API AudioEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts)
{
    if (numIns < 0 || numOuts < 0) return kInvalidArgument;
    if ((numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr)) return kInvalidArgument;
    // All checks precede the first change, so a refused call leaves every arrangement as it was.
    // Fewer arrangements than buses is accepted: with two input buses and numIns 1, only bus 0
    // changes.
    if (numIns > audioInputs.size() || numOuts > audioOutputs.size()) return kResultFalse;
    for (int32 i = 0; i < numIns; ++i) static_cast<AudioBus*>(audioInputs.at(i))->setArrangement(inputs[i]);
    for (int32 i = 0; i < numOuts; ++i) static_cast<AudioBus*>(audioOutputs.at(i))->setArrangement(outputs[i]);
    return kResultOk;
}

tresult PLUGIN_API AudioEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    if (isNullArgument(&arr)) return kInvalidArgument;
    BusList* list = getBusList(kAudio, dir);
    Bus* bus = list != nullptr ? list->at(index) : nullptr;
    if (bus == nullptr) return kInvalidArgument;
    arr = static_cast<AudioBus*>(bus)->getArrangement();
    return kResultOk;
}

tresult PLUGIN_API AudioEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API AudioEffect::getLatencySamples()
{
    return 0;
}

tresult PLUGIN_API AudioEffect::setupProcessing(ProcessSetup& setup)
{
    if (isNullArgument(&setup)) return kInvalidArgument;
    // The check is virtual, so a derived class that accepts other sample sizes changes what is
    // accepted here too. A refused setup leaves the previous one in place.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
    processSetup = setup;
    return kResultOk;
}

tresult PLUGIN_API AudioEffect::setProcessing(TBool)
{
    return kNotImplemented;
}

tresult PLUGIN_API AudioEffect::process(ProcessData&)
{
    return kNotImplemented;
}

uint32 PLUGIN_API AudioEffect::getTailSamples()
{
    return kNoTail;
}

tresult PLUGIN_API AudioEffect::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    // Each level tries its own interface and then asks its base: IAudioProcessor here, IComponent
    // next, then IPluginBase and IConnectionPoint, and finally FObject. A new interface belongs at
    // the level that implements it.
    if (queryAs<IAudioProcessor>(this, iid, obj)) return kResultOk;
    return Component::queryInterface(iid, obj);
}

}  // namespace Vst
}  // namespace Steinberg
