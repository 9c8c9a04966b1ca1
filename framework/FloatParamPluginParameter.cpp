#include "framework/PluginParameter.h"

#include "dsp/wave/RampedValue.h"

void FloatParamPluginParameter::propagateValue(float v)
{
    for (RampedValue* source : sources)
        source->setTarget(format.toProcessingValue(v), -1.0f);
}
