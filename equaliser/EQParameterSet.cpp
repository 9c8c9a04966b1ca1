#include "equaliser/EQParameterSet.h"

#include <cmath>

#include "equaliser/BandParameterHelp.h"
#include "foundation/ValueText.h"
#include "framework/ParameterUnits.h"

using namespace dsp;
using namespace framework;

namespace equaliser {

namespace {

// ln x in single precision, divided by ln 2 in double, rounded to single.
float log2OfFloatLog(float x)
{
    return static_cast<float>(static_cast<double>(std::log(x)) / std::log(2.0));
}

} // namespace

float knobToQ(float knob)
{
    return std::pow(40.0f, 2.0f * knob - 1.0f);
}

float qToKnob(float q)
{
    return (std::log(q) / std::log(40.0f) + 1.0f) * 0.5f;
}

const AnalogFilterPrototype::Shape EQParameterSet::shapeTable[8] = {
    AnalogFilterPrototype::Bell,     AnalogFilterPrototype::LowShelf, AnalogFilterPrototype::LowCut,
    AnalogFilterPrototype::HighShelf, AnalogFilterPrototype::HighCut, AnalogFilterPrototype::Notch,
    AnalogFilterPrototype::BandPass, AnalogFilterPrototype::TiltShelf,
};

float EQParameterSet::minimumFrequency()
{
    return log2OfFloatLog(10.0f);
}

float EQParameterSet::maximumFrequency()
{
    return log2OfFloatLog(30000.0f);
}

float EQParameterSet::defaultFrequency()
{
    return log2OfFloatLog(1000.0f);
}

void EQParameterSet::BandStateParameter::propagateValue(float value)
{
    PropPluginParameter<ItemEnableState>::propagateValue(value);
    const bool inUse = valueOfIndex(indexFromValue(value)) != ItemEnableState::Unused;
    for (Property<bool>* target : inUseTargets)
        target->set(inUse);
}

EQParameterSet::GainParameter::GainParameter(GenericParameterOwner* owner, const std::string& name)
    : FloatParamPluginParameter(owner, name), gainScale(this, 1.0f, 0.0f, 2.0f)
{
}

void EQParameterSet::GainParameter::propagateValue(float value)
{
    FloatParamPluginParameter::propagateValue(value * gainScale.get());
}

void EQParameterSet::GainParameter::propertyChanged(const void* property)
{
    if (property == &gainScale)
        propagateValue(getValue());
}

EQParameterSet::EQParameterSet(GenericParameterOwner* owner, int32_t bandIndex, const std::string& name)
    : PluginParameterSet(owner, name),
      state(this, name + " State"),
      frequency(this, name + " Frequency"),
      gain(this, name + " Gain"),
      q(this, name + " Q"),
      shape(this, name + " Shape"),
      slope(this, name + " Slope"),
      stereoPlacement(this, name + " Stereo Placement"),
      bandIndex(bandIndex)
{
}

void EQParameterSet::createParameters()
{
    frequency.setRange(minimumFrequency(), maximumFrequency(), defaultFrequency());
    frequency.setValue(defaultFrequency(), 0);
    frequency.setUnit(&expFreqParameterUnit);
    frequency.setHelpText(bandhelp::frequency);

    gain.setRange(-30.0f, 30.0f, 0.0f);
    gain.setValue(0.0f, 0);
    gain.setUnit(&dbParameterUnit);
    gain.setHelpText(bandhelp::gain);

    const float defaultKnob = qToKnob(1.0f);
    q.setRange(0.0f, 1.0f, defaultKnob);
    q.setValue(defaultKnob, 0);
    q.getFormat().valueForward = knobToQ;
    q.getFormat().valueInverse = qToKnob;
    q.setHelpText(bandhelp::q);

    shape.setRange(0, 7, AnalogFilterPrototype::HighCut);
    shape.setRemapTable(shapeTable, 8, 0);
    shape.setItemNames("Bell,Low Shelf,Low Cut,High Shelf,High Cut,Notch,Band Pass,Tilt Shelf");
    shape.setHelpText(bandhelp::shape);

    slope.setRange(0, 8, EQFilter::Slope12);
    slope.setItemNames(EQFilter::kSlopeItems);
    slope.setHelpText(bandhelp::slope);

    stereoPlacement.setRange(0, 2, StereoPlacement::Stereo);
    stereoPlacement.setItemNames("Left (or Mid),Right (or Side),Stereo");
    stereoPlacement.setHelpText(bandhelp::stereoPlacement);

    state.setRange(0, 2, ItemEnableState::Unused);
    state.setItemNames("Disabled,Enabled,Unused");
    state.setHelpText(bandhelp::state);
}

EQParameterSetArray::EQParameterSetArray(GenericParameterOwner* owner)
{
    for (int32_t i = 0; i < kBandCount; ++i)
        append(new EQParameterSet(owner, i, std::string("Band ").append(intToString(i + 1))));
}

} // namespace equaliser
