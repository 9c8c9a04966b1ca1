#pragma once

// The equaliser's 21 global parameters, indices 168 .. 188 when built right after the 24 band sets:
// processing, channel mode, gain scale, the output stage, the analyser set, the display range, the
// MIDI switch and the solo band. The parameter model holds one GlobalParameters after its band
// array and constructs it with its owner.

#include <cstdint>

#include "equaliser/AnalyzerParameterSet.h"
#include "equaliser/GlobalParameterTypes.h"
#include "equaliser/StereoPanParameter.h"
#include "foundation/Property.h"
#include "framework/GenericPluginBase.h"
#include "framework/IndexedPluginParameter.h"
#include "framework/PluginParameter.h"

namespace equaliser {

// Display mapping of "Gain Scale": the scale factor shown in percent.
float scaleToPercent(float scale);
float percentToScale(float percent);

class GlobalParameters {
public:
    // Constructs (and so registers) the parameters in index order, each with its range, default,
    // items or unit, mappings and help text, and the host block of "Auto Gain" (its item "On" gets a
    // host entry of its own).
    explicit GlobalParameters(framework::GenericParameterOwner* owner);
    GlobalParameters(const GlobalParameters&) = delete;
    GlobalParameters& operator=(const GlobalParameters&) = delete;

    // Binds a band's gain scale to "Gain Scale"; called for band 1 first.
    void bindBandGainScale(LimitedProperty<float>* bandGainScale) { gainScale.addTarget(bandGainScale); }

    // The soloed band 0 .. 23, or -1 for none. "Solo Band" declares 24 as its maximum although there
    // is no 25th band; that value solos nothing.
    int32_t getSoloedBand() const;

    framework::PropPluginParameter<ProcessingMode> processingMode;              // 168
    framework::PropPluginParameter<ProcessingResolution> processingResolution;  // 169
    framework::PropPluginParameter<int> channelMode;                            // 170, ChannelMode values
    framework::LimFloatPropPluginParameter gainScale;                           // 171, 0 .. 2, shown 0 .. 200 %
    framework::FloatParamPluginParameter outputLevel;                           // 172, fader position -1 .. 1
    StereoPanParameter outputPan;                                    // 173
    framework::PropPluginParameter<bool> bypass;                                // 174
    framework::PropPluginParameter<bool> outputInvertPhase;                     // 175
    framework::PropPluginParameter<AutoGainMode> autoGain;                      // 176
    AnalyzerParameterSet analyzer;                                   // 177 .. 185
    framework::IndexedPluginParameter<DisplayRange> displayRange;               // 186
    framework::PropPluginParameter<framework::GenericPluginBase::MidiState> receiveMidi;   // 187
    framework::IndexedPluginParameter<int> soloBand;                            // 188, -1 .. 24, not automatable
};

} // namespace equaliser
