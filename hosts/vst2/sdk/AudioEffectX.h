#pragma once

#include "hosts/vst2/sdk/AudioEffect.h"

// The VST 2.x extensions: events, parameter and pin properties, names and
// versions, vendor requests, canDo, and the host calls that go with them.
// Output texts of the getters go through a kTextScratchSize buffer and reach
// the host cut to the documented size (effect name 31 characters, vendor and
// product 63, program names 23, parameter texts 7).
class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // ---- Called by the host through the dispatcher

    // events is never null and numEvents is not negative; entries may be null.
    virtual VstInt32 processEvents(VstEvents* events);
    virtual bool canParameterBeAutomated(VstInt32 index);
    // text may be null (the host asks whether texts are accepted).
    virtual bool string2parameter(VstInt32 index, const char* text);
    virtual bool getParameterProperties(VstInt32 index, VstParameterProperties* p);
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);

    virtual bool beginSetProgram() { return false; }
    virtual bool endSetProgram() { return false; }
    virtual VstInt32 beginLoadBank(VstPatchChunkInfo* ptr);
    virtual VstInt32 beginLoadProgram(VstPatchChunkInfo* ptr);

    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties);
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties);
    // Either arrangement may be null.
    virtual bool setSpeakerArrangement(VstSpeakerArrangement* pluginInput, VstSpeakerArrangement* pluginOutput);
    // Both out-pointers are set to null before the call.
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** pluginInput, VstSpeakerArrangement** pluginOutput);
    virtual bool setBypass(bool onOff);
    virtual bool setProcessPrecision(VstInt32 precision);
    virtual VstInt32 getNumMidiInputChannels() { return 0; }
    virtual VstInt32 getNumMidiOutputChannels() { return 0; }

    virtual bool getEffectName(char* name);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void* ptrArg, float floatArg);
    // text is never null: the dispatcher answers -1 to a null text itself.
    virtual VstInt32 canDo(const char* text);
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    // Synth for an effect with effFlagsIsSynth, else unknown.
    virtual VstPlugCategory getPlugCategory();
    virtual VstInt32 getGetTailSize() { return 0; }

    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }
    virtual VstInt32 setTotalSampleToProcess(VstInt32 value) { return value; }
    virtual bool setPanLaw(VstInt32 type, float val);
    virtual VstInt32 getNextShellPlugin(char* name);

    // ---- Calls to the host (0, false or null without a host callback)

    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);
    virtual bool ioChanged();
    virtual bool sizeWindow(VstInt32 width, VstInt32 height);
    // The host's time information for the flags asked (VstTimeInfoFlags), or null.
    virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
    virtual bool wantEvents(VstInt32 filter = 1);
    virtual bool sendVstEventsToHost(VstEvents* events);
    virtual bool updateDisplay();
    // text holds kVstMaxVendorStrLen / kVstMaxProductStrLen bytes; it gets the
    // host's text cut to fit (empty when the host has none).
    virtual bool getHostVendorString(char* text);
    virtual bool getHostProductString(char* text);
    virtual VstInt32 getHostVendorVersion();
    virtual VstIntPtr hostVendorSpecific(VstInt32 lArg1, VstIntPtr lArg2, void* ptrArg, float floatArg);
    // 1 the host can, -1 it cannot, 0 it does not know (a null text: -1).
    virtual VstInt32 canHostDo(const char* text);
    virtual VstInt32 getHostLanguage();
    virtual void* getDirectory();
    // Asks the host and keeps an answer inside the accepted range.
    virtual double updateSampleRate();
    virtual VstInt32 updateBlockSize();
    virtual VstInt32 getInputLatency();
    virtual VstInt32 getOutputLatency();
    virtual VstInt32 getCurrentProcessLevel();
    virtual VstInt32 getAutomationState();

    virtual void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
    virtual void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }

private:
    bool askHostText(VstInt32 opcode, char* text, size_t size);
};

// The i-th event of a host's list when it is a MIDI event, else null (a null
// list, an index outside the list, a null entry or another type).
inline const VstMidiEvent* getMidiEvent(const VstEvents* events, VstInt32 i)
{
    if (!events || i < 0 || i >= events->numEvents)
        return nullptr;
    const VstEvent* const* list = events->events;  // runs past its declared size
    const VstEvent* e = list[i];
    if (!e || e->type != kVstMidiType)
        return nullptr;
    return reinterpret_cast<const VstMidiEvent*>(e);
}
