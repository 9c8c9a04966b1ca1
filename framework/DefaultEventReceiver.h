// The processor's MIDI event receivers: notes to the processor's note operations, controllers to
// its controller handling, program changes to its host adapter. [audio]
#pragma once
#include "foundation/Property.h"
#include "framework/MidiDecoder.h"

namespace framework {

class GenericPluginProcessor;

class DefaultChannelEventReceiver : public AbstractChannelEventReceiver {
public:
    explicit DefaultChannelEventReceiver(GenericPluginProcessor* processor) : processor(processor) {}

    void controlChange(std::int32_t controller, std::int32_t rawValue, float value) override;
    void noteOff(std::uint8_t note, float velocity) override;
    void noteOn(std::uint8_t note, float velocity) override;
    void programChange(std::int32_t bank, std::int32_t program) override;

private:
    GenericPluginProcessor* processor;
};

// Owns one channel receiver and keeps it in the slot of the channel selection.
class DefaultEventReceiver : public AbstractMusicEventReceiver, public PropertyOwner {
public:
    explicit DefaultEventReceiver(GenericPluginProcessor* processor);
    ~DefaultEventReceiver() override;

    // Takes the receiver as owned one (deleting the previous) and places it in the selected slot.
    virtual void installChannelReceiver(AbstractChannelEventReceiver* receiver);

    // 0 all channels, 1..16 one MIDI channel.
    LimitedProperty<std::int32_t> channelSelection{this, 0, 0, 16};

    AbstractChannelEventReceiver* getOwnedReceiver() const { return owned; }
    GenericPluginProcessor* getProcessor() const { return processor; }

protected:
    void propertyChanged(const void* property) override;

private:
    AbstractChannelEventReceiver* owned = nullptr;
    std::int32_t previousSelection = 0;
    GenericPluginProcessor* processor;
};

} // namespace framework
