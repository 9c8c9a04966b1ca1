/*
 * Converts the output pan between its value and a text that gives each channel's attenuation in
 * dB. The pan lowers one channel to a gain of 1 - |pan| and leaves the other at full level;
 * formatValue turns that gain into dB, and parseText reads dB figures and inverts the formula.
 * Both take their names from getChannelName, so the letters parseText accepts follow
 * channelNaming.
 */
#include "equaliser/StereoPanParameter.h"

#include <cmath>

#include "dsp/Mapping.h"
#include "foundation/ValueText.h"

using namespace dsp;
using namespace framework;

namespace equaliser {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char toLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Attenuation of one channel in dB: "0", "-6.02", "-INF".
std::string attenuationText(float db)
{
    // The negated comparison also shows NaN as "0", and it keeps a rounding residue from appearing
    // as a tiny negative number.
    if (!(std::fabs(db) > AbstractPluginParameter::Epsilon))
        return "0";
    return formatDecibelsPrecise(db);
}

// "INF" in any case at pos.
bool isInfinityAt(const std::string& text, std::size_t pos, std::size_t end)
{
    return end - pos >= 3 && toLower(text[pos]) == 'i' && toLower(text[pos + 1]) == 'n' && toLower(text[pos + 2]) == 'f';
}

// Skips to the first decimal digit in [pos, end) and reads an unsigned decimal number there.
// Signs are passed over with the rest, so "-6" and "6" read the same. "INF" (as shown for a
// silenced channel) reads as an attenuation beyond any number.
bool readNumberFrom(const std::string& text, std::size_t pos, std::size_t end, float& out)
{
    while (pos < end && !isDigit(text[pos])) {
        if (isInfinityAt(text, pos, end)) {
            out = 1e30f;
            return true;
        }
        ++pos;
    }
    if (pos >= end)
        return false;
    double value = 0.0;
    std::size_t length = 0;
    if (!scanDecimal(std::string_view(text).substr(pos), value, length))
        return false;
    // The cap keeps a huge number within float range before the cast.
    out = static_cast<float>(std::fmin(value, 1e30));
    return true;
}

} // namespace

StereoPanParameter::StereoPanParameter(GenericParameterOwner* owner, const std::string& name, const std::string& help)
    : LimFloatPropPluginParameter(owner, name, {.minimum = -1.0f, .maximum = 1.0f, .defaultValue = 0.0f, .help = help})
{
}

std::string StereoPanParameter::getChannelName(int channel) const
{
    if (channelNaming.get() == 0)
        return channel == 0 ? "Left" : "Right";
    return channel == 0 ? "Mid" : "Side";
}

std::string StereoPanParameter::formatValue(float v) const
{
    float a = 0.0f;
    float b = 0.0f;
    // A pan of 0.5 leaves gain 0.5 on channel 0, about -6.02 dB, while b stays 0.
    if (v >= 0.0f)
        a = gainToDb(1.0f - v);
    else
        b = gainToDb(1.0f + v);
    return getChannelName(0) + ": " + attenuationText(a) + " dB / " + getChannelName(1) + ": " + attenuationText(b)
        + " dB";
}

bool StereoPanParameter::parseText(const std::string& text, float& out) const
{
    float a = 0.0f;
    float b = 0.0f;
    const std::size_t slash = text.find('/');
    // With a slash, position alone decides the channel: the number before it belongs to channel 0,
    // the one after it to channel 1, and names are skipped unchecked.
    if (slash != std::string::npos) {
        if (!readNumberFrom(text, 0, slash, a) || !readNumberFrom(text, slash + 1, text.size(), b))
            return false;
    } else {
        std::size_t pos = 0;
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        // Text that doesn't start with a letter, blank text included, is read as a plain pan
        // value.
        if (pos >= text.size() || !isLetter(text[pos]))
            return format.parseText(text, out);
        const char first = toLower(text[pos]);
        int channel = -1;
        if (first == toLower(getChannelName(0)[0]))
            channel = 0;
        else if (first == toLower(getChannelName(1)[0]))
            channel = 1;
        if (channel < 0)
            return false;
        if (!readNumberFrom(text, pos, text.size(), channel == 0 ? a : b))
            return false;
    }

    const bool attenuatesFirst = std::fabs(a) > Epsilon;
    const bool attenuatesSecond = std::fabs(b) > Epsilon;
    // A pan can lower only one side, so "3 / 6" has no matching value.
    if (attenuatesFirst && attenuatesSecond)
        return false;
    // "L 6" gives 1 - 10^(-6/20), about 0.499, and "R 6" gives about -0.499. INF makes the power 0
    // and so yields exactly 1 or -1. When neither side is attenuated, the second branch gives a
    // value at or next to 0.
    if (attenuatesFirst)
        out = static_cast<float>(1.0 - std::pow(10.0, -std::fabs(a) / 20.0));
    else
        out = static_cast<float>(std::pow(10.0, -std::fabs(b) / 20.0) - 1.0);
    return true;
}

} // namespace equaliser
