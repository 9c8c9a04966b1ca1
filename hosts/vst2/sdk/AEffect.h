/*
 * Host and plug-in meet through one plain struct of numbers and function pointers, so neither side
 * needs the other's C++ types. The host reads counts and flags straight from the record and sends
 * most requests as an opcode through dispatcher, where index, value, ptr and opt mean whatever
 * that opcode defines. Requests the other way go through an audioMasterCallback with the same
 * argument shape. Audio blocks and parameter values have function pointers of their own.
 * Separately built binaries share these numbers, so field order and enumerator values must stay as
 * they are.
 */
#pragma once

// The effect record of the VST 2.4 C interface and its opcodes: the binary
// layout a host sees (Windows x64: 8-byte packing, 32-bit ints, pointer-sized
// VstIntPtr). Only fixed-width and pointer types are used, so the layout is the
// same on every 64-bit target.

#include <cstdint>

using VstInt16 = int16_t;
using VstInt32 = int32_t;
using VstInt64 = int64_t;
using VstIntPtr = intptr_t;

#if defined(_WIN32)
// The calling convention is part of the contract: on 32-bit Windows a mismatch would unbalance the
// stack, while x64 compilers accept the keyword and ignore it.
#define VSTCALLBACK __cdecl
// C linkage keeps the exported name unmangled, so a host can look the function up by its plain
// name.
#define VST_EXPORT extern "C" __declspec(dllexport)
#else
#define VSTCALLBACK
// Default visibility keeps the symbol exported even when the library is built with hidden
// visibility.
#define VST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Four characters as one 32-bit number, the first in the highest byte.
constexpr VstInt32 CCONST(char a, char b, char c, char d)
{
    // Each character passes through uint8_t first, because a negative char would otherwise
    // sign-extend and overwrite the higher bytes. The shifts are done unsigned so that a first
    // character above 0x7f does not overflow a signed int.
    return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                                 (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                                 (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                                 static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

// The bytes 56 73 74 50 give 0x56737450. AudioEffect::fromAEffect compares a record's magic with
// this before it uses object.
constexpr VstInt32 kEffectMagic = CCONST('V', 's', 't', 'P');
constexpr VstInt32 kVstVersion = 2400;

// Declared ahead because the function types below take a pointer to the record, while the record
// itself holds pointers of those types.
struct AEffect;

using audioMasterCallback = VstIntPtr(VSTCALLBACK*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                    VstIntPtr value, void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr(VSTCALLBACK*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                      VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc = void(VSTCALLBACK*)(AEffect* effect, float** inputs, float** outputs,
                                              VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void(VSTCALLBACK*)(AEffect* effect, double** inputs, double** outputs,
                                                    VstInt32 sampleFrames);
using AEffectSetParameterProc = void(VSTCALLBACK*)(AEffect* effect, VstInt32 index, float parameter);
using AEffectGetParameterProc = float(VSTCALLBACK*)(AEffect* effect, VstInt32 index);

#pragma pack(push, 8)

struct AEffect {
    VstInt32 magic;                       // kEffectMagic
    AEffectDispatcherProc dispatcher;     // host to plug-in opcodes
    AEffectProcessProc process;           // accumulating process (deprecated)
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;                       // VstAEffectFlags
    VstIntPtr resvd1;                     // reserved for the host, 0
    VstIntPtr resvd2;                     // reserved for the host, 0
    VstInt32 initialDelay;                // latency in samples
    VstInt32 realQualities;               // deprecated
    VstInt32 offQualities;                // deprecated
    float ioRatio;                        // deprecated
    void* object;                         // the AudioEffect behind the record
    void* user;                           // free for the host
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    // Spare room at the end; a field added to the record has to take its bytes from here, or the
    // size changes.
    char future[56];
};

#pragma pack(pop)

// One bit each, combined in AEffect::flags. Bits 6 and 7 have no name here.
enum VstAEffectFlags : VstInt32 {
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,          // deprecated
    effFlagsHasVu = 1 << 2,            // deprecated
    effFlagsCanMono = 1 << 3,          // deprecated
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsExtIsAsync = 1 << 10,      // deprecated
    effFlagsExtHasBuffer = 1 << 11,    // deprecated
    // This bit, not the pointer, announces 64-bit audio: the AudioEffect constructor fills
    // processDoubleReplacing for every effect and leaves the flags at 0.
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Host to plug-in opcodes (dispatcher).
enum AEffectOpcodes : VstInt32 {
    effOpen = 0,
    // AudioEffect answers by deleting itself, and the record is a member of it, so the AEffect
    // pointer is dead once this call returns.
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,                       // deprecated
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    // A non-zero value resumes processing, 0 suspends it.
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditDraw = 16,                   // deprecated
    effEditMouse = 17,                  // deprecated
    effEditKey = 18,                    // deprecated
    effEditIdle = 19,
    effEditTop = 20,                    // deprecated
    effEditSleep = 21,                  // deprecated
    effIdentify = 22,                   // deprecated
    // ptr is a void** that receives the address of the data, and the return value is its size in
    // bytes. A non-zero index asks for the current program alone, 0 for the whole bank.
    effGetChunk = 23,
    effSetChunk = 24,

    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetNumProgramCategories = 28,    // deprecated
    effGetProgramNameIndexed = 29,
    effCopyProgram = 30,                // deprecated
    effConnectInput = 31,               // deprecated
    effConnectOutput = 32,              // deprecated
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effGetCurrentPosition = 36,         // deprecated
    effGetDestinationBuffer = 37,       // deprecated
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42,
    effSetBlockSizeAndSampleRate = 43,  // deprecated
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetErrorText = 46,               // deprecated
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    // ptr is one of the PlugCanDos texts. By convention 1 means yes, -1 no and 0 not known.
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,                       // deprecated
    effGetIcon = 54,                    // deprecated
    effSetViewPosition = 55,            // deprecated
    effGetParameterProperties = 56,
    effKeysRequired = 57,               // deprecated
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Plug-in to host opcodes (audioMasterCallback).
enum AudioMasterOpcodes : VstInt32 {
    // index is the parameter and opt its new value; AudioEffect::setParameterAutomated sends this
    // after changing the parameter itself.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,                 // deprecated
    // The numbering jumps from 4 to 6, which is why every value is written out instead of being
    // left to count up.
    audioMasterWantMidi = 6,                     // deprecated
    // value is a mask of the VstTimeInfoFlags wanted. The answer is a VstTimeInfo pointer carried
    // in the VstIntPtr, or 0 if the host has none.
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterSetTime = 9,                      // deprecated
    audioMasterTempoAt = 10,                     // deprecated
    audioMasterGetNumAutomatableParameters = 11, // deprecated
    audioMasterGetParameterQuantization = 12,    // deprecated
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,                    // deprecated
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,             // deprecated
    audioMasterGetNextPlug = 21,                 // deprecated
    audioMasterWillReplaceOrAccumulate = 22,     // deprecated
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,         // deprecated
    audioMasterGetOutputSpeakerArrangement = 31, // deprecated
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,                     // deprecated
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterOpenWindow = 39,                  // deprecated
    audioMasterCloseWindow = 40,                 // deprecated
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    // Opens a gesture on the parameter in index, such as a knob being held; audioMasterEndEdit
    // with the same index has to close it.
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
    audioMasterEditFile = 47,                    // deprecated
    audioMasterGetChunkFile = 48,                // deprecated
    audioMasterGetInputSpeakerArrangement = 49,  // deprecated
};

// Buffer sizes, terminator included, of the texts the host asks for.
enum VstStringConstants : VstInt32 {
    // 23 characters and the terminator; the dispatcher reads no more than 23 from the host's text
    // for effSetProgramName.
    kVstMaxProgNameLen = 24,    // effGetProgramName, effSetProgramName, effGetProgramNameIndexed
    // Leaves 7 visible characters. AudioEffect uses it as the lower bound for its own parameter
    // text size.
    kVstMaxParamStrLen = 8,     // effGetParamLabel, effGetParamDisplay, effGetParamName
    kVstMaxVendorStrLen = 64,   // effGetVendorString, audioMasterGetVendorString
    kVstMaxProductStrLen = 64,  // effGetProductString, audioMasterGetProductString
    kVstMaxEffectNameLen = 32,  // effGetEffectName
};
