#pragma once

#include <cstddef>

#include "hosts/vst2/sdk/AEffEditor.h"
#include "hosts/vst2/sdk/AEffectX.h"

// The core of a VST 2.4 plug-in object: it owns the effect record the host
// holds, turns the record's C entry points into virtual calls and wraps the
// host's callback.
//
// Host input is untrusted. The entry points refuse null pointers, indices
// outside the parameter or program range, sample rates and block sizes outside
// a sane range, and never let an exception reach the host. Texts go to the
// host through a scratch buffer of kTextScratchSize bytes (the getters may
// write up to kTextScratchSize - 1 characters) and are cut to the size the
// interface documents for the opcode. A host block longer than the block size
// the host set reaches process and processReplacing in pieces of at most that
// size (1024 until the host sets one).
class AudioEffect {
public:
    static constexpr size_t kTextScratchSize = 256;
    static constexpr float kMinSampleRate = 1000.0f;
    static constexpr float kMaxSampleRate = 1536000.0f;
    static constexpr VstInt32 kMaxBlockSize = 1 << 20;
    // Channel count up to which a block longer than the block size is split.
    static constexpr VstInt32 kMaxSplitChannels = 32;

    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // The object behind a record, or null for a null record, a foreign magic
    // or an empty object pointer.
    static AudioEffect* fromAEffect(AEffect* effect);

    // Host opcodes; effClose deletes this object.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}

    // Parameters: the host's values are normalised 0 .. 1 (finite, clamped).
    virtual void setParameter(VstInt32 index, float value);
    virtual float getParameter(VstInt32 index);
    // setParameter, then the host's automation call.
    virtual void setParameterAutomated(VstInt32 index, float value);

    // Accumulating process (deprecated by the interface): adds to outputs.
    virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames);
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    // Not announced unless canDoubleReplacing; writes silence.
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames);

    // Programs. Text getters receive a kTextScratchSize buffer.
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual void setProgramName(const char* name);
    virtual void getProgramName(char* name);

    virtual void getParameterLabel(VstInt32 index, char* label);
    virtual void getParameterDisplay(VstInt32 index, char* text);
    virtual void getParameterName(VstInt32 index, char* text);

    // Chunks: none unless programsAreChunks.
    virtual VstInt32 getChunk(void** data, bool isPreset = false);
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false);

    virtual void setSampleRate(float newSampleRate) { sampleRate = newSampleRate; }
    virtual void setBlockSize(VstInt32 newBlockSize) { blockSize = newBlockSize; }
    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }

    // Host calls.
    virtual VstInt32 getMasterVersion();
    virtual VstInt32 getCurrentUniqueId();
    virtual void masterIdle();

    // Values announced in the record.
    virtual void setUniqueID(VstInt32 iD) { cEffect.uniqueID = iD; }
    virtual void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs > 0 ? inputs : 0; }
    virtual void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs > 0 ? outputs : 0; }
    virtual void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    virtual void canDoubleReplacing(bool state = true) { setFlag(effFlagsCanDoubleReplacing, state); }
    virtual void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    virtual void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay > 0 ? delay : 0; }
    // Counts fixed after construction (the host reads them after the entry point).
    void setNumParams(VstInt32 count);
    void setNumPrograms(VstInt32 count);
    VstInt32 getNumParams() const { return numParams; }
    VstInt32 getNumPrograms() const { return numPrograms; }

    // Takes ownership; sets or clears effFlagsHasEditor. A previous editor is deleted.
    virtual void setEditor(AEffEditor* newEditor);
    virtual AEffEditor* getEditor() { return editor; }
    virtual AEffect* getAeffect() { return &cEffect; }

    // Buffer size (terminator included) assumed for the host's parameter
    // texts: kVstMaxParamStrLen unless a subclass knows its host passes more;
    // kept within kVstMaxParamStrLen .. kTextScratchSize.
    void setParameterTextSize(size_t size);
    size_t getParameterTextSize() const { return parameterTextSize; }

    bool isParameterIndex(VstInt32 index) const { return index >= 0 && index < numParams; }
    bool isProgramIndex(VstInt32 index) const { return index >= 0 && index < numPrograms; }

    // Text helpers: copy at most maxLen characters and terminate, so dst holds
    // maxLen + 1 bytes. A null src gives an empty text; a null dst does nothing.
    static char* vst_strncpy(char* dst, const char* src, size_t maxLen);
    static char* vst_strncat(char* dst, const char* src, size_t maxLen);

    // Value texts of at most maxLen characters (text holds maxLen + 1 bytes).
    // dB2string takes a gain factor (0 and below: "-oo"); Hz2string and
    // Ms2string take a length in samples at the current sample rate.
    virtual void dB2string(float value, char* text, VstInt32 maxLen);
    virtual void Hz2string(float samples, char* text, VstInt32 maxLen);
    virtual void Ms2string(float samples, char* text, VstInt32 maxLen);
    virtual void float2string(float value, char* text, VstInt32 maxLen);
    virtual void int2string(VstInt32 value, char* text, VstInt32 maxLen);

protected:
    // The host's callback; 0 when there is none.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    void setFlag(VstInt32 flag, bool state);

    // Copies a text into a host buffer of hostSize bytes, cut and terminated.
    static void copyTextToHost(void* host, const char* text, size_t hostSize);
    // Runs a text getter on a zeroed scratch buffer and passes the text on to
    // the host's buffer (not null) of hostSize bytes; answers the getter's result.
    template <typename Fill>
    static VstIntPtr answerText(void* host, size_t hostSize, Fill fill)
    {
        char text[kTextScratchSize] = {};
        const VstIntPtr result = fill(text);
        text[kTextScratchSize - 1] = 0;
        copyTextToHost(host, text, hostSize);
        return result;
    }
    // A host value as a 32-bit int, when it is one.
    static bool toInt32(VstIntPtr value, VstInt32& out);

    float sampleRate = 44100.0f;
    AEffEditor* editor = nullptr;
    audioMasterCallback audioMaster;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 curProgram = 0;
    VstInt32 blockSize = 1024;
    AEffect cEffect;
    size_t parameterTextSize = kVstMaxParamStrLen;

private:
    friend struct AudioEffectEntryPoints;

    // Splits a host block longer than the block size into pieces.
    template <typename Sample, typename Call>
    void runSplit(Sample** inputs, Sample** outputs, VstInt32 sampleFrames, Call call);

    float* splitInputs[kMaxSplitChannels] = {};
    float* splitOutputs[kMaxSplitChannels] = {};
    double* splitInputsDouble[kMaxSplitChannels] = {};
    double* splitOutputsDouble[kMaxSplitChannels] = {};
};
