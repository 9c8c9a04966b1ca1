#include "hosts/UnifiedPluginAdapter.h"

#include <sstream>

#include "foundation/AsyncEventQueue.h"
#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include "foundation/CriticalSection.h"
#include "framework/ControllerMapping.h"
#include "framework/PluginFactory.h"
#include "framework/PluginParameter.h"

UnifiedPluginAdapter::UnifiedPluginAdapter() : lock(CriticalSection::create()) {}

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
    model->writeLevelResetRequests(pipe.writer());
    processor->readLevelResetRequests(pipe.reader());
    pipe.rewind();
    processor->writeDisplayData(pipe.writer());
    model->applyDisplayData(pipe.reader());
}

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

void UnifiedPluginAdapter::programChange(int32_t bank, int32_t program) {
    if (!programChangesEnabled.load() || !model) return;
    if (AsyncEventQueue* queue = model->getEventQueue())
        queue->post(GenericPlugin::kProgramChangeEvent, int64_t(int32_t(uint32_t(bank) << 8 | uint32_t(program))));
    // Without an event queue the preset would load here, on the audio thread, from the preset
    // library; there is none yet, so the change is dropped.
}

void UnifiedPluginAdapter::processorNotification(int32_t value) {
    if (model) model->notifyListener(GenericPlugin::kProcessorEvent, value);
}

void UnifiedPluginAdapter::reportParameterChange(int32_t index) {
    if (!processor) return;
    if (AbstractPluginParameter* p = processor->getParameter(index)) automateParameter(index, p->getValue());
}
