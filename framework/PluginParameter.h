#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Property.h"
#include "foundation/SharedValue.h"
#include "framework/GenericParameterOwner.h"

namespace dsp { class RampedValue; }

namespace framework {

class FloatPluginParameterUnit;

// Base of every plug-in parameter. Registers with its owner on construction
// and keeps the index it receives. Names, help text and the automation flag
// are fixed at construction.
class AbstractPluginParameter {
public:
    enum Kind : int32_t { FloatKind = 0, IndexedKind = 1 };

    // Single-precision epsilon used for every float comparison of values.
    static constexpr float Epsilon = 1.1920929e-7f;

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
    std::string getName() const { return name; }
    std::string getDisplayName() const { return displayName; }
    std::string getHelpText() const { return helpText; }
    int32_t getIndex() const { return index; }
    int32_t getKind() const { return kind; }
    GenericParameterOwner* getOwner() const { return owner; }

protected:
    // An empty display name means the name.
    AbstractPluginParameter(GenericParameterOwner* owner, int32_t kind, const std::string& name,
                            const std::string& displayName, const std::string& helpText, bool automatable);

    const bool automatable;
    const std::string name;
    int32_t index = -1;
    const std::string displayName;
    const std::string helpText;
    GenericParameterOwner* owner;
    const int32_t kind;
};

// Everything a float parameter is built with, as one aggregate (designated
// initialisers read as a table). A unit installs its own formatting and display
// mapping first; the fields given here then replace what they name. Null
// mappings and unset texts leave the unit's choice, or without a unit the
// identity, "%.3f", " " and no unit text. An empty display name means the name.
struct FloatParameterAttributes {
    using Mapping = float (*)(float);
    using Formatter = std::string (*)(float);

    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    const FloatPluginParameterUnit* unit = nullptr;
    // Stored value -> processing value: valueForward (v) * valueScale + valueOffset.
    Mapping valueForward = nullptr;
    Mapping valueInverse = nullptr;
    float valueScale = 1.0f;
    float valueOffset = 0.0f;
    // Processing value -> shown number: displayForward (p * displayScale + displayOffset).
    Mapping displayForward = nullptr;
    Mapping displayInverse = nullptr;
    float displayScale = 1.0f;
    float displayOffset = 0.0f;
    std::optional<std::string> numberFormat{};
    Formatter formatter = nullptr;
    std::optional<std::string> unitText{};
    std::optional<std::string> separator{};
    std::string help{};
    std::string displayName{};
    bool automatable = true;
};

// A continuous parameter with a 32-bit float value.
class FloatPluginParameter : public AbstractPluginParameter {
public:
    using Mapping = FloatParameterAttributes::Mapping;
    using Formatter = FloatParameterAttributes::Formatter;
    using Attributes = FloatParameterAttributes;

    // Converts between the stored value, the processing value, the shown
    // number and text. Built once with its parameter and never changed, so
    // any thread may read it.
    class ValueFormat {
    public:
        ValueFormat(const FloatPluginParameter* owner, const Attributes& attributes);
        ValueFormat(const ValueFormat&) = delete;
        ValueFormat& operator=(const ValueFormat&) = delete;

        // Stored value -> value handed to bound targets.
        float toProcessingValue(float value) const { return valueForward(value) * valueScale + valueOffset; }
        // Stored value -> shown number, and back. Neither clamps.
        float toDisplayValue(float value) const;
        float fromDisplayValue(float shown) const;
        float fromProcessingValue(float processing) const { return valueInverse((processing - valueOffset) / valueScale); }

        std::string formatValue(float value) const;
        // Writes out and returns true only for accepted text.
        bool parseText(const std::string& text, float& out) const;

        const std::string& getUnitText() const { return unitText; }
        const FloatPluginParameterUnit* getUnit() const { return unit; }

        static float identity(float x) { return x; }

    private:
        std::string separator;
        std::string numberFormat;
        Mapping displayForward;
        Mapping displayInverse;
        float displayOffset;
        float displayScale;
        std::string unitText;
        Formatter customFormatter;
        Mapping valueForward;
        Mapping valueInverse;
        float valueOffset;
        const FloatPluginParameter* owner;
        float valueScale;
        const FloatPluginParameterUnit* unit;
    };

    // Range, default, unit and mappings come from the attributes; the value
    // starts at the default (clamped to the range) without a change notice.
    FloatPluginParameter(GenericParameterOwner* owner, const std::string& name, const Attributes& attributes = {});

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

    const ValueFormat& getFormat() const { return format; }

    // Clamps to [minimum, maximum]; NaN gives the minimum.
    float clampToRange(float v) const;

protected:
    const ValueFormat format;
    const float defaultValue;
    const float maximum;
    const float minimum;
    // Set on host threads, read on the audio thread.
    SharedValue<float> value;
};

// A float parameter that drives bound ramped control values (not owned).
class FloatParamPluginParameter : public FloatPluginParameter {
public:
    FloatParamPluginParameter(GenericParameterOwner* owner, const std::string& name, const Attributes& attributes = {})
        : FloatPluginParameter(owner, name, attributes)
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
