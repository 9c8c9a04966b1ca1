// What the two halves of a VST 3 instance exchange: messages over the host's connection, the
// signals carried by hidden parameters, and the component state both halves load.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/vst3/sdk/Vst3Component.h"

namespace framework { class DisplayDataStream; }
namespace framework { class GenericParameterOwner; }

namespace hosts {

namespace Vst3Message {
constexpr const char* kDefaultParameterState = "VT_Msg_DefaultParameterState";
constexpr const char* kPresetName = "VT_Msg_PresetName";
constexpr const char* kControllerMapping = "VT_Msg_ControllerMapping";
constexpr const char* kSampleRateRequest = "VT_Msg_SampleRateRequest";
constexpr const char* kSampleRate = "VT_Msg_SampleRate";
constexpr const char* kNumChannels = "VT_Msg_NumChannels";
constexpr const char* kLatencyChange = "VT_Msg_LatencyChange";
constexpr const char* kLatencyApplied = "VT_Msg_LatencyApplied";
constexpr const char* kMidiMessage = "VT_Msg_MidiMessage";
constexpr const char* kRealTimeRequest = "VT_Msg_RealTimeRequest";
constexpr const char* kRealTimeData = "VT_Msg_RealTimeData";
constexpr const char* kData = "VT_Attr_Data";

// Whether the message carries the identifier (byte for byte, terminator included).
bool is(Steinberg::Vst::IMessage* message, const char* id);
}  // namespace Vst3Message

// Hidden parameters: identifiers from kHiddenBase on are never host-table indices.
namespace Vst3Hidden {
constexpr std::uint32_t kBase = 0x40000000u;
constexpr std::uint32_t kCount = 133;
constexpr std::uint32_t kHostBypass = 0;
constexpr std::uint32_t kNotification = 1;
constexpr std::uint32_t kReplace = 2;
constexpr std::uint32_t kPitchBend = 3;
constexpr std::uint32_t kChannelPressure = 4;
constexpr std::uint32_t kFirstController = 5;
// Smallest change of a hidden value that counts.
constexpr float kEpsilon = 1.1920929e-07f;

inline bool isHidden(std::uint32_t id) { return id >= kBase && id < kBase + kCount; }

// The next value of the notification parameter after last, for notification code k.
float encodeNotification(float last, std::int32_t k);
std::int32_t decodeNotification(double value);
// The next value of the replace signal after w.
double advanceReplace(double w);

struct Midi {
    std::uint8_t status, data1, data2;
};
// The MIDI message a hidden parameter n >= 3 stands for at value (0 .. 1), on channel 1.
Midi midiFor(std::uint32_t n, double value);
}  // namespace Vst3Hidden

// Sends a message with one attribute when the owner has a peer; nothing happens without a peer
// or when the host makes no message.
void sendIntMessage(Steinberg::Vst::ComponentBase* owner, const char* id, std::int64_t value);
void sendBinaryMessage(Steinberg::Vst::ComponentBase* owner, const char* id, const void* data, std::uint32_t size);

bool readMessageInt(Steinberg::Vst::IMessage* message, std::int64_t& value);
bool readMessageData(Steinberg::Vst::IMessage* message, std::string& bytes);
// Replaces the stream's content with the attribute's bytes, read position at the start.
bool readMessageStream(Steinberg::Vst::IMessage* message, framework::DisplayDataStream& stream);

// Reads a component state from start to the stream's end and, only when all of it is sound,
// sets the owner's parameters (from-host flag; defaults past the stored count) and the outputs.
// kResultFalse for an unreadable stream or a malformed state, with nothing changed.
Steinberg::tresult readComponentState(Steinberg::IBStream* stream, framework::GenericParameterOwner* owner,
                                      std::string& presetName, float& hostBypass, std::uint32_t& flags,
                                      Steinberg::int64 start);

} // namespace hosts
