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

// Display mapping of "Gain Scale": the scale factor shown in percent.
float scaleToPercent(float scale);
float percentToScale(float percent);

class GlobalParameters {
public:
    // Constructs (and so registers) the parameters in index order, each with its range, default,
    // items or unit, mappings and help text, and the host block of "Auto Gain" (its item "On" gets a
    // host entry of its own).
    explicit GlobalParameters(GenericParameterOwner* owner);
    GlobalParameters(const GlobalParameters&) = delete;
    GlobalParameters& operator=(const GlobalParameters&) = delete;

    // Binds a band's gain scale to "Gain Scale"; called for band 1 first.
    void bindBandGainScale(LimitedProperty<float>* bandGainScale) { gainScale.addTarget(bandGainScale); }

    // The soloed band 0 .. 23, or -1 for none. "Solo Band" declares 24 as its maximum although there
    // is no 25th band; that value solos nothing.
    int32_t getSoloedBand() const;

    PropPluginParameter<ProcessingMode> processingMode;              // 168
    PropPluginParameter<ProcessingResolution> processingResolution;  // 169
    PropPluginParameter<int> channelMode;                            // 170, ChannelMode values
    LimFloatPropPluginParameter gainScale;                           // 171, 0 .. 2, shown 0 .. 200 %
    FloatParamPluginParameter outputLevel;                           // 172, fader position -1 .. 1
    StereoPanParameter outputPan;                                    // 173
    PropPluginParameter<bool> bypass;                                // 174
    PropPluginParameter<bool> outputInvertPhase;                     // 175
    PropPluginParameter<AutoGainMode> autoGain;                      // 176
    AnalyzerParameterSet analyzer;                                   // 177 .. 185
    IndexedPluginParameter<DisplayRange> displayRange;               // 186
    PropPluginParameter<GenericPluginBase::MidiState> receiveMidi;   // 187
    IndexedPluginParameter<int> soloBand;                            // 188, -1 .. 24, not automatable
};
