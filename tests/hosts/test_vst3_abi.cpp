// Binary layout of the VST 3 interface layer: identifiers against their published values,
// record sizes and field offsets of 64-bit hosts, result codes.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "hosts/vst3/sdk/Vst3Interfaces.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// COM byte order from the registry form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX": the first three
// fields little-endian, the last eight bytes as written.
std::string comBytes(const char* text)
{
    // Dropping the hyphens leaves 32 digits out of 36 characters, so byte i is always the digit
    // pair at 2 * i.
    std::string hex;
    for (const char* p = text; *p; ++p)
        if (*p != '-') hex += *p;
    // stoi yields 0 to 255, and the cast may turn values above 127 negative where char is signed.
    // Comparisons still hold, because both sides are strings of char.
    auto byteAt = [&](size_t i) { return static_cast<char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16)); };
    // Each entry names the source byte for that output position. C3BF6EA2-3099-4752 becomes A2 6E
    // BF C3, 99 30, 52 47, and the remaining eight bytes keep their order.
    const size_t order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string out;
    for (size_t i : order) out += byteAt(i);
    return out;
}

// An array parameter is really a pointer, so sizeof would give 8 here and the length 16 is written
// out. The explicit length also keeps zero bytes, at which a plain C string would end. The pointer
// must not be null.
std::string bytesOf(const TUID iid)
{
    return std::string(iid, 16);
}

// One row of the identifier table. The bytes pointer refers to the interface's own iid array and
// does not copy it.
struct IidCase {
    const char* name;
    const char* published;
    const char* bytes;
};

}  // namespace

// Holds each iid constant against its registry text, converted by comBytes. A new interface gets a
// new row.
TEST(Vst3Abi, InterfaceIdentifiersMatchPublishedValues)
{
    const IidCase cases[] = {
        {"FUnknown", "00000000-0000-0000-C000-000000000046", FUnknown::iid},
        {"IBStream", "C3BF6EA2-3099-4752-9B6B-F9901EE33E9B", IBStream::iid},
        {"IPluginBase", "22888DDB-156E-45AE-8358-B34808190625", IPluginBase::iid},
        {"IPluginFactory", "7A4D811C-5211-4A1F-AED9-D2EE0B43BF9F", IPluginFactory::iid},
        {"IPluginFactory2", "0007B650-F24B-4C0B-A464-EDB9F00B2ABB", IPluginFactory2::iid},
        {"IPluginFactory3", "4555A2AB-C123-4E57-9B12-291036878931", IPluginFactory3::iid},
        {"IPlugView", "5BC32507-D060-49EA-A615-1B522B755B29", IPlugView::iid},
        {"IPlugFrame", "367FAF01-AFA9-4693-8D4D-A2A0ED0882A3", IPlugFrame::iid},
        {"IComponent", "E831FF31-F2D5-4301-928E-BBEE25697802", IComponent::iid},
        {"IAudioProcessor", "42043F99-B7DA-453C-A569-E79D9AAEC33D", IAudioProcessor::iid},
        {"IEventList", "3A2C4214-3463-49FE-B2C4-F397B9695A44", IEventList::iid},
        {"IParamValueQueue", "01263A18-ED07-4F6F-98C9-D3564686F9BA", IParamValueQueue::iid},
        {"IParameterChanges", "A4779663-0BB6-4A56-B443-84A8466FEB9D", IParameterChanges::iid},
        {"IAttributeList", "1E5F0AEB-CC7F-4533-A254-401138AD5EE4", IAttributeList::iid},
        {"IMessage", "936F033B-C6C0-47DB-BB08-82F813C1E613", IMessage::iid},
        {"IConnectionPoint", "70A4156F-6E6E-4026-9891-48BFAA60D8D1", IConnectionPoint::iid},
        {"IHostApplication", "58E595CC-DB2D-4969-8B6A-AF8C36A664E5", IHostApplication::iid},
        {"IComponentHandler", "93A0BEA3-0BD0-45DB-8E89-0B0CC1E46AC6", IComponentHandler::iid},
        {"IComponentHandler2", "F040B4B3-A360-45EC-ABCD-C045B4D5A2CC", IComponentHandler2::iid},
        {"IComponentHandler3", "69F11617-D26B-400D-A4B6-B9647B6EBBAB", IComponentHandler3::iid},
        {"IEditController", "DCD7BBE3-7742-448D-A874-AACC979C759E", IEditController::iid},
        {"IEditController2", "7F4EFE59-F320-4967-AC27-A3AEAFB63038", IEditController2::iid},
        {"IMidiMapping", "DF0FF9F7-49B7-4669-B63A-B7327ADBF5E5", IMidiMapping::iid},
        {"IUnitInfo", "3D4BD6B5-913A-4FD2-A886-E768A5EB92C1", IUnitInfo::iid},
        {"IParameterFinder", "0F618302-215D-4587-A512-073C77B9D383", IParameterFinder::iid},
        {"IContextMenuTarget", "3CDF2E75-85D3-4144-BF86-D36BD7C4894D", IContextMenuTarget::iid},
        {"IContextMenu", "2E93C863-0C9C-4588-97DB-ECF5AD17817D", IContextMenu::iid},
    };
    // EXPECT lets the loop go on after a mismatch, and the name tells which identifier differs.
    for (const IidCase& c : cases) EXPECT_EQ(bytesOf(c.bytes), comBytes(c.published)) << c.name;

    // FUnknown is IUnknown: 00 00 00 00 00 00 00 00 C0 00 00 00 00 00 00 46.
    const unsigned char unknown[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    // This check does not go through comBytes. The array is unsigned because 0xC0 does not fit a
    // signed char initializer, and the length 16 keeps the leading zeros.
    EXPECT_EQ(bytesOf(FUnknown::iid), std::string(reinterpret_cast<const char*>(unknown), 16));
}

// Four 32-bit words have to give the same 16 bytes as the registry text. The second word is split
// into two 16-bit fields that are swapped separately: 0x7B2C4E85 is stored as 2C 7B 85 4E.
TEST(Vst3Abi, FuidFromWordsUsesComOrderAndComparesBytes)
{
    const FUID a(0xA1D94F30, 0x7B2C4E85, 0x9C612F08, 0xB5E3D47A);
    EXPECT_EQ(bytesOf(a.toTUID()), comBytes("A1D94F30-7B2C-4E85-9C61-2F08B5E3D47A"));
    EXPECT_TRUE(a == FUID::fromTUID(a.toTUID()));
    // The last word differs in its lowest bit alone, so the comparison has to reach the sixteenth
    // byte.
    EXPECT_FALSE(a == FUID(0xA1D94F30, 0x7B2C4E85, 0x9C612F08, 0xB5E3D47B));
    EXPECT_FALSE(FUID().isValid());
    // A null identifier compares as unequal instead of being read.
    EXPECT_FALSE(FUnknownPrivate::iidEqual(nullptr, FUnknown::iid));
}

// The error codes are negative as signed numbers, so they are cast to uint32 to compare the bit
// pattern with the usual hexadecimal form.
TEST(Vst3Abi, ResultCodesAreTheComValues)
{
    EXPECT_EQ(kResultOk, 0);
    EXPECT_EQ(kResultTrue, 0);
    // kResultFalse is positive, so a test for negative values does not catch it. Callers have to
    // compare with kResultOk or kResultTrue, which are both zero.
    EXPECT_EQ(kResultFalse, 1);
    EXPECT_EQ(static_cast<uint32>(kNoInterface), 0x80004002u);
    EXPECT_EQ(static_cast<uint32>(kInvalidArgument), 0x80070057u);
    EXPECT_EQ(static_cast<uint32>(kNotImplemented), 0x80004001u);
    EXPECT_EQ(static_cast<uint32>(kInternalError), 0x80004005u);
    EXPECT_EQ(static_cast<uint32>(kNotInitialized), 0x8000FFFFu);
    EXPECT_EQ(static_cast<uint32>(kOutOfMemory), 0x8007000Eu);
}

// Sizes alone would miss two swapped fields of equal size, so offsets are checked as well. The
// size mostly guards the last field and the tail padding.
TEST(Vst3Abi, RecordSizesAndOffsetsOf64BitHosts)
{
    static_assert(sizeof(void*) == 8, "64-bit layouts");
    EXPECT_EQ(sizeof(TUID), 16u);
    EXPECT_EQ(sizeof(char16), 2u);
    // 128 units of two bytes each. This 256 returns in the records below that hold a String128.
    EXPECT_EQ(sizeof(String128), 256u);

    // 64 bytes of vendor, 256 of url, 128 of email and 4 of flags make 452.
    EXPECT_EQ(sizeof(PFactoryInfo), 452u);
    EXPECT_EQ(offsetof(PFactoryInfo, url), 64u);
    EXPECT_EQ(offsetof(PFactoryInfo, email), 320u);
    EXPECT_EQ(offsetof(PFactoryInfo, flags), 448u);

    EXPECT_EQ(sizeof(PClassInfo), 116u);
    EXPECT_EQ(offsetof(PClassInfo, cardinality), 16u);
    EXPECT_EQ(offsetof(PClassInfo, category), 20u);
    EXPECT_EQ(offsetof(PClassInfo, name), 52u);

    // The first 116 bytes have the size of PClassInfo, and the new fields follow them.
    EXPECT_EQ(sizeof(PClassInfo2), 440u);
    EXPECT_EQ(offsetof(PClassInfo2, classFlags), 116u);
    EXPECT_EQ(offsetof(PClassInfo2, subCategories), 120u);
    EXPECT_EQ(offsetof(PClassInfo2, vendor), 248u);
    EXPECT_EQ(offsetof(PClassInfo2, version), 312u);
    EXPECT_EQ(offsetof(PClassInfo2, sdkVersion), 376u);

    EXPECT_EQ(sizeof(PClassInfoW), 696u);
    EXPECT_EQ(offsetof(PClassInfoW, name), 52u);
    // The name has 64 two-byte units here, so it ends at 52 + 128 = 180.
    EXPECT_EQ(offsetof(PClassInfoW, classFlags), 180u);
    EXPECT_EQ(offsetof(PClassInfoW, subCategories), 184u);
    // subCategories remains 8-bit text of 128 bytes, 184 to 311, while vendor, version and
    // sdkVersion take 128 bytes each as 64 wide units.
    EXPECT_EQ(offsetof(PClassInfoW, vendor), 312u);
    EXPECT_EQ(offsetof(PClassInfoW, version), 440u);
    EXPECT_EQ(offsetof(PClassInfoW, sdkVersion), 568u);

    EXPECT_EQ(sizeof(ViewRect), 16u);

    EXPECT_EQ(sizeof(ProcessSetup), 24u);
    EXPECT_EQ(offsetof(ProcessSetup, maxSamplesPerBlock), 8u);
    // maxSamplesPerBlock ends at 12, and the double is aligned to 16.
    EXPECT_EQ(offsetof(ProcessSetup, sampleRate), 16u);

    EXPECT_EQ(sizeof(AudioBusBuffers), 24u);
    EXPECT_EQ(offsetof(AudioBusBuffers, silenceFlags), 8u);
    EXPECT_EQ(offsetof(AudioBusBuffers, channelBuffers32), 16u);

    EXPECT_EQ(sizeof(ProcessData), 80u);
    EXPECT_EQ(offsetof(ProcessData, numSamples), 8u);
    EXPECT_EQ(offsetof(ProcessData, numOutputs), 16u);
    // Five 32-bit fields end at 20, so the first pointer moves to 24. Seven pointers then fill the
    // record up to 80.
    EXPECT_EQ(offsetof(ProcessData, inputs), 24u);
    EXPECT_EQ(offsetof(ProcessData, outputs), 32u);
    EXPECT_EQ(offsetof(ProcessData, inputParameterChanges), 40u);
    EXPECT_EQ(offsetof(ProcessData, outputParameterChanges), 48u);
    EXPECT_EQ(offsetof(ProcessData, inputEvents), 56u);
    EXPECT_EQ(offsetof(ProcessData, outputEvents), 64u);
    EXPECT_EQ(offsetof(ProcessData, processContext), 72u);

    // The last field ends at 108, and the eight-byte alignment of the doubles rounds the size up
    // to 112.
    EXPECT_EQ(sizeof(ProcessContext), 112u);
    EXPECT_EQ(offsetof(ProcessContext, sampleRate), 8u);
    EXPECT_EQ(offsetof(ProcessContext, projectTimeMusic), 40u);
    EXPECT_EQ(offsetof(ProcessContext, tempo), 72u);
    EXPECT_EQ(offsetof(ProcessContext, timeSigNumerator), 80u);
    EXPECT_EQ(offsetof(ProcessContext, chord), 88u);
    EXPECT_EQ(offsetof(ProcessContext, frameRate), 96u);
    EXPECT_EQ(offsetof(ProcessContext, samplesToNextClock), 104u);
    EXPECT_EQ(ProcessContext::kProjectTimeMusicValid, 1 << 9);
    EXPECT_EQ(ProcessContext::kTempoValid, 1 << 10);

    EXPECT_EQ(sizeof(NoteOnEvent), 20u);
    EXPECT_EQ(offsetof(NoteOnEvent, velocity), 8u);
    EXPECT_EQ(sizeof(NoteOffEvent), 16u);
    // Velocity sits at 4 here but at 8 in NoteOnEvent, so a note event must be read through the
    // member that its type names.
    EXPECT_EQ(offsetof(NoteOffEvent, velocity), 4u);
    EXPECT_EQ(sizeof(PolyPressureEvent), 12u);
    EXPECT_EQ(offsetof(PolyPressureEvent, pressure), 4u);
    EXPECT_EQ(sizeof(Event), 48u);
    EXPECT_EQ(offsetof(Event, sampleOffset), 4u);
    EXPECT_EQ(offsetof(Event, ppqPosition), 8u);
    EXPECT_EQ(offsetof(Event, flags), 16u);
    EXPECT_EQ(offsetof(Event, type), 18u);
    // The union starts at 24 rather than directly after type, which ends at 20. It has 24 bytes,
    // enough for the 20-byte NoteOnEvent.
    EXPECT_EQ(offsetof(Event, noteOn), 24u);
    EXPECT_EQ(Event::kNoteOnEvent, 0);
    EXPECT_EQ(Event::kNoteOffEvent, 1);
    // The numbers are not consecutive: 2 lies between note-off and poly pressure.
    EXPECT_EQ(Event::kPolyPressureEvent, 3);

    EXPECT_EQ(sizeof(BusInfo), 276u);
    EXPECT_EQ(offsetof(BusInfo, name), 12u);
    EXPECT_EQ(offsetof(BusInfo, busType), 268u);
    EXPECT_EQ(offsetof(BusInfo, flags), 272u);
    EXPECT_EQ(sizeof(RoutingInfo), 12u);

    EXPECT_EQ(sizeof(ParameterInfo), 792u);
    EXPECT_EQ(offsetof(ParameterInfo, title), 4u);
    EXPECT_EQ(offsetof(ParameterInfo, shortTitle), 260u);
    EXPECT_EQ(offsetof(ParameterInfo, units), 516u);
    EXPECT_EQ(offsetof(ParameterInfo, stepCount), 772u);
    // Four bytes of id, three texts of 256 and the step count reach 776, a multiple of eight, so
    // the double needs no padding.
    EXPECT_EQ(offsetof(ParameterInfo, defaultNormalizedValue), 776u);
    EXPECT_EQ(offsetof(ParameterInfo, unitId), 784u);
    EXPECT_EQ(offsetof(ParameterInfo, flags), 788u);

    EXPECT_EQ(sizeof(UnitInfo), 268u);
    EXPECT_EQ(offsetof(UnitInfo, name), 8u);
    EXPECT_EQ(offsetof(UnitInfo, programListId), 264u);
    EXPECT_EQ(sizeof(ProgramListInfo), 264u);
    EXPECT_EQ(sizeof(IContextMenuItem), 264u);
}

// These values cross the boundary between host and plug-in as plain numbers or text, so
// renumbering one would compile and still be misread on the other side.
TEST(Vst3Abi, NamedConstants)
{
    EXPECT_EQ(SpeakerArr::kMono, 0x80000u);
    EXPECT_EQ(SpeakerArr::kStereo, 3u);
    // The channel count is the number of set bits: 3 has two, and 0x80000 has one although it is
    // the larger number.
    EXPECT_EQ(SpeakerArr::getChannelCount(SpeakerArr::kStereo), 2);
    EXPECT_EQ(SpeakerArr::getChannelCount(SpeakerArr::kMono), 1);
    EXPECT_EQ(ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, 0x10001);
    EXPECT_EQ(ParameterInfo::kIsList, 8);
    EXPECT_EQ(kLatencyChanged, 8);
    // 128 is the first number after the MIDI controllers 0 to 127, so both fit one controller
    // numbering.
    EXPECT_EQ(kAfterTouch, 128);
    EXPECT_EQ(kPitchBend, 129);
    EXPECT_EQ(IBStream::kIBSeekSet, 0);
    EXPECT_EQ(IBStream::kIBSeekCur, 1);
    EXPECT_EQ(IBStream::kIBSeekEnd, 2);
    EXPECT_EQ(PFactoryInfo::kUnicode, 16);
    EXPECT_EQ(PClassInfo::kManyInstances, 0x7FFFFFFF);
    EXPECT_EQ(kDistributable, 1);
    EXPECT_EQ(BusInfo::kDefaultActive, 1);
    // Both group values combine two bits, 10 = 8 + 2 and 17 = 16 + 1. Testing for a group
    // therefore has to compare the whole masked value, not just look for a non-zero result.
    EXPECT_EQ(IContextMenuItem::kIsGroupStart, 10);
    EXPECT_EQ(IContextMenuItem::kIsGroupEnd, 17);
    // The class category is matched as text, so spelling and spaces count. EXPECT_STREQ compares
    // characters, not addresses.
    EXPECT_STREQ(kVstAudioEffectClass, "Audio Module Class");
    EXPECT_STREQ(kVstComponentControllerClass, "Component Controller Class");
}
