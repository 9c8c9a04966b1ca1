#include "window/ParameterControls.h"

#include "framework/PluginParameter.h"
#include "gui/ValueControl.h"

void configureForParameter(gui::ValueControl& control, const AbstractPluginParameter& parameter)
{
    if (parameter.getKind() == AbstractPluginParameter::IndexedKind) {
        control.minimum = int(parameter.getMinimum());
        control.maximum = int(parameter.getMaximum());
        control.defaultValue = int(parameter.getDefaultValue());
    } else {
        control.minimum = 0;
        control.maximum = kFloatParameterSteps;
        control.defaultValue = control.mapNormalizedToValue(parameter.toNormalized(parameter.getDefaultValue()));
    }
    const std::string text = parameter.getHelpText();
    if (!text.empty())
        control.hint = text;
}
