// The product behind the framework: host faces build a plug-in's model and processor through
// these two functions, which the product defines. Each returns a new object the caller owns
// (1 channel, else 2), or null when it cannot be built.
#pragma once

#include <cstdint>

namespace framework {

class GenericPlugin;
class GenericPluginProcessor;

GenericPlugin* createPlugin(std::int32_t channelCount);
GenericPluginProcessor* createPluginProcessor(std::int32_t channelCount);

} // namespace framework
