#pragma once

#include "equaliser/GlobalParameterTypes.h"
#include "framework/IndexedPluginParameter.h"
#include "framework/PluginParameterSet.h"

namespace equaliser {

// The nine spectrum-analyser settings, registered as the parameter group "Analyzer". They have no
// bindings: the window reads their values. They also form the analyser's component preset.
class AnalyzerParameterSet : public framework::PluginParameterSet {
public:
    // Builds the nine with their ranges, defaults, items and help texts.
    explicit AnalyzerParameterSet(framework::GenericParameterOwner* owner);

    framework::IndexedPluginParameter<bool> showPreProcessing;
    framework::IndexedPluginParameter<bool> showPostProcessing;
    framework::IndexedPluginParameter<bool> showSideChain;
    framework::IndexedPluginParameter<AnalyzerRange> range;
    framework::IndexedPluginParameter<AnalyzerResolution> resolution;
    framework::IndexedPluginParameter<AnalyzerSpeed> speed;
    framework::IndexedPluginParameter<AnalyzerTilt> tilt;
    framework::IndexedPluginParameter<bool> freeze;
    framework::IndexedPluginParameter<bool> spectrumGrab;
};

} // namespace equaliser
