/*
 * Translates host opcodes into virtual calls for the VST 2.x extensions and wraps the requests a
 * plug-in makes of its host. The dispatcher checks pointers, indices and integer widths before a
 * virtual runs, then converts its answer to VstIntPtr; opcodes it does not handle go on to
 * AudioEffect::dispatcher. The virtuals here are defaults that mostly decline, so a subclass
 * overrides what it supports. Requests to the host go through callHost, whose pointer-sized
 * answers are reduced to a bool, narrowed, range-checked or cast back to a pointer.
 */
#include "hosts/vst2/sdk/AudioEffectX.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// One below the buffer size, so the terminator fits: n is at most 255 and text[255] is the last
// byte.
constexpr size_t kHostTextReadLimit = AudioEffect::kTextScratchSize - 1;

// A host text copied into a terminated buffer, read up to kHostTextReadLimit bytes.
struct HostText {
    // ptr must not be null, because strnlen reads through it; the dispatcher tests for null before
    // it builds one.
    explicit HostText(const void* ptr)
    {
        const char* src = static_cast<const char*>(ptr);
        // The bound keeps a host text without a terminator from being read past 255 bytes; a
        // longer text is cut there.
        const size_t n = strnlen(src, kHostTextReadLimit);
        if (n > 0)
            std::memcpy(text, src, n);
        text[n] = 0;
    }
    char text[AudioEffect::kTextScratchSize] = {};
};

// Fills a pin or parameter record on a copy of the host's, then terminates its
// texts inside their arrays and hands it back.
template <typename Record, typename Fill>
VstIntPtr answerRecord(void* ptr, Fill fill)
{
    Record record;
    // Starts from the host's bytes, so fields that fill leaves alone go back unchanged. Copying
    // bytes also asks no alignment of ptr.
    std::memcpy(&record, ptr, sizeof(record));
    const bool ok = fill(&record);
    record.label[sizeof(record.label) - 1] = 0;
    record.shortLabel[sizeof(record.shortLabel) - 1] = 0;
    // Decided at compile time, so the template also accepts records that have no categoryLabel.
    if constexpr (requires { record.categoryLabel; })
        record.categoryLabel[sizeof(record.categoryLabel) - 1] = 0;
    // The copy goes back even when fill fails. With a getter that writes nothing, only the last
    // byte of each text array can differ.
    std::memcpy(ptr, &record, sizeof(record));
    return ok ? 1 : 0;
}

// Out-of-range values become 0 instead of wrapping: 300 gives 0, where a bare cast would give 44.
unsigned char toByte(VstIntPtr v)
{
    return v >= 0 && v <= 255 ? static_cast<unsigned char>(v) : 0;
}

// The range is tested before the cast, because converting a NaN or an out-of-range float to an
// integer type is undefined. A fraction is dropped: 65.9 gives 65.
unsigned char toByte(float v)
{
    return std::isfinite(v) && v >= 0.0f && v <= 255.0f ? static_cast<unsigned char>(v) : 0;
}

}  // namespace

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams)
{
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Receives value once toInt32 has narrowed it; cases that use it answer 0 without calling the
    // virtual when value does not fit.
    VstInt32 v32 = 0;
    switch (opcode) {
    case effProcessEvents: {
        VstEvents* events = static_cast<VstEvents*>(ptr);
        if (!events || events->numEvents < 0)
            return 0;
        return processEvents(events);
    }
    case effCanBeAutomated:
        // The index test comes first, so an override reached from here sees only valid parameter
        // indices.
        return isParameterIndex(index) && canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        if (!isParameterIndex(index))
            return 0;
        // A null text is a question rather than a value, so it is passed on as null and kept away
        // from HostText, which needs a real pointer.
        if (!ptr)
            return string2parameter(index, nullptr) ? 1 : 0;
        // The temporary HostText lives until the call returns, so an override that wants to keep
        // the text must copy it.
        return string2parameter(index, HostText(ptr).text) ? 1 : 0;
    case effGetProgramNameIndexed:
        if (!ptr)
            return 0;
        // value carries the category and index the program. On a refusal the buffer is emptied, so
        // the host does not read stale bytes as a name.
        if (!toInt32(value, v32) || !isProgramIndex(index)) {
            *static_cast<char*>(ptr) = 0;
            return 0;
        }
        return answerText(ptr, kVstMaxProgNameLen,
                          [&](char* t) { return VstIntPtr(getProgramNameIndexed(v32, index, t) ? 1 : 0); });
    case effGetInputProperties:
    case effGetOutputProperties:
        // The index is held against the count of the side the opcode names: with 2 inputs, only
        // pins 0 and 1 pass.
        if (!ptr || index < 0 || index >= (opcode == effGetInputProperties ? cEffect.numInputs : cEffect.numOutputs))
            return 0;
        return answerRecord<VstPinProperties>(ptr, [&](VstPinProperties* p) {
            return opcode == effGetInputProperties ? getInputProperties(index, p) : getOutputProperties(index, p);
        });
    case effGetParameterProperties:
        if (!ptr || !isParameterIndex(index))
            return 0;
        return answerRecord<VstParameterProperties>(
            ptr, [&](VstParameterProperties* p) { return getParameterProperties(index, p); });
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetSpeakerArrangement:
        // The input arrangement travels as an integer in value and the output arrangement in ptr.
        return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                     static_cast<VstSpeakerArrangement*>(ptr))
                   ? 1
                   : 0;
    case effGetSpeakerArrangement: {
        auto** in = reinterpret_cast<VstSpeakerArrangement**>(value);
        auto** out = static_cast<VstSpeakerArrangement**>(ptr);
        if (!in || !out)
            return 0;
        *in = nullptr;
        *out = nullptr;
        // The host receives the pointers themselves, so an override must point them at
        // arrangements that outlive this call.
        return getSpeakerArrangement(in, out) ? 1 : 0;
    }
    case effSetBlockSizeAndSampleRate:
        // The qualified calls bypass virtual dispatch, so a subclass's dispatcher does not see
        // these as two separate opcodes. Both results are dropped and the answer is 0 either way.
        AudioEffect::dispatcher(effSetBlockSize, 0, value, nullptr, 0.0f);
        AudioEffect::dispatcher(effSetSampleRate, 0, 0, nullptr, opt);
        return 0;
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
        if (!ptr)
            return 0;
        return answerText(ptr, kVstMaxEffectNameLen, [&](char* t) { return VstIntPtr(getEffectName(t) ? 1 : 0); });
    case effGetVendorString:
        if (!ptr)
            return 0;
        return answerText(ptr, kVstMaxVendorStrLen, [&](char* t) { return VstIntPtr(getVendorString(t) ? 1 : 0); });
    case effGetProductString:
        if (!ptr)
            return 0;
        return answerText(ptr, kVstMaxProductStrLen,
                          [&](char* t) { return VstIntPtr(getProductString(t) ? 1 : 0); });
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        if (!ptr)
            return -1;
        return canDo(HostText(ptr).text);
    case effGetTailSize:
        return getGetTailSize();
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
        if (!editor)
            return 0;
        // index carries the character, value the virtual key and opt the modifiers. A key or
        // modifier outside 0 .. 255 arrives as 0, but the event is still delivered.
        VstKeyCode key{index, toByte(value), toByte(opt)};
        return (opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key)) ? 1 : 0;
    }
    case effSetEditKnobMode:
        if (!editor || !toInt32(value, v32))
            return 0;
        return editor->setKnobMode(v32) ? 1 : 0;
    case effBeginSetProgram:
        return beginSetProgram() ? 1 : 0;
    case effEndSetProgram:
        return endSetProgram() ? 1 : 0;
    case effShellGetNextPlugin:
        if (!ptr)
            return 0;
        // The getter's number is passed to the host unchanged next to the name; 0 ends the host's
        // enumeration.
        return answerText(ptr, kVstMaxProductStrLen, [&](char* t) { return VstIntPtr(getNextShellPlugin(t)); });
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    case effSetTotalSampleToProcess:
        if (!toInt32(value, v32))
            return 0;
        return setTotalSampleToProcess(v32);
    case effSetPanLaw:
        if (!toInt32(value, v32))
            return 0;
        return setPanLaw(v32, opt) ? 1 : 0;
    case effBeginLoadBank:
        // The host's record is passed on directly, not as a copy; a null one answers 0 without
        // reaching the virtual.
        return ptr ? beginLoadBank(static_cast<VstPatchChunkInfo*>(ptr)) : 0;
    case effBeginLoadProgram:
        return ptr ? beginLoadProgram(static_cast<VstPatchChunkInfo*>(ptr)) : 0;
    case effSetProcessPrecision:
        if (!toInt32(value, v32))
            return 0;
        return setProcessPrecision(v32) ? 1 : 0;
    case effGetNumMidiInputChannels:
        return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels:
        return getNumMidiOutputChannels();
    default:
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstInt32 AudioEffectX::processEvents(VstEvents* events)
{
    (void)events;
    return 0;
}

bool AudioEffectX::canParameterBeAutomated(VstInt32 index)
{
    (void)index;
    return true;
}

bool AudioEffectX::string2parameter(VstInt32 index, const char* text)
{
    (void)index;
    (void)text;
    return false;
}

bool AudioEffectX::getParameterProperties(VstInt32 index, VstParameterProperties* p)
{
    (void)index;
    (void)p;
    return false;
}

bool AudioEffectX::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text)
{
    (void)category;
    (void)index;
    (void)text;
    return false;
}

VstInt32 AudioEffectX::beginLoadBank(VstPatchChunkInfo* ptr)
{
    (void)ptr;
    // In this interface 0 means no opinion, while -1 refuses the bank and 1 accepts it.
    return 0;
}

VstInt32 AudioEffectX::beginLoadProgram(VstPatchChunkInfo* ptr)
{
    (void)ptr;
    return 0;
}

bool AudioEffectX::getInputProperties(VstInt32 index, VstPinProperties* properties)
{
    (void)index;
    (void)properties;
    return false;
}

bool AudioEffectX::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    (void)index;
    (void)properties;
    return false;
}

bool AudioEffectX::setSpeakerArrangement(VstSpeakerArrangement* pluginInput, VstSpeakerArrangement* pluginOutput)
{
    (void)pluginInput;
    (void)pluginOutput;
    return false;
}

// Both out-pointers must be valid. They are cleared here as well, so a direct caller that bypasses
// the dispatcher also gets null.
bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement** pluginInput, VstSpeakerArrangement** pluginOutput)
{
    *pluginInput = nullptr;
    *pluginOutput = nullptr;
    return false;
}

bool AudioEffectX::setBypass(bool onOff)
{
    (void)onOff;
    return false;
}

bool AudioEffectX::setProcessPrecision(VstInt32 precision)
{
    (void)precision;
    return false;
}

bool AudioEffectX::getEffectName(char* name)
{
    (void)name;
    return false;
}

bool AudioEffectX::getVendorString(char* text)
{
    (void)text;
    return false;
}

bool AudioEffectX::getProductString(char* text)
{
    (void)text;
    return false;
}

VstIntPtr AudioEffectX::vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void* ptrArg, float floatArg)
{
    (void)lArg;
    (void)lArg2;
    (void)ptrArg;
    (void)floatArg;
    return 0;
}

VstInt32 AudioEffectX::canDo(const char* text)
{
    (void)text;
    // 0 tells the host the answer is unknown; an override answers 1 for yes and -1 for no.
    return 0;
}

VstPlugCategory AudioEffectX::getPlugCategory()
{
    // Reads the flag that isSynth sets, so the category follows it without an override.
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

bool AudioEffectX::setPanLaw(VstInt32 type, float val)
{
    (void)type;
    (void)val;
    return false;
}

// Writes the terminator itself, so name must not be null; the 0 reports that there are no
// sub-plug-ins.
VstInt32 AudioEffectX::getNextShellPlugin(char* name)
{
    *name = 0;
    return 0;
}

// Pairs with endEdit: the host takes the automation calls between the two as one gesture on that
// parameter.
bool AudioEffectX::beginEdit(VstInt32 index)
{
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index)
{
    return callHost(audioMasterEndEdit, index) != 0;
}

bool AudioEffectX::ioChanged()
{
    return callHost(audioMasterIOChanged) != 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    // The width travels in the index argument and the height in value.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter)
{
    // The callback returns the address as an integer, so an answer of 0 becomes null and callers
    // must test for it before reading.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

bool AudioEffectX::wantEvents(VstInt32 filter)
{
    return callHost(audioMasterWantMidi, 0, filter) != 0;
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events)
{
    return events && callHost(audioMasterProcessEvents, 0, 0, events) != 0;
}

bool AudioEffectX::updateDisplay()
{
    return callHost(audioMasterUpdateDisplay) != 0;
}

bool AudioEffectX::askHostText(VstInt32 opcode, char* text, size_t size)
{
    if (!text)
        return false;
    // The host writes into a zeroed scratch buffer larger than the documented size.
    char scratch[kTextScratchSize] = {};
    const bool ok = callHost(opcode, 0, 0, scratch) != 0;
    // Ends the text even if the host filled the whole scratch buffer.
    scratch[sizeof(scratch) - 1] = 0;
    // When the host answers 0, anything it left in scratch is dropped and the caller gets an empty
    // text.
    copyTextToHost(text, ok ? scratch : "", size);
    return ok;
}

bool AudioEffectX::getHostVendorString(char* text)
{
    return askHostText(audioMasterGetVendorString, text, kVstMaxVendorStrLen);
}

bool AudioEffectX::getHostProductString(char* text)
{
    return askHostText(audioMasterGetProductString, text, kVstMaxProductStrLen);
}

VstInt32 AudioEffectX::getHostVendorVersion()
{
    VstInt32 version = 0;
    // An answer that does not fit 32 bits is reported as 0, the same as no answer.
    return toInt32(callHost(audioMasterGetVendorVersion), version) ? version : 0;
}

VstIntPtr AudioEffectX::hostVendorSpecific(VstInt32 lArg1, VstIntPtr lArg2, void* ptrArg, float floatArg)
{
    return callHost(audioMasterVendorSpecific, lArg1, lArg2, ptrArg, floatArg);
}

VstInt32 AudioEffectX::canHostDo(const char* text)
{
    if (!text)
        return -1;
    // The cast is there only because callHost takes a plain void pointer.
    const VstIntPtr answer = callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text));
    // Reduces the answer to its sign, so a host that returns 5 still yields 1.
    return answer > 0 ? 1 : answer < 0 ? -1 : 0;
}

VstInt32 AudioEffectX::getHostLanguage()
{
    VstInt32 language = 0;
    return toInt32(callHost(audioMasterGetLanguage), language) ? language : 0;
}

void* AudioEffectX::getDirectory()
{
    return reinterpret_cast<void*>(callHost(audioMasterGetDirectory));
}

double AudioEffectX::updateSampleRate()
{
    const VstIntPtr rate = callHost(audioMasterGetSampleRate);
    // The range is checked on the integer before the conversion to float. An answer of 0, as
    // without a callback, keeps the current rate, while 48000 goes through the virtual
    // setSampleRate so overrides notice the change.
    if (rate >= static_cast<VstIntPtr>(kMinSampleRate) && rate <= static_cast<VstIntPtr>(kMaxSampleRate))
        setSampleRate(static_cast<float>(rate));
    return sampleRate;
}

VstInt32 AudioEffectX::updateBlockSize()
{
    const VstIntPtr size = callHost(audioMasterGetBlockSize);
    // Compared at full width before narrowing, so a huge answer cannot wrap into a plausible size;
    // the accepted range is 1 .. 1048576.
    if (size > 0 && size <= kMaxBlockSize)
        setBlockSize(static_cast<VstInt32>(size));
    return blockSize;
}

VstInt32 AudioEffectX::getInputLatency()
{
    VstInt32 latency = 0;
    return toInt32(callHost(audioMasterGetInputLatency), latency) ? latency : 0;
}

VstInt32 AudioEffectX::getOutputLatency()
{
    VstInt32 latency = 0;
    return toInt32(callHost(audioMasterGetOutputLatency), latency) ? latency : 0;
}

VstInt32 AudioEffectX::getCurrentProcessLevel()
{
    VstInt32 level = 0;
    // The fallback 0 is also the interface's value for an unknown process level.
    return toInt32(callHost(audioMasterGetCurrentProcessLevel), level) ? level : 0;
}

VstInt32 AudioEffectX::getAutomationState()
{
    VstInt32 state = 0;
    // Here too the fallback has a meaning of its own: 0 stands for automation state not supported
    // by the host.
    return toInt32(callHost(audioMasterGetAutomationState), state) ? state : 0;
}
