/*
 * Renders host audio blocks through the product's graph while taking in MIDI and parameter changes
 * that other threads leave in queues. process() binds the host buffers, applies queued parameter
 * changes, then cuts the block at each MIDI offset and hands every piece to the bypass stage.
 * Decoded MIDI can move parameters, whose changes return through the same parameter queue and are
 * applied between pieces. initialize() must run before channels are created, because their inputs
 * need the environment, and deinitialize() takes things down so that users of an object go before
 * it. An open update holds parameter changes in the queue until a later block.
 */
#include "framework/GenericPluginProcessor.h"

#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include "foundation/EraseValue.h"
#include "framework/DefaultEventReceiver.h"
#include "framework/DisplayDataProxies.h"
#include "framework/FiniteSamples.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE__) || defined(_M_X64) || defined(__x86_64__)
#include <xmmintrin.h>
#define ORVELLA_HAVE_MXCSR 1
#endif

using namespace dsp;

namespace framework {

namespace {

// Smallest move of the host's beat position that setTransport() accepts as a real move; anything
// less counts as a host that reports no progress.
constexpr float kEpsilon = 1.1920929e-7f;
// Items taken from a queue in one go: a producer that keeps pushing cannot hold the audio thread.
constexpr std::uint32_t kDrainLimit = 0x10000;
// Parameter changes and MIDI messages taken in one block: far more than hosts send, few enough that
// a host flooding the queues cannot stall the audio. What stays queued comes in the next blocks.
constexpr std::uint32_t kParameterDrainLimit = 4096;
// process() shares this budget between its rendering loop and the drain after it, so it bounds the
// whole block.
constexpr std::uint32_t kMidiDrainLimit = 1024;

// Truncates towards zero; NaN gives 0 and out-of-range values the nearest int32.
std::int32_t truncateToInt(float v) {
    // Only NaN differs from itself. The two range tests that follow are needed because casting a
    // float outside the int32 range is undefined in C++. 2147483647 has no exact float and becomes
    // 2147483648, so the upper test must include equality: the largest float below it is
    // 2147483520, which still converts.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// The control register belongs to the thread, and the host may call from a thread with other
// settings, so the word is written at each block and not once at start-up. Without SSE this does
// nothing.
void setBlockControlWord() {
#ifdef ORVELLA_HAVE_MXCSR
    _mm_setcsr(GenericPluginProcessor::kControlWord);
#endif
}

// Tells the processor when the environment's sample rate really changed (resets also reach rate
// listeners, and those are not rate changes).
class RateWatcher : public wave::Source {
public:
    RateWatcher(wave::Environment* environment, GenericPluginProcessor* processor)
        : wave::Source(environment, true), processor(processor), rate(environment->getSampleRate()) {
        listenToRate();
    }
    // The node makes no samples; it is a source only so that it can receive sampleRateChanged().
    bool produce(AlignedArray<float>*, std::int32_t, std::uint32_t) override { return true; }
    void sampleRateChanged() override {
        // The remembered rate starts as the environment's rate at construction, so a plain reset
        // compares equal and leaves the processing alone. It is updated before the rebuild, so a
        // repeated notice at the same rate stops at the test.
        const float now = environment->getSampleRate();
        if (now == rate) return;
        rate = now;
        processor->rebuildProcessing();
    }

private:
    GenericPluginProcessor* processor;
    float rate;
};

} // namespace

// Moves in initialize() and deinitialize(), not in the constructor, so a processor that was only
// constructed is not counted.
std::atomic<std::int32_t> GenericPluginProcessor::instanceCount{0};

// A negative count becomes 0, which keeps the source-count product in initialize() and the
// side-chain buffer positions from going negative.
GenericPluginProcessor::GenericPluginProcessor(std::int32_t channelCount)
    : GenericPluginBase(std::max(channelCount, 0)) {}

// Has no effect after an explicit deinitialize(). When it does the work from here, the derived
// part is already gone, so destroySharedObjects() resolves to this class's empty version; a
// product that overrides it must call deinitialize() itself first.
GenericPluginProcessor::~GenericPluginProcessor() { deinitialize(); }

// ---------------------------------------------------------------------------------------------
// Parameter owner

void GenericPluginProcessor::beginUpdate() { updateNestCount.fetch_add(1); }

// Closing the last update applies nothing by itself: the held changes wait for the next process()
// or reset(). A failed exchange reloads n, so the loop retries with the current count and stops
// once it is 0.
void GenericPluginProcessor::endUpdate() {
    // An unmatched end must not leave the count below zero (changes would never be applied).
    std::int32_t n = updateNestCount.load();
    while (n > 0 && !updateNestCount.compare_exchange_weak(n, n - 1)) {
    }
}

// The hook runs first, on the calling thread, and the audio thread learns of the change only
// through the queue. Any negative index becomes the all-parameters marker with value 0.
void GenericPluginProcessor::parameterChanged(std::int32_t index, float value, std::int32_t flags) {
    handleParameterChange(index, value, flags);
    ParameterItem item;
    item.index = index < 0 ? kAllParameters : std::uint32_t(index);
    item.value = index < 0 ? 0.0f : value;
    // A change that does not fit is not lost, since its value is already in the parameter; the
    // flag makes the next drain compare all parameters. Release pairs with the acquire in
    // applyQueuedParameterChanges().
    if (!parameterQueue.push(item)) parameterQueueOverflow.store(true, std::memory_order_release);
    if (!(flags & FromHost) && adapter) adapter->reportParameterChange(index);
}

std::int32_t GenericPluginProcessor::addParameterGroup(const std::string&) { return 0; }

// ---------------------------------------------------------------------------------------------
// Overridable behaviour

std::int32_t GenericPluginProcessor::getTailLength() { return getTailSize(); }
std::int32_t GenericPluginProcessor::getTailSize() { return -1; }
void GenericPluginProcessor::noteOff(std::uint8_t, float) {}
void GenericPluginProcessor::noteOn(std::uint8_t, float) {}
void GenericPluginProcessor::setBeatPosition(float, float) {}
// The caller takes ownership: initialize() puts the result into a unique_ptr, so an override must
// return an object made with new.
AbstractMusicEventReceiver* GenericPluginProcessor::createEventReceiver() { return new DefaultEventReceiver(this); }
void GenericPluginProcessor::createSharedObjects() {}
void GenericPluginProcessor::destroySharedObjects() {}
// Before initialize() there is no environment to ask, so the graph's constant stands in. process()
// clamps whatever an override returns.
std::int32_t GenericPluginProcessor::getBlockSize() {
    return environment ? environment->getBlockSize() : wave::Environment::kBlockSize;
}
void GenericPluginProcessor::handleParameterChange(std::int32_t, float, std::int32_t) {}
void GenericPluginProcessor::rebuildProcessing() {}

// ---------------------------------------------------------------------------------------------
// Life cycle

void GenericPluginProcessor::initialize() {
    if (initialized) return;
    // Only the first initialized processor in the process creates the shared objects. This comes
    // before the environment exists, so an override of createSharedObjects() cannot use
    // getEnvironment().
    if (instanceCount.fetch_add(1) == 0) createSharedObjects();

    environment = std::make_unique<wave::Environment>();
    rateWatcher.reset(new RateWatcher(environment.get(), this));
    controllerMapping = std::make_unique<ControllerMapping>();
    eventReceiver.reset(createEventReceiver());
    // The decoder keeps working with the receiver it is given, so the receiver is made first and,
    // in deinitialize(), destroyed after it.
    midiDecoder = std::make_unique<MidiDecoder>(eventReceiver.get());
    bypass = std::make_unique<BypassProcessor>(this);

    // Limits each list to 0..65536 entries. The level list holds the per-channel sources first and
    // the single ones after them: 2 per channel on 2 channels plus 1 single gives 5 entries. The
    // product is formed in 64 bits so that large counts reach the clamp without overflowing.
    const auto count = [](std::int64_t n) { return std::size_t(std::clamp<std::int64_t>(n, 0, 0x10000)); };
    audioSources.assign(count(audioSourceCount), nullptr);
    levelSources.assign(count(std::int64_t(std::max(channelLevelSourceCount, 0)) * channelCount +
                              std::max(singleLevelSourceCount, 0)),
                        nullptr);
    spectrumSources.assign(count(spectrumSourceCount), nullptr);
    if (midiEcho) midiEchoQueue = std::make_unique<LockFreeQueue<MidiItem>>(kMidiEchoQueueNodes);
    const std::size_t parameters = std::size_t(std::max(getParameterCount(), 0));
    // Sized once, so the drain need not allocate on the audio thread. Parameters should be added
    // before this point; later ones fall outside the arrays and take the direct path in takeValue.
    parameterPending.assign(parameters, 0);
    pendingParameters.assign(parameters, 0);
    // NaN equals nothing, so the first change of each parameter is applied whatever its value.
    appliedValues.assign(parameters, std::numeric_limits<float>::quiet_NaN());
    initialized = true;
}

void GenericPluginProcessor::deinitialize() {
    if (!initialized) return;
    initialized = false;
    // fetch_sub returns the count before the subtraction, so 1 means this was the last initialized
    // processor.
    if (instanceCount.fetch_sub(1) == 1) destroySharedObjects();
    // Channels the product left behind go before the environment their inputs live on.
    while (!channels.empty()) delete channels.back();
    midiEchoQueue.reset();
    bypass.reset();
    midiDecoder.reset();
    eventReceiver.reset();
    controllerMapping.reset();
    rateWatcher.reset();
    environment.reset();
}

// ---------------------------------------------------------------------------------------------
// Blocks

void GenericPluginProcessor::process(const float* const* inputs, std::int32_t inputCount, float* const* outputs,
                                     std::int32_t outputCount, std::int32_t frames, std::uint32_t* flags) {
    setBlockControlWord();
    frames = std::max(frames, 0);
    // The bypass stage handles at most two channels, so further host outputs are left untouched.
    outputCount = outputs ? std::clamp(outputCount, 0, 2) : 0;
    inputCount = inputs ? std::max(inputCount, 0) : 0;
    // Until initialize() has run there is no graph, so the outputs are cleared and the flags
    // report a block that is not silent.
    if (!initialized) {
        for (std::int32_t i = 0; i < outputCount; ++i)
            if (outputs[i]) std::fill(outputs[i], outputs[i] + frames, 0.0f);
        if (flags) *flags = 0;
        return;
    }

    lastController = -1;
    currentBlockLength = frames;
    // With an update open, the changes stay queued and the block runs on the old values, so a
    // group of changes is never heard half applied.
    if (updateNestCount.load() == 0) applyQueuedParameterChanges();

    // The lower bound keeps the piece loop moving: an override returning 0 would otherwise give
    // pieces of no samples for ever. The upper bound is what the environment's buffers hold.
    const std::int32_t limit = std::clamp(getBlockSize(), 1, environment->getBlockSize());
    connectBuffers(inputs, inputCount, frames);
    // A silent input starts as 3, silent and nothing rendered; the bypass stage clears bit 1 as
    // soon as one piece runs the graph, so the result covers the whole block.
    std::uint32_t local = (flags && (*flags & kInputSilent)) ? (kInputSilent | kNothingRendered) : 0;

    bool decoded = false;
    std::uint32_t budget = kMidiDrainLimit;
    std::int32_t position = 0;
    // Each turn renders up to the next message and then decodes it. With 512 frames, a limit of 64
    // and one message at offset 100, the pieces are 64, 36, six of 64 and one of 28.
    while (position < frames) {
        MidiItem item;
        const bool got = budget > 0 && midiInputQueue.pop(item);
        if (got) --budget;
        // An offset past the block is cut to its end, compared unsigned so that a huge value
        // cannot turn negative. An offset behind the current position renders nothing, and the
        // message is decoded at once. With no message or no budget left, the rest of the block is
        // rendered.
        const std::int32_t end = got ? std::int32_t(std::min<std::uint32_t>(item.offset, std::uint32_t(frames))) : frames;
        while (position < end) {
            const std::int32_t n = std::min(end - position, limit);
            positionInputs(position);
            // The graph reads its input through the channels, not through the arguments below, so
            // their sources must be moved to this piece first.
            bypass->process(inputs, inputCount, outputs, outputCount, position, n, local);
            position += n;
        }
        if (got) {
            decodeMidi(item);
            decoded = true;
            // Parameters moved by the message are applied here, so they act from its sample offset
            // on and not from the next block.
            if (updateNestCount.load() == 0) applyQueuedParameterChanges();
        }
    }
    if (flags) *flags = local;

    MidiItem item;
    // Takes the messages that remain once the block is full, such as a second one at offset 512 of
    // 512, or all of them in a block of 0 frames. Parameter changes they queue wait for the next
    // block.
    while (budget > 0 && midiInputQueue.pop(item)) {
        --budget;
        decodeMidi(item);
        decoded = true;
    }
    if (decoded && adapter) adapter->processorNotification(lastController);
}

void GenericPluginProcessor::decodeMidi(const MidiItem& item) {
    midiDecoder->receiveMidiMessage(item.status, item.data1, item.data2);
}

void GenericPluginProcessor::connectBuffers(const float* const* inputs, std::int32_t inputCount, std::int32_t frames) {
    blockFrames = std::max(frames, 0);
    if (!inputs) inputCount = 0;
    const bool sideChain = isSideChainActive();
    // A host that hands fewer buffers than expected gets silence for the missing ones.
    const auto buffer = [&](std::int64_t i) -> const float* { return i >= 0 && i < inputCount ? inputs[i] : nullptr; };
    for (Channel* c : channels) {
        if (!effect) {
            // An instrument gets no host audio, so all channel inputs read silence.
            c->blockMain = c->blockSideChain = nullptr;
        } else {
            const std::int32_t i = c->index;
            c->blockMain = i < channelCount ? buffer(i) : nullptr;
            // With 2 channels and the side chain active, channel 1 takes buffer 1 as main and
            // buffer 3 as side chain. Without a side chain the main buffer serves for both. The
            // sum is 64-bit so that it cannot overflow before the range check.
            c->blockSideChain = sideChain ? buffer(std::int64_t(channelCount) + i) : c->blockMain;
        }
    }
    positionInputs(0);
}

void GenericPluginProcessor::positionInputs(std::int32_t offset) {
    // The length shrinks as the offset grows, so pointer and length together end where the host's
    // buffer ends. A null buffer stays null and is not advanced.
    const std::int32_t remaining = std::max(blockFrames - offset, 0);
    for (Channel* c : channels) {
        c->mainInput.setSource(c->blockMain ? c->blockMain + offset : nullptr, remaining);
        const float* side = c->blockSideChain ? c->blockSideChain + offset : nullptr;
        c->sideChainInput.setSource(side, remaining);
        c->rawSideChainInput.setSource(side, remaining);
    }
}

void GenericPluginProcessor::renderChannels(const float** outputs, std::int32_t outputCount, std::int32_t frames) {
    const float* zeros = environment->getZeroBuffer()->data();
    for (std::int32_t i = 0; i < outputCount; ++i) {
        const float* samples = nullptr;
        if (std::size_t(i) < channels.size()) samples = wave::pullOutput(channels[std::size_t(i)]->output, frames, 0);
        outputs[i] = samples ? samples : zeros;
    }
}

// ---------------------------------------------------------------------------------------------
// Parameter changes

void GenericPluginProcessor::applyQueuedParameterChanges() {
    if (!initialized) return;
    // Ramps follow every queued change; the processing behind applyParameterChange() runs once per
    // changed parameter, with its latest value, however many changes a host sends in a block.
    // appliedValues keeps the value handed to the ramps: a value set after that read differs from
    // it and is taken up by its own change.
    std::size_t pending = 0;
    // Three queued changes of parameter 5 pass here up to three times: each pass retargets the
    // ramps, but only the first enters the index in pendingParameters, so applyParameterChange(5)
    // runs once. As each index enters once, pending cannot outgrow the array.
    const auto takeValue = [&](std::int32_t index, AbstractPluginParameter* parameter, float value) {
        parameter->propagateValue(value);
        // A parameter added after initialize() has no slot to be collected in, so it is applied at
        // once, for every queued change.
        if (std::size_t(index) >= parameterPending.size()) {
            applyParameterChange(index);
            return;
        }
        appliedValues[std::size_t(index)] = value;
        if (!parameterPending[std::size_t(index)]) {
            parameterPending[std::size_t(index)] = 1;
            pendingParameters[pending++] = index;
        }
    };
    ParameterItem item;
    for (std::uint32_t budget = kParameterDrainLimit; budget > 0 && parameterQueue.pop(item); --budget) {
        if (item.index == kAllParameters) {
            environment->markResetPosition();
            continue;
        }
        if (item.index > std::uint32_t(std::numeric_limits<std::int32_t>::max())) continue;
        const std::int32_t index = std::int32_t(item.index);
        // The item says only which parameter changed; its stored value is not used, as the current
        // one is read from the parameter. An index without a parameter is dropped.
        AbstractPluginParameter* parameter = getParameter(index);
        if (!parameter) continue;
        // All of a block's changes take effect at its start, so the latest value is the one that
        // counts; an item left queued by an earlier block cannot bring back a stale value, and one
        // whose parameter already runs with its latest value has nothing left to do.
        const float latest = parameter->getValue();
        if (std::size_t(index) < appliedValues.size() && !parameterPending[std::size_t(index)] &&
            latest == appliedValues[std::size_t(index)])
            continue;
        takeValue(index, parameter, latest);
    }
    // Changes that did not fit the queue are only in the parameters themselves: those whose value
    // differs from the one applied last.
    if (parameterQueueOverflow.exchange(false, std::memory_order_acquire)) {
        // The flag was cleared before this scan, so a change that fails to queue meanwhile sets it
        // again and is found by the next drain.
        for (std::int32_t i = 0; i < getParameterCount() && std::size_t(i) < appliedValues.size(); ++i) {
            AbstractPluginParameter* parameter = getParameter(i);
            if (!parameter) continue;
            const float latest = parameter->getValue();
            if (!parameterPending[std::size_t(i)] && latest == appliedValues[std::size_t(i)]) continue;
            takeValue(i, parameter, latest);
        }
    }
    for (std::size_t i = 0; i < pending; ++i) {
        const std::int32_t index = pendingParameters[i];
        // A flag left set would keep the parameter out of pendingParameters in every later drain,
        // and its changes would no longer reach applyParameterChange().
        parameterPending[std::size_t(index)] = 0;
        applyParameterChange(index);
    }
}

// Channels hear of the change before the processor's own MIDI-state and bypass handling. A
// negative index reaches the channels only.
void GenericPluginProcessor::applyParameterChange(std::int32_t index) {
    for (std::size_t i = 0; i < channels.size(); ++i) channels[i]->parameterChanged(index);
    if (index < 0) return;
    if (midiStateParameter && index == midiStateParameter->getIndex()) {
        midiState = truncateToInt(midiStateParameter->getValue());
        // From now on receiveMidiMessage() queues nothing, so the note-offs of notes still held
        // will not arrive; this call lets the product's override react.
        if (midiState == IgnoreMidi) noteOff(0, 1.0f);
    }
    // Truncation means the parameter has to reach 1 to engage the bypass: 0.9 gives 0 and leaves
    // it off.
    if (bypassParameter && index == bypassParameter->getIndex())
        setBypass(truncateToInt(bypassParameter->getValue()) != 0, 1);
}

// Works past the queue. Recording each value in appliedValues lets the next drain drop queued
// items that carry nothing newer.
void GenericPluginProcessor::applyAllParameters() {
    const std::int32_t n = getParameterCount();
    for (std::int32_t i = 0; i < n; ++i) {
        AbstractPluginParameter* parameter = getParameter(i);
        if (!parameter) continue;
        const float value = parameter->getValue();
        parameter->propagateValue(value);
        if (std::size_t(i) < appliedValues.size()) appliedValues[std::size_t(i)] = value;
        applyParameterChange(i);
    }
}

// ---------------------------------------------------------------------------------------------
// MIDI

void GenericPluginProcessor::receiveMidiMessage(const MidiItem& item) {
    // Reads the parameter itself and not midiState, which the audio thread updates only when it
    // applies the change. The echo queue receives the message even when MIDI is ignored.
    const bool ignored = midiStateParameter && std::round(midiStateParameter->getValue()) != 0.0f;
    if (!ignored) midiInputQueue.push(item);
    if (midiEchoQueue) midiEchoQueue->push(item);
}

void GenericPluginProcessor::controlChange(std::int32_t controller, float value) {
    // Stored before the checks, so the adapter is told about a controller that has no assignment
    // too.
    lastController = controller;
    if (controller < 0 || controller > 127 || !controllerMapping) return;
    const std::uint32_t entry = controllerMapping->getEntry(controller);
    if (entry == ControllerMapping::kUnassigned) return;
    // The part above the base is the position in the target list: 0x100002 moves the third target.
    // A position past the list yields null and is ignored.
    if (entry >= ControllerMapping::kExtraTargetBase) {
        if (ControllerTarget* target = getControllerTarget(std::int64_t(entry - ControllerMapping::kExtraTargetBase)))
            target->setControllerValue(value);
        return;
    }
    // Map entries come from files: one that names no parameter of this processor is ignored.
    if (!isValidParameterIndex(entry)) return;
    AbstractPluginParameter* parameter = getParameter(std::int32_t(entry));
    // The flags leave out FromHost, because the host did not make this change and has to be told
    // of it.
    if (parameter) parameter->setValue(parameter->fromNormalized(value), 0);
}

// ---------------------------------------------------------------------------------------------
// Transport, bypass, reset

void GenericPluginProcessor::setTransport(double tempo, double hostBeatPosition) {
    // A moving host position is taken as it is. When it stands still, the phase runs on by the
    // length of the previous block, as this is called before process().
    if (std::fabs(hostBeatPosition - lastHostBeatPosition) > double(kEpsilon)) {
        beatPhase = hostBeatPosition;
    } else {
        const float rate = environment ? environment->getSampleRate() : 44100.0f;
        // 480 frames at 120 beats per minute and 48000 Hz advance the phase by 480 * 120 / (48000
        // * 60) = 0.02 beats.
        const float step = float(currentBlockLength) * float(tempo) / (rate * 60.0f);
        if (std::isfinite(step)) beatPhase += double(step);
        // The factor is 1/256, so the phase wraps into 0..256: 257.5 becomes 1.5. Using floor and
        // not truncation also brings negative positions into that range, -1 becoming 255.
        const double turns = beatPhase * 0.00390625;
        beatPhase = 256.0 * (turns - std::floor(turns));
    }
    if (!std::isfinite(beatPhase)) beatPhase = 0.0;
    lastHostBeatPosition = hostBeatPosition;
    setBeatPosition(float(tempo), float(beatPhase));
}

void GenericPluginProcessor::setBypass(bool on, std::int32_t which) {
    if (which != 0 && which != 1) return;
    // Repeating a request must not restart a fade or countdown under way.
    if (bypassRequests[which] == on) return;
    const bool previous = bypass ? bypass->engaged : (bypassRequests[0] || bypassRequests[1]);
    bypassRequests[which] = on;
    const bool any = bypassRequests[0] || bypassRequests[1];
    // A second request on top of an engaged one, or the release of one while the other holds, is
    // only recorded; the sound does not change.
    if (any == previous || !bypass) return;

    const std::int32_t delay = std::int32_t(std::min<std::uint32_t>(getRunningLatency(), 0x7FFFFFFFu));
    bypass->countdown = delay;
    // Engaging fades at once. Releasing with a latency of 256 sets the countdown to 256 and starts
    // no fade here, since the cleared graph has no valid output until its delay has filled; with
    // latency 0 the fade back starts immediately.
    bypass->waiting = !any && delay >= 1;
    bypass->engaged = any;
    if (any || delay < 1) bypass->fadeTo(any ? 1.0f : 0.0f);
    // Processing resumes from a cleared graph.
    if (previous) environment->reset();
}

// May allocate, because updateLatency() rebuilds the dry delay lines when the latency changed.
void GenericPluginProcessor::reset() {
    if (!initialized) return;
    environment->reset();
    bypass->requestReset();
    bypass->updateLatency();
    beatPhase = 0.0;
    // With length 0, the next setTransport() at an unmoved host position adds nothing, so the
    // phase stays at 0.
    currentBlockLength = 0;
    if (updateNestCount.load() == 0) applyQueuedParameterChanges();
}

// ---------------------------------------------------------------------------------------------
// Display data

void GenericPluginProcessor::writeDisplayData(BinaryDataWriter& writer) {
    // All audio and spectrum sources stay locked together until their records are written, and are
    // released in the opposite order of groups. The echo queue is drained after that, to keep the
    // locks short.
    for (AudioSource* s : audioSources)
        if (s) s->lock();
    for (SpectrumSource* s : spectrumSources)
        if (s) s->lock();

    // Empty records for missing sources keep the reader in step.
    for (AudioSource* s : audioSources) writeAudioFramesRecord(s, writer);

    // Three floats for each source, with -180 standing for a missing one, so the section's size
    // depends only on the list length.
    for (LevelSource* s : levelSources)
        for (std::int32_t i = 0; i < 3; ++i) writer.writeFloat(s ? s->getLevel(i) : -180.0f);

    for (SpectrumSource* s : spectrumSources) {
        const std::uint32_t updates = s ? s->getUpdateCount() : 0;
        const float* spectrum = s ? s->getSpectrum() : nullptr;
        // A missing spectrum gives 0 bins, and the reader then finds no values after the two
        // counts.
        const std::int32_t bins = spectrum ? std::max(s->getBinCount(), 0) : 0;
        writer.writeUInt32(updates);
        writer.writeInt32(bins);
        for (std::int32_t b = 0; b < bins; ++b) writer.writeFloat(spectrum[b]);
    }

    for (SpectrumSource* s : spectrumSources)
        if (s) s->unlock();
    for (AudioSource* s : audioSources)
        if (s) s->unlock();

    if (midiEchoQueue) {
        MidiItem item;
        for (std::uint32_t budget = kDrainLimit; budget > 0 && midiEchoQueue->pop(item); --budget) {
            // The leading 1 announces a message and a single 0 ends the list: two messages take 4
            // + 4 + 1 = 9 bytes. Without an echo queue not even the 0 is written, so the reader
            // must know whether there is one.
            const std::uint8_t bytes[4] = {1, item.status, item.data1, item.data2};
            writer.writeBytes(bytes, 4);
        }
        const std::uint8_t end = 0;
        writer.writeBytes(&end, 1);
    }
}

void GenericPluginProcessor::readLevelResetRequests(BinaryDataReader& reader) {
    for (LevelSource* s : levelSources) {
        std::uint8_t request = 0;
        // Data that ends early leaves the remaining sources as they are. A null source still uses
        // up its byte, which keeps the later bytes matched to their sources.
        if (!reader.readBytes(&request, 1)) return;
        if (request > 0 && s) s->resetPeaks();
    }
}

// ---------------------------------------------------------------------------------------------
// Channel

GenericPluginProcessor::Channel::Channel(GenericPluginProcessor* processor)
    : sideChainInput(processor->getEnvironment(), processor), index(std::int32_t(processor->channels.size())),
      mainInput(processor->getEnvironment()), rawSideChainInput(processor->getEnvironment()), processor(processor) {
    // The index was taken from the list's size before this append, so it equals the channel's
    // position.
    processor->channels.push_back(this);
}

// Removing itself is what ends the delete loop in deinitialize(). Deleting an earlier channel
// first shifts the later ones in the list while their indices stay, so channels should go last to
// first.
GenericPluginProcessor::Channel::~Channel() { eraseValue(processor->channels, this); }

void GenericPluginProcessor::Channel::parameterChanged(std::int32_t) {}

bool GenericPluginProcessor::Channel::HostInput::produce(AlignedArray<float>* output, std::int32_t frames,
                                                         std::uint32_t flags) {
    wave::Input::produce(output, frames, flags);
    scrubNonFiniteSamples(output->data(), frames);
    return false;
}

bool GenericPluginProcessor::Channel::ConnectedSideChainInput::produce(AlignedArray<float>* output,
                                                                       std::int32_t frames, std::uint32_t flags) {
    // Runs even when the result is discarded, so that the source moves on with the block and is in
    // step when the side chain gets connected.
    HostInput::produce(output, frames, flags);
    if (processor->isSideChainActive() && processor->isSideChainConnected()) return false;
    setCurrentOutput(zeros());
    return true;
}

} // namespace framework
