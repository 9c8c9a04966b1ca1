// Raw three-byte MIDI messages turned into calls on channel event receivers.
#pragma once
#include <array>
#include <cstdint>

namespace framework {

// Takes raw MIDI messages: status, first and second data byte.
class MidiMessageReceiver {
public:
    virtual void receiveMidiMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) = 0;

protected:
    ~MidiMessageReceiver() = default;
};

// The events of one MIDI channel (or of all channels). Every operation is empty here.
// Values are 0..1 (pitch bend -0.5..0.5).
class AbstractChannelEventReceiver {
public:
    virtual ~AbstractChannelEventReceiver() = default;
    virtual void rawMessage(std::uint8_t /*status*/, std::uint8_t /*data1*/, std::uint8_t /*data2*/) {}
    virtual void channelPressure(float /*value*/) {}
    virtual void polyPressure(std::uint8_t /*note*/, float /*value*/) {}
    virtual void controlChange(std::int32_t /*controller*/, std::int32_t /*rawValue*/, float /*value*/) {}
    virtual void noteOff(std::uint8_t /*note*/, float /*velocity*/) {}
    virtual void noteOn(std::uint8_t /*note*/, float /*velocity*/) {}
    virtual void pitchBend(float /*value*/) {}
    virtual void programChange(std::int32_t /*bank*/, std::int32_t /*program*/) {}
};

// Channel receivers by dispatch index: 0 all channels, 1..16 MIDI channels 1..16. Slots do not own
// their receivers.
class AbstractMusicEventReceiver {
public:
    static constexpr std::int32_t kSlotCount = 17;

    AbstractMusicEventReceiver() { slots.fill(nullptr); }
    AbstractMusicEventReceiver(const AbstractMusicEventReceiver&) = delete;
    AbstractMusicEventReceiver& operator=(const AbstractMusicEventReceiver&) = delete;
    virtual ~AbstractMusicEventReceiver() = default;

    // Null for an empty slot or an index outside 0..16.
    AbstractChannelEventReceiver* getChannelReceiver(std::int32_t index) const {
        return index >= 0 && index < kSlotCount ? slots[std::size_t(index)] : nullptr;
    }
    // Indices outside 0..16 are ignored.
    void setChannelReceiver(std::int32_t index, AbstractChannelEventReceiver* receiver) {
        if (index >= 0 && index < kSlotCount) slots[std::size_t(index)] = receiver;
    }

private:
    std::array<AbstractChannelEventReceiver*, kSlotCount> slots;
};

// Decodes channel messages (status 0x80..0xEF) twice, for dispatch index 0 and for the message's
// channel + 1, keeping a bank number per dispatch index for program changes. Other status bytes,
// and channel messages whose data bytes have the top bit set, are ignored. [audio]
class MidiDecoder : public MidiMessageReceiver {
public:
    // The receiver is not owned; it may be null.
    explicit MidiDecoder(AbstractMusicEventReceiver* receiver) : receiver(receiver) { banks.fill(0); }

    void receiveMidiMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;

    // The bank of a dispatch index (14 bits); 0 for an index outside 0..16.
    std::uint32_t getBank(std::int32_t index) const {
        return index >= 0 && index < AbstractMusicEventReceiver::kSlotCount ? banks[std::size_t(index)] : 0;
    }
    AbstractMusicEventReceiver* getReceiver() const { return receiver; }

private:
    void decode(std::int32_t index, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

    std::array<std::uint32_t, AbstractMusicEventReceiver::kSlotCount> banks;
    AbstractMusicEventReceiver* receiver;
};

} // namespace framework
