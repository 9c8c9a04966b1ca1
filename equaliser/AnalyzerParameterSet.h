#pragma once

#include "equaliser/GlobalParameterTypes.h"
#include "framework/IndexedPluginParameter.h"
#include "framework/PluginParameterSet.h"

// The nine spectrum-analyser settings, registered as the parameter group "Analyzer". They have no
// bindings: the window reads their values. They also form the analyser's component preset.
class AnalyzerParameterSet : public PluginParameterSet {
public:
    // Builds the nine with their ranges, defaults, items and help texts.
    explicit AnalyzerParameterSet(GenericParameterOwner* owner);

    IndexedPluginParameter<bool> showPreProcessing;
    IndexedPluginParameter<bool> showPostProcessing;
    IndexedPluginParameter<bool> showSideChain;
    IndexedPluginParameter<AnalyzerRange> range;
    IndexedPluginParameter<AnalyzerResolution> resolution;
    IndexedPluginParameter<AnalyzerSpeed> speed;
    IndexedPluginParameter<AnalyzerTilt> tilt;
    IndexedPluginParameter<bool> freeze;
    IndexedPluginParameter<bool> spectrumGrab;
};
