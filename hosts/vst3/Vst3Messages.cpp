/*
 * Carries data between the two halves of a VST 3 instance in three ways: connection messages with
 * one attribute under kData, signals packed into hidden parameter values, and a component state
 * read from a host stream. The send functions share one template that handles a message from
 * allocation to release, and the read functions return false when the attribute is missing. Signal
 * values are multiples of 1 / 65536, which a float holds closely enough to be rounded back to the
 * same integer.
 */
#include "hosts/vst3/Vst3Messages.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/ValueText.h"
#include "framework/DisplayDataStream.h"
#include "framework/GenericParameterOwner.h"
#include "framework/PluginParameter.h"
#include "hosts/vst3/ComponentState.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace framework;

namespace hosts {

namespace {
// Largest state read from a host stream.
constexpr int64 kMaxStateBytes = 16 << 20;

std::int32_t remainder16(std::int32_t m)
{
    return m % 65536;
}
}  // namespace

bool Vst3Message::is(IMessage* message, const char* id)
{
    if (message == nullptr) return false;
    const char* own = message->getMessageID();
    return own != nullptr && std::strcmp(own, id) == 0;
}

// Moves last on by 256 steps and puts k + 1 in the low byte, so the same code sent twice still
// changes the value. From last = 0 with k = 3 the result is 260 / 65536, and from there 516 /
// 65536. decodeNotification gets back codes 0 to 254; 255 would carry out of the low byte.
float Vst3Hidden::encodeNotification(float last, std::int32_t k)
{
    const std::int32_t r = roundToInt(last * 65536.0f);
    const std::int32_t m = remainder16((r & ~0xFF) + 0x100 + 1 + k);
    return static_cast<float>(m) * 1.5258789e-05f;
}

std::int32_t Vst3Hidden::decodeNotification(double value)
{
    return (roundToInt(static_cast<float>(value) * 65536.0f) & 0xFF) - 1;
}

// The change itself is the signal: w goes up by 1 / 65536, and 65535 / 65536 wraps to 0.
double Vst3Hidden::advanceReplace(double w)
{
    const std::int32_t r = roundToInt(static_cast<float>(w * 65536.0)) + 1;
    return static_cast<double>(remainder16(r)) * 1.5258789e-05;
}

Vst3Hidden::Midi Vst3Hidden::midiFor(std::uint32_t n, double value)
{
    double scaled = std::isfinite(value) ? value * 16383.0 : 0.0;
    scaled = scaled < 0.0 ? 0.0 : (scaled > 16383.0 ? 16383.0 : scaled);
    // Truncates to 14 bits: 0.5 gives 8191.5, cut to 8191, so lsb is 127 and msb is 63. Only pitch
    // bend sends lsb; the other messages keep the upper 7 bits.
    const auto v = static_cast<std::uint32_t>(scaled);
    const auto lsb = static_cast<std::uint8_t>(v & 0x7F);
    const auto msb = static_cast<std::uint8_t>(v >> 7);
    if (n == kPitchBend) return {0xE0, lsb, msb};
    if (n == kChannelPressure) return {0xD0, msb, 0};
    std::uint32_t c = n >= kFirstController ? n - kFirstController : 0;
    if (c > 127) c = 127;
    return {0xB0, static_cast<std::uint8_t>(c), msb};
}

namespace {
template <class Fill>
void sendMessage(ComponentBase* owner, const char* id, Fill fill)
{
    if (owner == nullptr || !owner->isConnected()) return;
    IMessage* message = owner->allocateMessage();
    if (message == nullptr) return;
    message->setMessageID(id);
    // Without an attribute list the message is not sent, but it is still released below.
    if (IAttributeList* attributes = message->getAttributes()) {
        fill(attributes);
        owner->sendMessage(message);
    }
    message->release();
}
}  // namespace

void sendIntMessage(ComponentBase* owner, const char* id, std::int64_t value)
{
    sendMessage(owner, id, [&](IAttributeList* a) { a->setInt(Vst3Message::kData, value); });
}

void sendBinaryMessage(ComponentBase* owner, const char* id, const void* data, std::uint32_t size)
{
    // An empty vector may give a null data pointer; the attribute then gets the address of a real
    // byte with size 0.
    static const char empty = 0;
    sendMessage(owner, id, [&](IAttributeList* a) { a->setBinary(Vst3Message::kData, data ? data : &empty, size); });
}

bool readMessageInt(IMessage* message, std::int64_t& value)
{
    IAttributeList* attributes = message ? message->getAttributes() : nullptr;
    return attributes != nullptr && attributes->getInt(Vst3Message::kData, value) == kResultOk;
}

bool readMessageData(IMessage* message, std::string& bytes)
{
    IAttributeList* attributes = message ? message->getAttributes() : nullptr;
    const void* data = nullptr;
    uint32 size = 0;
    if (attributes == nullptr || attributes->getBinary(Vst3Message::kData, data, size) != kResultOk) return false;
    if (data == nullptr && size > 0) return false;
    bytes.assign(static_cast<const char*>(data), size);
    return true;
}

bool readMessageStream(IMessage* message, DisplayDataStream& stream)
{
    IAttributeList* attributes = message ? message->getAttributes() : nullptr;
    const void* data = nullptr;
    uint32 size = 0;
    if (attributes == nullptr || attributes->getBinary(Vst3Message::kData, data, size) != kResultOk) return false;
    if (data == nullptr && size > 0) return false;
    stream.assign(data, size);
    return true;
}

tresult readComponentState(IBStream* stream, GenericParameterOwner* owner, std::string& presetName,
                           float& hostBypass, std::uint32_t& flags, int64 start)
{
    if (stream == nullptr || owner == nullptr) return kResultFalse;
    int64 end = 0;
    if (stream->seek(0, IBStream::kIBSeekEnd, &end) != kResultOk) return kResultFalse;
    // An empty range fails here too. The cap bounds the allocation and keeps the size within the
    // int32 that read takes.
    if (start < 0 || start >= end || end - start > kMaxStateBytes) return kResultFalse;
    int64 at = 0;
    if (stream->seek(start, IBStream::kIBSeekSet, &at) != kResultOk || at != start) return kResultFalse;
    std::vector<char> bytes(static_cast<size_t>(end - start));
    int32 got = 0;
    if (stream->read(bytes.data(), static_cast<int32>(bytes.size()), &got) != kResultOk ||
        got != static_cast<int32>(bytes.size()))
        return kResultFalse;

    const int32_t count = owner->getParameterCount();
    ComponentState state;
    if (ComponentState::parse(bytes.data(), bytes.size(), count, state) != ComponentState::Result::Ok)
        return kResultFalse;

    // The state has parsed in full, so changes start only here. With 10 parameters and 8 stored
    // values, indexes 8 and 9 go back to their defaults.
    for (int32_t i = 0; i < count; ++i) {
        AbstractPluginParameter* p = owner->getParameter(i);
        if (p == nullptr) continue;
        p->setValue(i < static_cast<int32_t>(state.values.size()) ? state.values[static_cast<size_t>(i)]
                                                                   : p->getDefaultValue(),
                    1);
    }
    presetName = std::move(state.presetName);
    hostBypass = state.hostBypass;
    flags = state.flags;
    return kResultOk;
}

} // namespace hosts
