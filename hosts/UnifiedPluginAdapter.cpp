/*
 * Builds a model and its processor as a pair and carries controller maps, parameter values, MIDI
 * and display data between them. The controller map crosses through a temporary stream and display
 * data through the shared pipe, while parameter values are copied one by one. create() has to
 * succeed first; until then the transfer methods find null pointers and do nothing.
 */
#include "hosts/UnifiedPluginAdapter.h"

#include <sstream>

#include "foundation/AsyncEventQueue.h"
#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include "foundation/CriticalSection.h"
#include "framework/ControllerMapping.h"
#include "framework/PluginFactory.h"
#include "framework/PluginParameter.h"

using namespace framework;

namespace hosts {

UnifiedPluginAdapter::UnifiedPluginAdapter() : lock(CriticalSection::create()) {}

// The derived class is already gone here, so the model is detached before it is destroyed and has
// no adapter left to call.
UnifiedPluginAdapter::~UnifiedPluginAdapter() {
    if (model) model->setAdapter(nullptr);
    model.reset();
    processor.reset();
    lock.reset();
}

void UnifiedPluginAdapter::create(int32_t channelCount) {
    if (model) return;
    model.reset(createPlugin(channelCount == 1 ? 1 : 2));
    if (!model) return;
    model->setAdapter(this);
    processor.reset(createPluginProcessor(model->getChannelCount()));
    // Model and processor exist together or not at all; setSampleRate in the VST 2 adapter checks
    // the one and uses the other.
    if (!processor) {
        model.reset();
        return;
    }
    processor->setAdapter(this);
    processor->getEnvironment()->setSampleRate(model->getSampleRate());
    copyControllerMapping();
    copyParametersToProcessor(false);
}

void UnifiedPluginAdapter::copyControllerMapping() {
    ControllerMapping* shared = GenericPlugin::getControllerMapping();
    ControllerMapping* own = processor ? processor->getControllerMapping() : nullptr;
    if (!shared || !own) return;
    std::stringstream block(std::ios::in | std::ios::out | std::ios::binary);
    BinaryDataWriter writer(&block);
    shared->writeBlock(writer);
    block.seekg(0);
    BinaryDataReader reader(&block);
    own->readBlock(reader);
}

void UnifiedPluginAdapter::controllerMappingChanged() {
    ScopedLock guard(lock.get());
    copyControllerMapping();
}

void UnifiedPluginAdapter::sendMidiMessage(uint8_t status, uint8_t data1, uint8_t data2) {
    if (!processor) return;
    ScopedLock guard(lock.get());
    GenericPluginProcessor::MidiItem item;
    item.status = status;
    item.data1 = data1;
    item.data2 = data2;
    processor->receiveMidiMessage(item);
}

void UnifiedPluginAdapter::exchangeDisplayData() {
    if (!model || !processor) return;
    // User-interface lock before the adapter's (see the header); the model's display side enters
    // the user-interface lock again, which the holder may.
    GenericPlugin::Listener* listener = model->getListener();
    ScopedLock uiGuard(listener ? listener->getUserInterfaceLock() : nullptr);
    ScopedLock guard(lock.get());
    // Each reader reads only what the writer of the same step wrote.
    pipe.rewind();
    // One pipe serves both directions in turn, so both steps stay under the lock: reset requests
    // go down first, display data comes up second.
    model->writeLevelResetRequests(pipe.writer());
    processor->readLevelResetRequests(pipe.reader());
    pipe.rewind();
    processor->writeDisplayData(pipe.writer());
    model->applyDisplayData(pipe.reader());
}

// Takes no lock itself; parameterChanged in the VST 2 adapter holds it around the call. Values are
// matched by index, so both sides must number their parameters alike; an index missing on either
// side is skipped.
void UnifiedPluginAdapter::copyParametersToProcessor(bool replace) {
    if (!model || !processor) return;
    processor->beginUpdate();
    const int32_t count = model->getParameterCount();
    for (int32_t i = 0; i < count; ++i) {
        AbstractPluginParameter* from = model->getParameter(i);
        AbstractPluginParameter* to = processor->getParameter(i);
        if (from && to) to->setValue(from->getValue(), 1);
    }
    if (replace) processor->parameterChanged(-1, 0.0f, 1);
    processor->endUpdate();
}

bool UnifiedPluginAdapter::areProgramChangesEnabled() {
    const GenericPlugin::SharedSettings* shared = GenericPlugin::getSharedSettings();
    return shared && shared->areProgramChangesEnabled();
}

void UnifiedPluginAdapter::programChange(int32_t bank, int32_t program) {
    if (!model || !areProgramChangesEnabled()) return;
    // Bank 2, program 5 packs to 517, which applyPendingProgramChange unpacks to 2 * 128 + 5 =
    // preset 261.
    const int32_t data = int32_t(uint32_t(bank) << 8 | uint32_t(program));
    if (AsyncEventQueue* queue = model->getEventQueue()) {
        queue->post(GenericPlugin::kProgramChangeEvent, int64_t(data));
        return;
    }
    // Loading a preset reads a file, allocates and takes the adapter's lock: not on the audio
    // thread. The latest change waits for the model's thread instead.
    pendingProgram.store(data);
}

bool UnifiedPluginAdapter::applyPendingProgramChange() {
    // The exchange takes the value and leaves -1 in one step, so a change is loaded once and one
    // stored meanwhile waits for the next call.
    const int32_t data = pendingProgram.exchange(-1);
    if (data < 0 || !model) return false;
    return model->loadPresetAtIndex((data >> 8) * 128 + (data & 255));
}

void UnifiedPluginAdapter::processorNotification(int32_t value) {
    if (model) model->notifyListener(GenericPlugin::kProcessorEvent, value);
}

void UnifiedPluginAdapter::reportParameterChange(int32_t index) {
    if (!processor) return;
    if (AbstractPluginParameter* p = processor->getParameter(index)) automateParameter(index, p->getValue());
}

} // namespace hosts
