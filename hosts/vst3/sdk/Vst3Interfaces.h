/*
 * Declares the pure virtual interfaces and plain records that a plug-in and its host exchange,
 * with almost no executable code. Every interface descends from FUnknown and carries its own
 * identifier, by which queryInterface finds it on an object. Control starts at the factory, which
 * creates components and controllers by class identifier. The host then configures an
 * IAudioProcessor and passes it one ProcessData per block, which points at the audio buffers,
 * parameter queues and event lists. Controllers report edits back through the handler interfaces,
 * and state moves through IBStream.
 */
#pragma once
// The VST 3 interfaces and records that the plug-in implements or calls. The order of the
// virtual operations inside each interface is the binary contract; never reorder them.
// Records use natural alignment, as 64-bit hosts lay them out.

#include "hosts/vst3/sdk/Vst3Base.h"

namespace Steinberg {

// Positions are 64-bit but each transfer count is a signed 32-bit number, so larger data needs
// several calls. The count pointers are optional; a caller that passes null cannot learn the
// length of a partial transfer.
class IBStream : public FUnknown {
public:
    // The mode says what pos is added to. In a 100-byte stream, pos -4 with kIBSeekEnd lands at
    // 96, while pos -4 with kIBSeekSet lies before the start.
    enum IStreamSeekMode { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
    virtual tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) = 0;
    virtual tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) = 0;
    virtual tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result = nullptr) = 0;
    virtual tresult PLUGIN_API tell(int64* pos) = 0;
    // The four words make up the 16-byte identifier. Both sides compare it byte for byte, so one
    // changed digit makes the interface impossible to find.
    VST3_INTERFACE_IID(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B)
};

// Shared life cycle of components and controllers: initialize comes before other use and terminate
// ends it, before the last reference is released.
class IPluginBase : public FUnknown {
public:
    virtual tresult PLUGIN_API initialize(FUnknown* context) = 0;
    virtual tresult PLUGIN_API terminate() = 0;
    VST3_INTERFACE_IID(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625)
};

// Text sits in fixed arrays rather than behind pointers, so the record can be copied across the
// module boundary with no question of ownership. Each text must fit with its terminator: vendor
// holds at most 63 characters. The arrays take 448 bytes, which puts flags at offset 448.
struct PFactoryInfo {
    // Bits to be combined: kComponentNonDiscardable with kUnicode gives 8 + 16 = 24. No enumerator
    // uses the value 4.
    enum FactoryFlags { kNoFlags = 0, kClassesDiscardable = 1, kLicenseCheck = 2, kComponentNonDiscardable = 8, kUnicode = 16 };
    enum { kURLSize = 256, kEmailSize = 128, kNameSize = 64 };
    char8 vendor[kNameSize];
    char8 url[kURLSize];
    char8 email[kEmailSize];
    int32 flags;
};

struct PClassInfo {
    enum ClassCardinality { kManyInstances = 0x7FFFFFFF };
    enum { kCategorySize = 32, kNameSize = 64 };
    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];
    char8 name[kNameSize];
};

// Repeats the PClassInfo fields first, at the same offsets, then adds its own: cid at 0,
// cardinality at 16, category at 20, name at 52 and classFlags at 116.
struct PClassInfo2 {
    enum { kVendorSize = 64, kVersionSize = 64, kSubCategoriesSize = 128 };
    TUID cid;
    int32 cardinality;
    char8 category[PClassInfo::kCategorySize];
    char8 name[PClassInfo::kNameSize];
    uint32 classFlags;
    char8 subCategories[kSubCategoriesSize];
    char8 vendor[kVendorSize];
    char8 version[kVersionSize];
    char8 sdkVersion[kVersionSize];
};

// Same field order as PClassInfo2, but name, vendor and the versions are UTF-16 and take twice the
// bytes. classFlags therefore moves from offset 116 to 180, so the two records can't be cast to
// each other. category and subCategories stay 8-bit.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char8 category[PClassInfo::kCategorySize];
    char16 name[PClassInfo::kNameSize];
    uint32 classFlags;
    char8 subCategories[PClassInfo2::kSubCategoriesSize];
    char16 vendor[PClassInfo2::kVendorSize];
    char16 version[PClassInfo2::kVersionSize];
    char16 sdkVersion[PClassInfo2::kVersionSize];
};

class IPluginFactory : public FUnknown {
public:
    virtual tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 PLUGIN_API countClasses() = 0;
    // Valid indices run from 0 to countClasses() - 1.
    virtual tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) = 0;
    // Both identifiers are typed as text but point at 16 raw bytes. They may contain zero bytes,
    // so compare them by length and never with string functions.
    virtual tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) = 0;
    VST3_INTERFACE_IID(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F)
};

// Deriving from IPluginFactory appends to its operation table. After the three FUnknown operations
// and the four inherited ones, getClassInfo2 takes slot 7, so a caller that knows just the base
// still finds its slots unchanged.
class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) = 0;
    VST3_INTERFACE_IID(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB)
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult PLUGIN_API setHostContext(FUnknown* context) = 0;
    VST3_INTERFACE_IID(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931)
};

// right and bottom are exclusive edges: left 10 and right 410 give a width of 400. Nothing orders
// the edges, so a reversed rectangle yields a negative width or height.
struct ViewRect {
    int32 left = 0;
    int32 top = 0;
    int32 right = 0;
    int32 bottom = 0;
    int32 getWidth() const { return right - left; }
    int32 getHeight() const { return bottom - top; }
};

// Compare this by content. The pointer a host passes comes from another module and will not equal
// this one.
constexpr FIDString kPlatformTypeHWND = "HWND";

// Needed because the view takes a frame in setFrame and the frame takes a view in resizeView, so
// one must be named before it is defined.
class IPlugFrame;

class IPlugView : public FUnknown {
public:
    virtual tresult PLUGIN_API isPlatformTypeSupported(FIDString type) = 0;
    // parent is an untyped native handle whose meaning depends on type; with kPlatformTypeHWND it
    // is a window handle. removed ends what attached began.
    virtual tresult PLUGIN_API attached(void* parent, FIDString type) = 0;
    virtual tresult PLUGIN_API removed() = 0;
    virtual tresult PLUGIN_API onWheel(float distance) = 0;
    virtual tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult PLUGIN_API getSize(ViewRect* size) = 0;
    virtual tresult PLUGIN_API onSize(ViewRect* newSize) = 0;
    virtual tresult PLUGIN_API onFocus(TBool state) = 0;
    virtual tresult PLUGIN_API setFrame(IPlugFrame* frame) = 0;
    virtual tresult PLUGIN_API canResize() = 0;
    // rect is both input and output: the view may change it to the nearest size it accepts.
    virtual tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) = 0;
    VST3_INTERFACE_IID(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29)
};

class IPlugFrame : public FUnknown {
public:
    // A request from the view that the host may refuse, so the caller must check the result before
    // treating newSize as its size.
    virtual tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) = 0;
    VST3_INTERFACE_IID(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3)
};

namespace Vst {

using String128 = TChar[128];
using CString = const char8*;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using CtrlNumber = int16;
using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using TSamples = int64;
using TQuarterNotes = double;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using KnobMode = int32;
using NoteExpressionTypeID = uint32;
using NoteExpressionValue = double;

constexpr UnitID kRootUnitId = 0;
constexpr UnitID kNoParentUnitId = -1;
constexpr ProgramListID kNoProgramListId = -1;
// All 32 bits set. HostComponentHandler uses it to mean that no parameter was given, so a real
// parameter must not have this identifier.
constexpr ParamID kNoParamId = 0xFFFFFFFF;

namespace SpeakerArr {
// Each speaker is one bit of a 64-bit mask. Mono has its own bit, 19, so kMono differs from an
// arrangement holding just the left speaker, although both count as one channel.
constexpr Speaker kSpeakerL = 1 << 0;
constexpr Speaker kSpeakerR = 1 << 1;
constexpr Speaker kSpeakerM = 1 << 19;
constexpr SpeakerArrangement kEmpty = 0;
constexpr SpeakerArrangement kMono = kSpeakerM;
constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
// Channels of an arrangement: one per speaker bit.
inline int32 getChannelCount(SpeakerArrangement arr)
{
    int32 n = 0;
    // arr & (arr - 1) clears the lowest set bit, so the loop runs once per speaker. For kStereo, 3
    // becomes 2 and then 0, giving 2; kEmpty skips the loop and gives 0.
    for (; arr != 0; arr &= arr - 1) ++n;
    return n;
}
}  // namespace SpeakerArr

// Class categories are matched as text and must fit PClassInfo::category. The longer one has 26
// characters, 27 bytes with its terminator, out of 32.
constexpr CString kVstAudioEffectClass = "Audio Module Class";
constexpr CString kVstComponentControllerClass = "Component Controller Class";
constexpr CString kVstVersionString = "VST 3.5.1";

namespace ViewType {
constexpr CString kEditor = "editor";
}

// These enumerations are unscoped and the matching parameter types are plain int32, so the
// compiler accepts any number. Receivers have to check the range themselves; kNumMediaTypes is the
// bound, not a media type.
enum MediaTypes { kAudio = 0, kEvent = 1, kNumMediaTypes = 2 };
enum BusDirections { kInput = 0, kOutput = 1 };
enum BusTypes { kMain = 0, kAux = 1 };
enum IoModes { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };
// Bits for the classFlags field of the class records.
enum ComponentFlags { kDistributable = 1 << 0, kSimpleModeSupported = 1 << 1 };
enum SymbolicSampleSizes { kSample32 = 0, kSample64 = 1 };
enum ProcessModes { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
constexpr uint32 kNoTail = 0;

struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
    enum BusFlags { kDefaultActive = 1 << 0 };
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

// A bus is addressed by media type, direction and index together, and indices restart at 0 for
// each pair: audio input 0 and audio output 0 are different buses.
class IComponent : public IPluginBase {
public:
    // Fills in the class identifier of the matching controller, which the host then creates
    // through the factory as a separate object.
    virtual tresult PLUGIN_API getControllerClassId(TUID classId) = 0;
    virtual tresult PLUGIN_API setIoMode(IoMode mode) = 0;
    virtual int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult PLUGIN_API setActive(TBool state) = 0;
    // The stream carries no field marks, so setState must read the same fields, in the same order
    // and widths, that getState wrote.
    virtual tresult PLUGIN_API setState(IBStream* state) = 0;
    virtual tresult PLUGIN_API getState(IBStream* state) = 0;
    VST3_INTERFACE_IID(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802)
};

struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    // Upper bound for ProcessData::numSamples, which lets buffers be allocated before processing
    // starts. Blocks may be shorter.
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels = 0;
    // Bit n marks channel n as silent, so a stereo bus with both channels silent has the value 3.
    uint64 silenceFlags = 0;
    // Both members share one pointer, and ProcessData::symbolicSampleSize tells which type is
    // meant. A union allows just one default initializer, which is enough to make either member
    // start as null.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64 = nullptr;
    };
};

struct FrameRate {
    enum FrameRateFlags { kPullDownRate = 1 << 0, kDropRate = 1 << 1 };
    uint32 framesPerSecond;
    uint32 flags;
};

struct Chord {
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct ProcessContext {
    // Mixes two kinds of bits: transport states, such as kPlaying, and Valid bits that say whether
    // a field below was filled in. Test the Valid bit before reading its field. A playing
    // transport with a known tempo has at least 2 + 1024 = 1026.
    enum StatesAndFlags {
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kProjectTimeMusicValid = 1 << 9,
        kTempoValid = 1 << 10,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTimeSigValid = 1 << 13,
        kSmpteValid = 1 << 14,
        kClockValid = 1 << 15,
        kContTimeValid = 1 << 17,
        kChordValid = 1 << 18,
    };
    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    TSamples continousTimeSamples;
    // Musical positions count quarter notes whatever the time signature: in steady 4/4 from zero,
    // the third bar starts at 8.0.
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

struct NoteOnEvent {
    int16 channel;
    int16 pitch;
    float tuning;
    float velocity;
    int32 length;
    int32 noteId;
};

// The fields are not in NoteOnEvent's order: velocity is at offset 4 here and at 8 there. Reading
// a note-off through the noteOn member would take its velocity for the tuning.
struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

// Holds a pointer, not the data. Copying the event, as a list of Event values does, leaves both
// copies pointing at the same bytes, which must outlive every reader. The text events below follow
// the same rule.
struct DataEvent {
    uint32 size;
    uint32 type;
    const uint8* bytes;
    enum DataTypes { kMidiSysEx = 0 };
};

struct PolyPressureEvent {
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};

struct NoteExpressionValueEvent {
    NoteExpressionTypeID typeId;
    int32 noteId;
    NoteExpressionValue value;
};

struct NoteExpressionTextEvent {
    NoteExpressionTypeID typeId;
    int32 noteId;
    uint32 textLen;
    const TChar* text;
};

struct ChordEvent {
    int16 root;
    int16 bassNote;
    int16 mask;
    // 16 bits wide here and in ScaleEvent, but 32 in NoteExpressionTextEvent, so a length moved
    // between them can be cut.
    uint16 textLen;
    const TChar* text;
};

struct ScaleEvent {
    int16 root;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

// The controller number is unsigned, so it can hold kAfterTouch (128) and kPitchBend (129); the
// signed value fields reach 127, the top of a MIDI data byte.
struct LegacyMIDICCOutEvent {
    uint8 controlNumber;
    int8 channel;
    int8 value;
    int8 value2;
};

// type selects the valid union member and must be checked before any is read. The fixed part ends
// at 20 and the union, which holds pointers and doubles, starts at 24. Its largest member takes 24
// bytes, so an event takes 48.
struct Event {
    int32 busIndex;
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;
    uint16 type;
    enum EventFlags { kIsLive = 1 << 0, kUserReserved1 = 1 << 14, kUserReserved2 = 1 << 15 };
    enum EventTypes {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kNoteExpressionValueEvent = 4,
        kNoteExpressionTextEvent = 5,
        kChordEvent = 6,
        kScaleEvent = 7,
        // The largest value the 16-bit type field can hold.
        kLegacyMIDICCOutEvent = 65535,
    };
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};

class IEventList : public FUnknown {
public:
    virtual int32 PLUGIN_API getEventCount() = 0;
    virtual tresult PLUGIN_API getEvent(int32 index, Event& e) = 0;
    virtual tresult PLUGIN_API addEvent(Event& e) = 0;
    VST3_INTERFACE_IID(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44)
};

class IParamValueQueue : public FUnknown {
public:
    virtual ParamID PLUGIN_API getParameterId() = 0;
    virtual int32 PLUGIN_API getPointCount() = 0;
    virtual tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    // index is an output. If points are kept sorted, adding offset 32 between 0 and 64 yields
    // index 1 and moves the later point to 2, so earlier indices don't survive an insertion.
    virtual tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
    VST3_INTERFACE_IID(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA)
};

class IParameterChanges : public FUnknown {
public:
    virtual int32 PLUGIN_API getParameterCount() = 0;
    // index is a position in the list, not a parameter identifier; the queue's getParameterId
    // gives the latter.
    virtual IParamValueQueue* PLUGIN_API getParameterData(int32 index) = 0;
    virtual IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) = 0;
    VST3_INTERFACE_IID(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D)
};

// The pointers default to null, and a host may leave out lists or the context, so process must
// test each before use. numSamples can be 0 when a host just delivers parameter changes.
struct ProcessData {
    int32 processMode = kRealtime;
    int32 symbolicSampleSize = kSample32;
    int32 numSamples = 0;
    int32 numInputs = 0;
    int32 numOutputs = 0;
    AudioBusBuffers* inputs = nullptr;
    AudioBusBuffers* outputs = nullptr;
    IParameterChanges* inputParameterChanges = nullptr;
    IParameterChanges* outputParameterChanges = nullptr;
    IEventList* inputEvents = nullptr;
    IEventList* outputEvents = nullptr;
    ProcessContext* processContext = nullptr;
};

// setupProcessing belongs before the component is activated; setProcessing(true) and the process
// calls follow activation. Stopping runs in reverse order.
class IAudioProcessor : public FUnknown {
public:
    virtual tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                  SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 PLUGIN_API getLatencySamples() = 0;
    virtual tresult PLUGIN_API setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult PLUGIN_API setProcessing(TBool state) = 0;
    // Runs on the audio thread under a deadline, so it should not allocate, lock or wait.
    virtual tresult PLUGIN_API process(ProcessData& data) = 0;
    virtual uint32 PLUGIN_API getTailSamples() = 0;
    VST3_INTERFACE_IID(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D)
};

class IAttributeList : public FUnknown {
public:
    using AttrID = const char*;
    virtual tresult PLUGIN_API setInt(AttrID id, int64 value) = 0;
    virtual tresult PLUGIN_API getInt(AttrID id, int64& value) = 0;
    virtual tresult PLUGIN_API setFloat(AttrID id, double value) = 0;
    virtual tresult PLUGIN_API getFloat(AttrID id, double& value) = 0;
    virtual tresult PLUGIN_API setString(AttrID id, const TChar* string) = 0;
    // The size is in bytes, not characters. A String128 buffer is 256 bytes and holds 127 UTF-16
    // units plus the terminator; passing 128 would offer just half of it.
    virtual tresult PLUGIN_API getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    // Hands out a pointer instead of filling a buffer, so a reader must copy whatever it wants to
    // keep.
    virtual tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
    VST3_INTERFACE_IID(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4)
};

class IMessage : public FUnknown {
public:
    virtual FIDString PLUGIN_API getMessageID() = 0;
    virtual void PLUGIN_API setMessageID(FIDString id) = 0;
    // The list belongs to the message: the caller gets no reference of its own and must not use
    // the list after the message is gone.
    virtual IAttributeList* PLUGIN_API getAttributes() = 0;
    VST3_INTERFACE_IID(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613)
};

class IConnectionPoint : public FUnknown {
public:
    virtual tresult PLUGIN_API connect(IConnectionPoint* other) = 0;
    virtual tresult PLUGIN_API disconnect(IConnectionPoint* other) = 0;
    virtual tresult PLUGIN_API notify(IMessage* message) = 0;
    VST3_INTERFACE_IID(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1)
};

class IHostApplication : public FUnknown {
public:
    virtual tresult PLUGIN_API getName(String128 name) = 0;
    // On success obj receives a reference that the caller must release.
    virtual tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) = 0;
    VST3_INTERFACE_IID(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5)
};

struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Counts steps, not values: 0 means continuous, 1 a switch, and 4 gives five values at 0,
    // 0.25, 0.5, 0.75 and 1.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
    enum ParameterFlags {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };
};

// One restartComponent call can carry several bits: changed values with changed latency is 4 + 8 =
// 12.
enum RestartFlags {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
    kNoteExpressionChanged = 1 << 6,
    kIoTitlesChanged = 1 << 7,
    kPrefetchableSupportChanged = 1 << 8,
    kRoutingInfoChanged = 1 << 9,
};

class IComponentHandler : public FUnknown {
public:
    // Opens a gesture for one parameter: performEdit calls follow, and endEdit with the same
    // identifier closes it.
    virtual tresult PLUGIN_API beginEdit(ParamID id) = 0;
    virtual tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult PLUGIN_API endEdit(ParamID id) = 0;
    virtual tresult PLUGIN_API restartComponent(int32 flags) = 0;
    VST3_INTERFACE_IID(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6)
};

class IComponentHandler2 : public FUnknown {
public:
    virtual tresult PLUGIN_API setDirty(TBool state) = 0;
    // A default argument comes from the static type of the call. Through this interface the name
    // may be left out, but HostComponentHandler's override declares no default, so a call on that
    // class must pass one.
    virtual tresult PLUGIN_API requestOpenEditor(FIDString name = ViewType::kEditor) = 0;
    virtual tresult PLUGIN_API startGroupEdit() = 0;
    virtual tresult PLUGIN_API finishGroupEdit() = 0;
    VST3_INTERFACE_IID(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC)
};

class IEditController : public IPluginBase {
public:
    // Receives the state written by the component, whereas setState and getState below handle the
    // controller's own data. Changing the component's format therefore affects this reader too.
    virtual tresult PLUGIN_API setComponentState(IBStream* state) = 0;
    virtual tresult PLUGIN_API setState(IBStream* state) = 0;
    virtual tresult PLUGIN_API getState(IBStream* state) = 0;
    virtual int32 PLUGIN_API getParameterCount() = 0;
    virtual tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue PLUGIN_API getParamNormalized(ParamID id) = 0;
    virtual tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) = 0;
    // Returns a view whose reference the caller owns, or null when there is none for that name.
    virtual IPlugView* PLUGIN_API createView(FIDString name) = 0;
    VST3_INTERFACE_IID(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E)
};

enum KnobModes { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

class IEditController2 : public FUnknown {
public:
    virtual tresult PLUGIN_API setKnobMode(KnobMode mode) = 0;
    virtual tresult PLUGIN_API openHelp(TBool onlyCheck) = 0;
    virtual tresult PLUGIN_API openAboutBox(TBool onlyCheck) = 0;
    VST3_INTERFACE_IID(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038)
};

// Continues after the 128 MIDI controllers, 0 to 127. kCountCtrlNumber follows on as 130, the size
// of a table indexed by controller number.
enum ControllerNumbers { kAfterTouch = 128, kPitchBend = 129, kCountCtrlNumber };

class IMidiMapping : public FUnknown {
public:
    virtual tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                           CtrlNumber midiControllerNumber, ParamID& id) = 0;
    VST3_INTERFACE_IID(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5)
};

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

class IUnitInfo : public FUnknown {
public:
    virtual int32 PLUGIN_API getUnitCount() = 0;
    virtual tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 PLUGIN_API getProgramListCount() = 0;
    virtual tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult PLUGIN_API getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                              String128 attributeValue) = 0;
    virtual tresult PLUGIN_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult PLUGIN_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                   String128 name) = 0;
    virtual UnitID PLUGIN_API getSelectedUnit() = 0;
    virtual tresult PLUGIN_API selectUnit(UnitID unitId) = 0;
    virtual tresult PLUGIN_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                            UnitID& unitId) = 0;
    // The first argument may be a program list or a unit. Both identifiers are plain int32, so the
    // compiler can't catch a mix-up.
    virtual tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
    VST3_INTERFACE_IID(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1)
};

class IParameterFinder : public FUnknown {
public:
    virtual tresult PLUGIN_API findParameter(int32 xPos, int32 yPos, ParamID& resultTag) = 0;
    VST3_INTERFACE_IID(0x0F618302, 0x215D4587, 0xA512073C, 0x77B9D383)
};

class IContextMenuTarget : public FUnknown {
public:
    virtual tresult PLUGIN_API executeMenuItem(int32 tag) = 0;
    VST3_INTERFACE_IID(0x3CDF2E75, 0x85D34144, 0xBF86D36B, 0xD7C4894D)
};

struct IContextMenuItem {
    String128 name;
    int32 tag;
    int32 flags;
    enum Flags {
        kIsSeparator = 1 << 0,
        kIsDisabled = 1 << 1,
        kIsChecked = 1 << 2,
        // Shifts bind tighter than the bitwise or, so this is 8 | 2 = 10 and kIsGroupEnd is 16 | 1
        // = 17. Test for all bits, (flags & kIsGroupStart) == kIsGroupStart, because an item that
        // is merely disabled also shares bit 2.
        kIsGroupStart = 1 << 3 | kIsDisabled,
        kIsGroupEnd = 1 << 4 | kIsSeparator,
    };
};

class IContextMenu : public FUnknown {
public:
    using Item = IContextMenuItem;
    virtual int32 PLUGIN_API getItemCount() = 0;
    // target is an output for the object that was given to addItem; choosing the item calls its
    // executeMenuItem with the item's tag.
    virtual tresult PLUGIN_API getItem(int32 index, Item& item, IContextMenuTarget** target) = 0;
    virtual tresult PLUGIN_API addItem(const Item& item, IContextMenuTarget* target) = 0;
    virtual tresult PLUGIN_API removeItem(const Item& item, IContextMenuTarget* target) = 0;
    virtual tresult PLUGIN_API popup(UCoord x, UCoord y) = 0;
    VST3_INTERFACE_IID(0x2E93C863, 0x0C9C4588, 0x97DBECF5, 0xAD17817D)
};

class IComponentHandler3 : public FUnknown {
public:
    // paramID is a pointer so that it can be null, for a menu not tied to a parameter.
    virtual IContextMenu* PLUGIN_API createContextMenu(IPlugView* plugView, const ParamID* paramID) = 0;
    VST3_INTERFACE_IID(0x69F11617, 0xD26B400D, 0xA4B6B964, 0x7B6EBBAB)
};

}  // namespace Vst
}  // namespace Steinberg
