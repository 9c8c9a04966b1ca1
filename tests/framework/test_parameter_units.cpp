/*
 * Checks the shared unit objects that give a float parameter its suffix, its number text and its
 * reading of typed text. All tests but the last are tables: a row names a unit and an input, and a
 * new parameter without owner is built for it, so no row can influence another. Formatting goes
 * from the stored value to text, parsing from text back to the stored value. Where a unit stores
 * something other than it shows, such as log2 of a frequency, the expected results are in the
 * stored scale.
 */
#include "framework/ParameterUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace framework;

namespace {

// A parameter without owner, with a range and a unit.
std::unique_ptr<FloatPluginParameter> makeParameter(const FloatPluginParameterUnit* unit, float minimum, float maximum)
{
    // The default is the minimum, so that a range without 0, such as 10 to 30000, still has its
    // default inside.
    return std::make_unique<FloatPluginParameter>(
        nullptr, "test", FloatPluginParameter::Attributes{.minimum = minimum, .maximum = maximum, .defaultValue = minimum, .unit = unit});
}

// A4 as the log2 frequency unit stores it, about 8.78.
const double kLog2Of440 = std::log2(440.0);

} // namespace

TEST(ParameterUnits, PrimarySuffixBecomesTheUnitText)
{
    const struct {
        const FloatPluginParameterUnit* unit;
        const char* suffix;
    } cases[] = {
        {&hzParameterUnit, "Hz"},       {&expFreqParameterUnit, "Hz"}, {&msParameterUnit, "ms"},
        {&secParameterUnit, "sec"},     {&dbParameterUnit, "dB"},      {&dbRangeParameterUnit, "dB"},
        {&octavesParameterUnit, "semitones"}, {&percentParameterUnit, "%"}, {&ratioParameterUnit, ":1"},
        {&slopeParameterUnit, "dB/oct"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.unit->getPrimarySuffix(), c.suffix);
        auto p = makeParameter(c.unit, 0.0f, 1.0f);
        // The suffix reaches the format without a unitText attribute, and the format keeps a
        // pointer to the very same unit object.
        EXPECT_EQ(p->getFormat().getUnitText(), c.suffix);
        EXPECT_EQ(p->getFormat().getUnit(), c.unit);
    }
}

TEST(ParameterUnits, TextsShownForTypicalValues)
{
    // Frequencies show five significant digits, so decimals drop as the number grows: 20.000,
    // 440.00, 1000.0, 30000. The stored 9.965784 is log2(1000). Octaves are shown in semitones:
    // 1.5 * 12 = 18. dbParameterUnit puts a plus sign before 36 and shows -180 as -INF, while
    // dbRangeParameterUnit shows 12 without a sign.
    const struct {
        const FloatPluginParameterUnit* unit;
        float minimum, maximum, value;
        const char* text;
    } cases[] = {
        {&expFreqParameterUnit, 3.321928f, 14.872674f, 9.965784f, "1000.0 Hz"},
        {&expFreqParameterUnit, 3.321928f, 14.872674f, 3.321928f, "10.000 Hz"},
        {&expFreqParameterUnit, 3.321928f, 14.872674f, 14.872674f, "30000 Hz"},
        {&hzParameterUnit, 10.0f, 30000.0f, 440.0f, "440.00 Hz"},
        {&hzParameterUnit, 10.0f, 30000.0f, 20.0f, "20.000 Hz"},
        {&dbParameterUnit, -180.0f, 36.0f, 0.0f, "0.00 dB"},
        {&dbParameterUnit, -180.0f, 36.0f, -3.5f, "-3.50 dB"},
        {&dbParameterUnit, -180.0f, 36.0f, -180.0f, "-INF dB"},
        {&dbParameterUnit, -180.0f, 36.0f, 36.0f, "+36.00 dB"},
        {&dbRangeParameterUnit, 0.0f, 30.0f, 12.0f, "12.00 dB"},
        {&octavesParameterUnit, 0.0f, 4.0f, 1.5f, "18.000 semitones"},
        {&percentParameterUnit, 0.0f, 200.0f, 45.678f, "45.68 %"},
        {&percentParameterUnit, 0.0f, 200.0f, 100.0f, "100.0 %"},
        {&percentParameterUnit, 0.0f, 200.0f, 5.0f, "5.000 %"},
        {&ratioParameterUnit, 1.0f, 20.0f, 4.0f, "4.00:1"},
        {&slopeParameterUnit, 0.0f, 96.0f, 12.0f, "12.0 dB/oct"},
        {&msParameterUnit, 0.0f, 5000.0f, 20.0f, "20.000 ms"},
        {&secParameterUnit, 0.0f, 10.0f, 1.5f, "1.500 sec"},
    };
    for (const auto& c : cases) {
        auto p = makeParameter(c.unit, c.minimum, c.maximum);
        EXPECT_EQ(p->formatValue(c.value), c.text) << c.text;
    }
}

namespace {

// Forward half of a display mapping. It must undo hundredth below, or typed texts would not lead
// back to the stored value: 1.5 shows as 150, and 150 reads as 1.5.
float timesHundred(float x)
{
    return x * 100.0f;
}

float hundredth(float x)
{
    return x * 0.01f;
}

} // namespace

TEST(ParameterUnits, AttributesReplaceOnlyWhatTheyNameOfTheUnitsFormat)
{
    using Attributes = FloatPluginParameter::Attributes;
    // Each row first formats value and then parses typed, which may be a different number. In the
    // percent row 0.45678 * 100 gives 45.678, shown as 45.68. In the last row "2k" reads as
    // log2(2000) = log2(1000) + 1, which proves that the unit's display mapping is still in use.
    const struct {
        Attributes attributes;
        float value; // shown as text
        const char *text, *typed;
        float read; // from typed
    } cases[] = {
        // the ratio unit's number format stays, its separator does not
        {{.minimum = 1.0f, .maximum = 20.0f, .unit = &ratioParameterUnit, .separator = " "}, 4.0f, "4.00 :1", "8:1", 8.0f},
        // a scale shown in percent (the unit's "*3f" digits apply to the mapped number)
        {{.minimum = 0.0f,
          .maximum = 2.0f,
          .unit = &percentParameterUnit,
          .displayForward = timesHundred,
          .displayInverse = hundredth},
         0.45678f, "45.68 %", "150 %", 1.5f},
        // another unit text; the unit's suffixes still read typed texts
        {{.minimum = 0.0f, .maximum = 96.0f, .unit = &slopeParameterUnit, .unitText = "dB per octave"},
         12.0f, "12.0 dB per octave", "24 dB/oct", 24.0f},
        // the frequency formatter beats a number format; the log2 display mapping stays
        {{.minimum = 3.321928f, .maximum = 14.872674f, .unit = &expFreqParameterUnit, .numberFormat = "%.1f"},
         9.965784f, "1000.0 Hz", "2k", 10.965784f},
    };
    for (const auto& c : cases) {
        FloatPluginParameter p(nullptr, "test", c.attributes);
        EXPECT_EQ(p.formatValue(c.value), c.text);
        // -1 lies outside the ranges above, so an out that was never written fails the comparison.
        float out = -1.0f;
        // A refused text ends the test here, since out would then hold no result to compare.
        ASSERT_TRUE(p.parseText(c.typed, out)) << c.typed;
        EXPECT_NEAR(out, c.read, 1e-5) << c.typed;
    }
}

TEST(ParameterUnits, TypedTexts)
{
    const double log2Of2000 = std::log2(2000.0);
    // A number without suffix counts in the shown unit: "18" is 18 semitones, stored as 18 / 12 =
    // 1.5 octaves. Note names take an offset in cents: A#5 is 13 semitones above A4, and + 20
    // makes it 13.2; Eb3 is 18 below, and +50 makes it -17.5. A gain factor turns into decibels,
    // 0.5x into about -6.02. "0x" has no finite decibel value and gives -180, or the minimum where
    // the range ends earlier, as at -30.
    const struct {
        const FloatPluginParameterUnit* unit;
        float minimum, maximum;
        const char* typed;
        // In the scale the parameter stores, not the one typed: "50 cents" is half a semitone and
        // so 0.5 / 12 octaves.
        double stored;
        // Results are floats, whose steps near 2000 are about 0.00012, so large numbers need a
        // wider tolerance than those near 1.
        double tolerance;
    } cases[] = {
        // frequencies in Hz
        {&hzParameterUnit, 10.0f, 30000.0f, "2k", 2000.0, 1e-3},
        {&hzParameterUnit, 10.0f, 30000.0f, "2 kHz", 2000.0, 1e-3},
        {&hzParameterUnit, 10.0f, 30000.0f, "  2 KHZ", 2000.0, 1e-3},
        {&hzParameterUnit, 10.0f, 30000.0f, "1.5 k", 1500.0, 1e-3},
        {&hzParameterUnit, 10.0f, 30000.0f, "440 hz", 440.0, 1e-4},
        {&hzParameterUnit, 10.0f, 30000.0f, "120", 120.0, 1e-4},
        {&hzParameterUnit, 10.0f, 30000.0f, "A4", 440.0, 1e-3},
        {&hzParameterUnit, 10.0f, 30000.0f, " C4", 261.6256, 1e-3},
        {&hzParameterUnit, 10.0f, 30000.0f, "A#5 + 20", 440.0 * std::exp2(13.2 / 12.0), 1e-2},
        // frequencies stored as log2 Hz
        {&expFreqParameterUnit, 3.321928f, 14.872674f, "2k", log2Of2000, 1e-5},
        {&expFreqParameterUnit, 3.321928f, 14.872674f, "2 kHz", log2Of2000, 1e-5},
        {&expFreqParameterUnit, 3.321928f, 14.872674f, "1000", std::log2(1000.0), 1e-5},
        {&expFreqParameterUnit, 3.321928f, 14.872674f, "A4", kLog2Of440, 1e-5},
        {&expFreqParameterUnit, 3.321928f, 14.872674f, "Eb3+50", kLog2Of440 - 17.5 / 12.0, 1e-5},
        // times
        {&msParameterUnit, 0.0f, 5000.0f, "0.5 s", 500.0, 1e-3},
        {&msParameterUnit, 0.0f, 5000.0f, "0.5 sec", 500.0, 1e-3},
        {&msParameterUnit, 0.0f, 5000.0f, "20 MS", 20.0, 1e-4},
        {&secParameterUnit, 0.0f, 10.0f, "0.5 s", 0.5, 1e-6},
        {&secParameterUnit, 0.0f, 10.0f, "250ms", 0.25, 1e-6},
        {&secParameterUnit, 0.0f, 10.0f, "2 SEC", 2.0, 1e-6},
        // decibels and gain factors
        {&dbParameterUnit, -30.0f, 30.0f, "0.5x", 20.0 * std::log10(0.5), 1e-4},
        {&dbParameterUnit, -30.0f, 30.0f, "2*", 20.0 * std::log10(2.0), 1e-4},
        {&dbParameterUnit, -30.0f, 30.0f, "-3 db", -3.0, 1e-6},
        {&dbParameterUnit, -200.0f, 30.0f, "0x", -180.0, 1e-6},
        {&dbParameterUnit, -30.0f, 30.0f, "0x", -30.0, 1e-6},
        {&dbRangeParameterUnit, 0.0f, 30.0f, "4x", 20.0 * std::log10(4.0), 1e-4},
        // pitch
        {&octavesParameterUnit, 0.0f, 4.0f, "1 octave", 1.0, 1e-6},
        {&octavesParameterUnit, 0.0f, 4.0f, "2 oct", 2.0, 1e-6},
        {&octavesParameterUnit, 0.0f, 4.0f, "50 cents", 0.5 / 12.0, 1e-6},
        {&octavesParameterUnit, 0.0f, 4.0f, "7 semitones", 7.0 / 12.0, 1e-6},
        {&octavesParameterUnit, 0.0f, 4.0f, "3 notes", 0.25, 1e-6},
        {&octavesParameterUnit, 0.0f, 4.0f, "18", 1.5, 1e-6},
        // the rest
        {&percentParameterUnit, 0.0f, 200.0f, "45 %", 45.0, 1e-5},
        {&ratioParameterUnit, 1.0f, 20.0f, "4:1", 4.0, 1e-6},
        {&slopeParameterUnit, 0.0f, 96.0f, "24 dB/oct", 24.0, 1e-6},
    };
    for (const auto& c : cases) {
        auto p = makeParameter(c.unit, c.minimum, c.maximum);
        // Lies below every minimum in the table, so it cannot pass for a parsed result.
        float out = -1234.0f;
        ASSERT_TRUE(p->parseText(c.typed, out)) << c.typed;
        EXPECT_NEAR(out, c.stored, c.tolerance) << c.typed;
    }
}

TEST(ParameterUnits, RefusedTextsLeaveTheValueUnchanged)
{
    // Refusals come from a suffix of another quantity ("20 ms" for a frequency), an unknown note
    // (H4), text left over after the suffix ("4:2"), blank input or an absurd octave number. Note
    // names count only for frequencies, so A4 is refused as a time or a level.
    const struct {
        const FloatPluginParameterUnit* unit;
        const char* typed;
    } cases[] = {
        {&hzParameterUnit, "20 ms"},        {&hzParameterUnit, "H4"},         {&hzParameterUnit, "1 kilo"},
        {&expFreqParameterUnit, "3 dB"},    {&expFreqParameterUnit, "x"},     {&msParameterUnit, "2 kHz"},
        {&msParameterUnit, "A4"},           {&secParameterUnit, "1 min"},     {&dbParameterUnit, "A4"},
        {&dbParameterUnit, "3 Hz"},         {&octavesParameterUnit, "C4"},    {&octavesParameterUnit, "1 bar"},
        {&percentParameterUnit, "abc"},     {&ratioParameterUnit, "4:2"},     {&slopeParameterUnit, "12 dB"},
        {&hzParameterUnit, ""},             {&hzParameterUnit, "   "},        {&hzParameterUnit, "A99999999"},
    };
    for (const auto& c : cases) {
        // One range serves all units, because limits play no part in a refusal: a readable number
        // outside the range is clamped, not refused.
        auto p = makeParameter(c.unit, 0.0f, 30000.0f);
        // A marker that must survive, since callers may pass a variable that already holds a good
        // value.
        float out = 77.0f;
        EXPECT_FALSE(p->parseText(c.typed, out)) << c.typed;
        EXPECT_EQ(out, 77.0f) << c.typed;
    }
}

TEST(ParameterUnits, FrequencyTextsParseBack)
{
    auto hz = makeParameter(&expFreqParameterUnit, 3.321928f, 14.872674f);
    // The numbers lie on both sides of the points where the text changes its decimals, such as
    // 999.00 and 1000.0.
    for (double f : {10.0, 20.0, 99.99, 440.0, 999.0, 1000.0, 2500.0, 12345.0, 30000.0}) {
        // The formatter expects the stored scale, so the frequency is turned into log2 first and
        // back with exp2 after parsing.
        const float stored = static_cast<float>(std::log2(f));
        const std::string text = hz->formatValue(stored);
        float back = 0.0f;
        ASSERT_TRUE(hz->parseText(text, back)) << text;
        // the text keeps five significant digits
        EXPECT_NEAR(std::exp2(back), f, f * 1e-4) << text;
    }
}
