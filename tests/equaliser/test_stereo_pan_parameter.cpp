/*
 * Checks that a stereo pan in the range -1 to 1 converts to and from text that gives each
 * channel's level in dB. A positive pan lowers the first channel and a negative one the second,
 * while the other stays at 0 dB. The channelNaming setting chooses between Left/Right and
 * Mid/Side, and it governs both the text written and the channel letters accepted when reading.
 * Fixed tables cover formatting, accepted input and refused input, then a sweep feeds formatted
 * text back through the parser. The last test follows a value from the parameter to a bound
 * property.
 */
#include "equaliser/StereoPanParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace equaliser;

namespace {

// Pan that attenuates the first channel by db (positive) or the second (negative db).
double panOfAttenuation(double db, bool firstChannel)
{
    // The sign of db is dropped, so 6 and -6 both give a gain of about 0.5012.
    const double g = std::pow(10.0, -std::fabs(db) / 20.0);
    // Pan is the gain taken away, signed by channel: 6 dB on the first gives 1 - 0.5012 = 0.4988,
    // 3 dB on the second gives 0.7079 - 1 = -0.2921.
    return firstChannel ? 1.0 - g : g - 1.0;
}

} // namespace

TEST(StereoPanParameter, RangeAndStartValue)
{
    StereoPanParameter pan(nullptr, "Output Pan");
    EXPECT_EQ(pan.getMinimum(), -1.0f);
    EXPECT_EQ(pan.getMaximum(), 1.0f);
    EXPECT_EQ(pan.getDefaultValue(), 0.0f);
    EXPECT_EQ(pan.getValue(), 0.0f);
    // The range is 2 wide and starts at -1, so 0.5 maps to (0.5 + 1) / 2 = 0.75.
    EXPECT_FLOAT_EQ(pan.toNormalized(0.5f), 0.75f);
}

TEST(StereoPanParameter, TextsNameBothChannels)
{
    StereoPanParameter pan(nullptr, "Output Pan");
    // A pan of 0.5 leaves a gain of 0.5, or -6.02 dB, and 0.9 leaves 0.1, or -20.00 dB. Negative
    // zero must read the same as zero.
    const struct {
        float value;
        const char* leftRight;
        const char* midSide;
    } cases[] = {
        {0.0f, "Left: 0 dB / Right: 0 dB", "Mid: 0 dB / Side: 0 dB"},
        {0.5f, "Left: -6.02 dB / Right: 0 dB", "Mid: -6.02 dB / Side: 0 dB"},
        {-0.5f, "Left: 0 dB / Right: -6.02 dB", "Mid: 0 dB / Side: -6.02 dB"},
        {1.0f, "Left: -INF dB / Right: 0 dB", "Mid: -INF dB / Side: 0 dB"},
        {-1.0f, "Left: 0 dB / Right: -INF dB", "Mid: 0 dB / Side: -INF dB"},
        {0.9f, "Left: -20.00 dB / Right: 0 dB", "Mid: -20.00 dB / Side: 0 dB"},
        {-0.0f, "Left: 0 dB / Right: 0 dB", "Mid: 0 dB / Side: 0 dB"},
    };
    for (const auto& c : cases) {
        // The naming changes on one live object, so the text has to follow the setting at the time
        // of each call.
        pan.channelNaming.set(0);
        EXPECT_EQ(pan.formatValue(c.value), c.leftRight) << c.value;
        pan.channelNaming.set(1);
        EXPECT_EQ(pan.formatValue(c.value), c.midSide) << c.value;
    }
    // An index beyond the two used above must still give the Mid and Side names.
    pan.channelNaming.set(7);
    EXPECT_EQ(pan.getChannelName(0), "Mid");
    EXPECT_EQ(pan.getChannelName(1), "Side");
}

TEST(StereoPanParameter, ReadsTypedTexts)
{
    // A channel letter or a pair separated by a slash makes the numbers dB, with either sign
    // meaning attenuation; a lone number is the pan itself.
    const struct {
        int naming;
        const char* typed;
        double value;
    } cases[] = {
        {0, "L 6", panOfAttenuation(6.0, true)},
        {0, "Left: -6 dB / Right: 0 dB", panOfAttenuation(6.0, true)},
        {0, "6 / 0", panOfAttenuation(6.0, true)},
        {0, "-6/0", panOfAttenuation(6.0, true)},
        {0, "l-6", panOfAttenuation(6.0, true)},
        {0, "R3", panOfAttenuation(3.0, false)},
        {0, "  right 3 dB", panOfAttenuation(3.0, false)},
        {0, "0 / 4.5", panOfAttenuation(4.5, false)},
        {0, "0 / 0", 0.0},
        {0, "L 0", 0.0},
        {0, "0.25", 0.25},
        {0, "-0.5", -0.5},
        {0, "3", 1.0}, // a plain number is a pan value, clamped to the range
        {1, "s 3", panOfAttenuation(3.0, false)},
        {1, "M 6", panOfAttenuation(6.0, true)},
        {1, "Mid: -6.02 dB / Side: 0 dB", panOfAttenuation(6.02, true)},
    };
    for (const auto& c : cases) {
        StereoPanParameter pan(nullptr, "Output Pan");
        pan.channelNaming.set(c.naming);
        // 99 lies outside the pan range, so a parse that reports success without writing a result
        // fails the comparison below.
        float out = 99.0f;
        ASSERT_TRUE(pan.parseText(c.typed, out)) << c.typed;
        EXPECT_NEAR(out, c.value, 1e-6) << c.typed;
    }
    // Pins the helper to worked numbers, since the table's expected values depend on it.
    EXPECT_NEAR(panOfAttenuation(6.0, true), 0.4988, 1e-4);
    EXPECT_NEAR(panOfAttenuation(3.0, false), -0.2921, 1e-4);
}

TEST(StereoPanParameter, RefusesTextsItCannotRead)
{
    const struct {
        int naming;
        const char* typed;
    } cases[] = {
        {0, "6 / 3"},                         // both channels attenuated
        {0, "x 5"},                           // no such channel
        {0, "s 3"},                           // Side while the names are Left and Right
        {1, "L 3"},                           // Left while the names are Mid and Side
        {0, "L"},                             // no number
        {0, "/ 3"},
        {0, "3 /"},
        {0, ""},
        {0, "   "},
        {0, "-"},
    };
    for (const auto& c : cases) {
        StereoPanParameter pan(nullptr, "Output Pan");
        pan.channelNaming.set(c.naming);
        float out = 99.0f;
        EXPECT_FALSE(pan.parseText(c.typed, out)) << c.typed;
        // A refused text must leave the caller's value untouched.
        EXPECT_EQ(out, 99.0f) << c.typed;
    }
}

TEST(StereoPanParameter, ItsOwnTextsReadBack)
{
    for (int naming : {0, 1}) {
        StereoPanParameter pan(nullptr, "Output Pan");
        pan.channelNaming.set(naming);
        // Stopping at 0.99 keeps the attenuated gain at about 0.01 or more, roughly -40 dB, so
        // every text here holds finite numbers.
        for (float v = -0.99f; v <= 0.99f; v += 0.0137f) {
            const std::string text = pan.formatValue(v);
            float back = 99.0f;
            ASSERT_TRUE(pan.parseText(text, back)) << text;
            // two decimals of dB: 0.005 dB is at most 0.06 % of the gain
            EXPECT_NEAR(back, v, 1e-3) << text;
        }
        // A full pan silences one channel: "-INF dB" reads back as that full pan.
        for (float v : {-1.0f, 1.0f}) {
            const std::string text = pan.formatValue(v);
            EXPECT_NE(text.find("-INF dB"), std::string::npos) << text;
            float back = 99.0f;
            EXPECT_TRUE(pan.parseText(text, back)) << text;
            EXPECT_EQ(back, v) << text;
        }
    }
}

TEST(StereoPanParameter, BoundValuesReceiveThePan)
{
    StereoPanParameter pan(nullptr, "Output Pan");
    LimitedProperty<float> target(nullptr, 0.0f, -1.0f, 1.0f);
    pan.addTarget(&target);
    pan.setValue(-0.25f, 0);
    pan.propagateValue(pan.getValue());
    EXPECT_EQ(target.get(), -0.25f);
    // 7 must arrive as 1; the target has the same limits as the pan, so this checks the end result
    // and not which of the two clamps.
    pan.setValue(7.0f, 0);
    pan.propagateValue(pan.getValue());
    EXPECT_EQ(target.get(), 1.0f);
}
