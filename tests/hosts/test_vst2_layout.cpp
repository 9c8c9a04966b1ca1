// Binary layout of the VST 2.4 records as a 64-bit host sees them.

#include <cstddef>

#include "hosts/vst2/sdk/AEffectX.h"

// Pins the memory layout of the plug-in records at compile time: field offsets, whole sizes and a
// sample of enumeration values. There is nothing to run, because a mismatch stops the build at the
// assertion that names the field. The pointer size comes first, since the offsets that follow
// assume eight-byte pointers with natural alignment. Most gaps between neighbouring offsets give a
// field's size, and where they are larger than the field they show padding that a packed build
// would lose.
static_assert(sizeof(void*) == 8, "the layout below is the 64-bit one");
// VstIntPtr has to be as wide as a pointer, because the same slot carries either a number or an
// address.
static_assert(sizeof(VstInt32) == 4 && sizeof(VstInt16) == 2 && sizeof(VstIntPtr) == 8);

// The first letter sits in the highest byte: 0x56 'V', 0x73 's', 0x74 't', 0x50 'P'. In
// little-endian memory the bytes therefore read 50 74 73 56.
static_assert(kEffectMagic == 0x56737450, "'VstP'");

static_assert(offsetof(AEffect, magic) == 0);
// A function pointer needs eight-byte alignment, so four bytes of padding follow the four-byte
// magic.
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
// The flags end at 60, and the pointer-sized reserved field moves up to 64. With one-byte packing
// this offset and those after it would shift.
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, realQualities) == 84);
static_assert(offsetof(AEffect, offQualities) == 88);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(offsetof(AEffect, future) == 136);
// The tail starts at 136 and the record ends at 192, which leaves 56 bytes for future. Adding a
// field means taking its bytes from there, or the size changes.
static_assert(sizeof(AEffect) == 192);

static_assert(offsetof(VstEvent, type) == 0);
static_assert(offsetof(VstEvent, byteSize) == 4);
static_assert(offsetof(VstEvent, deltaFrames) == 8);
static_assert(offsetof(VstEvent, flags) == 12);
static_assert(offsetof(VstEvent, data) == 16);
// Data starts at 16, so a generic event has 16 bytes of payload after its header.
static_assert(sizeof(VstEvent) == 32);

static_assert(offsetof(VstEvents, numEvents) == 0);
static_assert(offsetof(VstEvents, reserved) == 8);
static_assert(offsetof(VstEvents, events) == 16);
// The declared array has room for two pointers, 16 + 2 * 8 = 32. A list of five events needs 16 +
// 5 * 8 = 56 bytes, so sizeof must not be used to allocate longer lists.
static_assert(sizeof(VstEvents) == 32);

// deltaFrames and flags sit where VstEvent has them, so the common header can be read before the
// kind of event is known.
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiEvent, flags) == 12);
static_assert(offsetof(VstMidiEvent, noteLength) == 16);
static_assert(offsetof(VstMidiEvent, noteOffset) == 20);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
// Four single-byte fields fill 28 to 31 and end the record at 32 with no padding.
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(offsetof(VstMidiEvent, noteOffVelocity) == 29);
static_assert(offsetof(VstMidiEvent, reserved1) == 30);
static_assert(offsetof(VstMidiEvent, reserved2) == 31);
static_assert(sizeof(VstMidiEvent) == sizeof(VstEvent));

static_assert(offsetof(VstMidiSysexEvent, dumpBytes) == 16);
static_assert(offsetof(VstMidiSysexEvent, resvd1) == 24);
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 32);
static_assert(offsetof(VstMidiSysexEvent, resvd2) == 40);
// A sysex event is 16 bytes longer than VstEvent. Copying it by sizeof(VstEvent) would stop at 32,
// just before the sysexDump pointer.
static_assert(sizeof(VstMidiSysexEvent) == 48);

// Eight doubles fill 0 to 63, then six four-byte fields fill 64 to 87. The total of 88 is a
// multiple of eight, so no tail padding is needed.
static_assert(offsetof(VstTimeInfo, samplePos) == 0);
static_assert(offsetof(VstTimeInfo, sampleRate) == 8);
static_assert(offsetof(VstTimeInfo, nanoSeconds) == 16);
static_assert(offsetof(VstTimeInfo, ppqPos) == 24);
static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, barStartPos) == 40);
static_assert(offsetof(VstTimeInfo, cycleStartPos) == 48);
static_assert(offsetof(VstTimeInfo, cycleEndPos) == 56);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, timeSigDenominator) == 68);
static_assert(offsetof(VstTimeInfo, smpteOffset) == 72);
static_assert(offsetof(VstTimeInfo, smpteFrameRate) == 76);
static_assert(offsetof(VstTimeInfo, samplesToNextClock) == 80);
static_assert(offsetof(VstTimeInfo, flags) == 84);
static_assert(sizeof(VstTimeInfo) == 88);
// 0x600 is bits 9 and 10 together, 0x200 + 0x400.
static_assert((kVstTempoValid | kVstPpqPosValid) == 0x600);

static_assert(offsetof(VstPinProperties, label) == 0);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, arrangementType) == 68);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(offsetof(VstPinProperties, future) == 80);
// 64 bytes of label, two four-byte fields, 8 bytes of short label and 48 bytes of future add up to
// 128.
static_assert(sizeof(VstPinProperties) == 128);

static_assert(offsetof(VstParameterProperties, stepFloat) == 0);
static_assert(offsetof(VstParameterProperties, smallStepFloat) == 4);
static_assert(offsetof(VstParameterProperties, largeStepFloat) == 8);
static_assert(offsetof(VstParameterProperties, label) == 12);
// Three floats take 12 bytes and the label 64, which gives 76.
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, minInteger) == 80);
static_assert(offsetof(VstParameterProperties, maxInteger) == 84);
static_assert(offsetof(VstParameterProperties, stepInteger) == 88);
static_assert(offsetof(VstParameterProperties, largeStepInteger) == 92);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, displayIndex) == 104);
static_assert(offsetof(VstParameterProperties, category) == 106);
static_assert(offsetof(VstParameterProperties, numParametersInCategory) == 108);
static_assert(offsetof(VstParameterProperties, reserved) == 110);
// Four 16-bit fields run from 104 to 111, so the category label starts at 112 without padding and
// has 24 bytes up to future.
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);
static_assert(offsetof(VstParameterProperties, future) == 136);
static_assert(sizeof(VstParameterProperties) == 152);

static_assert(offsetof(VstSpeakerProperties, azimuth) == 0);
static_assert(offsetof(VstSpeakerProperties, name) == 16);
static_assert(offsetof(VstSpeakerProperties, type) == 80);
static_assert(offsetof(VstSpeakerProperties, future) == 84);
static_assert(sizeof(VstSpeakerProperties) == 112);
static_assert(offsetof(VstSpeakerArrangement, numChannels) == 4);
static_assert(offsetof(VstSpeakerArrangement, speakers) == 8);
// The speakers are stored inline, eight records of 112 bytes after an eight-byte header, 904 bytes
// in all.
static_assert(sizeof(VstSpeakerArrangement) == 8 + 8 * 112);

static_assert(sizeof(VstPatchChunkInfo) == 64);

static_assert(offsetof(ERect, top) == 0);
static_assert(offsetof(ERect, left) == 2);
static_assert(offsetof(ERect, bottom) == 4);
static_assert(offsetof(ERect, right) == 6);
static_assert(sizeof(ERect) == 8);

static_assert(offsetof(VstKeyCode, character) == 0);
static_assert(offsetof(VstKeyCode, virt) == 4);
static_assert(offsetof(VstKeyCode, modifier) == 5);
// The fields end at 6, and the four-byte alignment of character rounds the size up to 8.
static_assert(sizeof(VstKeyCode) == 8);

// Published numbers across the whole opcode range (gaps included).
static_assert(effClose == 1 && effMainsChanged == 12 && effEditIdle == 19 && effSetChunk == 24);
// Where an enumerator takes its number by counting on from the one before, a dropped entry shifts
// those after it. Checks spread over the range notice that.
static_assert(effProcessEvents == 25 && effGetInputProperties == 33 && effGetPlugCategory == 35);
static_assert(effSetBypass == 44 && effGetEffectName == 45 && effVendorSpecific == 50 && effCanDo == 51);
static_assert(effGetVstVersion == 58 && effBeginSetProgram == 67 && effStartProcess == 71);
static_assert(effGetNumMidiOutputChannels == 79);
static_assert(audioMasterVersion == 1 && audioMasterWantMidi == 6 && audioMasterGetTime == 7);
static_assert(audioMasterIOChanged == 13 && audioMasterSizeWindow == 15 && audioMasterGetVendorString == 32);
static_assert(audioMasterCanDo == 37 && audioMasterUpdateDisplay == 42 && audioMasterBeginEdit == 43);
static_assert(audioMasterEndEdit == 44);
// Each flag is a single bit, here bits 0, 4 and 5, so they can be combined in AEffect::flags.
static_assert(effFlagsHasEditor == 1 && effFlagsCanReplacing == 16 && effFlagsProgramChunks == 32);
static_assert(effFlagsIsSynth == 256 && effFlagsCanDoubleReplacing == 4096);
static_assert(kPlugCategRoomFx == 6 && kSpeakerArrStereo == 1 && kVstMidiType == 1 && kVstSysExType == 6);
