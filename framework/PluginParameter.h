#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Property.h"
#include "foundation/SharedValue.h"
#include "framework/GenericParameterOwner.h"

namespace dsp { class RampedValue; }

namespace framework {

class FloatPluginParameterUnit;

// Base of every plug-in parameter. Registers with its owner on construction
// and keeps the index it receives.
class AbstractPluginParameter {
public:
    enum Kind : int32_t { FloatKind = 0, IndexedKind = 1 };

    // Single-precision epsilon used for every float comparison of values.
    static constexpr float Epsilon = 1.1920929e-7f;

    AbstractPluginParameter(GenericParameterOwner* owner, int32_t kind, const std::string& name);
    AbstractPluginParameter(const AbstractPluginParameter&) = delete;
    AbstractPluginParameter& operator=(const AbstractPluginParameter&) = delete;
    virtual ~AbstractPluginParameter();

    virtual float fromDisplayValue(float shown) const { return shown; }
    virtual float toDisplayValue(float value) const { return value; }
    virtual float toNormalized(float value) const = 0;
    virtual float toNormalizedForDisplay(float value, int32_t /*block*/) const { return toNormalized(value); }
    virtual float fromNormalized(float normalized) const = 0;
    virtual bool parseText(const std::string& text, float& out) const;
    virtual bool fromNormalizedForDisplay(float normalized, int32_t block, float& out) const;
    virtual std::string formatValue(float value) const = 0;
    virtual float getDefaultValue() const = 0;
    virtual int32_t indexOfEnumValue(int32_t /*block*/) const { return -1; }
    virtual float getMaximum() const = 0;
    virtual float getMinimum() const = 0;
    virtual float scaleRelative(float value, float oldReference, float newReference) const;
    virtual float getValue() const = 0;
    virtual void setValue(float value, int32_t flags) = 0;
    virtual bool isNumeric() const = 0;
    virtual void propagateValue(float /*value*/) {}

    void resetToDefault() { setValue(getDefaultValue(), 0); }

    bool isAutomatable() const { return automatable; }
    void setAutomatable(bool on) { automatable = on; }
    std::string getName() const { return name; }
    std::string getDisplayName() const { return displayName; }
    void setDisplayName(const std::string& text) { displayName = text; }
    std::string getHelpText() const { return helpText; }
    void setHelpText(const std::string& text) { helpText = text; }
    int32_t getIndex() const { return index; }
    int32_t getKind() const { return kind; }
    GenericParameterOwner* getOwner() const { return owner; }

protected:
    bool automatable = true;
    std::string name;
    int32_t index = -1;
    std::string displayName;
    std::string helpText;
    GenericParameterOwner* owner;
    int32_t kind;
};

// A continuous parameter with a 32-bit float value.
class FloatPluginParameter : public AbstractPluginParameter {
public:
    using Mapping = float (*)(float);
    using Formatter = std::string (*)(float);

    // Converts between the stored value, the processing value, the shown
    // number and text.
    class ValueFormat {
    public:
        explicit ValueFormat(FloatPluginParameter* owner) : owner(owner) {}

        Property<std::string> separator{nullptr, std::string(" ")};
        std::string numberFormat = "%.3f";
        Mapping displayForward = identity;
        Mapping displayInverse = identity;
        float displayOffset = 0.0f;
        float displayScale = 1.0f;
        std::string unitText;
        Formatter customFormatter = nullptr;
        Mapping valueForward = identity;
        Mapping valueInverse = identity;
        float valueOffset = 0.0f;
        FloatPluginParameter* owner;
        float valueScale = 1.0f;
        const FloatPluginParameterUnit* unit = nullptr;

        // Stored value -> value handed to bound targets.
        float toProcessingValue(float value) const { return valueForward(value) * valueScale + valueOffset; }
        // Stored value -> shown number, and back. Neither clamps.
        float toDisplayValue(float value) const;
        float fromDisplayValue(float shown) const;

        std::string formatValue(float value) const;
        // Writes out and returns true only for accepted text.
        bool parseText(const std::string& text, float& out) const;

        static float identity(float x) { return x; }
    };

    FloatPluginParameter(GenericParameterOwner* owner, const std::string& name);

    float fromDisplayValue(float shown) const override { return format.fromDisplayValue(shown); }
    float toDisplayValue(float value) const override { return format.toDisplayValue(value); }
    float toNormalized(float value) const override;
    float fromNormalized(float normalized) const override;
    bool parseText(const std::string& text, float& out) const override { return format.parseText(text, out); }
    std::string formatValue(float value) const override { return format.formatValue(value); }
    float getDefaultValue() const override { return defaultValue; }
    float getMaximum() const override { return maximum; }
    float getMinimum() const override { return minimum; }
    float getValue() const override { return value; }
    void setValue(float newValue, int32_t flags) override;
    bool isNumeric() const override { return true; }

    // Writes range and default; the value is left alone (set it with setValue).
    void setRange(float minimumValue, float maximumValue, float defaultValue);
    void setDefaultValue(float v) { defaultValue = v; }
    // Stores the unit, takes its primary suffix as unit text, lets it configure the format.
    void setUnit(const FloatPluginParameterUnit* unit);

    ValueFormat& getFormat() { return format; }
    const ValueFormat& getFormat() const { return format; }

    // Clamps to [minimum, maximum]; NaN gives the minimum.
    float clampToRange(float v) const;

protected:
    ValueFormat format{this};
    float defaultValue = 0.0f;
    float maximum = 1.0f;
    float minimum = 0.0f;
    // Set on host threads, read on the audio thread.
    SharedValue<float> value{0.0f};
};

// A float parameter that drives bound ramped control values (not owned).
class FloatParamPluginParameter : public FloatPluginParameter {
public:
    FloatParamPluginParameter(GenericParameterOwner* owner, const std::string& name)
        : FloatPluginParameter(owner, name)
    {
    }

    void addTarget(dsp::RampedValue* source) { sources.push_back(source); }
    const std::vector<dsp::RampedValue*>& getTargets() const { return sources; }

    // Sets every bound ramp's target to the processing value, with the
    // automatic ramp time. Audio thread only.
    void propagateValue(float value) override;

protected:
    std::vector<dsp::RampedValue*> sources;
};

// A plain ordered list of parameters (not owned).
class ParameterList {
public:
    explicit ParameterList(GenericParameterOwner* owner = nullptr) : owner(owner) {}

    int32_t add(AbstractPluginParameter* parameter);
    int32_t size() const { return static_cast<int32_t>(parameters.size()); }
    AbstractPluginParameter* get(int32_t position) const;
    AbstractPluginParameter* operator[](int32_t position) const { return get(position); }
    void clear() { parameters.clear(); }

    void getValues(std::vector<float>& values) const;
    void setValues(const std::vector<float>& values, int32_t flags) const;
    bool matchesValues(const std::vector<float>& values) const;

    GenericParameterOwner* getOwner() const { return owner; }

private:
    GenericParameterOwner* owner;
    std::vector<AbstractPluginParameter*> parameters;
};

} // namespace framework
