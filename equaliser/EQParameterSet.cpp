/*
 * Builds the seven parameters of a band and the array of 24 bands, and supplies the mappings they
 * use. Gain and state intercept propagateValue: gain multiplies the value by its scale on the way
 * to its targets, state also derives in-use flags. A gain scale bound through
 * GlobalParameters::bindBandGainScale arrives in propertyChanged, which sends the stored gain
 * again.
 */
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
    // The bounds become about 3.3219 for 10 Hz and 14.8727 for 30 kHz, so equal knob travel covers
    // equal octaves.
    return static_cast<float>(static_cast<double>(std::log(x)) / std::log(2.0));
}

} // namespace

// Knob 0.5 gives exponent 0 and so Q 1; knob 0.75 gives 40^0.5, about 6.32.
float knobToQ(float knob)
{
    return std::pow(40.0f, 2.0f * knob - 1.0f);
}

// Inverse of knobToQ, valid only for q above 0 because of the logarithm; q = 1 gives 0.5, the
// default knob position.
float qToKnob(float q)
{
    return (std::log(q) / std::log(40.0f) + 1.0f) * 0.5f;
}

// The order must follow the item names of the shape parameter below: item 4, "High Cut", picks
// entry 4.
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

// The base class runs first, so the state's own targets are served before the flags. Disabled
// still yields true; only Unused yields false.
void EQParameterSet::BandStateParameter::propagateValue(float value)
{
    PropPluginParameter<ItemEnableState>::propagateValue(value);
    const bool inUse = valueOfIndex(indexFromValue(value)) != ItemEnableState::Unused;
    // The targets are raw pointers used without a null check, so each must stay valid while the
    // state can propagate.
    for (Property<bool>* target : inUseTargets)
        target->set(inUse);
}

EQParameterSet::GainParameter::GainParameter(GenericParameterOwner* owner, const std::string& name,
                                             const Attributes& attributes)
    : FloatParamPluginParameter(owner, name, attributes), gainScale(this, 1.0f, 0.0f, 2.0f)
{
}

// A gain of 12 dB at scale 0.5 reaches the targets as 6 dB; at scale 2 the range of +/- 30 dB
// grows to +/- 60 dB.
void EQParameterSet::GainParameter::propagateValue(float value)
{
    FloatParamPluginParameter::propagateValue(value * gainScale.get());
}

// The property is recognised by its address. getValue() gives the unscaled gain, so the scale is
// applied once per send.
void EQParameterSet::GainParameter::propertyChanged(const void* property)
{
    if (property == &gainScale)
        propagateValue(getValue());
}

// C++ initialises members in the order the class declares them, whatever the order here, so moving
// a declaration also changes the order in which the parameters are built.
EQParameterSet::EQParameterSet(GenericParameterOwner* owner, int32_t bandIndex, const std::string& name)
    : PluginParameterSet(owner, name),
      state(this, name + " State",
            {.minimum = 0,
             .maximum = 2,
             .defaultValue = ItemEnableState::Unused,
             .items = "Disabled,Enabled,Unused",
             .help = bandhelp::state}),
      frequency(this, name + " Frequency",
                {.minimum = minimumFrequency(),
                 .maximum = maximumFrequency(),
                 .defaultValue = defaultFrequency(),
                 .unit = &expFreqParameterUnit,
                 .help = bandhelp::frequency}),
      gain(this, name + " Gain",
           {.minimum = -30.0f, .maximum = 30.0f, .defaultValue = 0.0f, .unit = &dbParameterUnit, .help = bandhelp::gain}),
      q(this, name + " Q",
        {.minimum = 0.0f,
         .maximum = 1.0f,
         .defaultValue = qToKnob(1.0f),
         .valueForward = knobToQ,
         .valueInverse = qToKnob,
         .help = bandhelp::q}),
      shape(this, name + " Shape",
            {.minimum = 0,
             .maximum = 7,
             .defaultValue = AnalogFilterPrototype::HighCut,
             .remap = shapeTable,
             .items = "Bell,Low Shelf,Low Cut,High Shelf,High Cut,Notch,Band Pass,Tilt Shelf",
             .help = bandhelp::shape}),
      slope(this, name + " Slope",
            {.minimum = 0, .maximum = 8, .defaultValue = EQFilter::Slope12, .items = EQFilter::kSlopeItems, .help = bandhelp::slope}),
      stereoPlacement(this, name + " Stereo Placement",
                      {.minimum = 0,
                       .maximum = 2,
                       .defaultValue = StereoPlacement::Stereo,
                       .items = "Left (or Mid),Right (or Side),Stereo",
                       .help = bandhelp::stereoPlacement}),
      bandIndex(bandIndex)
{
}

// Indices count from 0 but names from 1: index 0 yields "Band 1 Frequency" and its siblings.
EQParameterSetArray::EQParameterSetArray(GenericParameterOwner* owner)
{
    for (int32_t i = 0; i < kBandCount; ++i)
        append(new EQParameterSet(owner, i, std::string("Band ").append(intToString(i + 1))));
}

} // namespace equaliser
