#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/Property.h"
#include "foundation/SharedValue.h"
#include "foundation/ValueText.h"
#include "framework/ParameterConversions.h"
#include "framework/PluginParameter.h"

namespace framework {

namespace paramconv {

template <typename T>
int32_t enumToInt(T t)
{
    if constexpr (std::is_same_v<T, bool>)
        return t ? 1 : 0;
    else
        return static_cast<int32_t>(t);
}

template <typename T>
T intToEnum(int32_t i)
{
    if constexpr (std::is_same_v<T, bool>)
        return i != 0;
    else
        return static_cast<T>(i);
}

// Reads a decimal integer at the start of text (blanks, then an optional
// sign and digits; the rest is ignored). False when there is none or it does
// not fit 32 bits.
inline bool readLeadingInt(const std::string& text, int32_t& out)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'
                                  || text[i] == '\f' || text[i] == '\v'))
        ++i;
    const char* first = text.data() + i;
    // One sign at most: from_chars would read the '-' of "+-1" as a second one.
    if (i < text.size() && text[i] == '+') {
        ++first;
        if (i + 1 < text.size() && text[i + 1] == '-')
            return false;
    }
    int32_t value = 0;
    const auto result = std::from_chars(first, text.data() + text.size(), value);
    if (result.ec != std::errc())
        return false;
    out = value;
    return true;
}

} // namespace paramconv

// Everything an indexed parameter is built with, as one aggregate (designated initialisers
// read as a table). An empty display name means the name.
template <typename T>
struct IndexedParameterAttributes {
    // Declared index range; a remap table replaces it.
    int32_t minimum = 0;
    int32_t maximum = 1;
    T defaultValue{};
    // remap[i - remapBase] is the T value of index i; the table is not owned.
    std::span<const T> remap{};
    int32_t remapBase = 0;
    // Comma-separated names, one for every index from the lowest.
    std::string items{};
    // (last item index of a block, block number) for items added in later versions.
    std::vector<std::pair<int32_t, int32_t>> blockSplits{};
    std::string help{};
    std::string displayName{};
    bool automatable = true;
};

// A stepped parameter: hosts, presets and the window see an item index, the
// parameter stores a value of its enumeration type T.
template <typename T>
class IndexedPluginParameter : public AbstractPluginParameter {
public:
    // (last item index of a block, block number)
    using BlockSplit = std::pair<int32_t, int32_t>;

    using Attributes = IndexedParameterAttributes<T>;

    // The value starts at the default, without a change notice.
    IndexedPluginParameter(GenericParameterOwner* owner, const std::string& name, const Attributes& attributes = {})
        : AbstractPluginParameter(owner, IndexedKind, name, attributes.displayName, attributes.help,
                                  attributes.automatable),
          defaultEnum(attributes.defaultValue),
          maximumIndex(attributes.remap.empty() ? attributes.maximum
                                                : attributes.remapBase + static_cast<int32_t>(attributes.remap.size()) - 1),
          minimumIndex(attributes.remap.empty() ? attributes.minimum : attributes.remapBase),
          remapTable(attributes.remap.empty() ? nullptr : attributes.remap.data()),
          remapCount(static_cast<int32_t>(attributes.remap.size())), baseIndex(attributes.remapBase),
          current(attributes.defaultValue), itemNames(splitItems(attributes.items)), blockSplits(attributes.blockSplits)
    {
    }

    void setEnumValue(T t) { this->setValue(static_cast<float>(indexOf(t)), 0); }
    T getEnumValue() const { return current; }
    T getDefaultEnumValue() const { return defaultEnum; }
    int32_t getIndexValue() const { return indexOf(current); }
    int32_t getMinimumIndex() const { return minimumIndex; }
    int32_t getMaximumIndex() const { return maximumIndex; }
    std::vector<std::string> getItemNames() const { return itemNames; }
    const std::vector<BlockSplit>& getBlockSplits() const { return blockSplits; }

    // The T value of index i, and the index of a T value.
    T valueOfIndex(int32_t i) const
    {
        if (remapTable != nullptr) {
            int32_t k = i - baseIndex;
            if (k < 0)
                k = 0;
            if (k > remapCount - 1)
                k = remapCount - 1;
            return remapTable[k];
        }
        return paramconv::intToEnum<T>(i);
    }

    int32_t indexOf(T t) const
    {
        if (remapTable != nullptr) {
            for (int32_t k = 0; k < remapCount; ++k) {
                if (remapTable[k] == t)
                    return baseIndex + k;
            }
            return baseIndex;
        }
        return paramconv::enumToInt(t);
    }

    // Index of a float value: truncated and clamped to the index range.
    int32_t indexFromValue(float value) const { return paramconv::truncateToIndex(value, minimumIndex, maximumIndex); }

    float toNormalized(float value) const override
    {
        const int32_t range = maximumIndex - minimumIndex;
        if (range <= 0)
            return 0.0f;
        return static_cast<float>(indexFromValue(value) - minimumIndex) / static_cast<float>(range);
    }

    float toNormalizedForDisplay(float value, int32_t block) const override
    {
        if (blockSplits.empty())
            return toNormalized(value);
        const Segment s = segmentFor(block);
        const int32_t v = paramconv::truncateToIndex(value, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max());
        if (s.lo < v && v <= s.hi)
            return static_cast<float>(static_cast<double>(v) - s.lo) / static_cast<float>(static_cast<double>(s.hi) - s.lo);
        return 0.0f;
    }

    float fromNormalized(float normalized) const override
    {
        return static_cast<float>(minimumIndex + paramconv::nearestStep(normalized, maximumIndex - minimumIndex));
    }

    bool parseText(const std::string& text, float& out) const override
    {
        const std::vector<std::string>& names = itemNames;
        if (!names.empty()) {
            for (size_t k = 0; k < names.size(); ++k) {
                if (names[k] == text) {
                    out = static_cast<float>(minimumIndex + static_cast<int32_t>(k));
                    return true;
                }
            }
            for (size_t k = 0; k < names.size(); ++k) {
                if (compareNoCase(names[k], text) == 0) {
                    out = static_cast<float>(minimumIndex + static_cast<int32_t>(k));
                    return true;
                }
            }
        }
        int32_t n = 0;
        if (paramconv::readLeadingInt(text, n) && n >= minimumIndex && n <= maximumIndex) {
            out = static_cast<float>(n);
            return true;
        }
        out = getValue();
        return false;
    }

    bool fromNormalizedForDisplay(float normalized, int32_t block, float& out) const override
    {
        if (blockSplits.empty()) {
            out = fromNormalized(normalized);
            return true;
        }
        const Segment s = segmentFor(block);
        const int32_t k = paramconv::nearestStep(normalized, s.hi - s.lo);
        out = static_cast<float>(s.lo + k);
        return s.first || k > 0;
    }

    std::string formatValue(float value) const override
    {
        const int32_t i = indexFromValue(value);
        const std::vector<std::string>& names = itemNames;
        if (!names.empty()) {
            const int64_t position = static_cast<int64_t>(i) - minimumIndex;
            if (position >= 0 && position < static_cast<int64_t>(names.size()))
                return names[static_cast<size_t>(position)];
            return intToString(i);
        }
        if (remapTable != nullptr)
            return intToString(paramconv::enumToInt(valueOfIndex(i)));
        return intToString(i);
    }

    float getDefaultValue() const override { return static_cast<float>(indexOf(defaultEnum)); }

    int32_t indexOfEnumValue(int32_t block) const override
    {
        for (const BlockSplit& split : blockSplits) {
            if (split.second == block)
                return split.first;
        }
        return -1;
    }

    float getMaximum() const override { return static_cast<float>(maximumIndex); }
    float getMinimum() const override { return static_cast<float>(minimumIndex); }
    float getValue() const override { return static_cast<float>(indexOf(current)); }

    void setValue(float value, int32_t flags) override
    {
        const int32_t i = indexFromValue(value);
        if (i == indexOf(current))
            return;
        current = valueOfIndex(i);
        if (owner != nullptr)
            owner->parameterChanged(index, static_cast<float>(i), flags);
    }

    bool isNumeric() const override { return itemNames.empty(); }

private:
    struct Segment {
        int32_t lo;
        int32_t hi;
        bool first;
    };

    Segment segmentFor(int32_t block) const
    {
        Segment s{minimumIndex, maximumIndex, true};
        for (const BlockSplit& split : blockSplits) {
            if (block <= split.second) {
                s.hi = split.first;
                break;
            }
            s.lo = split.first;
            s.first = false;
        }
        return s;
    }

    static std::vector<std::string> splitItems(const std::string& commaList)
    {
        std::vector<std::string> names;
        if (!commaList.empty())
            splitAtCommas(commaList, names);
        return names;
    }

    const T defaultEnum;
    const int32_t maximumIndex;
    const int32_t minimumIndex;
    const T* const remapTable;
    const int32_t remapCount;
    const int32_t baseIndex;
    // Set on host threads, read on the audio thread.
    SharedValue<T> current;
    const std::vector<std::string> itemNames;
    const std::vector<BlockSplit> blockSplits;
};

// A parameter of class B that hands its value to bound observable values of
// type P (not owned), in order of binding.
template <typename P, typename B>
class GenericPropPluginParameter : public B {
public:
    GenericPropPluginParameter(GenericParameterOwner* owner, const std::string& name,
                               const typename B::Attributes& attributes = {})
        : B(owner, name, attributes)
    {
    }

    void addTarget(P* target) { targets.push_back(target); }
    const std::vector<P*>& getTargets() const { return targets; }

protected:
    std::vector<P*> targets;
};

// An indexed parameter bound to Property<T> values.
template <typename T>
class PropPluginParameter : public GenericPropPluginParameter<Property<T>, IndexedPluginParameter<T>> {
public:
    PropPluginParameter(GenericParameterOwner* owner, const std::string& name,
                        const typename IndexedPluginParameter<T>::Attributes& attributes = {})
        : GenericPropPluginParameter<Property<T>, IndexedPluginParameter<T>>(owner, name, attributes)
    {
    }

    void propagateValue(float value) override
    {
        const T t = this->valueOfIndex(this->indexFromValue(value));
        for (Property<T>* target : this->targets)
            target->set(t);
    }
};

// A float parameter bound to LimitedProperty<float> values, which receive the
// processing value and clamp it to their own range.
class LimFloatPropPluginParameter : public GenericPropPluginParameter<LimitedProperty<float>, FloatPluginParameter> {
public:
    LimFloatPropPluginParameter(GenericParameterOwner* owner, const std::string& name, const Attributes& attributes = {})
        : GenericPropPluginParameter<LimitedProperty<float>, FloatPluginParameter>(owner, name, attributes)
    {
    }

    void propagateValue(float value) override
    {
        const float p = format.toProcessingValue(value);
        for (LimitedProperty<float>* target : targets)
            target->set(p);
    }
};

} // namespace framework
