// Preparing value controls for plug-in parameters.
#pragma once

namespace framework { class AbstractPluginParameter; }

namespace gui {
class SelectButton;
class ValueControl;
}

namespace window {

// Float parameters span this many control steps.
constexpr int kFloatParameterSteps = 36000;

// Range, default value and hint of a value control from a parameter: an indexed parameter's
// own range, else 0..kFloatParameterSteps with the default's position.
void configureForParameter(gui::ValueControl& control, const framework::AbstractPluginParameter& parameter);
// One choice per integer value of the parameter's range, named by its formatValue.
void addParameterChoices(gui::SelectButton& button, const framework::AbstractPluginParameter& parameter);

} // namespace window
