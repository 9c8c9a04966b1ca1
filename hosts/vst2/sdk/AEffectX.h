/*
 * These are the records and number sets that opcodes carry behind their pointer and integer
 * arguments. Event lists and speaker arrangements have variable length: a count, then an array
 * whose declared size is only nominal. The event structs begin with the same four fields, so a
 * reader checks type and then casts the VstEvent pointer to the matching struct. Several records
 * carry flags that tell which of their other fields hold a value, and those have to be tested
 * first. Texts sit inside the records as fixed arrays, whereas a sysex dump is only pointed to.
 */
#pragma once

// The extended VST 2.4 records: events, time information, pin and parameter
// properties, speaker arrangements, the editor rectangle and key codes, plug-in
// categories and the canDo texts. Binary layouts as the host sees them.

#include "hosts/vst2/sdk/AEffect.h"

// The name, label and category lengths size arrays inside the records below, so changing one moves
// every field behind it and breaks the layout shared with the host.
enum VstStringConstantsX : VstInt32 {
    kVstMaxNameLen = 64,        // MIDI names, speaker names
    kVstMaxLabelLen = 64,       // VstParameterProperties and VstPinProperties labels
    kVstMaxShortLabelLen = 8,   // their short labels
    kVstMaxCategLabelLen = 24,  // VstParameterProperties category label
    kVstMaxFileNameLen = 100,
};

#pragma pack(push, 8)

// ---- Events

enum VstEventTypes : VstInt32 {
    kVstMidiType = 1,
    kVstAudioType = 2,      // deprecated
    kVstVideoType = 3,      // deprecated
    kVstParameterType = 4,  // deprecated
    kVstTriggerType = 5,    // deprecated
    kVstSysExType = 6,
};

// The common view of an event, 32 bytes long. Only the first four fields mean the same for every
// type; data is a placeholder for what the specific struct holds there.
struct VstEvent {
    VstInt32 type;         // VstEventTypes
    VstInt32 byteSize;     // size of the event without type and byteSize
    // In sample frames: 441 at 44100 Hz is 10 ms after the start of the block.
    VstInt32 deltaFrames;  // offset into the current block
    VstInt32 flags;
    char data[16];
};

// numEvents entries; the array runs past its declared two elements.
struct VstEvents {
    VstInt32 numEvents;
    VstIntPtr reserved;
    // The entries are pointers, so events of different sizes can share a list. For n events
    // allocate sizeof(VstEvents) plus (n - 2) pointers: ten events on a 64-bit target need 32 + 8
    // * 8 = 96 bytes.
    VstEvent* events[2];
};

enum VstMidiEventFlags : VstInt32 {
    kVstMidiEventIsRealtime = 1 << 0,
};

// Exactly as large as VstEvent, 32 bytes.
struct VstMidiEvent {
    VstInt32 type;         // kVstMidiType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;        // VstMidiEventFlags
    VstInt32 noteLength;
    VstInt32 noteOffset;
    // Where char is signed, a status byte such as 0x90 reads as -112, so convert to unsigned char
    // before comparing or shifting.
    char midiData[4];      // 1 to 3 MIDI bytes, the fourth is 0
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// 48 bytes on a 64-bit target and thus longer than VstEvent; copying one through the generic type
// would cut off sysexDump.
struct VstMidiSysexEvent {
    VstInt32 type;         // kVstSysExType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    // The length comes from dumpBytes alone, since a dump may contain zero bytes and has no
    // terminator. Copying the struct copies the pointer, not the bytes.
    char* sysexDump;
    VstIntPtr resvd2;
};

// ---- Time information

enum VstTimeInfoFlags : VstInt32 {
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    // From here on each bit vouches for fields of VstTimeInfo; without the bit, the field's
    // content means nothing.
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

// Codes, not rates: 1 stands for 25 fps. The values skip 8 and 9, so they can't index a dense
// table.
enum VstSmpteFrameRate : VstInt32 {
    kVstSmpte24fps = 0,
    kVstSmpte25fps = 1,
    kVstSmpte2997fps = 2,
    kVstSmpte30fps = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    kVstSmpte239fps = 10,
    kVstSmpte249fps = 11,
    kVstSmpte599fps = 12,
    kVstSmpte60fps = 13,
};

// samplePos counts samples and ppqPos counts quarter notes. At a steady 120 beats per minute and
// 44100 Hz, with quarter-note beats, sample 44100 is one second in and ppqPos is 2.0.
struct VstTimeInfo {
    double samplePos;       // always valid
    double sampleRate;      // always valid
    double nanoSeconds;     // kVstNanosValid
    double ppqPos;          // kVstPpqPosValid: musical position in quarter notes
    double tempo;           // kVstTempoValid: beats per minute
    double barStartPos;     // kVstBarsValid
    double cycleStartPos;   // kVstCyclePosValid
    double cycleEndPos;     // kVstCyclePosValid
    VstInt32 timeSigNumerator;    // kVstTimeSigValid
    VstInt32 timeSigDenominator;  // kVstTimeSigValid
    VstInt32 smpteOffset;         // kVstSmpteValid
    VstInt32 smpteFrameRate;      // VstSmpteFrameRate
    VstInt32 samplesToNextClock;  // kVstClockValid
    VstInt32 flags;               // VstTimeInfoFlags
};

// ---- Speakers

enum VstSpeakerArrangementType : VstInt32 {
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    kSpeakerArrMono = 0,
    kSpeakerArrStereo = 1,
    kSpeakerArrStereoSurround = 2,
    kSpeakerArrStereoCenter = 3,
    kSpeakerArrStereoSide = 4,
    kSpeakerArrStereoCLfe = 5,
    kSpeakerArr30Cine = 6,
    kSpeakerArr30Music = 7,
    kSpeakerArr31Cine = 8,
    kSpeakerArr31Music = 9,
    kSpeakerArr40Cine = 10,
    kSpeakerArr40Music = 11,
    kSpeakerArr41Cine = 12,
    kSpeakerArr41Music = 13,
    kSpeakerArr50 = 14,
    kSpeakerArr51 = 15,
    kSpeakerArr60Cine = 16,
    kSpeakerArr60Music = 17,
    kSpeakerArr61Cine = 18,
    kSpeakerArr61Music = 19,
    kSpeakerArr70Cine = 20,
    kSpeakerArr70Music = 21,
    kSpeakerArr71Cine = 22,
    kSpeakerArr71Music = 23,
    kSpeakerArr80Cine = 24,
    kSpeakerArr80Music = 25,
    kSpeakerArr81Cine = 26,
    kSpeakerArr81Music = 27,
    kSpeakerArr102 = 28,
    // Counts the arrangements 0 to 28; the two negative values are not included and must be
    // handled before indexing a table.
    kNumSpeakerArr = 29,
};

enum VstSpeakerType : VstInt32 {
    kSpeakerUndefined = 0x7fffffff,
    kSpeakerM = 0,
    kSpeakerL = 1,
    kSpeakerR = 2,
    kSpeakerC = 3,
    kSpeakerLfe = 4,
    kSpeakerLs = 5,
    kSpeakerRs = 6,
    kSpeakerLc = 7,
    kSpeakerRc = 8,
    kSpeakerS = 9,
    // The same number as kSpeakerS, so a switch can't have a case for both.
    kSpeakerCs = kSpeakerS,
    kSpeakerSl = 10,
    kSpeakerSr = 11,
    kSpeakerTm = 12,
    kSpeakerTfl = 13,
    kSpeakerTfc = 14,
    kSpeakerTfr = 15,
    kSpeakerTrl = 16,
    kSpeakerTrc = 17,
    kSpeakerTrr = 18,
    kSpeakerLfe2 = 19,
};

struct VstSpeakerProperties {
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[kVstMaxNameLen];
    VstInt32 type;          // VstSpeakerType
    char future[28];
};

// numChannels entries; the array runs past its declared eight elements.
struct VstSpeakerArrangement {
    // Each speaker takes 112 bytes, and the eight declared ones make 904 bytes in all. Ten
    // channels need 904 + 2 * 112 = 1128.
    VstInt32 type;          // VstSpeakerArrangementType
    VstInt32 numChannels;
    VstSpeakerProperties speakers[8];
};

// ---- Pins and parameters

enum VstPinPropertiesFlags : VstInt32 {
    // kVstPinIsStereo marks the first pin of a pair, and kVstPinUseSpeaker says that
    // arrangementType is filled in.
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

struct VstPinProperties {
    char label[kVstMaxLabelLen];
    VstInt32 flags;             // VstPinPropertiesFlags
    VstInt32 arrangementType;   // VstSpeakerArrangementType
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

// These bits tell the host which fields of VstParameterProperties to read: integer range, float
// steps, integer steps, display index, and the category fields.
enum VstParameterFlags : VstInt32 {
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6,
};

struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    VstInt32 flags;             // VstParameterFlags
    VstInt32 minInteger;
    VstInt32 maxInteger;
    VstInt32 stepInteger;
    VstInt32 largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    VstInt16 displayIndex;
    VstInt16 category;          // 0: none, else category index + 1
    VstInt16 numParametersInCategory;
    VstInt16 reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};

// ---- Programs and banks

struct VstPatchChunkInfo {
    VstInt32 version;
    VstInt32 pluginUniqueID;
    VstInt32 pluginVersion;
    VstInt32 numElements;       // programs of a bank, parameters of a program
    char future[48];
};

// ---- Editor

struct ERect {
    // The order is top, left, bottom, right, unlike the Windows RECT, which starts with left. An
    // editor 600 wide and 400 high at the origin is 0, 0, 400, 600.
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

struct VstKeyCode {
    VstInt32 character;
    unsigned char virt;         // VstVirtualKey
    unsigned char modifier;     // VstModifierKey
};

// Bits that combine; all four fit the unsigned char of VstKeyCode::modifier.
enum VstModifierKey : VstInt32 {
    MODIFIER_SHIFT = 1 << 0,
    MODIFIER_ALTERNATE = 1 << 1,
    MODIFIER_COMMAND = 1 << 2,
    MODIFIER_CONTROL = 1 << 3,
};

#pragma pack(pop)

// ---- Enumerations of values passed by number

enum VstPlugCategory : VstInt32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategAnalysis = 3,
    kPlugCategMastering = 4,
    kPlugCategSpacializer = 5,
    kPlugCategRoomFx = 6,
    kPlugSurroundFx = 7,
    kPlugCategRestoration = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell = 10,
    kPlugCategGenerator = 11,
    kPlugCategMaxCount = 12,
};

enum VstProcessPrecision : VstInt32 {
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64 = 1,
};

enum VstProcessLevels : VstInt32 {
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser = 1,
    kVstProcessLevelRealtime = 2,
    kVstProcessLevelPrefetch = 3,
    kVstProcessLevelOffline = 4,
};

// These are plain numbers, not bits: read and write together is 4, so test for equality.
enum VstAutomationStates : VstInt32 {
    kVstAutomationUnsupported = 0,
    kVstAutomationOff = 1,
    kVstAutomationRead = 2,
    kVstAutomationWrite = 3,
    kVstAutomationReadWrite = 4,
};

// Counting starts at 1, which keeps a host's 0 for an unanswered request apart from a language.
enum VstHostLanguage : VstInt32 {
    kVstLangEnglish = 1,
    kVstLangGerman = 2,
    kVstLangFrench = 3,
    kVstLangItalian = 4,
    kVstLangSpanish = 5,
    kVstLangJapanese = 6,
};

enum VstPanLawType : VstInt32 {
    kLinearPanLaw = 0,
    kEqualPowerPanLaw = 1,
};

// ---- canDo texts

namespace PlugCanDos {
// Compare these by content, not by address, since the text arrives from another binary.
constexpr const char* canDoSendVstEvents = "sendVstEvents";
constexpr const char* canDoSendVstMidiEvent = "sendVstMidiEvent";
constexpr const char* canDoReceiveVstEvents = "receiveVstEvents";
constexpr const char* canDoReceiveVstMidiEvent = "receiveVstMidiEvent";
constexpr const char* canDoReceiveVstTimeInfo = "receiveVstTimeInfo";
constexpr const char* canDoOffline = "offline";
constexpr const char* canDoMidiProgramNames = "midiProgramNames";
constexpr const char* canDoBypass = "bypass";
}  // namespace PlugCanDos

namespace HostCanDos {
// The same texts as in PlugCanDos, but about the host: here sendVstEvents says that the host sends
// events to the plug-in.
constexpr const char* canDoSendVstEvents = "sendVstEvents";
constexpr const char* canDoSendVstMidiEvent = "sendVstMidiEvent";
constexpr const char* canDoSendVstTimeInfo = "sendVstTimeInfo";
constexpr const char* canDoReceiveVstEvents = "receiveVstEvents";
constexpr const char* canDoReceiveVstMidiEvent = "receiveVstMidiEvent";
constexpr const char* canDoReportConnectionChanges = "reportConnectionChanges";
constexpr const char* canDoAcceptIOChanges = "acceptIOChanges";
constexpr const char* canDoSizeWindow = "sizeWindow";
constexpr const char* canDoOffline = "offline";
constexpr const char* canDoOpenFileSelector = "openFileSelector";
constexpr const char* canDoCloseFileSelector = "closeFileSelector";
constexpr const char* canDoStartStopProcess = "startStopProcess";
constexpr const char* canDoShellCategory = "shellCategory";
constexpr const char* canDoSendVstMidiEventFlagIsRealtime = "sendVstMidiEventFlagIsRealtime";
}  // namespace HostCanDos
