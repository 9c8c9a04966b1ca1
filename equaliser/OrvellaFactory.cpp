// The equaliser is the product the framework's factory functions build.
#include "equaliser/OrvellaPlugin.h"
#include "equaliser/OrvellaProcessor.h"
#include "framework/PluginFactory.h"

#include <new>

GenericPlugin* createPlugin(std::int32_t channelCount) {
    try {
        return new OrvellaPlugin(channelCount == 1 ? 1 : 2);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

GenericPluginProcessor* createPluginProcessor(std::int32_t channelCount) { return createOrvellaProcessor(channelCount); }
