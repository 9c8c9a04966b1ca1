/*
 * Converts parameter values between their stored, processing, shown, normalized and text forms,
 * and keeps the current value within its range. A float parameter hands display and text work to
 * its ValueFormat, which calls back into the parameter for its range and normalized mapping.
 * Changes go through setValue, which clamps, drops negligible differences and then informs the
 * owner. ParameterList applies the same value operations to a sequence of parameters by position.
 */
#include "framework/PluginParameter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "foundation/ValueText.h"
#include "framework/ParameterConversions.h"
#include "framework/ParameterUnits.h"

namespace framework {

// ---------------------------------------------------------------------------
// AbstractPluginParameter

AbstractPluginParameter::AbstractPluginParameter(GenericParameterOwner* owner, int32_t kind, const std::string& name,
                                                 const std::string& displayName, const std::string& helpText,
                                                 bool automatable)
    : automatable(automatable), name(name), displayName(displayName.empty() ? name : displayName), helpText(helpText),
      owner(owner), kind(kind)
{
    // Registration happens while only the base part exists, so the owner may store the pointer but
    // must not call virtual methods on it yet. Without an owner the index stays -1.
    if (owner != nullptr)
        index = owner->addParameter(this);
}

AbstractPluginParameter::~AbstractPluginParameter() = default;

bool AbstractPluginParameter::parseText(const std::string&, float& out) const
{
    // Although the text is refused, out still receives the current value.
    out = getValue();
    return false;
}

bool AbstractPluginParameter::fromNormalizedForDisplay(float normalized, int32_t, float& out) const
{
    out = fromNormalized(normalized);
    return true;
}

float AbstractPluginParameter::scaleRelative(float a, float b, float c) const
{
    // Keeps the ratio between shown numbers: with an identity mapping, a = 4, b = 2 and c = 3 give
    // 4 * (3 / 2) = 6. When the old reference shows as practically zero there is no ratio, so the
    // stored difference is added instead.
    const float rb = toDisplayValue(b);
    if (std::fabs(rb) > Epsilon)
        return fromDisplayValue(toDisplayValue(a) * (toDisplayValue(c) / rb));
    return a + (c - b);
}

// ---------------------------------------------------------------------------
// FloatPluginParameter::ValueFormat

namespace {

// "-INF" (any case) at pos, as the formatters show a level at or below their floor: the end of the
// word, and -infinity in x. pos when there is none.
size_t scanMinusInfinity(const std::string& text, size_t pos, float& x)
{
    if (text.size() - pos < 4 || compareNoCase(text.substr(pos, 4), "-inf") != 0)
        return pos;
    x = -std::numeric_limits<float>::infinity();
    return pos + 4;
}

} // namespace

// The owner is still under construction here and its range is initialised after this object, so
// the pointer may be stored but not used.
FloatPluginParameter::ValueFormat::ValueFormat(const FloatPluginParameter* owner, const Attributes& attributes)
    : displayOffset(attributes.displayOffset), displayScale(attributes.displayScale),
      valueForward(attributes.valueForward != nullptr ? attributes.valueForward : identity),
      valueInverse(attributes.valueInverse != nullptr ? attributes.valueInverse : identity),
      valueOffset(attributes.valueOffset), owner(owner), valueScale(attributes.valueScale), unit(attributes.unit)
{
    FloatPluginParameterUnit::Format installed;
    if (unit != nullptr)
        unit->configure(installed);
    // Attributes win over the unit, and the unit over the defaults. An attribute text that is set
    // but empty still counts as given, so it can remove the separator or the unit text.
    separator = attributes.separator.value_or(installed.separator);
    numberFormat = attributes.numberFormat.value_or(installed.numberFormat);
    displayForward = attributes.displayForward != nullptr ? attributes.displayForward : installed.displayForward;
    displayInverse = attributes.displayInverse != nullptr ? attributes.displayInverse : installed.displayInverse;
    unitText = attributes.unitText.value_or(unit != nullptr ? unit->getPrimarySuffix() : std::string());
    customFormatter = attributes.formatter != nullptr ? attributes.formatter : installed.formatter;
}

float FloatPluginParameter::ValueFormat::toDisplayValue(float v) const
{
    const float p = toProcessingValue(v);
    return displayForward(p * displayScale + displayOffset);
}

float FloatPluginParameter::ValueFormat::fromDisplayValue(float d) const
{
    // Undoes the steps of toDisplayValue in reverse order, so neither scale may be zero. With a
    // displayScale of 100 and everything else at its default, a shown 50 becomes 0.5.
    return valueInverse(((displayInverse(d) - displayOffset) / displayScale - valueOffset) / valueScale);
}

std::string FloatPluginParameter::ValueFormat::formatValue(float v) const
{
    const float shown = toDisplayValue(v);
    std::string text = customFormatter != nullptr ? customFormatter(shown) : formatNumber(shown, numberFormat);
    if (!unitText.empty()) {
        text += separator;
        text += unitText;
    }
    return text;
}

bool FloatPluginParameter::ValueFormat::parseText(const std::string& input, float& out) const
{
    // A decimal comma is accepted, so "1,5" reads as 1.5.
    const std::string text = replaceAll(input, ",", ".");
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;

    double number = 0.0;
    // An end equal to the start means that no number was found, and x is then replaced or left
    // unused.
    size_t numberEnd = paramconv::scanDecimal(text, pos, number);
    float x = paramconv::narrowToFloat(number);
    if (numberEnd == pos) {
        // What the formatters show for a level at or below the floor reads back as the lowest value.
        const size_t infinite = scanMinusInfinity(text, pos, x);
        if (infinite == pos) {
            float typed = 0.0f;
            if (unit == nullptr || !unit->parseText(text.substr(pos), typed))
                return false;
            // A note name is a value like any other: the parameter's range applies.
            out = owner->clampToRange(typed);
            return true;
        }
        numberEnd = infinite;
    }

    pos = numberEnd;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    // Only the word directly after the number is the suffix; text after a further space is
    // ignored, so "3 dB x" reads like "3 dB".
    size_t suffixEnd = pos;
    while (suffixEnd < text.size() && text[suffixEnd] != ' ')
        ++suffixEnd;
    const std::string suffix = text.substr(pos, suffixEnd - pos);

    float result;
    // Here a percentage means a position in the stored range: "50%" in 20 to 220 gives 120. When
    // the shown unit is itself "%", it is handled below as an ordinary suffix.
    if (suffix == "%" && unitText != "%") {
        result = owner->fromNormalized(x * 0.01f);
    } else {
        if (!suffix.empty()) {
            if (unit != nullptr) {
                const FloatPluginParameterUnit::SuffixEntry* entry = unit->findSuffix(suffix);
                if (entry == nullptr)
                    return false;
                // The factor is applied before the function, so "2 kHz" becomes 2000 and "2x" on a
                // decibel parameter becomes about 6.02.
                x = entry->function != nullptr ? entry->function(x * entry->factor) : x * entry->factor;
            } else if (compareNoCase(suffix, unitText) != 0) {
                // Without a unit object there is no suffix table, so the parameter's own unit text
                // is the only word accepted.
                return false;
            }
        }
        // A mapping may show the maximum as the smaller number, so the shown limits are sorted
        // before use.
        const float a = owner->toDisplayValue(owner->getMaximum());
        const float b = owner->toDisplayValue(owner->getMinimum());
        const float hi = std::fmax(a, b);
        const float lo = std::fmin(a, b);
        // If no shown value is above zero, a minus sign may be left out: in a range of -60 to 0,
        // "12" means -12.
        if (!(hi > 0.0f))
            x = -std::fabs(x);
        // Noted before clamping, which can replace the infinity with the lower limit.
        const bool lowest = x == -std::numeric_limits<float>::infinity();
        if (!(x >= lo))
            x = lo;
        else if (x > hi)
            x = hi;
        result = fromDisplayValue(x);
        // "-INF" is the end of the range that shows lowest, exactly.
        if (lowest)
            result = b <= a ? owner->getMinimum() : owner->getMaximum();
    }
    // The way back through the mappings can round to just outside the range, and percentages have
    // not been limited yet, so "150%" ends at the maximum.
    out = owner->clampToRange(result);
    return true;
}

// ---------------------------------------------------------------------------
// FloatPluginParameter

FloatPluginParameter::FloatPluginParameter(GenericParameterOwner* owner, const std::string& name,
                                           const Attributes& attributes)
    : AbstractPluginParameter(owner, FloatKind, name, attributes.displayName, attributes.help, attributes.automatable),
      format(this, attributes), defaultValue(attributes.defaultValue), maximum(attributes.maximum),
      minimum(attributes.minimum), value(clampToRange(attributes.defaultValue))
{
}

float FloatPluginParameter::toNormalized(float v) const
{
    // An empty range gives 0 instead of a division by zero. Values outside the range are not
    // clamped and give results outside 0 to 1.
    const float range = maximum - minimum;
    if (!(std::fabs(range) > 0.0f))
        return 0.0f;
    return (v - minimum) / range;
}

float FloatPluginParameter::fromNormalized(float normalized) const
{
    return (maximum - minimum) * normalized + minimum;
}

float FloatPluginParameter::clampToRange(float v) const
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up at
    // the minimum.
    if (!(v >= minimum))
        return minimum;
    if (v > maximum)
        return maximum;
    return v;
}

void FloatPluginParameter::setValue(float newValue, int32_t flags)
{
    // Clamping comes first, so pushing further past a limit that is already reached counts as no
    // change and sends no notice.
    const float clamped = clampToRange(newValue);
    if (!(std::fabs(clamped - value) > Epsilon))
        return;
    // Stored before the owner is told, so an owner that reads the parameter back during the call
    // sees the new value.
    value = clamped;
    if (owner != nullptr)
        owner->parameterChanged(index, clamped, flags);
}

// ---------------------------------------------------------------------------
// ParameterList

int32_t ParameterList::add(AbstractPluginParameter* parameter)
{
    // The list does not check for null, and the value methods below dereference every entry, so
    // only live parameters may be added.
    parameters.push_back(parameter);
    return static_cast<int32_t>(parameters.size()) - 1;
}

AbstractPluginParameter* ParameterList::get(int32_t position) const
{
    if (position < 0 || position >= size())
        return nullptr;
    return parameters[static_cast<size_t>(position)];
}

void ParameterList::getValues(std::vector<float>& values) const
{
    values.resize(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i)
        values[i] = parameters[i]->getValue();
}

void ParameterList::setValues(const std::vector<float>& values, int32_t flags) const
{
    // Lists of different lengths are matched from the front: three values for five parameters set
    // the first three and leave the rest alone.
    const size_t n = std::min(parameters.size(), values.size());
    for (size_t i = 0; i < n; ++i)
        parameters[i]->setValue(values[i], flags);
}

bool ParameterList::matchesValues(const std::vector<float>& values) const
{
    if (values.size() != parameters.size())
        return false;
    for (size_t i = 0; i < parameters.size(); ++i) {
        // Uses the same tolerance as setValue, so a difference too small to be stored does not
        // count as a mismatch. The negated test makes NaN a mismatch.
        if (!(std::fabs(parameters[i]->getValue() - values[i]) <= AbstractPluginParameter::Epsilon))
            return false;
    }
    return true;
}

} // namespace framework
