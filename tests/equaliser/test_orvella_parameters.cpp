/*
 * Checks the complete parameter set of the equaliser, 24 bands of seven parameters followed by 21
 * globals, against tables of names, ranges, defaults and item texts. Further tests follow a value
 * along its path: typed text is parsed to a stored value, setValue keeps it in range, and
 * propagateValue converts it and hands it to the bound properties and ramps. Stored and sent
 * values often differ, for instance a knob position against a Q, or a gain against the scaled
 * gain, so both ends are checked. The last test joins these steps and drives a real band filter.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/wave/Environment.h"
#include "dsp/wave/RampedValue.h"
#include "equaliser/EQFilter.h"
#include "equaliser/OrvellaParameters.h"
#include "tests/framework/RecordingOwner.h"

using namespace dsp;
using namespace framework;
using namespace equaliser;

namespace {

// A model-like owner holding the equaliser's parameters.
struct TestModel : RecordingOwner, OrvellaParameters {
    // RecordingOwner is the first base and so is fully built before OrvellaParameters receives
    // this pointer and registers its parameters. Swapping the two bases would hand over an owner
    // that is not yet constructed.
    TestModel() : OrvellaParameters(this)
    {
        setUpParameters();
        // Drops anything reported during set-up, so that a test finds only the changes it makes
        // itself.
        changes.clear();
    }
};

// One row of expectations for a parameter. A null items pointer marks an indexed parameter that
// shows plain numbers instead of item names, as Solo Band does.
struct Expected {
    const char* name;
    int kind; // 0 float, 1 indexed
    float minimum;
    float maximum;
    float defaultValue;
    const char* items; // indexed: the names of every index, comma-separated; float: the unit text
};

const char* const kShapes = "Bell,Low Shelf,Low Cut,High Shelf,High Cut,Notch,Band Pass,Tilt Shelf";
const char* const kSlopes =
    "6 dB/oct,12 dB/oct,18 dB/oct,24 dB/oct,30 dB/oct,36 dB/oct,48 dB/oct,72 dB/oct,96 dB/oct";

// The seven parameters of a band in index order; a name starts with a space because it is appended
// to "Band 1" and so on. Frequency is stored as log2 of Hz: the limits are log2(10) and
// log2(30000), the default is log2(1000). Q is stored as a knob position from 0 to 1.
const Expected kBand[7] = {
    {" State", 1, 0, 2, 2, "Disabled,Enabled,Unused"},
    {" Frequency", 0, 3.3219280f, 14.872674f, 9.9657841f, "Hz"},
    {" Gain", 0, -30, 30, 0, "dB"},
    {" Q", 0, 0, 1, 0.5f, ""},
    {" Shape", 1, 0, 7, 4, kShapes},
    {" Slope", 1, 0, 8, 1, kSlopes},
    {" Stereo Placement", 1, 0, 2, 2, "Left (or Mid),Right (or Side),Stereo"},
};

// Row i describes index 168 + i. Rows 9 to 17 are the analyzer group, although the last of them,
// Spectrum Grab, has no "Analyzer" in its name.
const Expected kGlobals[21] = {
    {"Processing Mode", 1, 0, 2, 0, "Zero Latency,Natural Phase,Linear Phase"},
    {"Processing Resolution", 1, 0, 4, 1, "Low,Medium,High,Very High,Maximum"},
    {"Channel Mode", 1, 0, 1, 0, "Left/Right,Mid/Side"},
    {"Gain Scale", 0, 0, 2, 1, "%"},
    {"Output Level", 0, -1, 1, 0, "dB"},
    {"Output Pan", 0, -1, 1, 0, ""},
    {"Bypass", 1, 0, 1, 0, "Not Bypassed,Bypassed"},
    {"Output Invert Phase", 1, 0, 1, 0, "Normal,Inverted"},
    {"Auto Gain", 1, 0, 2, 0, "Off,On (Deprecated),On"},
    {"Analyzer Show Pre-Processing", 1, 0, 1, 1, "Disabled,Enabled"},
    {"Analyzer Show Post-Processing", 1, 0, 1, 1, "Disabled,Enabled"},
    {"Analyzer Show Side-chain", 1, 0, 1, 1, "Disabled,Enabled"},
    {"Analyzer Range", 1, 0, 2, 1, "60 dB,90 dB,120 dB"},
    {"Analyzer Resolution", 1, 0, 3, 1, "Low,Medium,High,Maximum"},
    {"Analyzer Speed", 1, 0, 4, 2, "Very Slow,Slow,Medium,Fast,Very Fast"},
    {"Analyzer Tilt", 1, 0, 4, 3, "0 dB/oct,1.5 dB/oct,3 dB/oct,4.5 dB/oct,6 dB/oct"},
    {"Analyzer Freeze", 1, 0, 1, 0, "Off,On"},
    {"Spectrum Grab", 1, 0, 1, 1, "Disabled,Enabled"},
    {"Display Range", 1, 0, 3, 2, "3 dB,6 dB,12 dB,30 dB"},
    {"Receive Midi", 1, 0, 1, 0, "Enabled,Disabled"},
    {"Solo Band", 1, -1, 24, -1, nullptr},
};

// Joins the texts of each index from minimum to maximum in the form used by the tables, so one
// comparison covers number, order and wording of the items.
std::string itemTexts(const AbstractPluginParameter& p)
{
    std::string joined;
    for (int i = static_cast<int>(p.getMinimum()); i <= static_cast<int>(p.getMaximum()); ++i) {
        // The second condition keeps the comma when the texts so far are empty; without it an
        // empty first item would vanish from the result.
        if (!joined.empty() || i != static_cast<int>(p.getMinimum()))
            joined += ",";
        joined += p.formatValue(static_cast<float>(i));
    }
    return joined;
}

// Sets a parameter from typed text the way the window does: only accepted text changes it.
bool typeText(AbstractPluginParameter& p, const std::string& text)
{
    float value = 0.0f;
    if (!p.parseText(text, value))
        return false;
    p.setValue(value, 0);
    return true;
}

} // namespace

TEST(OrvellaParameters, AllParametersMatchTheIndexTable)
{
    TestModel model;
    ASSERT_EQ(model.getParameterCount(), OrvellaParameters::kParameterCount);
    // A single block ending at 189 means that all parameters belong to it.
    EXPECT_EQ(model.getParameterBlockEnds(), std::vector<int32_t>{189});
    EXPECT_TRUE(model.isMonoSupported());
    EXPECT_TRUE(model.isSideChainSupported());
    EXPECT_EQ(model.getMidiStateParameter(), model.getParameter(187));
    EXPECT_EQ(model.getBypassParameter(), model.getParameter(174));
    EXPECT_EQ(model.getAudioSourceCount(), 3);
    EXPECT_EQ(model.getChannelLevelSourceCount(), 1);

    for (int32_t index = 0; index < 189; ++index) {
        const AbstractPluginParameter* p = model.getParameter(index);
        ASSERT_NE(p, nullptr);
        Expected e;
        std::string name;
        int32_t group = 0;
        if (index < 168) {
            // Seven parameters per band: index 167 gives 167 / 7 + 1 = 24 and 167 % 7 = 6, the
            // Stereo Placement of band 24.
            const int band = index / 7 + 1;
            e = kBand[index % 7];
            name = std::string("Band ").append(std::to_string(band)).append(e.name);
            group = band;
        } else {
            e = kGlobals[index - 168];
            name = e.name;
            // Groups 1 to 24 belong to the bands and 25 to the analyzer, whose indices are 177 to
            // 185. The other globals stay in group 0.
            group = index >= 177 && index <= 185 ? 25 : 0;
        }
        SCOPED_TRACE(name);
        EXPECT_EQ(p->getIndex(), index);
        EXPECT_EQ(p->getName(), name);
        EXPECT_EQ(p->getDisplayName(), name);
        EXPECT_EQ(p->getOwner()->getParameterGroup(), group);
        EXPECT_EQ(p->getKind(), e.kind);
        // The limits are compared exactly, so the rounded literals in the tables have to give the
        // same float as the code under test.
        EXPECT_EQ(p->getMinimum(), e.minimum);
        EXPECT_EQ(p->getMaximum(), e.maximum);
        EXPECT_EQ(p->getDefaultValue(), e.defaultValue);
        EXPECT_EQ(p->getValue(), e.defaultValue); // fresh values are the defaults
        EXPECT_EQ(p->isAutomatable(), index != 188);
        EXPECT_EQ(p->getHelpText().empty(), index == 187 || index == 188);
        if (e.kind == 1 && e.items != nullptr) {
            EXPECT_FALSE(p->isNumeric());
            EXPECT_EQ(itemTexts(*p), e.items);
        } else if (e.kind == 1) {
            EXPECT_TRUE(p->isNumeric());
            EXPECT_EQ(p->formatValue(-1.0f), "-1");
            EXPECT_EQ(p->formatValue(24.0f), "24");
        } else {
            // The cast relies on the kind having been compared above: rows that get here describe
            // a float parameter. For these rows items holds the unit, which is empty for Q and
            // Output Pan.
            EXPECT_EQ(static_cast<const FloatPluginParameter*>(p)->getFormat().getUnitText(), e.items);
        }
    }

    // 24 band groups, the analyzer and the unnamed entry 0.
    EXPECT_EQ(model.groups.size(), 26u);
    EXPECT_EQ(model.groups[1], "Band 1");
    EXPECT_EQ(model.groups[24], "Band 24");
    EXPECT_EQ(model.groups[25], "Analyzer");
    for (int32_t b = 0; b < 24; ++b) {
        EXPECT_EQ(model.getBand(b)->getBandIndex(), b);
        EXPECT_EQ(model.getBand(b)->getParameterGroup(), b + 1);
        EXPECT_EQ(&model.getBand(b)->stereoPlacement, model.getParameter(7 * b + 6));
    }
    // A band index outside 0 to 23 gives null, so callers have to check the result.
    EXPECT_EQ(model.getBand(24), nullptr);
    EXPECT_EQ(model.getBand(-1), nullptr);
    EXPECT_TRUE(model.bands.containsParameterIndex(167));
    EXPECT_FALSE(model.bands.containsParameterIndex(168));
    EXPECT_TRUE(model.changes.empty());
}

TEST(OrvellaParameters, ShowsTypicalValues)
{
    TestModel model;
    EQParameterSet& band = *model.getBand(0);
    // Frequency shows five digits, so the decimals shrink from 20.000 to 1000.0 Hz. Gains have two
    // decimals and a plus sign above zero, but none at zero. Knob positions 0, 0.5 and 1 show the
    // Q values 1/40, 1 and 40.
    const struct {
        const AbstractPluginParameter* p;
        float value;
        const char* text;
    } cases[] = {
        {&band.state, 2, "Unused"},
        {&band.frequency, EQParameterSet::defaultFrequency(), "1000.0 Hz"},
        {&band.frequency, std::log2(20.0f), "20.000 Hz"},
        {&band.frequency, std::log2(440.0f), "440.00 Hz"},
        {&band.gain, 0.0f, "0.00 dB"},
        {&band.gain, -3.5f, "-3.50 dB"},
        {&band.gain, 30.0f, "+30.00 dB"},
        {&band.q, 0.0f, "0.025"},
        {&band.q, 0.5f, "1.000"},
        {&band.q, 1.0f, "40.000"},
        {&band.shape, 4, "High Cut"},
        {&band.slope, 1, "12 dB/oct"},
        {&band.stereoPlacement, 2, "Stereo"},
        {&model.globals.outputLevel, -1.0f, "-INF dB"},
        {&model.globals.outputLevel, 0.0f, "0.00 dB"},
        {&model.globals.outputLevel, 1.0f, "+36.00 dB"},
        {&model.globals.outputPan, 0.0f, "Left: 0 dB / Right: 0 dB"},
        {&model.globals.soloBand, -1, "-1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.p->formatValue(c.value), c.text) << c.p->getName();
}

TEST(OrvellaParameters, QMappingIsTheKnobLawAndInvertsWithinRounding)
{
    for (int i = 0; i <= 100; ++i) {
        const float x = static_cast<float>(i) / 100.0f;
        // The knob is exponential, 40^(2x - 1), which puts a Q of 1 in the middle and gives equal
        // knob travel equal ratios. At x = 0.75 the exponent is 0.5 and Q is about 6.32.
        const double expected = std::pow(40.0, 2.0 * x - 1.0);
        // The tolerance is relative because Q spans a factor of 1600 over the knob's travel.
        EXPECT_NEAR(knobToQ(x), expected, expected * 1e-6) << x;
        EXPECT_NEAR(qToKnob(knobToQ(x)), x, 1e-6) << x;
    }
    EXPECT_FLOAT_EQ(qToKnob(1.0f), 0.5f);
}

TEST(OrvellaParameters, ParsesTypedTextAndRefusalsKeepTheValue)
{
    TestModel model;
    EQParameterSet& band = *model.getBand(3);
    struct Case {
        AbstractPluginParameter* p;
        const char* text;
        bool accepted;
        double value; // expected stored value after the attempt
    };
    const double log2Of2000 = std::log2(2000.0);
    // The rows run in order on one model and depend on each other. A refused row expects the value
    // left by the accepted row before it, so "5 ms" still finds the 440 Hz of "A4". Float
    // parameters clamp numbers out of range ("40" gives 30 dB, and "0x", a gain of zero, gives -30
    // dB), while indexed ones refuse them, as shape does with "8". A bare number for an indexed
    // parameter is the item index: "7" selects slope 7, but "24 dB/oct" is matched as text and
    // gives 3.
    const Case cases[] = {
        {&band.frequency, "2k", true, log2Of2000},
        {&band.frequency, "2 kHz", true, log2Of2000},
        {&band.frequency, "2000", true, log2Of2000},
        {&band.frequency, "A4", true, std::log2(440.0)},
        {&band.frequency, "5 ms", false, std::log2(440.0)},
        {&band.frequency, "H4", false, std::log2(440.0)},
        {&band.frequency, "1", true, std::log2(10.0)},        // the shown range starts at 10 Hz
        {&band.frequency, "1e9", true, std::log2(30000.0)},
        {&band.gain, "0.5x", true, 20.0 * std::log10(0.5)},
        {&band.gain, "+3 dB", true, 3.0},
        {&band.gain, "40", true, 30.0},
        {&band.gain, "0x", true, -30.0},
        {&band.gain, "loud", false, -30.0},
        {&band.q, "2", true, (std::log(2.0) / std::log(40.0) + 1.0) * 0.5},
        {&band.q, "100", true, 1.0},
        {&band.q, "", false, 1.0},
        {&band.shape, "notch", true, 5},
        {&band.shape, "Bell", true, 0},
        {&band.shape, "8", false, 0},
        {&band.slope, "24 dB/oct", true, 3},
        {&band.slope, "7", true, 7},
        {&band.slope, "steep", false, 7},
        {&band.state, "enabled", true, 1},
        {&model.globals.outputPan, "L 6", true, 1.0 - std::pow(10.0, -6.0 / 20.0)},
        {&model.globals.outputPan, "6 / 0", true, 1.0 - std::pow(10.0, -6.0 / 20.0)},
        {&model.globals.outputPan, "x 5", false, 1.0 - std::pow(10.0, -6.0 / 20.0)},
        {&model.globals.gainScale, "50", true, 0.5},
        {&model.globals.soloBand, "5", true, 5},
        {&model.globals.soloBand, "25", false, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(typeText(*c.p, c.text), c.accepted) << c.p->getName() << " <- " << c.text;
        // Relative for large values, with a floor of 2e-6 so that rows expecting 0 still have some
        // room.
        EXPECT_NEAR(c.p->getValue(), c.value, 2e-6 * std::max(1.0, std::fabs(c.value)))
            << c.p->getName() << " <- " << c.text;
    }
}

// A note name is a frequency like a typed number: the band's range (10 Hz .. 30 kHz) applies.
TEST(OrvellaParameters, TypedNoteNamesAreClampedToTheBandRange)
{
    TestModel model;
    EQParameterSet& band = *model.getBand(0);
    const float lowest = band.frequency.getMinimum(), highest = band.frequency.getMaximum();
    // C11 is about 33.5 kHz and C-1 about 8.2 Hz, each just outside the range. The number after
    // the sign in "a#5 - 20" is cents: one octave and a semitone above A4, less a fifth of a
    // semitone. E0 lies 53 semitones below A4, about 20.6 Hz, and is kept.
    const struct {
        const char* text;
        double stored;
    } cases[] = {
        {"A41", highest},
        {"G#12", highest},
        {"C11", highest},
        {"B-3", lowest},
        {"C-1", lowest},
        {"A4", std::log2(440.0)},
        {"a#5 - 20", std::log2(440.0) + 1.0 + (1.0 - 0.2) / 12.0},
        {"E0", std::log2(440.0 * std::pow(2.0, -53.0 / 12.0))},
    };
    for (const auto& c : cases) {
        float out = -1.0f;
        ASSERT_TRUE(band.frequency.parseText(c.text, out)) << c.text;
        EXPECT_NEAR(out, c.stored, 1e-5) << c.text;
        EXPECT_GE(out, lowest) << c.text;
        EXPECT_LE(out, highest) << c.text;
    }
}

TEST(OrvellaParameters, ShapeHandsTheFilterShapeToItsTargets)
{
    TestModel model;
    EQParameterSet& band = *model.getBand(0);
    CountingPropertyOwner watcher;
    Property<AnalogFilterPrototype::Shape> shape(&watcher, AnalogFilterPrototype::HighCut);
    band.shape.addTarget(&shape);
    EXPECT_EQ(band.shape.getEnumValue(), AnalogFilterPrototype::HighCut);
    // Item order and enum order differ: item 0 is Bell with enum value 7, while item 4 is HighCut
    // with enum value 0. Passing the item number straight through would select the wrong filter
    // shape.
    const AnalogFilterPrototype::Shape expected[8] = {
        AnalogFilterPrototype::Bell,     AnalogFilterPrototype::LowShelf, AnalogFilterPrototype::LowCut,
        AnalogFilterPrototype::HighShelf, AnalogFilterPrototype::HighCut, AnalogFilterPrototype::Notch,
        AnalogFilterPrototype::BandPass, AnalogFilterPrototype::TiltShelf,
    };
    for (int i = 0; i < 8; ++i) {
        band.shape.setValue(static_cast<float>(i), 0);
        band.shape.propagateValue(band.shape.getValue());
        EXPECT_EQ(shape.get(), expected[i]) << i;
        // Pins the numeric values of the enumerators too, so renumbering the enum fails here even
        // if the names still match.
        EXPECT_EQ(static_cast<int>(shape.get()), std::vector<int>({7, 2, 3, 5, 0, 9, 8, 6})[i]);
    }
    EXPECT_EQ(band.shape.getDefaultValue(), 4.0f);
}

TEST(OrvellaParameters, StateDrivesInUseFlags)
{
    TestModel model;
    EQParameterSet::BandStateParameter& state = model.getBand(5)->state;
    CountingPropertyOwner watcher;
    // Both properties start at what an unused band would give, so the first propagation has to
    // change each of them.
    Property<bool> inUse(&watcher, false);
    Property<ItemEnableState> stateValue(&watcher, ItemEnableState::Unused);
    state.addInUseTarget(&inUse);
    state.addTarget(&stateValue);

    state.setValue(0.0f, 0);
    state.propagateValue(state.getValue());
    EXPECT_TRUE(inUse.get()); // a disabled band is in use, only bypassed
    EXPECT_EQ(stateValue.get(), ItemEnableState::Disabled);
    // One notice for each property. Sending the same state again below must give none, because a
    // property reports only a real change.
    EXPECT_EQ(watcher.notices.size(), 2u);

    watcher.notices.clear();
    state.propagateValue(0.0f);
    EXPECT_TRUE(watcher.notices.empty());

    state.setValue(2.0f, 0);
    state.propagateValue(state.getValue());
    EXPECT_FALSE(inUse.get());
    EXPECT_EQ(stateValue.get(), ItemEnableState::Unused);
}

TEST(OrvellaParameters, GainScaleScalesWhatBandsSendButNotTheirValues)
{
    TestModel model;
    wave::Environment environment;
    std::vector<std::unique_ptr<RampedValue>> ramps;
    for (int32_t b = 0; b < 24; ++b) {
        ramps.push_back(std::make_unique<RampedValue>(&environment, 0.0f));
        ramps.back()->setLimits(-30.0f, 30.0f);
        EQParameterSet::GainParameter& gain = model.getBand(b)->gain;
        gain.addTarget(ramps.back().get());
        // Gains run from 12 dB for band 0 down to -11 dB for band 23. Doubled they reach 24 and
        // -22, still inside the ramp limits of 30 either way.
        gain.setValue(12.0f - static_cast<float>(b), 0);
        gain.propagateValue(gain.getValue());
    }
    EXPECT_FLOAT_EQ(ramps[0]->getTarget(), 12.0f);

    LimFloatPropPluginParameter& scale = model.globals.gainScale;
    scale.setValue(0.5f, 0);
    // Propagating the scale alone has to refresh what the bands send: no gain is propagated again,
    // yet each ramp must take its new target.
    scale.propagateValue(scale.getValue());
    for (int32_t b = 0; b < 24; ++b) {
        const float g = 12.0f - static_cast<float>(b);
        EXPECT_FLOAT_EQ(ramps[static_cast<size_t>(b)]->getTarget(), g * 0.5f) << b;
        EXPECT_EQ(model.getBand(b)->gain.getValue(), g) << b;
    }

    model.changes.clear();
    scale.setValue(1.0f, 0);
    scale.propagateValue(scale.getValue());
    for (int32_t b = 0; b < 24; ++b)
        EXPECT_FLOAT_EQ(ramps[static_cast<size_t>(b)]->getTarget(), 12.0f - static_cast<float>(b)) << b;
    // The bands' gains must not show up as changed parameters, which a host would otherwise see as
    // 24 edits for one move of the scale.
    ASSERT_EQ(model.changes.size(), 1u); // only the scale itself changed
    EXPECT_EQ(model.changes[0].index, 171);

    scale.setValue(2.5f, 0);
    EXPECT_EQ(scale.getValue(), 2.0f);
    scale.propagateValue(scale.getValue());
    for (int32_t b = 0; b < 24; ++b)
        EXPECT_EQ(model.getBand(b)->gain.gainScale.get(), 2.0f);
    EXPECT_FLOAT_EQ(ramps[0]->getTarget(), 24.0f);
    EXPECT_FLOAT_EQ(ramps[23]->getTarget(), -22.0f);
}

TEST(OrvellaParameters, FloatToIndexConversionsFromOutsideAreBounded)
{
    TestModel model;
    // NaN, the infinities and numbers far beyond the range of a 32-bit integer. Converting one of
    // these to an index without bounding it first is undefined in C++.
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 3e38f, -3e38f, 1e10f, -1e10f};
    for (int32_t index = 0; index < 189; ++index) {
        AbstractPluginParameter* p = model.getParameter(index);
        for (float v : hostile) {
            p->setValue(v, GenericParameterOwner::FromHost);
            // A stored NaN fails here as well, because every ordered comparison with NaN is false.
            EXPECT_GE(p->getValue(), p->getMinimum()) << p->getName() << " " << v;
            EXPECT_LE(p->getValue(), p->getMaximum()) << p->getName() << " " << v;
            const float fromNormalized = p->fromNormalized(v);
            float segment = 0.0f;
            // Only has to return; neither its result nor the value it writes is checked.
            p->fromNormalizedForDisplay(v, 0, segment);
            EXPECT_FALSE(p->formatValue(p->getValue()).empty());
            // Only indexed parameters must also keep fromNormalized in range and cope with a raw
            // value in formatValue and toNormalized.
            if (p->getKind() == AbstractPluginParameter::IndexedKind) {
                EXPECT_GE(fromNormalized, p->getMinimum());
                EXPECT_LE(fromNormalized, p->getMaximum());
                EXPECT_FALSE(p->formatValue(v).empty());
                const float n = p->toNormalized(v);
                EXPECT_TRUE(n >= 0.0f && n <= 1.0f) << p->getName();
            }
        }
    }
}

TEST(OrvellaParameters, BandParametersDriveABandFilter)
{
    TestModel model;
    wave::Environment environment;
    environment.setSampleRate(48000.0f);
    EQFilter filter(&environment);
    EQParameterSet& band = *model.getBand(0);
    // Each parameter is bound to the matching input of the filter. State and Stereo Placement get
    // no target in this test.
    band.frequency.addTarget(&filter.getFrequencySource().ramp);
    band.gain.addTarget(&filter.getGainSource().ramp);
    band.q.addTarget(&filter.getQSource().ramp);
    band.shape.addTarget(&filter.shape);
    band.slope.addTarget(&filter.slope);

    ASSERT_TRUE(typeText(band.frequency, "2k"));
    ASSERT_TRUE(typeText(band.gain, "+6 dB"));
    ASSERT_TRUE(typeText(band.q, "4"));
    ASSERT_TRUE(typeText(band.shape, "Low Shelf"));
    ASSERT_TRUE(typeText(band.slope, "48 dB/oct"));
    // The scale is sent before the band's own values, so the gain goes out already halved.
    model.globals.gainScale.setValue(0.5f, 0);
    model.globals.gainScale.propagateValue(model.globals.gainScale.getValue());
    // Typing only stored the values; this loop sends all seven to the filter.
    for (int32_t i = 0; i < EQParameterSet::kParameterCount; ++i)
        band.getParameter(i)->propagateValue(band.getParameter(i)->getValue());

    EXPECT_NEAR(filter.getFrequencySource().ramp.getTarget(), std::log2(2000.0), 1e-5);
    // 6 dB times the scale of 0.5. The stored gain, checked last, is still 6.
    EXPECT_FLOAT_EQ(filter.getGainSource().ramp.getTarget(), 3.0f);
    // The filter receives the Q itself and not the knob position, which for a Q of 4 is about
    // 0.688.
    EXPECT_NEAR(filter.getQSource().ramp.getTarget(), 4.0f, 4e-6);
    EXPECT_EQ(filter.shape.get(), AnalogFilterPrototype::LowShelf);
    EXPECT_EQ(filter.slope.get(), EQFilter::Slope48);
    EXPECT_EQ(band.gain.getValue(), 6.0f);
}
