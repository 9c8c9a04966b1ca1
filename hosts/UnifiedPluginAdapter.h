// The core of a host face that treats the plug-in as one object: owns the product's model and
// processor side by side and carries every message between them.
//
// Calls from the model's threads into the processor are serialised by the adapter's lock; the
// processor's side of each hands data to the audio thread through its lock-free queues. The audio
// thread never takes the lock: it reaches the model only by posting to the model's event queue,
// through the model's atomic notification count and through the host's automation call.
//
// Lock order: the window's user-interface lock first, then the adapter's lock, never the other
// way. A window edit holds the user-interface lock when it reaches parameterChanged (which takes
// the adapter's lock), so the display exchange takes the user-interface lock before the adapter's
// too. Nothing that holds the adapter's lock may wait for the user-interface lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/DisplayDataStream.h"
#include "framework/GenericPlugin.h"
#include "framework/GenericPluginProcessor.h"

class CriticalSection;

namespace hosts {

class UnifiedPluginAdapter : public framework::GenericPlugin::Adapter, public framework::GenericPluginProcessor::ProcessorAdapter {
public:
    UnifiedPluginAdapter();
    virtual ~UnifiedPluginAdapter();
    UnifiedPluginAdapter(const UnifiedPluginAdapter&) = delete;
    UnifiedPluginAdapter& operator=(const UnifiedPluginAdapter&) = delete;

    // Builds the model and the processor (1 channel, else 2) and copies the controller map and
    // every parameter value into the processor. Runs once, right after construction.
    void create(int32_t channelCount);

    // GenericPlugin::Adapter, model's threads; each takes the lock.
    void controllerMappingChanged() override;
    void sendMidiMessage(uint8_t status, uint8_t data1, uint8_t data2) override;
    void exchangeDisplayData() override;

    // Tells the host a parameter moved inside the plug-in. [audio thread]
    virtual void automateParameter(int32_t index, float value) = 0;

    // GenericPluginProcessor::ProcessorAdapter, audio thread; none takes the lock.
    void programChange(int32_t bank, int32_t program) override;
    void processorNotification(int32_t value) override;
    void reportParameterChange(int32_t index) override;

    // Every model parameter value into the processor as a host change; with replace the audio
    // thread jumps to the new values instead of ramping.
    void copyParametersToProcessor(bool replace);

    // Whether MIDI program changes select presets: the shared setting "EnableMIDIProgramChanges".
    // [any]
    static bool areProgramChangesEnabled();
    // Loads the preset of a program change that arrived while the model had no event queue
    // (the audio thread never loads presets itself); the host face calls it from the model's
    // thread, for example on its idle call. False when none was waiting or none was found.
    bool applyPendingProgramChange();

    framework::GenericPlugin* getModel() const { return model.get(); }
    framework::GenericPluginProcessor* getProcessor() const { return processor.get(); }
    CriticalSection* getLock() const { return lock.get(); }

private:
    // The process-wide controller map into the processor's copy (no lock).
    void copyControllerMapping();

    // Declared first so that they are destroyed last: the model goes before the processor, then
    // the lock, then the pipe.
    framework::DisplayDataStream pipe;
    std::unique_ptr<CriticalSection> lock;
    std::unique_ptr<framework::GenericPluginProcessor> processor;
    std::unique_ptr<framework::GenericPlugin> model;
    // bank << 8 | program of the latest program change without an event queue, or -1.
    std::atomic<int32_t> pendingProgram{-1};
};

} // namespace hosts
