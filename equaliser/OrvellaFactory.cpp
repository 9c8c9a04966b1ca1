// The equaliser is the product the framework's factory functions build.
#include "equaliser/OrvellaPlugin.h"
#include "equaliser/OrvellaProcessor.h"
#include "framework/PluginFactory.h"

#include <new>

using namespace equaliser;
using namespace framework;

GenericPlugin* framework::createPlugin(std::int32_t channelCount) {
    try {
        return new OrvellaPlugin(channelCount == 1 ? 1 : 2);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// In a host, mode changes are built off the audio thread while the host renders in real time.
GenericPluginProcessor* framework::createPluginProcessor(std::int32_t channelCount) {
    OrvellaProcessor* p = createOrvellaProcessor(channelCount);
    if (p) p->setRebuildsOffThread(true);
    return p;
}
