/*
 * Turns raw MIDI bytes into event calls on receivers held in dispatch slots. Slot 0 gets the raw
 * bytes first, then valid channel messages are decoded twice, for slot 0 and the channel's own
 * slot. Bank selects are stored per slot and only reach a receiver with a later program change.
 */
#include "framework/MidiDecoder.h"

namespace framework {

namespace {
constexpr float kByteScale = 0.007874016f;     // 1 / 127
constexpr float kPitchBendScale = 6.103888e-05f; // 1 / 16383
} // namespace

void MidiDecoder::receiveMidiMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    if (!receiver) return;
    // Runs before the filters below, so slot 0 also sees system messages.
    if (AbstractChannelEventReceiver* all = receiver->getChannelReceiver(0)) all->rawMessage(status, data1, data2);
    if (status < 0x80 || status >= 0xF0) return;

    // Program change and channel pressure carry one data byte; the second is not looked at.
    const std::uint8_t kind = status >> 4;
    const bool oneByte = kind == 0xC || kind == 0xD;
    if ((data1 & 0x80) || (!oneByte && (data2 & 0x80))) return;

    decode(0, status, data1, data2);
    decode((status & 0x0F) + 1, status, data1, data2);
}

void MidiDecoder::decode(std::int32_t index, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    AbstractChannelEventReceiver* r = receiver->getChannelReceiver(index);
    // An empty slot also skips bank tracking, so its bank stays unchanged.
    if (!r) return;
    std::uint32_t& bank = banks[std::size_t(index)];
    switch (status >> 4) {
    case 0x8:
        r->noteOff(data1, float(data2) * kByteScale);
        break;
    case 0x9:
        if (data2 > 0)
            r->noteOn(data1, float(data2) * kByteScale);
        else
            r->noteOff(data1, 0.0f);
        break;
    case 0xA:
        r->polyPressure(data1, float(data2) * kByteScale);
        break;
    case 0xB:
        // Each controller replaces only its own 7 bits: 2 here, then 5 on controller 32, gives 2 *
        // 128 + 5 = 261.
        if (data1 == 0)
            bank = std::uint32_t(data2) * 128 + (bank & 0x7F);
        else if (data1 == 32)
            bank = std::uint32_t(data2) + (bank & 0x3F80);
        else if (data1 == 123) // all notes off
            r->noteOff(0, 0.0f);
        else
            r->controlChange(data1, data2, float(data2) * kByteScale);
        break;
    case 0xC:
        r->programChange(std::int32_t(bank), data1);
        break;
    case 0xD:
        r->channelPressure(float(data1) * kByteScale);
        break;
    case 0xE:
        // Combined value 0 gives -0.5 and 16383 gives about 0.5.
        r->pitchBend(float(std::int32_t(data2) * 128 + data1) * kPitchBendScale - 0.5f);
        break;
    default:
        break;
    }
}

} // namespace framework
