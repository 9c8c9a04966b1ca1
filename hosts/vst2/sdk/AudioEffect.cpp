/*
 * Turns the host's C calls on an AEffect record into virtual calls on the AudioEffect behind it,
 * and carries the effect's own requests back through callHost. The constructor fills the record
 * with static entry points and a pointer to the object, which fromAEffect later recovers. Opcodes
 * go to dispatcher; audio goes through run and then runSplit, which cuts long blocks to blockSize.
 * Parameter and program counts are held both in the object and in the record, so they must change
 * through their setters. effClose destroys object and record together and has to be the last call.
 */
#include "hosts/vst2/sdk/AudioEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

// The record's C entry points. None lets an exception reach the host.
struct AudioEffectEntryPoints {
    // effClose deletes the effect inside this call, so nothing here may use it after dispatcher
    // returns. An exception gives 0, the same answer as an opcode that is not handled.
    static VstIntPtr VSTCALLBACK dispatch(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                          float opt)
    {
        try {
            AudioEffect* effect = AudioEffect::fromAEffect(e);
            return effect ? effect->dispatcher(opcode, index, value, ptr, opt) : 0;
        } catch (...) {
            return 0;
        }
    }

    static void VSTCALLBACK setParameter(AEffect* e, VstInt32 index, float value)
    {
        try {
            AudioEffect* effect = AudioEffect::fromAEffect(e);
            // std::clamp would pass NaN through, because every comparison with it is false, so
            // non-finite values are dropped before clamping. A finite 1.3 becomes 1.0, while
            // infinity is ignored.
            if (!effect || !effect->isParameterIndex(index) || !std::isfinite(value))
                return;
            effect->setParameter(index, std::clamp(value, 0.0f, 1.0f));
        } catch (...) {
        }
    }

    static float VSTCALLBACK getParameter(AEffect* e, VstInt32 index)
    {
        try {
            AudioEffect* effect = AudioEffect::fromAEffect(e);
            if (!effect || !effect->isParameterIndex(index))
                return 0.0f;
            return effect->getParameter(index);
        } catch (...) {
            return 0.0f;
        }
    }

    // Whether the host's channel lists can be used: no null list or channel.
    template <typename Sample>
    static bool validChannels(Sample** list, VstInt32 count)
    {
        // With no channels a null list is acceptable, for example the inputs of a synth.
        if (count <= 0)
            return true;
        if (!list)
            return false;
        for (VstInt32 c = 0; c < count; ++c)
            if (!list[c])
                return false;
        return true;
    }

    // Null channels are skipped, so callers need not validate the list first.
    template <typename Sample>
    static void clearOutputs(Sample** outputs, VstInt32 count, VstInt32 frames)
    {
        if (!outputs)
            return;
        for (VstInt32 c = 0; c < count; ++c)
            if (outputs[c])
                std::fill(outputs[c], outputs[c] + frames, Sample(0));
    }

    // replacing: unusable inputs give silent outputs; accumulating: nothing.
    template <typename Sample, typename Call>
    static void run(AEffect* e, Sample** inputs, Sample** outputs, VstInt32 frames, bool replacing, Call call)
    {
        try {
            AudioEffect* effect = AudioEffect::fromAEffect(e);
            if (!effect || frames <= 0)
                return;
            // The host passes no channel counts with its lists, so the record's numbers decide how
            // many pointers are read.
            const VstInt32 numInputs = effect->cEffect.numInputs;
            const VstInt32 numOutputs = effect->cEffect.numOutputs;
            // Outputs are checked before inputs: silence can be written only once every output
            // channel is known to exist.
            if (!validChannels(outputs, numOutputs))
                return;
            if (!validChannels(inputs, numInputs)) {
                if (replacing)
                    clearOutputs(outputs, numOutputs, frames);
                return;
            }
            // The lambda may run several times for one host block, each time with a shorter piece,
            // so call must not assume it sees the whole block.
            effect->runSplit(inputs, outputs, frames, [&](Sample** in, Sample** out, VstInt32 n) {
                call(effect, in, out, n);
            });
        } catch (...) {
        }
    }

    static void VSTCALLBACK process(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
    {
        run(e, inputs, outputs, frames, false,
            [](AudioEffect* effect, float** in, float** out, VstInt32 n) { effect->process(in, out, n); });
    }

    static void VSTCALLBACK processReplacing(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
    {
        run(e, inputs, outputs, frames, true,
            [](AudioEffect* effect, float** in, float** out, VstInt32 n) { effect->processReplacing(in, out, n); });
    }

    static void VSTCALLBACK processDoubleReplacing(AEffect* e, double** inputs, double** outputs, VstInt32 frames)
    {
        run(e, inputs, outputs, frames, true, [](AudioEffect* effect, double** in, double** out, VstInt32 n) {
            effect->processDoubleReplacing(in, out, n);
        });
    }
};

namespace {

// For a parameter index out of range the host still reads its buffer, so it gets an empty text
// instead of leftovers.
void writeEmpty(void* ptr)
{
    if (ptr)
        *static_cast<char*>(ptr) = 0;
}

}  // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(std::max<VstInt32>(numPrograms, 0)),
      numParams(std::max<VstInt32>(numParams, 0))
{
    // Has to come before the assignments below. It leaves the flags, the reserved fields and the
    // unused function and data pointers at zero.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = &AudioEffectEntryPoints::dispatch;
    cEffect.process = &AudioEffectEntryPoints::process;
    cEffect.setParameter = &AudioEffectEntryPoints::setParameter;
    cEffect.getParameter = &AudioEffectEntryPoints::getParameter;
    // Inside the constructor the bare name is the argument; this-> picks the member, already
    // raised to at least 0. An argument of -1 is thus published as 0.
    cEffect.numPrograms = this->numPrograms;
    cEffect.numParams = this->numParams;
    cEffect.numInputs = 2;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    // Stored as an AudioEffect pointer, the type fromAEffect casts back to. Storing a derived
    // pointer could give a different address under multiple inheritance.
    cEffect.object = this;
    cEffect.version = 1;
    cEffect.processReplacing = &AudioEffectEntryPoints::processReplacing;
    cEffect.processDoubleReplacing = &AudioEffectEntryPoints::processDoubleReplacing;
}

AudioEffect::~AudioEffect()
{
    // The derived part of the effect is already gone here, so an editor's destructor must not rely
    // on overrides in the derived effect.
    delete editor;
    cEffect.magic = 0;
    cEffect.object = nullptr;
}

AudioEffect* AudioEffect::fromAEffect(AEffect* effect)
{
    if (!effect || effect->magic != kEffectMagic)
        return nullptr;
    return static_cast<AudioEffect*>(effect->object);
}

// Checks the raw arguments of each opcode and converts them before calling the virtual method.
// What 0 means depends on the opcode: effSetProgram returns it even on success, effSetSampleRate
// only on refusal.
VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    VstInt32 v32 = 0;
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        // An editor left open by the host goes before the object it shows.
        if (editor && editor->isOpen())
            editor->close();
        // Called while the derived object is whole; a virtual call from the base destructor would
        // no longer reach its override.
        close();
        // Needs an object created with new. No member may be touched after this line.
        delete this;
        return 1;
    case effSetProgram:
        // value is 64 bits wide on 64-bit targets. A plain cast would turn 0x100000001 into
        // program 1; toInt32 refuses it.
        if (toInt32(value, v32) && isProgramIndex(v32))
            setProgram(v32);
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName: {
        if (!ptr)
            return 0;
        char name[kVstMaxProgNameLen] = {};
        // Reads at most 23 characters, so the host's text need not be terminated within the limit;
        // the zeroed array supplies the terminator.
        std::memcpy(name, ptr, strnlen(static_cast<const char*>(ptr), kVstMaxProgNameLen - 1));
        setProgramName(name);
        return 0;
    }
    case effGetProgramName:
        if (!ptr)
            return 0;
        return answerText(ptr, kVstMaxProgNameLen, [&](char* t) {
            getProgramName(t);
            return VstIntPtr(0);
        });
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
        if (!ptr)
            return 0;
        if (!isParameterIndex(index)) {
            writeEmpty(ptr);
            return 0;
        }
        return answerText(ptr, parameterTextSize, [&](char* t) {
            if (opcode == effGetParamLabel)
                getParameterLabel(index, t);
            else if (opcode == effGetParamDisplay)
                getParameterDisplay(index, t);
            else
                getParameterName(index, t);
            return VstIntPtr(0);
        });
    case effSetSampleRate:
        // NaN compares false with both limits and would slip through the range test, hence the
        // separate check.
        if (!std::isfinite(opt) || opt < kMinSampleRate || opt > kMaxSampleRate)
            return 0;
        setSampleRate(opt);
        return 1;
    case effSetBlockSize:
        if (!toInt32(value, v32) || v32 <= 0 || v32 > kMaxBlockSize)
            return 0;
        setBlockSize(v32);
        return 1;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect: {
        if (!editor || !ptr)
            return 0;
        ERect** rect = static_cast<ERect**>(ptr);
        *rect = nullptr;
        // Success needs both a true result and a rectangle. The pointer is cleared beforehand, so
        // an editor that returns true without setting it still gives 0.
        return editor->getRect(rect) && *rect ? 1 : 0;
    }
    case effEditOpen:
        if (!editor || !ptr)
            return 0;
        return editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor)
            editor->idle();
        return 0;
    case effIdentify:
        // A fixed number, 0x4E764566.
        return CCONST('N', 'v', 'E', 'f');
    case effGetChunk: {
        if (!ptr)
            return 0;
        void** data = static_cast<void**>(ptr);
        *data = nullptr;
        // The host receives only an address, so the data behind it has to outlive this call; a
        // local buffer in getChunk would not do.
        const VstInt32 size = getChunk(data, index != 0);
        // Size and pointer count only together; if either is missing, both are reported as none.
        if (size <= 0 || !*data) {
            *data = nullptr;
            return 0;
        }
        return size;
    }
    case effSetChunk:
        if (!ptr || !toInt32(value, v32) || v32 <= 0)
            return 0;
        return setChunk(ptr, v32, index != 0);
    default:
        return 0;
    }
}

void AudioEffect::setParameter(VstInt32 index, float value)
{
    (void)index;
    (void)value;
}

float AudioEffect::getParameter(VstInt32 index)
{
    (void)index;
    return 0.0f;
}

// The effect changes first, so it already has the new value if the host reads it back during the
// callback. The value is not clamped on this path, so callers keep it within 0 to 1.
void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    (void)inputs;
    (void)outputs;
    (void)sampleFrames;
}

void AudioEffect::processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames)
{
    (void)inputs;
    // Silence for effects without 64-bit processing; otherwise the host would play whatever its
    // buffers held.
    AudioEffectEntryPoints::clearOutputs(outputs, cEffect.numOutputs, sampleFrames);
}

void AudioEffect::setProgramName(const char* name)
{
    (void)name;
}

void AudioEffect::getProgramName(char* name)
{
    *name = 0;
}

void AudioEffect::getParameterLabel(VstInt32 index, char* label)
{
    (void)index;
    *label = 0;
}

void AudioEffect::getParameterDisplay(VstInt32 index, char* text)
{
    (void)index;
    *text = 0;
}

void AudioEffect::getParameterName(VstInt32 index, char* text)
{
    (void)index;
    *text = 0;
}

VstInt32 AudioEffect::getChunk(void** data, bool isPreset)
{
    (void)data;
    (void)isPreset;
    return 0;
}

VstInt32 AudioEffect::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    (void)data;
    (void)byteSize;
    (void)isPreset;
    return 0;
}

VstInt32 AudioEffect::getMasterVersion()
{
    VstInt32 version = 0;
    // Without a host callback callHost gives 0, so 0 also stands for no answer.
    return toInt32(callHost(audioMasterVersion), version) ? version : 0;
}

VstInt32 AudioEffect::getCurrentUniqueId()
{
    VstInt32 id = 0;
    return toInt32(callHost(audioMasterCurrentId), id) ? id : 0;
}

void AudioEffect::masterIdle()
{
    callHost(audioMasterIdle);
}

void AudioEffect::setNumParams(VstInt32 count)
{
    numParams = std::max<VstInt32>(count, 0);
    cEffect.numParams = numParams;
}

void AudioEffect::setNumPrograms(VstInt32 count)
{
    numPrograms = std::max<VstInt32>(count, 0);
    cEffect.numPrograms = numPrograms;
    // With program 7 current, shrinking to 4 programs selects 0. This sets the number only and
    // does not call setProgram.
    if (curProgram >= numPrograms)
        curProgram = 0;
}

void AudioEffect::setParameterTextSize(size_t size)
{
    // A size of 5 is raised to 8, since hosts provide at least kVstMaxParamStrLen; the upper bound
    // is kTextScratchSize.
    parameterTextSize = std::clamp<size_t>(size, kVstMaxParamStrLen, kTextScratchSize);
}

void AudioEffect::setEditor(AEffEditor* newEditor)
{
    // The effect takes ownership. Setting the same editor again must not delete it, and null
    // removes the editor and clears the flag.
    if (newEditor != editor)
        delete editor;
    editor = newEditor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

bool AudioEffect::toInt32(VstIntPtr value, VstInt32& out)
{
    // On failure out keeps its old value.
    if (value < std::numeric_limits<VstInt32>::min() || value > std::numeric_limits<VstInt32>::max())
        return false;
    out = static_cast<VstInt32>(value);
    return true;
}

void AudioEffect::copyTextToHost(void* host, const char* text, size_t hostSize)
{
    if (!host || hostSize == 0)
        return;
    char* dst = static_cast<char*>(host);
    // hostSize includes the terminator: with 8, "Resonance" arrives as "Resonan". A null text
    // becomes an empty one.
    const size_t n = text ? strnlen(text, hostSize - 1) : 0;
    if (n > 0)
        std::memcpy(dst, text, n);
    dst[n] = 0;
}

template <typename Sample, typename Call>
void AudioEffect::runSplit(Sample** inputs, Sample** outputs, VstInt32 sampleFrames, Call call)
{
    const VstInt32 numInputs = cEffect.numInputs;
    const VstInt32 numOutputs = cEffect.numOutputs;
    // The block goes through whole if it fits, if no block size is set, or if there are more
    // channels than the pointer arrays hold. In the last case the callee can see more than
    // blockSize frames.
    if (sampleFrames <= blockSize || blockSize <= 0 || numInputs > kMaxSplitChannels ||
        numOutputs > kMaxSplitChannels) {
        call(inputs, outputs, sampleFrames);
        return;
    }
    Sample** in;
    Sample** out;
    // The piece pointers live in member arrays, so splitting allocates nothing, but two threads
    // must not process the same effect at once.
    if constexpr (std::is_same_v<Sample, float>) {
        in = splitInputs;
        out = splitOutputs;
    } else {
        in = splitInputsDouble;
        out = splitOutputsDouble;
    }
    for (VstInt32 done = 0; done < sampleFrames;) {
        // 1000 frames with a blockSize of 512 give pieces of 512 and 488, the second starting at
        // offset 512.
        const VstInt32 n = std::min(blockSize, sampleFrames - done);
        for (VstInt32 c = 0; c < numInputs; ++c)
            in[c] = inputs[c] + done;
        for (VstInt32 c = 0; c < numOutputs; ++c)
            out[c] = outputs[c] + done;
        // With zero channels on a side nothing was written to the member array, so the host's own
        // list is passed on.
        call(numInputs > 0 ? in : inputs, numOutputs > 0 ? out : outputs, n);
        done += n;
    }
}

// Unlike copyTextToHost, maxLen leaves out the terminator: dst needs maxLen + 1 bytes.
char* AudioEffect::vst_strncpy(char* dst, const char* src, size_t maxLen)
{
    if (!dst)
        return dst;
    const size_t n = src ? strnlen(src, maxLen) : 0;
    if (n > 0)
        std::memcpy(dst, src, n);
    dst[n] = 0;
    return dst;
}

char* AudioEffect::vst_strncat(char* dst, const char* src, size_t maxLen)
{
    if (!dst)
        return dst;
    const size_t used = strnlen(dst, maxLen);
    // maxLen limits the whole result, not the appended part as in strncat. With maxLen 7, "Gain"
    // plus " dBFS" leaves room for three characters and gives "Gain dB".
    const size_t n = src ? strnlen(src, maxLen - used) : 0;
    if (n > 0)
        std::memcpy(dst + used, src, n);
    dst[used + n] = 0;
    return dst;
}

namespace {

// Formats into text of maxLen + 1 bytes; a value too wide shows as "#".
void formatInto(char* text, VstInt32 maxLen, const char* format, double value)
{
    if (!text || maxLen < 0)
        return;
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof(buffer), format, value);
    // snprintf returns the full length needed, which exposes a value that doesn't fit. With maxLen
    // 7, 12345.67 needs 8 characters and shows as "#", because a cut number would read as a
    // different value.
    if (n < 0 || n > maxLen)
        AudioEffect::vst_strncpy(text, maxLen > 0 ? "#" : "", static_cast<size_t>(maxLen));
    else
        AudioEffect::vst_strncpy(text, buffer, static_cast<size_t>(maxLen));
}

}  // namespace

void AudioEffect::dB2string(float value, char* text, VstInt32 maxLen)
{
    // Written as a negation so that NaN is caught along with zero and negative values, for which
    // the logarithm has no finite result.
    if (!(value > 0.0f)) {
        if (text && maxLen >= 0)
            vst_strncpy(text, "-oo", static_cast<size_t>(maxLen));
        return;
    }
    // A gain of 0.5 gives -6.02, and 1.0 gives 0.00.
    formatInto(text, maxLen, "%.2f", 20.0 * std::log10(static_cast<double>(value)));
}

void AudioEffect::Hz2string(float samples, char* text, VstInt32 maxLen)
{
    // Takes a period in samples: 100 at 44100 Hz shows as 441.00. Zero, negative and NaN periods
    // show as 0.00, which avoids the division.
    formatInto(text, maxLen, "%.2f", samples > 0.0f ? sampleRate / static_cast<double>(samples) : 0.0);
}

void AudioEffect::Ms2string(float samples, char* text, VstInt32 maxLen)
{
    // 441 samples at 44100 Hz show as 10.00.
    formatInto(text, maxLen, "%.2f", static_cast<double>(samples) * 1000.0 / sampleRate);
}

void AudioEffect::float2string(float value, char* text, VstInt32 maxLen)
{
    formatInto(text, maxLen, "%.2f", value);
}

void AudioEffect::int2string(VstInt32 value, char* text, VstInt32 maxLen)
{
    // A double holds every 32-bit integer exactly, so the shared formatter loses no digits.
    formatInto(text, maxLen, "%.0f", value);
}
