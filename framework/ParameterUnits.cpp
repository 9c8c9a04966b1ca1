/*
 * Supplies the text and number handling that differs from one parameter unit to another. While a
 * value format is being built, configure overwrites only those Format fields whose defaults do not
 * suit the unit. When typed text is read later, findSuffix matches the word after a number, and
 * parseText gets text that starts with no number, which the frequency units read as a note name.
 */
#include "framework/ParameterUnits.h"

#include <cmath>
#include <limits>

#include "foundation/ValueText.h"

using namespace dsp;

namespace framework {

bool FloatPluginParameterUnit::parseText(const std::string&, float&) const
{
    return false;
}

void FloatPluginParameterUnit::configure(Format&) const {}

const FloatPluginParameterUnit::SuffixEntry* FloatPluginParameterUnit::findSuffix(const std::string& typed) const
{
    // Whole suffixes are compared, so "k" does not stop at "kHz" and the order of the table does
    // not affect which of the two matches.
    for (std::size_t i = 0; i < count; ++i)
        if (compareNoCase(std::string(suffixes[i].suffix), typed) == 0)
            return &suffixes[i];
    return nullptr;
}

bool FreqParameterUnit::parseText(const std::string& text, float& out) const
{
    float log2Hz = 0.0f;
    if (!parseNoteToLog2Frequency(text, log2Hz))
        return false;
    // This is 2 to the power log2Hz, so 10 gives 1024 Hz. It is computed in double so that a
    // result beyond float range can still be compared before it is narrowed.
    const double hz = std::exp(std::log(2.0) * static_cast<double>(log2Hz));
    // A note too high for any float frequency is no frequency.
    if (!(hz <= static_cast<double>(std::numeric_limits<float>::max())))
        return false;
    out = static_cast<float>(hz);
    return true;
}

void FreqParameterUnit::configure(Format& format) const
{
    format.formatter = formatFrequency;
}

bool ExpFreqParameterUnit::parseText(const std::string& text, float& out) const
{
    // The parameter stores log2 Hz, so the parsed note is already a stored value and needs no
    // exponentiation.
    return parseNoteToLog2Frequency(text, out);
}

void ExpFreqParameterUnit::configure(Format& format) const
{
    format.formatter = formatFrequency;
    // The two mappings must stay inverses of each other, because showing a value uses one and
    // reading typed text uses the other.
    format.displayForward = fromLog2;
    format.displayInverse = toLog2;
}

void DBParameterUnit::configure(Format& format) const
{
    format.formatter = formatDecibelsPrecise;
}

void DBRangeParameterUnit::configure(Format& format) const
{
    format.numberFormat = "%.2f";
}

void OctavesParameterUnit::configure(Format& format) const
{
    // Typed suffixes are scaled to semitones first: "2 oct" becomes 24, which the inverse mapping
    // stores as 2.
    format.displayForward = octavesToSemitones;
    format.displayInverse = semitonesToOctaves;
}

void PercentParameterUnit::configure(Format& format) const
{
    format.numberFormat = "*3f";
}

void RatioParameterUnit::configure(Format& format) const
{
    format.numberFormat = "%.2f";
    format.separator.clear();
}

void SlopeParameterUnit::configure(Format& format) const
{
    format.numberFormat = "%.1f";
}

// Constant-initialised, so parameters built by other static initialisers find them ready.
constinit const HzParameterUnit hzParameterUnit;
constinit const ExpFreqParameterUnit expFreqParameterUnit;
constinit const MsParameterUnit msParameterUnit;
constinit const SecParameterUnit secParameterUnit;
constinit const DBParameterUnit dbParameterUnit;
constinit const DBRangeParameterUnit dbRangeParameterUnit;
constinit const OctavesParameterUnit octavesParameterUnit;
constinit const PercentParameterUnit percentParameterUnit;
constinit const RatioParameterUnit ratioParameterUnit;
constinit const SlopeParameterUnit slopeParameterUnit;

} // namespace framework
