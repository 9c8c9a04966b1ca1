/*
 * Sets up the equaliser's model, keeps the reported latency in step with the mode, resolution and
 * sample rate, and answers curve requests straight from the parameters. The constructor registers
 * parameters, component presets and latency before it loads the default preset. Curve requests
 * design an analogue prototype for each enabled band they need and keep nothing between calls, so
 * they need no processor.
 */
#include "equaliser/OrvellaPlugin.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/AnalogFilterPrototype.h"
#include "dsp/MatchedBiquadDesign.h"
#include "equaliser/EQBandDesign.h"
#include "equaliser/OrvellaProcessor.h"
#include "equaliser/V1PresetLoader.h"
#include "foundation/SettingSerializer.h"
#include "framework/PresetFiles.h"

using namespace dsp;
using namespace framework;

namespace equaliser {

namespace {
// The current value is passed both as the value and as the fallback, and whatever the serializer
// returns is stored back through set().
void syncBool(SettingSerializer& serializer, const char* name, Property<bool>& p) {
    p.set(serializer.serializeBool(name, p.get(), p.get()));
}
} // namespace

void OrvellaSettings::serialize(SettingSerializer& serializer) {
    GenericPlugin::Settings::serialize(serializer);
    syncBool(serializer, "GainQInteraction", gainQInteraction);
    syncBool(serializer, "PianoRoll", pianoRoll);
    syncBool(serializer, "ShowOutputLevelMeter", showOutputLevelMeter);
}

void OrvellaSharedSettings::serialize(SettingSerializer& serializer) {
    GenericPlugin::SharedSettings::serialize(serializer);
    syncBool(serializer, "AutoAdjustDisplayRange", autoAdjustDisplayRange);
}

OrvellaPlugin::OrvellaPlugin(int32_t channelCount) : GenericPlugin(channelCount), OrvellaParameters(this) {
    initialize(kProductName);
    setUpParameters();
    // The analyser settings form the analyser's component preset and are kept when a preset
    // loads; the default preset takes them from the component's "Default" file instead.
    ParameterCollection* analyzer = createComponentCollection(kAnalyzerComponent);
    const AnalyzerParameterSet& set = globals.analyzer;
    for (int32_t i = 0; i < set.getParameterCount(); ++i) {
        AbstractPluginParameter* p = set.getParameter(i);
        analyzer->add(p);
        getKeptParameters().add(p);
    }
    // The collection is registered once it is filled, and ahead of loadDefaultPreset(), which
    // needs the component to find its "Default" file.
    registerComponentCollection(kAnalyzerComponent, 0);
    updateLatency();
    loadDefaultPreset();
}

// The destructor body runs before the base classes are destroyed, so the parameters still exist
// while deinitialize() works.
OrvellaPlugin::~OrvellaPlugin() { deinitialize(); }

void OrvellaPlugin::createSharedObjects(const std::string& productName) {
    GenericPlugin::createSharedObjects(productName);
    setPresetFileVersion(kPresetFileVersion);
    addOldVersionPresetFolder(kPreviousMajorVersion);
    setInterfaceLayouts({{720, 465}, {850, 524}, {1000, 616}, {1200, 740}});
    setDefaultInterfaceLayout(kDefaultLayout);
    addComponentPresetManager("Analyzer", ".analyzer");
}

bool OrvellaPlugin::loadPresetFile(const std::string& path) { return loadOrvellaPresetFile(*this, path); }

// Uses the parameters as they stand, whereas the processor passes them through getRunningMode()
// first. Mode 1 gives 512 / 2 + 64 = 320 samples at any rate.
uint32_t OrvellaPlugin::computeLatency() const {
    const int32_t samples = getModeLatency(int32_t(globals.processingMode.getEnumValue()),
                                           int32_t(globals.processingResolution.getEnumValue()), getSampleRate());
    return samples > 0 ? uint32_t(samples) : 0u;
}

void OrvellaPlugin::updateLatency() { reportLatency(computeLatency()); }

void OrvellaPlugin::handleParameterChange(int32_t index, float, int32_t) {
    if (index == -1 || index == globals.processingMode.getIndex() || index == globals.processingResolution.getIndex())
        updateLatency();
}

void OrvellaPlugin::sampleRateChanged() { updateLatency(); }

namespace {
// Designs band k's prototype at centre w0 (Hz or radians per sample); false when the band is not
// enabled.
bool designEnabledBand(const EQParameterSet* set, double w0, AnalogFilterPrototype& prototype) {
    // A disabled band leaves prototype untouched, so a caller must not read it after false.
    if (!set || set->state.getEnumValue() != ItemEnableState::Enabled) return false;
    designBandPrototype(set->shape.getEnumValue(), int32_t(set->slope.getEnumValue()), set->gain.getValue(),
                        knobToQ(set->q.getValue()), w0, prototype);
    return true;
}
} // namespace

bool OrvellaPlugin::handleVendorRequest(int32_t request, const float* inputs, float* outputs, int32_t count) {
    if (request == kCurveLevelRequest) {
        // A count of zero succeeds even with null pointers; a negative count is refused before it
        // can reach the fill.
        if (count < 0 || (count > 0 && (!inputs || !outputs))) return false;
        std::fill(outputs, outputs + count, 0.0f);
        AnalogFilterPrototype prototype;
        for (int32_t k = 0; k < kBandCount; ++k) {
            const EQParameterSet* set = getBand(k);
            if (!set || set->state.getEnumValue() != ItemEnableState::Enabled) continue;
            // The frequency parameter holds the base-2 logarithm of the frequency: a value of 10
            // means 1024 Hz. The prototype is designed in Hz here, so the inputs can be passed to
            // it unconverted.
            const double f = std::exp2(double(set->frequency.getValue()));
            designEnabledBand(set, f, prototype);
            for (int32_t j = 0; j < count; ++j) {
                const double p = prototype.getMagnitude(double(inputs[j]));
                // The value is treated as a power: p = 4 gives 12.04, and the half added below is
                // 6.02 dB. The limit of -180 therefore means at most 90 dB of cut from each band,
                // and it keeps log10 away from zero. Summing dB multiplies the bands' responses.
                const double db = p > 1e-10 ? std::max(20.0 * std::log10(p), -180.0) : -180.0;
                outputs[j] += float(0.5 * db);
            }
        }
        return true;
    }
    if (request == kMatchFrequenciesRequest) {
        if (count != 3 || !outputs) return false;
        const double rate = double(getSampleRate());
        // Written as a negation so that a NaN rate is refused along with zero and negative ones.
        if (!(rate > 0.0)) return false;
        AnalogFilterPrototype prototype;
        for (int32_t k = 0; k < kBandCount; ++k) {
            const EQParameterSet* set = getBand(k);
            if (!set || set->state.getEnumValue() != ItemEnableState::Enabled) continue;
            // This design works in radians per sample, unlike the curve's: 1024 Hz at a rate of
            // 48000 becomes about 0.134. The factor toHz turns the results back.
            const double w = 2.0 * std::numbers::pi * std::exp2(double(set->frequency.getValue())) / rate;
            designEnabledBand(set, w, prototype);
            const MatchFrequencies m = chooseMatchFrequencies(prototype, 0);
            const double toHz = rate / (2.0 * std::numbers::pi);
            outputs[0] = float(m.f1 * toHz);
            outputs[1] = float(m.f2 * toHz);
            outputs[2] = float(m.f3 * toHz);
            return true;
        }
        // With no band enabled the outputs are left unwritten, so the caller has to check the
        // result.
        return false;
    }
    return false;
}

} // namespace equaliser
