// The equaliser's plug-in model: the framework's model joined with the equaliser's parameters.
// Names the product and its formats, reports the latency the processing mode implies and answers
// the vendor requests for the equaliser's curve.
#pragma once

#include <cstdint>
#include <string>

#include "equaliser/OrvellaParameters.h"
#include "framework/GenericPlugin.h"

namespace equaliser {

// Per-instance preferences of the window.
class OrvellaSettings : public framework::GenericPlugin::Settings {
public:
    explicit OrvellaSettings(framework::GenericPlugin* plugin) : framework::GenericPlugin::Settings(plugin) {}
    void serialize(SettingSerializer& serializer) override;

    Property<bool> gainQInteraction{this, false};
    Property<bool> pianoRoll{this, false};
    Property<bool> showOutputLevelMeter{this, true};
};

// Preferences shared by every instance in the process.
class OrvellaSharedSettings : public framework::GenericPlugin::SharedSettings {
public:
    void serialize(SettingSerializer& serializer) override;

    Property<bool> autoAdjustDisplayRange{this, true};
};

class OrvellaPlugin : public framework::GenericPlugin, public OrvellaParameters {
public:
    static constexpr const char* kProductName = "Orvella";
    static constexpr int32_t kPresetFileVersion = 2;
    static constexpr int32_t kPreviousMajorVersion = 1;
    static constexpr int32_t kDefaultLayout = 1;
    // The analyser's component presets.
    static constexpr int32_t kAnalyzerComponent = 0;
    // Vendor requests: the curve's level in dB at given frequencies; the match frequencies of the
    // first enabled band (three outputs, Hz).
    static constexpr int32_t kCurveLevelRequest = 0;
    static constexpr int32_t kMatchFrequenciesRequest = 1;

    explicit OrvellaPlugin(int32_t channelCount);
    ~OrvellaPlugin() override;

    bool isInterfaceResizable() const override { return true; }
    int32_t getPluginCategory() const override { return 5; }
    bool handleVendorRequest(int32_t request, const float* inputs, float* outputs, int32_t count) override;
    std::string getPluginId() const override { return "Kw7m"; }
    bool hasEditor() const override { return true; }
    Settings* createSettings() override { return new OrvellaSettings(this); }
    void createSharedObjects(const std::string& productName) override;
    SharedSettings* createSharedSettings() override { return new OrvellaSharedSettings; }
    // A current preset file, else a preset of the previous major version.
    bool loadPresetFile(const std::string& path) override;
    void handleParameterChange(int32_t index, float value, int32_t flags) override;
    void sampleRateChanged() override;

    // Recomputes the latency of the processing mode and reports a change.
    void updateLatency();

    // The latency the current mode, resolution and sample rate give.
    uint32_t computeLatency() const;
};

} // namespace equaliser
