#pragma once

// The seven parameters of one equaliser band and the array of the 24 bands.

#include <cstdint>
#include <string>
#include <vector>

#include "dsp/AnalogFilterPrototype.h"
#include "equaliser/EQFilter.h"
#include "foundation/Property.h"
#include "framework/IndexedPluginParameter.h"
#include "framework/PluginParameter.h"
#include "framework/PluginParameterSet.h"

namespace equaliser {

// Values of a band's "State" parameter. A disabled band is in use but
// bypassed; an unused band is off.
enum class ItemEnableState : int32_t { Disabled = 0, Enabled = 1, Unused = 2 };

// Values of a band's "Stereo Placement": which channels the band works on.
enum class StereoPlacement : int32_t { LeftOrMid = 0, RightOrSide = 1, Stereo = 2 };

// Q knob position 0 .. 1 <-> Q 0.025 .. 40 (Q = 40^(2x - 1)).
float knobToQ(float knob);
float qToKnob(float q);

class EQParameterSet : public framework::PluginParameterSet {
public:
    static constexpr int32_t kParameterCount = 7;

    // Item index <-> filter shape of the "Shape" parameter.
    static const dsp::AnalogFilterPrototype::Shape shapeTable[8];

    // Log2 Hz bounds and default of "Frequency": 10 Hz, 30 kHz, 1 kHz.
    static float minimumFrequency();
    static float maximumFrequency();
    static float defaultFrequency();

    // Besides the state properties, drives band-in-use flags: every state but
    // "Unused" means in use.
    class BandStateParameter : public framework::PropPluginParameter<ItemEnableState> {
    public:
        using framework::PropPluginParameter<ItemEnableState>::PropPluginParameter;
        void addInUseTarget(Property<bool>* target) { inUseTargets.push_back(target); }
        void propagateValue(float value) override;

    private:
        std::vector<Property<bool>*> inUseTargets;
    };

    // A band gain whose bound sources receive gain x gain scale; the value
    // itself stays unscaled. Each change of the scale re-sends the gain.
    class GainParameter : public framework::FloatParamPluginParameter, public PropertyOwner {
    public:
        GainParameter(framework::GenericParameterOwner* owner, const std::string& name, const Attributes& attributes);
        void propagateValue(float value) override;
        void propertyChanged(const void* property) override;

        LimitedProperty<float> gainScale;
    };

    class ShapeParameter : public framework::PropPluginParameter<dsp::AnalogFilterPrototype::Shape> {
    public:
        using framework::PropPluginParameter<dsp::AnalogFilterPrototype::Shape>::PropPluginParameter;
    };

    // Registers the set as group name and builds its parameters, named
    // name + " State" ... name + " Stereo Placement", each with its range,
    // default, items or unit, mappings and help text.
    EQParameterSet(framework::GenericParameterOwner* owner, int32_t bandIndex, const std::string& name);

    int32_t getBandIndex() const { return bandIndex; }

    BandStateParameter state;
    framework::FloatParamPluginParameter frequency;
    GainParameter gain;
    framework::FloatParamPluginParameter q;
    ShapeParameter shape;
    framework::PropPluginParameter<EQFilter::Slope> slope;
    framework::PropPluginParameter<StereoPlacement> stereoPlacement;

private:
    int32_t bandIndex;
};

// The 24 band sets, band 1 first.
class EQParameterSetArray : public framework::ParameterSetArray<EQParameterSet> {
public:
    static constexpr int32_t kBandCount = 24;

    explicit EQParameterSetArray(framework::GenericParameterOwner* owner);
};

} // namespace equaliser
