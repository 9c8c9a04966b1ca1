/*
 * Runs the audio side of the plug-in: it cuts each host block into slices at parameter-change
 * offsets and passes values, MIDI and audio to a GenericPluginProcessor. A host table translates
 * host parameter ids into processor parameters and is rebuilt with the processor when the channel
 * count changes. Initialization creates the buses, setupProcessing sizes the zero buffer that
 * limits a slice, and process then maps the buses and renders. Controller messages, state loads
 * and channel changes share messageLock; process does not take it and receives a bypass loaded
 * while running through an atomic.
 */
#include "hosts/vst3/Vst3PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <sstream>

#include "framework/PluginFactory.h"
#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include "foundation/CriticalSection.h"
#include "foundation/ValueText.h"
#include "framework/ControllerMapping.h"
#include "framework/PluginParameter.h"
#include "hosts/HostParameterTable.h"
#include "hosts/HostTransport.h"
#include "hosts/vst3/ComponentState.h"
#include "hosts/vst3/Vst3Messages.h"
#include "hosts/vst3/Vst3PluginController.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace framework;

namespace hosts {

// Hosts store this id in their projects to find the plug-in again, so changing it would orphan
// existing sessions.
const FUID Vst3PluginProcessor::kClassId(0xA1D94F30, 0x7B2C4E85, 0x9C612F08, 0xB5E3D47A);

namespace {
// Largest block a setup may announce.
constexpr int32 kMaxBlock = 1 << 20;

// Turns each byte into one UTF-16 unit, which is right for plain ASCII names. The cast through
// unsigned char stops sign extension where char is signed: 0xE9 would otherwise become 0xFFE9.
std::u16string widen(const std::string& text)
{
    std::u16string out;
    for (char c : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

float toUnit(float v)
{
    // The negated comparison also catches NaN, which a plain v <= 0 test would let through.
    if (!(v > 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}
}  // namespace

FUnknown* Vst3PluginProcessor::createInstance(void*)
{
    // An exception must not cross into the host, so running out of memory becomes a null result
    // like any other failure.
    try {
        auto* p = new Vst3PluginProcessor();
        // The object has several interface bases, so the conversion to FUnknown has to name one of
        // them. The caller receives the initial reference.
        if (p->getProcessor() != nullptr) return static_cast<IAudioProcessor*>(p);
        p->release();
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

Vst3PluginProcessor::Vst3PluginProcessor()
    : messageLock(CriticalSection::create()),
      zeroBuffer(static_cast<size_t>(processSetup.maxSamplesPerBlock), 0.0f)
{
    setControllerClass(Vst3PluginController::kClassId);
    // Starts in stereo; setBusArrangements may switch to mono later. If no processor could be
    // made, the member stays empty and createInstance gives up.
    adoptProcessor(createPluginProcessor(2));
}

Vst3PluginProcessor::~Vst3PluginProcessor()
{
    // The table was built on the processor pointer, so it goes first.
    hostTable.reset();
    processor.reset();
    messageLock.reset();
}

// Takes ownership of the new processor and rebuilds what depends on it; null leaves everything as
// it was. The cursor array is sized here so that startParameterQueues need not allocate during a
// block.
void Vst3PluginProcessor::adoptProcessor(GenericPluginProcessor* next)
{
    if (next == nullptr) return;
    hostTable.reset();
    processor.reset(next);
    // The adapter link belongs to the processor object, so each replacement needs it again or its
    // reports would not arrive here.
    processor->setAdapter(this);
    hostTable = std::make_unique<HostParameterTable>(processor.get());
    hostTable->build();
    hostTable->assignAliasNames();
    // A cursor for every parameter the host can address, plus room for repeated queues.
    queueCursors.assign(static_cast<size_t>(hostTable->getEntryCount()) + Vst3Hidden::kCount + 64, QueueCursor {});
}

tresult PLUGIN_API Vst3PluginProcessor::initialize(FUnknown* context)
{
    const tresult result = AudioEffect::initialize(context);
    if (result != kResultOk) return result;
    createBuses();
    // Clearing first keeps a repeated initialize from piling up event inputs. There is one such
    // bus, which is why queueMidiEvents accepts bus index 0 alone.
    removeEventBusses();
    addEventInput(u"Midi In", 1);
    return kResultOk;
}

// Declares the main input before the side chain, and mapBuses fills the input slots in that order.
// A stereo effect with side chain gets inputChannelCount 4, main in slots 0 and 1, side chain in 2
// and 3; without either input the count is 0.
void Vst3PluginProcessor::createBuses()
{
    removeAudioBusses();
    const int32 c = processor->getChannelCount();
    const std::string stem = c == 1 ? "Mono" : "Stereo";
    const SpeakerArrangement arr = c == 1 ? kMono : kStereo;
    inputChannelCount = 0;
    if (processor->isEffect()) {
        addAudioInput(widen(stem + " In").c_str(), arr, kMain);
        inputChannelCount += c;
    }
    if (processor->isSideChainSupported() && processor->isSideChainEnabled()) {
        addAudioInput(widen(stem + " Side Chain").c_str(), arr, kAux);
        inputChannelCount += c;
    }
    addAudioOutput(widen(stem + " Out").c_str(), arr, kMain);
}

tresult PLUGIN_API Vst3PluginProcessor::setIoMode(IoMode)
{
    return kNotImplemented;
}

tresult PLUGIN_API Vst3PluginProcessor::getRoutingInfo(RoutingInfo&, RoutingInfo&)
{
    return kNotImplemented;
}

// Nothing to do: buffers are sized in setupProcessing and the processor is reset in setProcessing.
tresult PLUGIN_API Vst3PluginProcessor::setActive(TBool)
{
    return kResultOk;
}

// Accepts mono or stereo as chosen by the first output, provided the other requested buses match.
// When the channel count differs, a new processor is built and the old one's settings are moved
// over before the switch.
tresult PLUGIN_API Vst3PluginProcessor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                           SpeakerArrangement* outputs, int32 numOuts)
{
    if (numOuts < 1 || outputs == nullptr) return kResultFalse;
    // The processor is replaced below; the audio thread must not be running it.
    if (processing) return kResultFalse;
    int32 count = 0;
    if (outputs[0] == kStereo)
        count = 2;
    else if (outputs[0] == kMono && processor->isMonoSupported())
        count = 1;
    else
        return kResultFalse;
    // An effect needs a main input with the same arrangement as its output; an instrument may come
    // with no inputs.
    if (processor->isEffect() && (numIns < 1 || inputs == nullptr || inputs[0] != outputs[0])) return kResultFalse;
    // Every bus is declared with the main arrangement: a request for anything else on any bus
    // (the side chain included), or for a bus that does not exist, cannot be honoured.
    const SpeakerArrangement declared = count == 1 ? kMono : kStereo;
    // The request may name fewer inputs than exist, but not more. The null test also covers
    // processors that are not effects, which the check above lets pass.
    if (numIns < 0 || numIns > audioInputs.size() || (numIns > 0 && inputs == nullptr)) return kResultFalse;
    if (numOuts > audioOutputs.size()) return kResultFalse;
    for (int32 i = 0; i < numIns; ++i)
        if (inputs[i] != declared) return kResultFalse;
    for (int32 i = 0; i < numOuts; ++i)
        if (outputs[i] != declared) return kResultFalse;
    // The buses already have this arrangement, so the running settings can stay untouched.
    if (count == processor->getChannelCount()) return kResultOk;

    {
        // Held for the whole exchange, because notify and setState use the same processor pointer
        // from other calls.
        ScopedLock guard(messageLock.get());
        GenericPluginProcessor* next = createPluginProcessor(count);
        // Leaving here is harmless to the current setup, since nothing has been moved yet.
        if (next == nullptr) return kResultFalse;
        std::unique_ptr<GenericPluginProcessor> old = std::move(processor);
        // Parameters are paired by index, so the smaller count bounds the copy.
        const int32_t n = std::min(old->getParameterCount(), next->getParameterCount());
        next->beginUpdate();
        for (int32_t i = 0; i < n; ++i)
            if (AbstractPluginParameter* p = next->getParameter(i)) p->setValue(old->getParameter(i)->getValue(), 1);
        next->endUpdate();
        if (old->getControllerMapping() && next->getControllerMapping()) {
            // The mapping is copied through its own stored form: written to a memory stream,
            // rewound, then read back by the new processor.
            std::stringstream block(std::ios::in | std::ios::out | std::ios::binary);
            BinaryDataWriter writer(&block);
            old->getControllerMapping()->writeBlock(writer);
            block.seekg(0);
            BinaryDataReader reader(&block);
            next->getControllerMapping()->readBlock(reader);
        }
        next->setLatency(old->getLatency());
        if (flags & ComponentState::kFreshProcessor)
            next->getEnvironment()->setSampleRate(old->getEnvironment()->getSampleRate());
        // The old processor is still alive here, because adoptProcessor destroys the table built
        // on it. Releasing it before this call would leave that table with a dangling pointer.
        adoptProcessor(next);
        // Has to follow the switch, as the bus layout is taken from the current processor's
        // channel count.
        createBuses();
        old.reset();
        sendIntMessage(this, Vst3Message::kNumChannels, count);
    }
    return kResultOk;
}

tresult PLUGIN_API Vst3PluginProcessor::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultOk : kResultFalse;
}

uint32 PLUGIN_API Vst3PluginProcessor::getLatencySamples()
{
    return processor->getLatency();
}

tresult PLUGIN_API Vst3PluginProcessor::setupProcessing(ProcessSetup& setup)
{
    // The binary interface passes this reference as a pointer, so a host can hand over null; hence
    // the test on the address.
    if (isNullArgument(&setup)) return kInvalidArgument;
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultOk) return kResultFalse;
    // The zero buffer gets one float per frame, so the upper limit of 1048576 frames caps it at 4
    // MiB.
    if (setup.maxSamplesPerBlock < 1 || setup.maxSamplesPerBlock > kMaxBlock) return kResultFalse;
    // Rejects NaN and infinity, and keeps the rate small enough to be sent as an integer below.
    if (!std::isfinite(setup.sampleRate) || setup.sampleRate < 1.0 || setup.sampleRate > 1.0e7) return kResultFalse;
    // Stored after all checks, so a refused setup leaves the previous one in force.
    processSetup = setup;
    // Relaxed order is enough because the flag stands alone and publishes no other data.
    realtime.store(setup.processMode != kOffline, std::memory_order_relaxed);
    processor->getEnvironment()->setSampleRate(static_cast<float>(setup.sampleRate));
    // Sized here, outside process, since renderSlices uses this length as the longest slice.
    zeroBuffer.assign(static_cast<size_t>(setup.maxSamplesPerBlock), 0.0f);
    sendIntMessage(this, Vst3Message::kSampleRate, roundToInt(static_cast<float>(setup.sampleRate)));
    return kResultOk;
}

tresult PLUGIN_API Vst3PluginProcessor::setProcessing(TBool state)
{
    const bool on = state != 0;
    // Resets on the change from stopped to running, so a repeated start does not cut off sound in
    // progress.
    if (on && !processing) processor->reset();
    processing = on;
    return kResultOk;
}

uint32 PLUGIN_API Vst3PluginProcessor::getTailSamples()
{
    return 0;
}

tresult PLUGIN_API Vst3PluginProcessor::process(ProcessData& data)
{
    if (isNullArgument(&data)) return kInvalidArgument;
    if (data.symbolicSampleSize != kSample32) return kResultFalse;
    // Set for the length of this call. addOutputParameterChange and reportParameterChange do
    // nothing while it is null.
    outputChanges = data.outputParameterChanges;
    // A block of zero frames still passes through renderSlices once, so parameter changes at its
    // start take effect.
    const int32 frames = std::max<int32>(data.numSamples, 0);

    // The exchange takes the value and leaves NaN, which means none is waiting, so a bypass loaded
    // by setState is applied once.
    const float pending = pendingHostBypass.exchange(std::numeric_limits<float>::quiet_NaN());
    if (!std::isnan(pending)) {
        // Recorded as the last known value too, or a later host change would be compared with an
        // outdated one.
        hiddenValues[Vst3Hidden::kHostBypass] = pending;
        processor->setBypass(pending > 0.5f, 0);
    }

    BlockBuffers buffers;
    mapBuses(data, buffers);
    // Counts the main input as well: one channel that falls back to the zero buffer is enough to
    // clear the flag.
    processor->setSideChainConnected(buffers.allSupplied);

    // Tempo and position are handed over with their valid bits, since a host may leave either
    // field unset.
    HostTransport transport;
    if (const ProcessContext* context = data.processContext)
        transport = hostTransport((context->state & ProcessContext::kTempoValid) != 0, context->tempo,
                                  (context->state & ProcessContext::kProjectTimeMusicValid) != 0,
                                  context->projectTimeMusic);

    const bool outputSilent = renderSlices(data, buffers, frames, transport);
    // The silence result covers all outputs together, so it is reported only when the first bus
    // holds every mapped output channel.
    if (buffers.outputCount > 0 && data.outputs != nullptr && data.numOutputs > 0 &&
        data.outputs[0].numChannels == buffers.outputCount)
        data.outputs[0].silenceFlags = outputSilent ? 0xFFFFFFFFu : 0;
    outputChanges = nullptr;
    return kResultOk;
}

void Vst3PluginProcessor::mapBuses(ProcessData& data, BlockBuffers& b)
{
    // One slot per channel of every input bus; a channel the host does not supply (inactive
    // bus, missing buffer) reads the zero buffer in its own slot.
    for (int32 n = 0; n < audioInputs.size() && b.inputCount < kMaxChannels; ++n) {
        AudioBus* bus = getAudioInput(n);
        // The slot count comes from the declared arrangement, not from the host's buffers, so
        // later buses keep their places. With a stereo side chain inactive, slots 2 and 3 read
        // zeros and allSupplied turns false.
        const int32 channels = SpeakerArr::getChannelCount(bus->getArrangement());
        AudioBusBuffers* buffers =
            bus->isActive() && data.inputs != nullptr && n < data.numInputs ? &data.inputs[n] : nullptr;
        for (int32 c = 0; c < channels && b.inputCount < kMaxChannels; ++c, ++b.inputCount) {
            const float* p = buffers != nullptr && buffers->channelBuffers32 != nullptr && c < buffers->numChannels
                                 ? buffers->channelBuffers32[c]
                                 : nullptr;
            if (p != nullptr) {
                b.inputs[b.inputCount] = p;
                b.hostInput[b.inputCount] = true;
                // Bit c of the silence flags belongs to channel c. One supplied channel without
                // its bit makes the whole input count as sounding; a missing channel does not.
                if (((buffers->silenceFlags >> c) & 1) == 0) b.silent = false;
            } else {
                b.inputs[b.inputCount] = zeroBuffer.data();
                b.allSupplied = false;
            }
        }
    }
    // Tops the slots up to the channel count declared by createBuses, should the loop above have
    // filled fewer.
    for (; b.inputCount < inputChannelCount && b.inputCount < kMaxChannels; ++b.inputCount) {
        b.inputs[b.inputCount] = zeroBuffer.data();
        b.allSupplied = false;
    }

    for (int32 n = 0; n < audioOutputs.size() && b.outputCount < kMaxChannels; ++n) {
        AudioBus* bus = getAudioOutput(n);
        // Unlike an input, an inactive or missing output gets no slot at all, so the processor
        // sees fewer outputs.
        if (!bus->isActive() || data.outputs == nullptr || n >= data.numOutputs) continue;
        AudioBusBuffers& buffers = data.outputs[n];
        // Taking the smaller count avoids reading past the host's pointer array. A null channel
        // pointer is kept in its slot and renderSlices leaves it alone.
        const int32 channels = std::min(buffers.numChannels, SpeakerArr::getChannelCount(bus->getArrangement()));
        for (int32 c = 0; c < channels && b.outputCount < kMaxChannels; ++c)
            b.outputs[b.outputCount++] = buffers.channelBuffers32 != nullptr ? buffers.channelBuffers32[c] : nullptr;
    }
}

// Renders the block slice by slice, and in each one applies values, then queues MIDI, then
// renders. With 512 frames, room for 512 and one change at offset 100, the slices are 0 to 100 and
// 100 to 512. Returns whether no slice rendered anything.
bool Vst3PluginProcessor::renderSlices(ProcessData& data, BlockBuffers& b, int32 frames, const HostTransport& transport)
{
    // Slices end at parameter-change offsets and never run longer than the zero buffer.
    const int32 chunk = std::max<int32>(static_cast<int32>(zeroBuffer.size()), 1);
    IParameterChanges* changes = data.inputParameterChanges;
    startParameterQueues(changes);
    sliceStart = 0;
    int32 end = applyParameterChanges(changes, frames, std::min(frames, chunk));
    queueMidiEvents(data.inputEvents, end);
    processor->setTransport(transport.tempo, transport.position);
    // The word works both ways: it tells the processor that the input is silent and comes back
    // with kNothingRendered.
    std::uint32_t word = b.silent ? GenericPluginProcessor::kInputSilent : 0;
    renderSlice(b.inputs, b.inputCount, b.outputs, b.outputCount, end, word);
    bool outputSilent = (word & GenericPluginProcessor::kNothingRendered) != 0;
    // The loop moves on by at least one frame, because chunk is at least 1 and
    // applyParameterChanges shortens a slice only to offsets beyond sliceStart.
    while (end < frames) {
        const int32 length = end - sliceStart;
        // Host pointers advance with the slice. Slots on the zero buffer stay at its start, as it
        // holds one slice at most and moving on would run past its end.
        for (int32 i = 0; i < b.inputCount; ++i)
            if (b.hostInput[i]) b.inputs[i] += length;
        for (int32 i = 0; i < b.outputCount; ++i)
            if (b.outputs[i] != nullptr) b.outputs[i] += length;
        sliceStart = end;
        end = applyParameterChanges(changes, frames, std::min(frames, sliceStart + chunk));
        queueMidiEvents(data.inputEvents, end);
        renderSlice(b.inputs, b.inputCount, b.outputs, b.outputCount, end - sliceStart, word);
        // One slice with sound settles it for the whole block.
        if ((word & GenericPluginProcessor::kNothingRendered) == 0) outputSilent = false;
    }
    return outputSilent;
}

// Looks the queues up once per block and sets their cursors to the first point;
// applyParameterChanges then continues from there slice by slice.
void Vst3PluginProcessor::startParameterQueues(IParameterChanges* changes)
{
    // A negative count from the host is treated as no queues.
    queueCount = changes != nullptr ? std::max<int32>(changes->getParameterCount(), 0) : 0;
    const int32 kept = std::min<int32>(queueCount, static_cast<int32>(queueCursors.size()));
    for (int32 q = 0; q < kept; ++q) {
        QueueCursor& c = queueCursors[static_cast<size_t>(q)];
        c.queue = changes->getParameterData(q);
        // A queue the host fails to deliver keeps its place with no points, and is skipped later.
        c.id = c.queue != nullptr ? c.queue->getParameterId() : 0;
        c.points = c.queue != nullptr ? c.queue->getPointCount() : 0;
        c.next = 0;
    }
}

// Applies the points that fall on sliceStart and returns where the slice must end. With points at
// 0 and 64 in a 256-frame block, the first call applies 0 and returns 64; the next starts at 64
// and applies that point.
int32 Vst3PluginProcessor::applyParameterChanges(IParameterChanges* changes, int32 frames, int32 limit)
{
    int32 end = limit;
    if (changes == nullptr) return end;
    // For an empty block this gives 0, so the clamp below still has a valid range.
    const int32 last = std::max<int32>(frames - 1, 0);
    const int32 kept = std::min<int32>(queueCount, static_cast<int32>(queueCursors.size()));
    // The replace signal goes first, so that the values set with it at the same offset jump.
    const ParamID replace = Vst3Hidden::kBase + Vst3Hidden::kReplace;
    for (int pass = 0; pass < 2; ++pass) {
        for (int32 q = 0; q < queueCount; ++q) {
            // Queues past the cursors' room are read from their first point each slice.
            QueueCursor spare;
            QueueCursor* c = &spare;
            if (q < kept) {
                c = &queueCursors[static_cast<size_t>(q)];
            } else {
                spare.queue = changes->getParameterData(q);
                if (spare.queue == nullptr) continue;
                spare.id = spare.queue->getParameterId();
                spare.points = spare.queue->getPointCount();
            }
            // The first pass lets through the replace queue alone, the second all the others.
            if (c->queue == nullptr || (c->id == replace) != (pass == 0)) continue;
            // Points before the cursor lie before this slice.
            for (; c->next < c->points; ++c->next) {
                int32 offset = 0;
                ParamValue value = 0.0;
                if (c->queue->getPoint(c->next, offset, value) != kResultOk) continue;
                // Late offsets are pulled back to the last frame; a point at or beyond the block's
                // end would otherwise not be reached by a slice.
                offset = std::clamp<int32>(offset, 0, last);
                // The cursor stays on this point so the next slice finds it. Stopping here relies
                // on the offsets in a queue rising.
                if (offset > sliceStart) {
                    if (offset < end) end = offset;
                    break;
                }
                // Needed for the queues without a cursor, whose earlier points come by again in
                // each slice. A value that is not finite is dropped before it can reach the
                // processor.
                if (offset < sliceStart || !std::isfinite(value)) continue;
                // Hidden ids go to applyHiddenParameter, counted from kBase; an id that is neither
                // hidden nor a table entry is ignored.
                if (Vst3Hidden::isHidden(c->id))
                    applyHiddenParameter(c->id - Vst3Hidden::kBase, static_cast<float>(value));
                else if (hostTable->isValidEntry(static_cast<int32_t>(c->id)))
                    hostTable->setFromHost(static_cast<int32_t>(c->id), static_cast<float>(value));
            }
        }
    }
    return end;
}

// Delivers the notes and poly pressure that fall between sliceStart and end. The list is read from
// its start for each slice, so earlier events are skipped by offset.
void Vst3PluginProcessor::queueMidiEvents(IEventList* events, int32 end)
{
    if (events == nullptr) return;
    const int32 count = events->getEventCount();
    for (int32 i = 0; i < count; ++i) {
        Event e {};
        if (events->getEvent(i, e) != kResultOk) continue;
        if (e.busIndex != 0) continue;
        const int32 offset = std::max<int32>(e.sampleOffset, 0);
        if (offset < sliceStart) continue;
        // Ends the search at the first later event, which relies on the host sorting events by
        // offset.
        if (offset >= end) break;
        GenericPluginProcessor::MidiItem item;
        int32 pitch = 0;
        float amount = 0.0f;
        switch (e.type) {
        case Event::kNoteOnEvent:
            // The mask keeps the channel within the low four bits, so a larger number cannot spill
            // into the status.
            item.status = static_cast<std::uint8_t>(0x90 + (e.noteOn.channel & 15));
            pitch = e.noteOn.pitch;
            amount = e.noteOn.velocity;
            break;
        case Event::kNoteOffEvent:
            item.status = static_cast<std::uint8_t>(0x80 + (e.noteOff.channel & 15));
            pitch = e.noteOff.pitch;
            amount = e.noteOff.velocity;
            break;
        case Event::kPolyPressureEvent:
            item.status = static_cast<std::uint8_t>(0xA0 + (e.polyPressure.channel & 15));
            pitch = e.polyPressure.pitch;
            amount = e.polyPressure.pressure;
            break;
        default:
            continue;
        }
        // Tested before the cast to a byte, which would turn an out-of-range pitch into a
        // different note.
        if (pitch < 0 || pitch > 127) continue;
        item.data1 = static_cast<std::uint8_t>(pitch);
        // The fraction is cut off, not rounded: 0.5 gives 63.5 and is sent as 63, while 1.0 gives
        // 127.
        item.data2 = static_cast<std::uint8_t>(toUnit(amount) * 127.0f);
        // Offsets count from the slice: an event at 150 in a slice starting at 100 is passed on as
        // 50.
        item.offset = static_cast<std::uint32_t>(offset - sliceStart);
        deliverMidi(item);
    }
}

// Handles two kinds of hidden parameter: numbers up to kReplace keep a value and act when it
// changes, higher ones are turned into MIDI messages.
void Vst3PluginProcessor::applyHiddenParameter(std::uint32_t n, float value)
{
    if (n <= Vst3Hidden::kReplace) {
        // Hosts may repeat a value in block after block; without this test each repeat would
        // trigger the bypass or the replace signal again.
        if (std::fabs(value - hiddenValues[n]) <= Vst3Hidden::kEpsilon) return;
        hiddenValues[n] = value;
        if (n == Vst3Hidden::kHostBypass)
            processor->setBypass(value > 0.5f, 0);
        else if (n == Vst3Hidden::kReplace)
            processor->parameterChanged(-1, 0.0f, GenericParameterOwner::FromHost);
        return;
    }
    const Vst3Hidden::Midi m = Vst3Hidden::midiFor(n, value);
    GenericPluginProcessor::MidiItem item;
    item.status = m.status;
    item.data1 = m.data1;
    item.data2 = m.data2;
    // The slice begins exactly at the offset of this change, so the message belongs on its first
    // frame.
    item.offset = 0;
    deliverMidi(item);
}

void Vst3PluginProcessor::renderSlice(const float* const* inputs, std::int32_t inputCount, float* const* outputs,
                                      std::int32_t outputCount, std::int32_t frames, std::uint32_t& word)
{
    processor->process(inputs, inputCount, outputs, outputCount, frames, &word);
}

// Common path for MIDI from the event list, the hidden parameters and the controller's messages.
void Vst3PluginProcessor::deliverMidi(const GenericPluginProcessor::MidiItem& item)
{
    processor->receiveMidiMessage(item);
}

// Sends a value back to the host at the start of the block. A queue already opened for the id is
// reused, so several changes in one block share it.
void Vst3PluginProcessor::addOutputParameterChange(ParamID id, double value)
{
    if (outputChanges == nullptr) return;
    IParamValueQueue* queue = nullptr;
    const int32 count = outputChanges->getParameterCount();
    for (int32 i = 0; i < count && queue == nullptr; ++i) {
        IParamValueQueue* q = outputChanges->getParameterData(i);
        if (q != nullptr && q->getParameterId() == id) queue = q;
    }
    int32 index = 0;
    if (queue == nullptr) queue = outputChanges->addParameterData(id, index);
    if (queue != nullptr) queue->addPoint(0, value, index);
}

void Vst3PluginProcessor::programChange(std::int32_t, std::int32_t) {}

// The encoding builds on the previous value, so the result is stored even when no block is running
// and nothing can be sent.
void Vst3PluginProcessor::processorNotification(std::int32_t value)
{
    float& v = hiddenValues[Vst3Hidden::kNotification];
    v = Vst3Hidden::encodeNotification(v, value);
    addOutputParameterChange(Vst3Hidden::kBase + Vst3Hidden::kNotification, v);
}

// One processor parameter can appear under several host entries. The walk starts at the alias
// active for the current value and follows next until the index is no longer valid, each entry
// normalizing the value in its own way.
void Vst3PluginProcessor::reportParameterChange(std::int32_t index)
{
    AbstractPluginParameter* p = processor->getParameter(index);
    if (p == nullptr || outputChanges == nullptr) return;
    const float value = p->getValue();
    for (int32_t e = hostTable->findActiveAlias(index, value); hostTable->isValidEntry(e);
         e = hostTable->getEntry(e).next)
        addOutputParameterChange(static_cast<ParamID>(e), hostTable->getEntryNormalizedValue(e, value));
}

tresult PLUGIN_API Vst3PluginProcessor::getState(IBStream* stream)
{
    if (stream == nullptr) return kInvalidArgument;
    ComponentState state;
    state.presetName = presetName;
    // A bypass loaded but not yet taken by the audio thread counts as current, so saving right
    // after loading gives the loaded value. It is only read here, leaving it for process to take.
    const float pending = pendingHostBypass.load();
    state.hostBypass = std::isnan(pending) ? hiddenValues[Vst3Hidden::kHostBypass] : pending;
    processor->getParameterList().getValues(state.values);
    state.flags = flags;
    std::vector<char> bytes;
    state.write(bytes);
    int32 written = 0;
    if (stream->write(bytes.data(), static_cast<int32>(bytes.size()), &written) != kResultOk) return kResultFalse;
    // A short write counts as failure, since a cut-off state could not be loaded back in full.
    return written == static_cast<int32>(bytes.size()) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Vst3PluginProcessor::setState(IBStream* stream)
{
    if (stream == nullptr) return kInvalidArgument;
    int64 position = 0;
    if (stream->tell(&position) != kResultOk) return kResultFalse;
    std::string name;
    float bypass = 0.0f;
    std::uint32_t loadedFlags = 0;
    ScopedLock guard(messageLock.get());
    // The audio thread takes the new values together once the batch ends.
    processor->beginUpdate();
    // The result is examined after endUpdate, so the batch is closed on failure as well.
    const tresult result = readComponentState(stream, processor.get(), name, bypass, loadedFlags, position);
    processor->endUpdate();
    if (result != kResultOk) return result;
    // Name, flags and bypass are taken over only once the whole state has been read.
    presetName = std::move(name);
    flags = loadedFlags;
    // While audio runs, the bypass is left for process to pick up at its next block; otherwise it
    // can be set directly.
    if (processing) {
        pendingHostBypass.store(bypass);
    } else {
        hiddenValues[Vst3Hidden::kHostBypass] = bypass;
        processor->setBypass(bypass > 0.5f, 0);
        if (processor->getChannelCount() == 1 && (flags & ComponentState::kFreshProcessor) == 0)
            processor->getEnvironment()->setSampleRate(44100.0f);
    }
    // From here on a kDefaultParameterState message is ignored, so late defaults from the
    // controller cannot overwrite the loaded values.
    stateLoaded = true;
    return kResultOk;
}

tresult PLUGIN_API Vst3PluginProcessor::notify(IMessage* message)
{
    if (message == nullptr) return kInvalidArgument;
    // handleMessage relies on this lock: it uses the shared message buffers and the processor
    // pointer that setBusArrangements may replace.
    ScopedLock guard(messageLock.get());
    return handleMessage(message);
}

// One stream serves both request and reply, so the reset requests have to be read before the
// rewind. A request without readable data is still answered.
void Vst3PluginProcessor::answerRealTimeRequest(IMessage* message)
{
    if (readMessageStream(message, messageStream)) processor->readLevelResetRequests(messageStream.reader());
    messageStream.rewind();
    messageStream.writer().writeUInt32(static_cast<std::uint32_t>(processor->getChannelCount()));
    processor->writeDisplayData(messageStream.writer());
    sendBinaryMessage(this, Vst3Message::kRealTimeData, messageStream.data(),
                      static_cast<std::uint32_t>(messageStream.size()));
}

// Handles the controller's messages. An unknown one, or one whose data cannot be read, falls
// through to the base class.
tresult Vst3PluginProcessor::handleMessage(IMessage* message)
{
    using namespace Vst3Message;
    std::int64_t number = 0;
    if (is(message, kRealTimeRequest)) {
        answerRealTimeRequest(message);
        return kResultOk;
    }
    if (is(message, kSampleRateRequest)) {
        sendIntMessage(this, kSampleRate, roundToInt(processor->getEnvironment()->getSampleRate()));
        return kResultOk;
    }
    if (is(message, kDefaultParameterState) && readMessageData(message, messageBytes)) {
        const int32_t count = processor->getParameterCount();
        // Each parameter needs four bytes, so ten parameters need at least 40. A short block is
        // accepted but not used.
        if (stateLoaded || messageBytes.size() < 4 * static_cast<size_t>(count)) return kResultOk;
        std::vector<float> values(static_cast<size_t>(count));
        if (count > 0) std::memcpy(values.data(), messageBytes.data(), 4 * static_cast<size_t>(count));
        // All values are checked before the first is set, so one bad number leaves the parameters
        // as they were.
        for (float v : values)
            if (!std::isfinite(v)) return kResultOk;
        processor->beginUpdate();
        for (int32_t i = 0; i < count; ++i)
            if (AbstractPluginParameter* p = processor->getParameter(i))
                p->setValue(values[static_cast<size_t>(i)], GenericParameterOwner::FromHost);
        processor->endUpdate();
        return kResultOk;
    }
    if (is(message, kPresetName) && readMessageData(message, messageBytes)) {
        // The name is cut to the length limit of the stored state before it can reach getState.
        presetName.assign(messageBytes, 0, std::min<size_t>(messageBytes.size(), ComponentState::kMaxNameLength));
        return kResultOk;
    }
    if (is(message, kControllerMapping) && readMessageStream(message, messageStream)) {
        if (ControllerMapping* map = processor->getControllerMapping()) map->readBlock(messageStream.reader());
        return kResultOk;
    }
    if (is(message, kLatencyChange) && readMessageInt(message, number)) {
        // Clamped while still 64 bits wide: -1 becomes 0, where a direct cast would give
        // 4294967295.
        processor->setLatency(static_cast<std::uint32_t>(std::clamp<std::int64_t>(number, 0, 0x7FFFFFFF)));
        sendIntMessage(this, kLatencyApplied, 0);
        return kResultOk;
    }
    if (is(message, kMidiMessage) && readMessageInt(message, number)) {
        GenericPluginProcessor::MidiItem item;
        // The lowest byte is the status: 0x643C90 gives status 0x90, data1 60 and data2 100.
        item.status = static_cast<std::uint8_t>(number & 0xFF);
        item.data1 = static_cast<std::uint8_t>((number >> 8) & 0xFF);
        item.data2 = static_cast<std::uint8_t>((number >> 16) & 0xFF);
        item.offset = 0;
        deliverMidi(item);
        return kResultOk;
    }
    return AudioEffect::notify(message);
}

} // namespace hosts
