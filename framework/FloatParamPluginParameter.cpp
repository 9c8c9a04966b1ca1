/*
 * Hands the new value, converted by the format, to each ramped source as its target.
 */
#include "framework/PluginParameter.h"

#include "dsp/wave/RampedValue.h"

using namespace dsp;

namespace framework {

void FloatParamPluginParameter::propagateValue(float v)
{
    for (RampedValue* source : sources)
        source->setTarget(format.toProcessingValue(v), -1.0f);
}

} // namespace framework
