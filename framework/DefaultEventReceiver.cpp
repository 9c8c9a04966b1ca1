/*
 * Passes channel events on to the processor and keeps one owned receiver in the slot that
 * channelSelection names. previousSelection remembers the occupied slot, because the property
 * already holds the new value when propertyChanged runs.
 */
#include "framework/DefaultEventReceiver.h"

#include "framework/GenericPluginProcessor.h"

namespace framework {

void DefaultChannelEventReceiver::controlChange(std::int32_t controller, std::int32_t, float value) {
    processor->controlChange(controller, value);
}

void DefaultChannelEventReceiver::noteOff(std::uint8_t note, float velocity) { processor->noteOff(note, velocity); }

void DefaultChannelEventReceiver::noteOn(std::uint8_t note, float velocity) { processor->noteOn(note, velocity); }

void DefaultChannelEventReceiver::programChange(std::int32_t bank, std::int32_t program) {
    // Without an adapter the program change is dropped.
    if (GenericPluginProcessor::ProcessorAdapter* adapter = processor->getAdapter()) adapter->programChange(bank, program);
}

DefaultEventReceiver::DefaultEventReceiver(GenericPluginProcessor* processor) : processor(processor) {
    previousSelection = channelSelection.get();
    installChannelReceiver(new DefaultChannelEventReceiver(processor));
}

DefaultEventReceiver::~DefaultEventReceiver() {
    // The slot is emptied before the delete, so that it never points to a deleted receiver.
    setChannelReceiver(previousSelection, nullptr);
    delete owned;
}

void DefaultEventReceiver::installChannelReceiver(AbstractChannelEventReceiver* receiver) {
    // Installing the same receiver again must stop here, or it would be deleted and then put back
    // in the slot.
    if (receiver == owned) return;
    setChannelReceiver(previousSelection, nullptr);
    delete owned;
    owned = receiver;
    previousSelection = channelSelection.get();
    setChannelReceiver(previousSelection, owned);
}

void DefaultEventReceiver::propertyChanged(const void* property) {
    if (property != &channelSelection) return;
    setChannelReceiver(previousSelection, nullptr);
    previousSelection = channelSelection.get();
    setChannelReceiver(previousSelection, owned);
}

} // namespace framework
