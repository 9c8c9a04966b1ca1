#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/GenericParameterOwner.h"
#include "framework/PluginParameter.h"

namespace framework {

// Something a MIDI controller moves directly, without a parameter: controller-map entries from
// 0x100000 on name these targets by their position in the common base's list.
class ControllerTarget {
public:
    virtual ~ControllerTarget() = default;
    // value 0..1
    virtual void setControllerValue(float value) = 0;
    // Shown where the target is listed (the MIDI menu).
    virtual std::string getControllerTargetName() const { return std::string(); }
};

// Common base of the plug-in model and the audio processor: the parameters in
// index order, the host-parameter block ends and the configuration that the
// product's parameter model sets before initialisation. Batching, change
// notices and groups belong to the subclasses.
class GenericPluginBase : public GenericParameterOwner {
public:
    // Value of the MIDI-state parameter: 0 receives MIDI, 1 ignores it.
    enum MidiState : int32_t { ReceiveMidi = 0, IgnoreMidi = 1 };

    explicit GenericPluginBase(int32_t channelCount = 2) : channelCount(channelCount), parameters(this) {}

    int32_t getParameterCount() const override { return parameters.size(); }
    AbstractPluginParameter* getParameter(int32_t index) const override { return parameters.get(index); }
    int32_t getParameterGroup() const override { return 0; }
    int32_t addParameter(AbstractPluginParameter* parameter) override { return parameters.add(parameter); }

    const ParameterList& getParameterList() const { return parameters; }

    // Records parameter's index + 1 as the parameter count of the next block.
    void addParameterBlockEnd(const AbstractPluginParameter& parameter)
    {
        parameterBlockEnds.push_back(parameter.getIndex() + 1);
    }
    const std::vector<int32_t>& getParameterBlockEnds() const { return parameterBlockEnds; }

    int32_t getChannelCount() const { return channelCount; }
    bool isEffect() const { return effect; }
    void setEffect(bool on) { effect = on; }
    bool isMonoSupported() const { return monoSupported; }
    void setMonoSupported(bool on) { monoSupported = on; }
    bool isSideChainSupported() const { return sideChainSupported; }
    void setSideChainSupported(bool on) { sideChainSupported = on; }
    bool isSideChainEnabled() const { return sideChainEnabled; }
    void setSideChainEnabled(bool on) { sideChainEnabled = on; }

    AbstractPluginParameter* getMidiStateParameter() const { return midiStateParameter; }
    void setMidiStateParameter(AbstractPluginParameter* p) { midiStateParameter = p; }
    AbstractPluginParameter* getBypassParameter() const { return bypassParameter; }
    void setBypassParameter(AbstractPluginParameter* p) { bypassParameter = p; }

    // Display-data source counts.
    int32_t getAudioSourceCount() const { return audioSourceCount; }
    void setAudioSourceCount(int32_t n) { audioSourceCount = n; }
    int32_t getChannelLevelSourceCount() const { return channelLevelSourceCount; }
    void setChannelLevelSourceCount(int32_t n) { channelLevelSourceCount = n; }
    int32_t getSingleLevelSourceCount() const { return singleLevelSourceCount; }
    void setSingleLevelSourceCount(int32_t n) { singleLevelSourceCount = n; }
    int32_t getSpectrumSourceCount() const { return spectrumSourceCount; }
    void setSpectrumSourceCount(int32_t n) { spectrumSourceCount = n; }
    bool hasMidiEcho() const { return midiEcho; }
    void setMidiEcho(bool on) { midiEcho = on; }

    // Extra controller targets (not owned), in the order of their identifiers.
    void addControllerTarget(ControllerTarget* target) { controllerTargets.push_back(target); }
    int32_t getControllerTargetCount() const { return static_cast<int32_t>(controllerTargets.size()); }
    // Null for a position outside the list.
    ControllerTarget* getControllerTarget(int64_t position) const
    {
        if (position < 0 || position >= static_cast<int64_t>(controllerTargets.size()))
            return nullptr;
        return controllerTargets[static_cast<size_t>(position)];
    }

protected:
    int32_t channelCount;
    bool effect = true;
    bool monoSupported = false;
    bool sideChainSupported = false;
    bool sideChainEnabled = true;
    AbstractPluginParameter* midiStateParameter = nullptr;
    AbstractPluginParameter* bypassParameter = nullptr;
    int32_t audioSourceCount = 0;
    int32_t channelLevelSourceCount = 0;
    int32_t singleLevelSourceCount = 0;
    int32_t spectrumSourceCount = 0;
    bool midiEcho = false;
    ParameterList parameters;
    std::vector<int32_t> parameterBlockEnds;
    std::vector<ControllerTarget*> controllerTargets;
};

} // namespace framework
