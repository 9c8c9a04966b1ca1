/*
 * Checks the equaliser's global parameters on their own: indices, ranges, defaults, shown and
 * typed text, and what they pass on to bound targets. Each test builds a recording owner and a
 * GlobalParameters on top of it; indices follow the order of construction, so the owner's
 * placeholders have to exist first. Where a test looks at a target, it stores a value with
 * setValue and then calls propagateValue itself, because the owner does nothing with a change but
 * record it. Expectations sit mostly in tables, and a failing row names its parameter or input.
 */
#include "equaliser/GlobalParameters.h"

#include "dsp/wave/Environment.h"
#include "dsp/wave/RampedValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace dsp;
using namespace framework;
using namespace equaliser;

namespace {

// Records changes and groups; 168 placeholder parameters stand for the band sets, so the global
// parameters get their real indices.
class GlobalsOwner : public GenericPluginBase {
public:
    struct Change {
        int32_t index;
        float value;
        int32_t flags;
    };

    // Creating a parameter with this owner registers it under the next free index, so these 168
    // (24 bands of 7) take 0 to 167 and the first global one gets 168. Another count would shift
    // every index used below.
    GlobalsOwner()
    {
        for (int i = 0; i < 168; ++i)
            bands.push_back(std::make_unique<FloatPluginParameter>(this, "band " + std::to_string(i)));
    }

    void beginUpdate() override {}
    void endUpdate() override {}
    void parameterChanged(int32_t index, float value, int32_t flags) override { changes.push_back({index, value, flags}); }
    int32_t addParameterGroup(const std::string& name) override
    {
        // The returned number is the position in groups. Entry 0 is the empty name present from
        // the start, so the first group added gets 1 and 0 stays for parameters outside a group.
        groups.push_back(name);
        return static_cast<int32_t>(groups.size()) - 1;
    }

    std::vector<std::unique_ptr<FloatPluginParameter>> bands;
    std::vector<Change> changes;
    std::vector<std::string> groups{""};
};

// The owner comes first because the globals register with it while they are built and are
// destroyed before it.
struct Fixture {
    GlobalsOwner owner;
    GlobalParameters globals{&owner};
};

// Fader position of a level in dB above -21.6 dB: linear in dB up to +36 dB at +1.
double faderPositionOfDb(double db)
{
    // The upper 80 % of the travel covers the 57.6 dB from -21.6 to +36. For 0 dB, 21.6 / 57.6 *
    // 0.8 + 0.2 = 0.5, which is position 0; for -6 dB the sum is about 0.4167, position -0.1667.
    return 2.0 * ((db + 21.6) / 57.6 * 0.8 + 0.2) - 1.0;
}

} // namespace

TEST(GlobalParameters, IndicesNamesAndGroup)
{
    Fixture f;
    // Entry i belongs to index 168 + i, so this is also the order in which the parameters are
    // built. The analyzer's nine are entries 9 to 17.
    const char* names[] = {
        "Processing Mode", "Processing Resolution", "Channel Mode", "Gain Scale", "Output Level", "Output Pan",
        "Bypass", "Output Invert Phase", "Auto Gain", "Analyzer Show Pre-Processing",
        "Analyzer Show Post-Processing", "Analyzer Show Side-chain", "Analyzer Range", "Analyzer Resolution",
        "Analyzer Speed", "Analyzer Tilt", "Analyzer Freeze", "Spectrum Grab", "Display Range", "Receive Midi",
        "Solo Band",
    };
    // 168 placeholders plus 21 globals. A wrong count ends the test here, before the loop asks for
    // the indices.
    ASSERT_EQ(f.owner.getParameterCount(), 189);
    for (int i = 0; i < 21; ++i) {
        const AbstractPluginParameter* p = f.owner.getParameter(168 + i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getIndex(), 168 + i);
        EXPECT_EQ(p->getName(), names[i]);
        EXPECT_EQ(p->getDisplayName(), names[i]);
        // only "Solo Band" is kept from host automation
        EXPECT_EQ(p->isAutomatable(), i != 20) << names[i];
        // "Receive Midi" and "Solo Band" have no help text
        EXPECT_EQ(p->getHelpText().empty(), i >= 19) << names[i];
    }
    EXPECT_EQ(f.globals.soloBand.getIndex(), 188);
    EXPECT_EQ(f.globals.analyzer.getParameterCount(), 9);
    EXPECT_EQ(f.globals.analyzer.getParameter(0)->getIndex(), 177);
    // The group number is an index into the recorded names, which ties the number handed out by
    // addParameterGroup to the name it was given for.
    EXPECT_EQ(f.owner.groups[static_cast<size_t>(f.globals.analyzer.getParameterGroup())], "Analyzer");
}

TEST(GlobalParameters, FreshDefaultsAndTheirTexts)
{
    Fixture f;
    // Indexed parameters keep the item number as a float: 183 holds 3 and shows the fourth tilt,
    // 4.5 dB/oct. Solo Band starts at its minimum of -1.
    const struct {
        int index;
        float value, minimum, maximum;
        const char* text;
    } cases[] = {
        {168, 0, 0, 2, "Zero Latency"},
        {169, 1, 0, 4, "Medium"},
        {170, 0, 0, 1, "Left/Right"},
        {171, 1, 0, 2, "100.0 %"},
        {172, 0, -1, 1, "0.00 dB"},
        {173, 0, -1, 1, "Left: 0 dB / Right: 0 dB"},
        {174, 0, 0, 1, "Not Bypassed"},
        {175, 0, 0, 1, "Normal"},
        {176, 0, 0, 2, "Off"},
        {177, 1, 0, 1, "Enabled"},
        {178, 1, 0, 1, "Enabled"},
        {179, 1, 0, 1, "Enabled"},
        {180, 1, 0, 2, "90 dB"},
        {181, 1, 0, 3, "Medium"},
        {182, 2, 0, 4, "Medium"},
        {183, 3, 0, 4, "4.5 dB/oct"},
        {184, 0, 0, 1, "Off"},
        {185, 1, 0, 1, "Enabled"},
        {186, 2, 0, 3, "12 dB"},
        {187, 0, 0, 1, "Enabled"},
        {188, -1, -1, 24, "-1"},
    };
    for (const auto& c : cases) {
        const AbstractPluginParameter* p = f.owner.getParameter(c.index);
        EXPECT_FLOAT_EQ(p->getValue(), c.value) << p->getName();
        EXPECT_FLOAT_EQ(p->getDefaultValue(), c.value) << p->getName();
        EXPECT_FLOAT_EQ(p->getMinimum(), c.minimum) << p->getName();
        EXPECT_FLOAT_EQ(p->getMaximum(), c.maximum) << p->getName();
        EXPECT_EQ(p->formatValue(p->getValue()), c.text) << p->getName();
    }
    // The same defaults read as enum values, since a right text does not prove that the stored
    // number converts to the right enumerator.
    EXPECT_EQ(f.globals.processingMode.getEnumValue(), ProcessingMode::ZeroLatency);
    EXPECT_EQ(f.globals.analyzer.tilt.getEnumValue(), AnalyzerTilt::Tilt4_5);
    EXPECT_EQ(f.globals.receiveMidi.getEnumValue(), GenericPluginBase::ReceiveMidi);
    EXPECT_TRUE(f.globals.soloBand.isNumeric());
    EXPECT_FALSE(f.globals.autoGain.isNumeric());
}

TEST(GlobalParameters, ConstructionTellsTheOwnerNothingAndLeavesEveryDefaultInPlace)
{
    GlobalsOwner owner;
    GlobalParameters globals(&owner);
    // The placeholders and the globals are all built by now, so an empty list means that no
    // constructor reported its default as a change.
    EXPECT_TRUE(owner.changes.empty());
    for (int32_t i = 168; i < owner.getParameterCount(); ++i) {
        const AbstractPluginParameter* p = owner.getParameter(i);
        EXPECT_EQ(p->getValue(), p->getDefaultValue()) << p->getName();
    }
}

TEST(GlobalParameters, ItemListsAndParsing)
{
    Fixture f;
    const struct {
        const AbstractPluginParameter* p;
        std::vector<std::string> items;
    } cases[] = {
        {&f.globals.processingMode, {"Zero Latency", "Natural Phase", "Linear Phase"}},
        {&f.globals.processingResolution, {"Low", "Medium", "High", "Very High", "Maximum"}},
        {&f.globals.channelMode, {"Left/Right", "Mid/Side"}},
        {&f.globals.bypass, {"Not Bypassed", "Bypassed"}},
        {&f.globals.outputInvertPhase, {"Normal", "Inverted"}},
        {&f.globals.autoGain, {"Off", "On (Deprecated)", "On"}},
        {&f.globals.analyzer.showSideChain, {"Disabled", "Enabled"}},
        {&f.globals.analyzer.range, {"60 dB", "90 dB", "120 dB"}},
        {&f.globals.analyzer.resolution, {"Low", "Medium", "High", "Maximum"}},
        {&f.globals.analyzer.speed, {"Very Slow", "Slow", "Medium", "Fast", "Very Fast"}},
        {&f.globals.analyzer.tilt, {"0 dB/oct", "1.5 dB/oct", "3 dB/oct", "4.5 dB/oct", "6 dB/oct"}},
        {&f.globals.analyzer.freeze, {"Off", "On"}},
        {&f.globals.analyzer.spectrumGrab, {"Disabled", "Enabled"}},
        {&f.globals.displayRange, {"3 dB", "6 dB", "12 dB", "30 dB"}},
        {&f.globals.receiveMidi, {"Enabled", "Disabled"}},
    };
    for (const auto& c : cases) {
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(c.p->formatValue(static_cast<float>(i)), c.items[i]) << c.p->getName();
            // -5 is no item number, so a parser that returns true without writing its result is
            // caught.
            float out = -5.0f;
            EXPECT_TRUE(c.p->parseText(c.items[i], out)) << c.items[i];
            EXPECT_EQ(out, static_cast<float>(i)) << c.items[i];
        }
    }
    float out = 0.0f;
    // Letter case is ignored but the whole text counts: this gives item 1, not the "On" at 2.
    EXPECT_TRUE(f.globals.autoGain.parseText("on (deprecated)", out));
    EXPECT_EQ(out, 1.0f);
    // Indexed parameters refuse a number outside their range instead of clamping it: 3 is past
    // auto gain's last item, and 25 below is past the solo band's 24.
    EXPECT_FALSE(f.globals.autoGain.parseText("3", out));
    EXPECT_TRUE(f.globals.soloBand.parseText("24", out));
    EXPECT_EQ(out, 24.0f);
    EXPECT_FALSE(f.globals.soloBand.parseText("25", out));
    EXPECT_EQ(f.globals.soloBand.formatValue(7.0f), "7");
}

TEST(GlobalParameters, OutputLevelIsAFaderInDecibels)
{
    Fixture f;
    FloatParamPluginParameter& level = f.globals.outputLevel;
    const struct {
        float position;
        const char* text;
        double gain;
    } cases[] = {
        {-1.0f, "-INF dB", 0.0},
        {-0.6f, "-21.60 dB", std::pow(10.0, -21.6 / 20.0)},
        {0.0f, "0.00 dB", 1.0},
        {static_cast<float>(faderPositionOfDb(-6.0)), "-6.00 dB", std::pow(10.0, -6.0 / 20.0)},
        {1.0f, "+36.00 dB", std::pow(10.0, 36.0 / 20.0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(level.formatValue(c.position), c.text) << c.position;
        // The fixed part of the tolerance serves the row with gain 0, where the relative part
        // vanishes.
        EXPECT_NEAR(level.getFormat().toProcessingValue(c.position), c.gain, c.gain * 1e-5 + 1e-9) << c.position;
    }

    // Levels beyond the top are clamped, not refused, so 50 dB lands on position 1. "2x" is a gain
    // factor, about +6.02 dB or position 0.167.
    const struct {
        const char* typed;
        double position;
    } typed[] = {
        {"0", 0.0},
        {"0 dB", 0.0},
        {"-6", faderPositionOfDb(-6.0)},
        {"6", faderPositionOfDb(6.0)}, // the shown range reaches above 0, so no sign is implied
        {"+12 dB", faderPositionOfDb(12.0)},
        {"2x", faderPositionOfDb(20.0 * std::log10(2.0))},
        {"50 dB", 1.0},
        {"-INF", -1.0},       // what the lowest position shows reads back as that position
        {"-INF dB", -1.0},
        {"-inf dB", -1.0},
    };
    for (const auto& c : typed) {
        float out = 99.0f;
        const bool ok = level.parseText(c.typed, out);
        ASSERT_TRUE(ok) << c.typed;
        EXPECT_NEAR(out, c.position, 1e-5) << c.typed;
    }
    float lowest = 99.0f;
    ASSERT_TRUE(level.parseText(level.formatValue(-1.0f), lowest));
    EXPECT_EQ(lowest, -1.0f);
}

TEST(GlobalParameters, OutputLevelSendsLinearGainToItsSources)
{
    Fixture f;
    wave::Environment environment;
    RampedValue gain(&environment, 1.0f);
    // The largest gain sent is 10^(36/20), about 63.1, so the upper limit has to lie above that.
    gain.setLimits(0.0f, 100.0f);
    f.globals.outputLevel.addTarget(&gain);
    const struct {
        float position;
        double gain;
    } cases[] = {{1.0f, std::pow(10.0, 36.0 / 20.0)}, {-1.0f, 0.0}, {0.0f, 1.0}, {-0.8f, std::pow(10.0, -21.6 / 20.0) / 4.0}};
    for (const auto& c : cases) {
        f.globals.outputLevel.setValue(c.position, 0);
        f.globals.outputLevel.propagateValue(f.globals.outputLevel.getValue());
        EXPECT_NEAR(gain.getTarget(), c.gain, c.gain * 1e-5 + 1e-7) << c.position;
        // The conversion to gain happens on the way out; the parameter keeps the fader position.
        EXPECT_EQ(f.globals.outputLevel.getValue(), c.position);
    }
}

TEST(GlobalParameters, GainScaleShownInPercentAndBoundToBandScales)
{
    Fixture f;
    LimFloatPropPluginParameter& scale = f.globals.gainScale;
    // Four digits are shown whatever the size, so the number of decimals changes with the value.
    EXPECT_EQ(scale.formatValue(0.5f), "50.00 %");
    EXPECT_EQ(scale.formatValue(2.0f), "200.0 %");
    EXPECT_EQ(scale.formatValue(0.0f), "0.000 %");

    // Typed numbers are percent, stored as a fraction. Numbers out of range are clamped, so 250
    // ends at 2.0 and -10 at 0, and a comma serves as the decimal sign: 12,5 becomes 0.125.
    const struct {
        const char* typed;
        float stored;
    } typed[] = {{"50", 0.5f}, {"150 %", 1.5f}, {"250", 2.0f}, {"-10", 0.0f}, {"12,5", 0.125f}};
    for (const auto& c : typed) {
        float out = -1.0f;
        ASSERT_TRUE(scale.parseText(c.typed, out)) << c.typed;
        EXPECT_NEAR(out, c.stored, 1e-6) << c.typed;
    }

    // band scales clamp to their own range 0 .. 2
    std::vector<std::unique_ptr<LimitedProperty<float>>> bandScales;
    for (int band = 0; band < 24; ++band) {
        // Each scale is its own heap object, so the pointer bound next stays valid while the
        // vector grows.
        bandScales.push_back(std::make_unique<LimitedProperty<float>>(nullptr, 1.0f, 0.0f, 2.0f));
        f.globals.bindBandGainScale(bandScales.back().get());
    }
    scale.setValue(2.5f, 0);
    EXPECT_EQ(scale.getValue(), 2.0f);
    scale.propagateValue(scale.getValue());
    for (const auto& s : bandScales)
        EXPECT_EQ(s->get(), 2.0f);
    scale.setValue(0.5f, 0);
    scale.propagateValue(scale.getValue());
    for (const auto& s : bandScales)
        EXPECT_EQ(s->get(), 0.5f);
}

TEST(GlobalParameters, AutoGainOnHasAHostEntryOfItsOwn)
{
    Fixture f;
    const PropPluginParameter<AutoGainMode>& autoGain = f.globals.autoGain;
    EXPECT_EQ(autoGain.indexOfEnumValue(0), 1);
    EXPECT_EQ(autoGain.indexOfEnumValue(1), -1);
    // block 0 covers "Off" and "On (Deprecated)"
    EXPECT_FLOAT_EQ(autoGain.toNormalizedForDisplay(0.0f, 0), 0.0f);
    EXPECT_FLOAT_EQ(autoGain.toNormalizedForDisplay(1.0f, 0), 1.0f);
    // "On" is item 2 and no part of block 0, which therefore falls back to 0 while block 1 shows
    // the item at its top.
    EXPECT_FLOAT_EQ(autoGain.toNormalizedForDisplay(2.0f, 0), 0.0f);
    // block 1 covers "On" alone and refuses its 0 position
    EXPECT_FLOAT_EQ(autoGain.toNormalizedForDisplay(2.0f, 1), 1.0f);
    EXPECT_FLOAT_EQ(autoGain.toNormalizedForDisplay(1.0f, 1), 0.0f);
    float out = -1.0f;
    EXPECT_TRUE(autoGain.fromNormalizedForDisplay(1.0f, 1, out));
    EXPECT_EQ(out, 2.0f);
    // The one item of block 1 sits at position 1, so position 0 has nothing to select there; "Off"
    // is reached through block 0, as the next check shows.
    EXPECT_FALSE(autoGain.fromNormalizedForDisplay(0.0f, 1, out));
    EXPECT_TRUE(autoGain.fromNormalizedForDisplay(0.0f, 0, out));
    EXPECT_EQ(out, 0.0f);
}

TEST(GlobalParameters, SoloBandNeverNamesABandBeyondTheLast)
{
    Fixture f;
    // 24 is within the parameter's range but bands end at 23, so it reads as -1, no band. Values
    // outside the range and NaN give -1 as well.
    const struct {
        float value;
        int32_t band;
    } cases[] = {{-1, -1}, {0, 0}, {23, 23}, {24, -1}, {100, -1}, {-7, -1}, {NAN, -1}};
    for (const auto& c : cases) {
        f.globals.soloBand.setValue(c.value, 0);
        EXPECT_EQ(f.globals.getSoloedBand(), c.band) << c.value;
    }
    EXPECT_FLOAT_EQ(f.globals.soloBand.toNormalized(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(f.globals.soloBand.toNormalized(24.0f), 1.0f);
}

TEST(GlobalParameters, HelpTextsKeepTheirExactForm)
{
    Fixture f;
    const std::string autoGain = f.globals.autoGain.getHelpText();
    // rfind with start position 0 can match only at the very beginning, which makes this a
    // starts-with check.
    EXPECT_EQ(autoGain.rfind("If Auto Gain is enabled, Orvella 2 automatically compensates", 0), 0u);
    // The two spaces before the line breaks are part of the expected text, so trimming it would
    // fail here.
    EXPECT_NE(autoGain.find("actual measured levels.  \n\nWhile Auto Gain"), std::string::npos);
    EXPECT_EQ(f.globals.outputLevel.getHelpText(), f.globals.outputPan.getHelpText());
    EXPECT_EQ(f.globals.analyzer.showPreProcessing.getHelpText(), f.globals.analyzer.showSideChain.getHelpText());
    const std::string mode = f.globals.processingMode.getHelpText();
    EXPECT_NE(mode.find("processing.\n\nIn Zero Latency mode"), std::string::npos);
    EXPECT_EQ(mode.back(), '.');
}
