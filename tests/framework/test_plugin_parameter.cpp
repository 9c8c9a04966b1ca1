/*
 * Checks how a float parameter limits, stores, reports, shows and reads its value, and also a list
 * that sets several at once and a variant that drives ramps. A RecordingOwner takes the place of
 * the plug-in and records change notices, so a silent update can be told from a reported one. A
 * value has three scales: stored, processing (value mapping, scale and offset) and shown (display
 * scale and offset, then display mapping); typed text takes the way back. Parameters made by
 * makeFloat belong to a vector declared after the owner, so they are destroyed before it.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingOwner.h"
#include "dsp/wave/Environment.h"
#include "dsp/wave/RampedValue.h"
#include "framework/PluginParameter.h"

using namespace dsp;
using namespace framework;

namespace {

// Comparisons with NaN are false, so a range check made of plain comparisons can let it through;
// the cases below fix what has to happen instead.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// keep owns the new parameter. The returned reference stays valid when keep grows, because the
// vector moves only the pointers, not the parameters. Names follow the size of keep: P0, P1 and so
// on.
FloatPluginParameter& makeFloat(RecordingOwner& owner, std::vector<std::unique_ptr<FloatPluginParameter>>& keep,
                                const FloatPluginParameter::Attributes& attributes)
{
    keep.push_back(
        std::make_unique<FloatPluginParameter>(&owner, std::string("P").append(std::to_string(keep.size())), attributes));
    return *keep.back();
}

// Short form for tests that need no more than a range, a start value and perhaps a unit text.
FloatPluginParameter& makeFloat(RecordingOwner& owner, std::vector<std::unique_ptr<FloatPluginParameter>>& keep,
                                float lo, float hi, float value, const std::string& unitText = "")
{
    return makeFloat(owner, keep, {.minimum = lo, .maximum = hi, .defaultValue = value, .unitText = unitText});
}

// Forward and inverse functions come in pairs that undo each other; without that, a shown value
// could not be turned back into the stored one.
float doublingForward(float x) { return x * 2.0f; }
float doublingInverse(float x) { return x * 0.5f; }
float pow2(float x) { return std::exp2(x); }
// The trailing underscore keeps the name apart from the C library's log2f.
float log2f_(float x) { return std::log2(x); }

} // namespace

TEST(FloatPluginParameter, RegistersInConstructionOrderAndStartsAtZeroInUnitRange)
{
    RecordingOwner owner;
    FloatPluginParameter a(&owner, "A");
    FloatPluginParameter b(&owner, "B");
    EXPECT_EQ(a.getIndex(), 0);
    EXPECT_EQ(b.getIndex(), 1);
    EXPECT_EQ(owner.getParameterCount(), 2);
    EXPECT_EQ(owner.getParameter(1), &b);
    // An index outside 0 to count - 1 gives a null pointer rather than an error.
    EXPECT_EQ(owner.getParameter(2), nullptr);
    EXPECT_EQ(owner.getParameter(-1), nullptr);
    // Without a displayName attribute the plain name is shown.
    EXPECT_EQ(b.getDisplayName(), "B");
    EXPECT_TRUE(b.isAutomatable());
    EXPECT_EQ(b.getKind(), AbstractPluginParameter::FloatKind);
    // Without attributes the range is 0 to 1 and the value starts at 0.
    EXPECT_EQ(a.getMinimum(), 0.0f);
    EXPECT_EQ(a.getMaximum(), 1.0f);
    EXPECT_EQ(a.getValue(), 0.0f);
    EXPECT_TRUE(owner.changes.empty());
}

TEST(FloatPluginParameter, AttributesGiveRangeDefaultNamesAndStartValueWithoutANotice)
{
    RecordingOwner owner;
    FloatPluginParameter p(&owner, "Level",
                           {.minimum = -10.0f,
                            .maximum = 10.0f,
                            .defaultValue = 2.5f,
                            .help = "How loud.",
                            .displayName = "Lvl",
                            .automatable = false});
    EXPECT_EQ(p.getMinimum(), -10.0f);
    EXPECT_EQ(p.getMaximum(), 10.0f);
    EXPECT_EQ(p.getDefaultValue(), 2.5f);
    EXPECT_EQ(p.getValue(), 2.5f);
    EXPECT_EQ(p.getName(), "Level");
    EXPECT_EQ(p.getDisplayName(), "Lvl");
    EXPECT_EQ(p.getHelpText(), "How loud.");
    EXPECT_FALSE(p.isAutomatable());
    EXPECT_TRUE(owner.changes.empty());
    // A default outside the range starts the value at the nearer end; the default stays as given.
    FloatPluginParameter high(&owner, "High", {.minimum = 0.0f, .maximum = 1.0f, .defaultValue = 3.0f});
    EXPECT_EQ(high.getValue(), 1.0f);
    EXPECT_EQ(high.getDefaultValue(), 3.0f);
    EXPECT_TRUE(owner.changes.empty());
}

TEST(FloatPluginParameter, SetValueClampsIgnoresTinyChangesAndReportsOnce)
{
    struct Case {
        float input;
        float stored;
        bool notice;
    };
    // Each case starts at 0.5 in the range 0 to 1. Infinities end at the nearer limit, NaN at the
    // minimum. 0.5000001 differs from 0.5 by about 1.2e-7, which is too little to be stored or
    // reported.
    const Case cases[] = {
        {0.5000001f, 0.5f, false}, // within the epsilon
        {0.5f, 0.5f, false},
        {2.0f, 1.0f, true},
        {kNaN, 0.0f, true},
        {kInf, 1.0f, true},
        {-kInf, 0.0f, true},
        {1e30f, 1.0f, true},
        {0.75f, 0.75f, true},
    };
    for (const Case& c : cases) {
        // A new owner and parameter for each case, so that the record is empty and the value is
        // 0.5 again.
        RecordingOwner owner;
        std::vector<std::unique_ptr<FloatPluginParameter>> keep;
        FloatPluginParameter& p = makeFloat(owner, keep, 0.0f, 1.0f, 0.5f);
        p.setValue(c.input, GenericParameterOwner::FromHost);
        EXPECT_EQ(p.getValue(), c.stored) << c.input;
        // This has to stop the test on a mismatch, because changes[0] is read next.
        ASSERT_EQ(owner.changes.size(), c.notice ? 1u : 0u) << c.input;
        if (c.notice) {
            EXPECT_EQ(owner.changes[0].index, p.getIndex());
            // The notice carries the clamped value, not the input: setting 2 reports 1.
            EXPECT_EQ(owner.changes[0].value, c.stored);
            // The flags given to setValue reach the owner unchanged.
            EXPECT_EQ(owner.changes[0].flags, GenericParameterOwner::FromHost);
        }
    }
}

TEST(FloatPluginParameter, NormalisationIsLinearAndFromNormalizedDoesNotClamp)
{
    RecordingOwner owner;
    std::vector<std::unique_ptr<FloatPluginParameter>> keep;
    FloatPluginParameter& p = makeFloat(owner, keep, -30.0f, 30.0f, 0.0f);
    // (15 + 30) / 60 = 0.75, and back: -30 + 0.25 * 60 = -15.
    EXPECT_FLOAT_EQ(p.toNormalized(15.0f), 0.75f);
    EXPECT_FLOAT_EQ(p.fromNormalized(0.25f), -15.0f);
    // -30 + 1.5 * 60 = 60 lies beyond the maximum; the limit is applied only when setValue stores
    // it.
    EXPECT_FLOAT_EQ(p.fromNormalized(1.5f), 60.0f);
    p.setValue(p.fromNormalized(1.5f), 0);
    EXPECT_EQ(p.getValue(), 30.0f);
}

TEST(FloatPluginParameter, DisplayChainAppliesValueThenDisplayMappingAndInverts)
{
    RecordingOwner owner;
    std::vector<std::unique_ptr<FloatPluginParameter>> keep;
    FloatPluginParameter& p = makeFloat(owner, keep,
                                        {.minimum = 0.0f,
                                         .maximum = 10.0f,
                                         .defaultValue = 1.0f,
                                         .valueForward = doublingForward,
                                         .valueInverse = doublingInverse,
                                         .valueScale = 3.0f,
                                         .valueOffset = 1.0f,
                                         .displayForward = pow2,
                                         .displayInverse = log2f_,
                                         .displayScale = 0.5f,
                                         .displayOffset = -2.0f});
    const auto& f = p.getFormat();
    // v = 2: p = 2*2*3 + 1 = 13; shown = 2^(13*0.5 - 2) = 2^4.5
    EXPECT_FLOAT_EQ(f.toProcessingValue(2.0f), 13.0f);
    EXPECT_NEAR(p.toDisplayValue(2.0f), std::pow(2.0, 4.5), 1e-4);
    // The way back runs in reverse order: log2 gives 4.5, (4.5 + 2) / 0.5 = 13, (13 - 1) / 3 = 4,
    // and 4 * 0.5 = 2.
    EXPECT_NEAR(p.fromDisplayValue(static_cast<float>(std::pow(2.0, 4.5))), 2.0f, 1e-5);
    EXPECT_FLOAT_EQ(f.fromProcessingValue(13.0f), 2.0f);
}

TEST(FloatPluginParameter, ScaleRelativeIsProportionalUnlessTheReferenceShowsZero)
{
    RecordingOwner owner;
    std::vector<std::unique_ptr<FloatPluginParameter>> keep;
    FloatPluginParameter& p = makeFloat(owner, keep, -100.0f, 100.0f, 0.0f);
    // The arguments are the start value and the reference before and after its move. The value
    // follows the ratio: 3 * 8 / 4 = 6.
    EXPECT_FLOAT_EQ(p.scaleRelative(3.0f, 4.0f, 8.0f), 6.0f);
    // A reference of 0 has no ratio, so the difference is added instead: 3 + (5 - 0) = 8.
    EXPECT_FLOAT_EQ(p.scaleRelative(3.0f, 0.0f, 5.0f), 8.0f);
    // The shown numbers decide: with an offset the reference 0 no longer shows 0.
    FloatPluginParameter& shifted = makeFloat(
        owner, keep, {.minimum = -100.0f, .maximum = 100.0f, .displayOffset = 1.0f}); // shown = v + 1
    // Shown, the value is 4 and the reference goes from 1 to 2, so 4 doubles to 8, which is stored
    // as 7.
    EXPECT_FLOAT_EQ(shifted.scaleRelative(3.0f, 0.0f, 1.0f), (4.0f * 2.0f) - 1.0f);
    // Here the reference shows 0 and moves to 2, so the difference counts: 4 + 2 = 6 shown, 5
    // stored.
    EXPECT_FLOAT_EQ(shifted.scaleRelative(3.0f, -1.0f, 1.0f), 5.0f);
}

TEST(FloatPluginParameter, FormatsNumberSeparatorAndUnitText)
{
    RecordingOwner owner;
    std::vector<std::unique_ptr<FloatPluginParameter>> keep;
    // Without a numberFormat three decimals are shown, and one space stands before the unit text.
    FloatPluginParameter& hz = makeFloat(owner, keep, 0.0f, 1000.0f, 0.0f, "Hz");
    EXPECT_EQ(hz.formatValue(440.0f), "440.000 Hz");
    FloatPluginParameter& joined =
        makeFloat(owner, keep, {.minimum = 0.0f, .maximum = 1000.0f, .unitText = "Hz", .separator = ""});
    EXPECT_EQ(joined.formatValue(440.0f), "440.000Hz");
    FloatPluginParameter& plain = makeFloat(owner, keep, 0.0f, 1000.0f, 0.0f);
    // Without a unit text the separator is left out too, so no space trails the number.
    EXPECT_EQ(plain.formatValue(440.0f), "440.000");
    FloatPluginParameter& coarse = makeFloat(owner, keep, {.minimum = 0.0f, .maximum = 1000.0f, .numberFormat = "%.1f"});
    // -0.01 rounds to zero at one decimal, and the minus sign must not remain.
    EXPECT_EQ(coarse.formatValue(-0.01f), "0.0");
    // A formatter supplies the text itself, so the number format beside it has no effect.
    FloatPluginParameter& worded =
        makeFloat(owner, keep,
                  {.minimum = 0.0f,
                   .maximum = 1000.0f,
                   .numberFormat = "%.1f",
                   .formatter = [](float x) { return std::string(x > 0 ? "up" : "down"); }});
    EXPECT_EQ(worded.formatValue(1.0f), "up");
}

TEST(FloatPluginParameter, ParsesTypedTextWithoutUnit)
{
    struct Case {
        float lo, hi;
        const char* unitText;
        const char* text;
        bool accepted;
        float out;
    };
    // Marks an out that was not written; no accepted case gives this number.
    const float untouched = 123.25f;
    // A comma serves as decimal point, and numbers beyond the range are clamped, even 1e999, while
    // hexadecimal, nan and inf are refused. Without a unit, a percentage runs along the range: 20
    // + 0.5 * 19980 = 10010. In a range that ends at 0, such as -30 to 0, a number typed without
    // sign is taken as negative: 12 becomes -12, and 40 becomes -40 and then -30. A range reaching
    // both sides of 0 keeps the sign as typed.
    const Case cases[] = {
        {0, 10, "", "1,5", true, 1.5f},
        {0, 10, "", "  2.25", true, 2.25f},
        {0, 10, "Hz", "  2 Hz", true, 2.0f},
        {0, 10, "Hz", "2 hZ trailing words", true, 2.0f},
        {0, 10, "Hz", "2Hz", true, 2.0f},
        {0, 10, "Hz", "2 kHz", false, untouched},
        {0, 10, "", "2 x", false, untouched},
        {0, 10, "", "0x10", false, untouched},
        {0, 10, "", "abc", false, untouched},
        {0, 10, "", "", false, untouched},
        {0, 10, "", "-", false, untouched},
        {0, 10, "", ".5", true, 0.5f},
        {0, 10, "", "5.", true, 5.0f},
        {0, 10, "", "+3", true, 3.0f},
        {0, 10, "", "1e3", true, 10.0f},
        {0, 10, "", "2e", false, untouched}, // "e" alone is no exponent but a suffix
        {0, 10, "", "1e999", true, 10.0f},
        {0, 10, "", "-1e999", true, 0.0f},
        {0, 10, "", "1e-999", true, 0.0f},
        {0, 10, "", "nan", false, untouched},
        {0, 10, "", "inf", false, untouched},
        {20, 20000, "", "50 %", true, 10010.0f},
        {20, 20000, "", "150 %", true, 20000.0f},
        {-30, 0, "", "12", true, -12.0f},
        {-30, 0, "", "40", true, -30.0f},
        {-30, 0, "", "-12", true, -12.0f},
        {-30, 30, "", "40", true, 30.0f},
        {-30, 30, "", "-40", true, -30.0f},
    };
    for (const Case& c : cases) {
        RecordingOwner owner;
        std::vector<std::unique_ptr<FloatPluginParameter>> keep;
        FloatPluginParameter& p = makeFloat(owner, keep, c.lo, c.hi, c.lo, c.unitText);
        float out = untouched;
        const bool ok = p.parseText(c.text, out);
        EXPECT_EQ(ok, c.accepted) << c.text;
        EXPECT_FLOAT_EQ(out, c.out) << c.text;
        // Parsing only computes a value; storing it, and so notifying the owner, is left to the
        // caller.
        EXPECT_TRUE(owner.changes.empty());
    }
}

TEST(FloatPluginParameter, ParsingGoesThroughTheInverseDisplayChainAndClampsToTheShownRange)
{
    RecordingOwner owner;
    std::vector<std::unique_ptr<FloatPluginParameter>> keep;
    // Stored as log2 Hz 10 .. 30000, shown in Hz.
    FloatPluginParameter& p = makeFloat(owner, keep,
                                        {.minimum = std::log2(10.0f),
                                         .maximum = std::log2(30000.0f),
                                         .defaultValue = 10.0f,
                                         .displayForward = pow2,
                                         .displayInverse = log2f_,
                                         .numberFormat = "%.4f",
                                         .unitText = "Hz"});
    float out = 0;
    ASSERT_TRUE(p.parseText("2000", out));
    EXPECT_NEAR(out, std::log2(2000.0), 1e-5);
    // 5 Hz is below the 10 Hz shown at the lower end, so the result is the stored minimum,
    // log2(10) or about 3.32.
    ASSERT_TRUE(p.parseText("5 Hz", out));
    EXPECT_FLOAT_EQ(out, p.getMinimum());
    ASSERT_TRUE(p.parseText("1e9", out));
    EXPECT_FLOAT_EQ(out, p.getMaximum());
    // Round trip through the shown text.
    for (float hz : {10.0f, 31.5f, 440.0f, 1000.0f, 12345.0f, 30000.0f}) {
        const float stored = std::log2(hz);
        ASSERT_TRUE(p.parseText(p.formatValue(stored), out)) << hz;
        // The tolerance grows with hz, because an error in the stored log2 value is a fixed ratio
        // in Hz.
        EXPECT_NEAR(std::exp2(out), hz, hz * 1e-6) << hz;
    }
}

TEST(ParameterList, SetsAPrefixAndComparesWholeLists)
{
    RecordingOwner owner;
    std::vector<std::unique_ptr<FloatPluginParameter>> keep;
    ParameterList list(&owner);
    for (int i = 0; i < 3; ++i)
        list.add(&makeFloat(owner, keep, 0.0f, 10.0f, 1.0f));
    // Two values for three parameters: the third keeps its 1, and only two notices arrive.
    list.setValues({4.0f, 5.0f}, 0);
    std::vector<float> values;
    list.getValues(values);
    EXPECT_EQ(values, (std::vector<float>{4.0f, 5.0f, 1.0f}));
    EXPECT_EQ(owner.changes.size(), 2u);
    // The fourth value has no parameter and is ignored.
    list.setValues({7.0f, 7.0f, 7.0f, 7.0f}, 0);
    list.getValues(values);
    EXPECT_EQ(values, (std::vector<float>{7.0f, 7.0f, 7.0f}));

    EXPECT_TRUE(list.matchesValues({7.0f, 7.0f + 1e-7f, 7.0f}));
    EXPECT_FALSE(list.matchesValues({7.0f, 7.001f, 7.0f}));
    // Unlike setValues, the comparison demands the same length, so a shorter or longer list does
    // not match even when the shared values agree.
    EXPECT_FALSE(list.matchesValues({7.0f, 7.0f}));
    EXPECT_FALSE(list.matchesValues({7.0f, 7.0f, 7.0f, 7.0f}));
    // A NaN matches no value.
    EXPECT_FALSE(list.matchesValues({7.0f, kNaN, 7.0f}));
    EXPECT_EQ(list.get(3), nullptr);
}

TEST(FloatParamPluginParameter, PropagatesTheProcessingValueToEveryBoundRamp)
{
    RecordingOwner owner;
    wave::Environment environment;
    RampedValue a(&environment, 0.0f), b(&environment, 0.0f);
    // The limits differ on purpose: the same processing value fits into a but exceeds b.
    a.setLimits(-100.0f, 100.0f);
    b.setLimits(0.0f, 5.0f);
    FloatParamPluginParameter p(&owner, "Driven",
                                {.minimum = 0.0f, .maximum = 10.0f, .valueForward = doublingForward, .valueOffset = 1.0f});
    // The parameter is given the ramps by address; they are declared before it and so outlive it.
    p.addTarget(&a);
    p.addTarget(&b);
    p.setValue(3.0f, 0);
    EXPECT_EQ(a.getTarget(), 0.0f); // setValue leaves the targets to the owner
    p.propagateValue(p.getValue());
    // 3 * 2 + 1 = 7, the processing value rather than the stored 3.
    EXPECT_FLOAT_EQ(a.getTarget(), 7.0f);
    EXPECT_FLOAT_EQ(b.getTarget(), 5.0f); // clamped by the ramp's own limits
    // Neither the mapping nor the ramp's limit flows back into the stored value.
    EXPECT_EQ(p.getValue(), 3.0f);
}
