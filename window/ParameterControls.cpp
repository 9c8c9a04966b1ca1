/*
 * Sets up value controls and select buttons from a plug-in parameter's range, default, help text
 * and value names.
 */
#include "window/ParameterControls.h"

#include "framework/PluginParameter.h"
#include "gui/SelectButton.h"
#include "gui/ValueControl.h"

#include <cmath>

using namespace framework;

namespace window {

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
    // An empty help text leaves the control's existing hint alone.
    if (!text.empty())
        control.hint = text;
}

void addParameterChoices(gui::SelectButton& button, const AbstractPluginParameter& parameter)
{
    const float low = parameter.getMinimum(), high = parameter.getMaximum();
    // An infinite or NaN bound cannot be converted to an integer, so such a range adds no items.
    if (!std::isfinite(low) || !std::isfinite(high))
        return;
    // Both ends are included: a range of -1 to 2 adds four items, for -1, 0, 1 and 2.
    for (long long v = static_cast<long long>(low); v <= static_cast<long long>(high); ++v) {
        button.addItem(parameter.formatValue(static_cast<float>(v)));
        button.updateSelection();
    }
}

} // namespace window
