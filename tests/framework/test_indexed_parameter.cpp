/*
 * Tests for parameters that hold an index as a float and convert it between normalized host input,
 * enum values and text. Each test builds a parameter from a braced set of attributes and passes a
 * RecordingOwner, whose change list shows which calls sent a notice. The later tests bind Property
 * objects to a parameter and call propagateValue, while a CountingPropertyOwner records which
 * properties reported a change. Storing a value with setValue and sending one to the targets with
 * propagateValue are separate steps. Odd input such as NaN, infinity and huge floats recurs
 * because it must end in a valid index.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "RecordingOwner.h"
#include "framework/IndexedPluginParameter.h"

using namespace framework;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

enum class Mode : int32_t { A = 0, B = 1, C = 2, D = 3, E = 5, F = 9 };

} // namespace

TEST(IndexedPluginParameter, FromNormalizedTakesTheNearestStepAndClampsHostInput)
{
    RecordingOwner owner;
    IndexedPluginParameter<int> p(&owner, "Steps", {.minimum = 0, .maximum = 8, .defaultValue = 0});
    EXPECT_EQ(p.getKind(), AbstractPluginParameter::IndexedKind);
    // With eight steps, 0.0624 * 8 = 0.4992 rounds to 0 and 0.0626 * 8 = 0.5008 rounds to 1. NaN
    // gives the minimum, while infinities and huge values clamp to the nearer end.
    const std::pair<float, float> cases[] = {
        {0.5f, 4}, {0.0624f, 0}, {0.0626f, 1}, {1.2f, 8}, {0.0f, 0}, {1.0f, 8}, {-0.3f, 0},
        {kNaN, 0}, {kInf, 8}, {-kInf, 0}, {1e30f, 8}, {-1e30f, 0},
    };
    for (const auto& [normalized, index] : cases)
        EXPECT_EQ(p.fromNormalized(normalized), index) << normalized;
    EXPECT_FLOAT_EQ(p.toNormalized(2.0f), 0.25f);
    EXPECT_FLOAT_EQ(p.toNormalized(kNaN), 0.0f);
    EXPECT_FLOAT_EQ(p.toNormalized(1e20f), 1.0f);
}

TEST(IndexedPluginParameter, SetValueTruncatesClampsAndReportsOnlyANewIndex)
{
    RecordingOwner owner;
    IndexedPluginParameter<int> p(&owner, "Steps", {.minimum = -1, .maximum = 24, .defaultValue = -1});
    EXPECT_EQ(p.getValue(), -1.0f);
    // Setting the default during construction sends no notice.
    EXPECT_TRUE(owner.changes.empty());
    struct Case {
        float input;
        float stored;
        bool notice;
    };
    // The order matters: whether a notice is due depends on the index the previous row left. 2.0
    // and 2.99 follow 2.9, all three truncate to 2, and so the last two are silent. 3e9 does not
    // fit a 32-bit int, so it has to be clamped before any conversion to one.
    const Case cases[] = {
        {2.9f, 2, true}, {2.0f, 2, false}, {2.99f, 2, false}, {-0.5f, 0, true}, // truncation toward zero
        {kNaN, -1, true}, {kInf, 24, true}, {-kInf, -1, true}, {3e9f, 24, true}, {-3e9f, -1, true},
        {24.7f, 24, true},
    };
    for (const Case& c : cases) {
        owner.changes.clear();
        p.setValue(c.input, 0);
        EXPECT_EQ(p.getValue(), c.stored) << c.input;
        // ASSERT stops the test here on a wrong count, so changes[0] below is not read from an
        // empty list.
        ASSERT_EQ(owner.changes.size(), c.notice ? 1u : 0u) << c.input;
        if (c.notice) {
            EXPECT_EQ(owner.changes[0].index, p.getIndex());
            // The notice carries the stored index, not the raw input: 2.9 is reported as 2.
            EXPECT_EQ(owner.changes[0].value, c.stored);
        }
    }
}

TEST(IndexedPluginParameter, RemapTableMapsIndicesToValuesAndBack)
{
    // The table order differs from the numeric order of the enum (5, 3, 9), so mixing up an index
    // and an enum number would show.
    static const Mode table[] = {Mode::E, Mode::D, Mode::F};
    RecordingOwner owner;
    // The table has three entries, so the maximum becomes 2 despite the 7 given here. The default
    // is given as an enum value and turned into its index: F is at 2.
    IndexedPluginParameter<Mode> p(&owner, "Mode", {.minimum = 0, .maximum = 7, .defaultValue = Mode::F, .remap = table});
    EXPECT_EQ(p.getMinimum(), 0.0f);
    EXPECT_EQ(p.getMaximum(), 2.0f);
    EXPECT_EQ(p.getDefaultValue(), 2.0f);
    EXPECT_EQ(p.getValue(), 2.0f);
    p.setValue(1.0f, 0);
    EXPECT_EQ(p.getEnumValue(), Mode::D);
    EXPECT_EQ(p.getValue(), 1.0f);
    // Values outside the table read back as the base index.
    EXPECT_EQ(p.indexOf(Mode::B), 0);
    // Indices outside the range clamp to the ends of the table before the lookup.
    EXPECT_EQ(p.valueOfIndex(-4), Mode::E);
    EXPECT_EQ(p.valueOfIndex(40), Mode::F);
    EXPECT_EQ(p.formatValue(1.0f), "3"); // the remapped value without item names
    EXPECT_TRUE(p.isNumeric());
    p.setEnumValue(Mode::F);
    EXPECT_EQ(p.getValue(), 2.0f);
}

TEST(IndexedPluginParameter, AttributesGiveTextsAutomationAndARemapTableFromItsBase)
{
    static const Mode table[] = {Mode::C, Mode::A, Mode::E};
    RecordingOwner owner;
    // Without a minimum and maximum, the range follows from the base and the table length: 2 to 2
    // + 3 - 1 = 4. The default A is the second entry, hence index 3.
    IndexedPluginParameter<Mode> p(&owner, "Mode",
                                   {.defaultValue = Mode::A,
                                    .remap = table,
                                    .remapBase = 2,
                                    .items = "Cee,Ay,Ee",
                                    .help = "Which mode.",
                                    .displayName = "Md",
                                    .automatable = false});
    EXPECT_EQ(p.getMinimum(), 2.0f);
    EXPECT_EQ(p.getMaximum(), 4.0f);
    EXPECT_EQ(p.getValue(), 3.0f);
    // Item names count from the base too: index 4 is item 4 - 2 = 2, "Ee".
    EXPECT_EQ(p.formatValue(4.0f), "Ee");
    float out = 0.0f;
    EXPECT_TRUE(p.parseText("cee", out));
    EXPECT_EQ(out, 2.0f);
    EXPECT_EQ(p.getDisplayName(), "Md");
    EXPECT_EQ(p.getHelpText(), "Which mode.");
    EXPECT_FALSE(p.isAutomatable());
    EXPECT_TRUE(owner.changes.empty());
}

TEST(IndexedPluginParameter, ItemNamesFormatAndParse)
{
    RecordingOwner owner;
    IndexedPluginParameter<int> p(&owner, "Auto Gain",
                                  {.minimum = 0, .maximum = 2, .defaultValue = 0, .items = "Off,On (Deprecated),On"});
    EXPECT_FALSE(p.isNumeric());
    EXPECT_EQ(p.formatValue(1.0f), "On (Deprecated)");
    EXPECT_EQ(p.formatValue(kNaN), "Off");
    EXPECT_EQ(p.formatValue(99.0f), "On");

    struct Case {
        const char* text;
        bool accepted;
        float out;
    };
    // Moves the current value off the default, so that the 1 expected for refused texts can be
    // told apart from the default 0.
    p.setValue(1.0f, 0);
    // A name must match as a whole, ignoring case, so "On" finds item 2 and not item 1, which
    // merely begins with it. Text that matches no name is read as a leading number, as in " 0 dB",
    // and refused if it is out of range.
    const Case cases[] = {
        {"On", true, 2},       {"on (deprecated)", true, 1}, {"OFF", true, 0}, {"2", true, 2},
        {" 0 dB", true, 0},    {"3", false, 1},              {"-1", false, 1}, {"Maybe", false, 1},
        {"", false, 1},        {"99999999999", false, 1},
    };
    for (const Case& c : cases) {
        // A start value that no row expects shows that out is written on refusal as well.
        float out = -7.0f;
        EXPECT_EQ(p.parseText(c.text, out), c.accepted) << c.text;
        EXPECT_EQ(out, c.out) << c.text;
    }
}

TEST(IndexedPluginParameter, ShortItemListNeverReadsPastItsEnd)
{
    RecordingOwner owner;
    // Names start at the minimum, so the two given cover -1 and 0. Indices from 1 to 5 have no
    // name and show as numbers.
    IndexedPluginParameter<int> p(&owner, "Short",
                                  {.minimum = -1, .maximum = 5, .defaultValue = 0, .items = "minus one,zero"});
    EXPECT_EQ(p.formatValue(-1.0f), "minus one");
    EXPECT_EQ(p.formatValue(0.0f), "zero");
    EXPECT_EQ(p.formatValue(4.0f), "4");
    EXPECT_EQ(p.formatValue(kInf), "5");
}

TEST(IndexedPluginParameter, WithoutNamesShowsThePlainIndex)
{
    RecordingOwner owner;
    IndexedPluginParameter<int> p(&owner, "Solo Band", {.minimum = -1, .maximum = 24, .defaultValue = -1});
    EXPECT_TRUE(p.isNumeric());
    EXPECT_EQ(p.formatValue(-1.0f), "-1");
    EXPECT_EQ(p.formatValue(17.0f), "17");
    float out = 0;
    EXPECT_TRUE(p.parseText("24", out));
    EXPECT_EQ(out, 24.0f);
    EXPECT_FALSE(p.parseText("25", out));
    // Refused text puts the current value into out, here still the default -1.
    EXPECT_EQ(out, -1.0f);
    // one sign at most, as "%d" reads it
    for (const char* refused : {"+-1", "-+1", "++1", "--1", "+", "- 1"}) {
        out = 7.0f;
        EXPECT_FALSE(p.parseText(refused, out)) << refused;
        EXPECT_EQ(out, -1.0f) << refused;
    }
    EXPECT_TRUE(p.parseText("+3", out));
    EXPECT_EQ(out, 3.0f);
    // Leading blanks are skipped and whatever follows the number is ignored.
    EXPECT_TRUE(p.parseText(" \t-1x", out));
    EXPECT_EQ(out, -1.0f);
}

TEST(IndexedPluginParameter, BlockSegmentsSplitAGrownItemList)
{
    RecordingOwner owner;
    IndexedPluginParameter<int> p(
        &owner, "Auto Gain",
        {.minimum = 0, .maximum = 2, .defaultValue = 0, .items = "Off,On (Deprecated),On", .blockSplits = {{1, 0}}});
    // Looking up 0 gives item 1, in line with the split pair {1, 0}. No pair ends in 1, so that
    // lookup gives -1.
    EXPECT_EQ(p.indexOfEnumValue(0), 1);
    EXPECT_EQ(p.indexOfEnumValue(1), -1);

    // Block 0 covers items 0 .. 1, block 1 the item 2 alone.
    EXPECT_EQ(p.toNormalizedForDisplay(0.0f, 0), 0.0f);
    EXPECT_EQ(p.toNormalizedForDisplay(1.0f, 0), 1.0f);
    // An item outside the asked block shows as 0. A block with a single item shows 1 when that
    // item is selected, so block 1 behaves like a switch.
    EXPECT_EQ(p.toNormalizedForDisplay(2.0f, 0), 0.0f);
    EXPECT_EQ(p.toNormalizedForDisplay(0.0f, 1), 0.0f);
    EXPECT_EQ(p.toNormalizedForDisplay(1.0f, 1), 0.0f);
    EXPECT_EQ(p.toNormalizedForDisplay(2.0f, 1), 1.0f);
    EXPECT_EQ(p.toNormalizedForDisplay(kNaN, 1), 0.0f);

    struct Case {
        float normalized;
        int32_t block;
        bool accepted;
        float out;
    };
    // Block 0 rounds between its two items, with 0.5 going up to item 1. Block 1 accepts the upper
    // half as item 2 and refuses the lower half, giving 1 in out: the last item before the block,
    // not the current value, which is 0 here. NaN counts as 0.
    const Case cases[] = {
        {0.0f, 0, true, 0}, {1.0f, 0, true, 1}, {0.49f, 0, true, 0}, {0.5f, 0, true, 1},
        {0.0f, 1, false, 1}, {0.4f, 1, false, 1}, {1.0f, 1, true, 2}, {0.6f, 1, true, 2},
        {kNaN, 0, true, 0}, {kNaN, 1, false, 1}, {kInf, 1, true, 2}, {-kInf, 0, true, 0},
    };
    for (const Case& c : cases) {
        float out = -5.0f;
        EXPECT_EQ(p.fromNormalizedForDisplay(c.normalized, c.block, out), c.accepted) << c.normalized << " " << c.block;
        EXPECT_EQ(out, c.out) << c.normalized << " " << c.block;
    }
}

TEST(PropPluginParameter, PropagatesTheEnumValueToBoundProperties)
{
    static const Mode table[] = {Mode::E, Mode::D, Mode::F};
    RecordingOwner owner;
    CountingPropertyOwner watcher;
    PropPluginParameter<Mode> p(&owner, "Mode", {.minimum = 0, .maximum = 2, .defaultValue = Mode::E, .remap = table});
    Property<Mode> x(&watcher, Mode::A);
    Property<Mode> y(&watcher, Mode::F);
    p.addTarget(&x);
    p.addTarget(&y);
    p.propagateValue(2.0f);
    EXPECT_EQ(x.get(), Mode::F);
    EXPECT_EQ(y.get(), Mode::F);
    // Only x reports a change, because y already held F.
    ASSERT_EQ(watcher.notices.size(), 1u);
    EXPECT_EQ(watcher.notices[0], &x);
    // NaN falls to index 0, which the table maps to E.
    p.propagateValue(kNaN);
    EXPECT_EQ(x.get(), Mode::E);
    // setValue itself never propagates.
    p.setValue(1.0f, 0);
    EXPECT_EQ(x.get(), Mode::E);
}

TEST(PropPluginParameter, BoolNotifiesOnlyPropertiesThatWereFalse)
{
    RecordingOwner owner;
    CountingPropertyOwner watcher;
    PropPluginParameter<bool> p(&owner, "Switch",
                                {.minimum = 0, .maximum = 1, .defaultValue = false, .items = "Normal,Inverted"});
    Property<bool> a(&watcher, false), b(&watcher, true), c(&watcher, false);
    p.addTarget(&a);
    p.addTarget(&b);
    p.addTarget(&c);
    p.propagateValue(1.0f);
    EXPECT_TRUE(a.get() && b.get() && c.get());
    // The notices come in the order in which the targets were added, and b is skipped because it
    // was already true.
    EXPECT_EQ(watcher.notices, (std::vector<const void*>{&a, &c}));
    p.setValue(1.0f, 0);
    EXPECT_TRUE(p.getEnumValue());
    EXPECT_EQ(p.formatValue(p.getValue()), "Inverted");
}

TEST(LimFloatPropPluginParameter, SendsTheProcessingValueClampedByEachTarget)
{
    RecordingOwner owner;
    CountingPropertyOwner watcher;
    LimFloatPropPluginParameter p(&owner, "Scale",
                                  {.minimum = 0.0f, .maximum = 4.0f, .defaultValue = 1.0f, .valueScale = 2.0f});
    LimitedProperty<float> wide(&watcher, 0.0f, 0.0f, 100.0f);
    LimitedProperty<float> narrow(&watcher, 0.0f, 0.0f, 2.0f);
    p.addTarget(&wide);
    p.addTarget(&narrow);
    // The scale applies before the limits: 1.5 * 2 = 3 fits the wide target, while the narrow one
    // cuts it to its own maximum of 2.
    p.propagateValue(1.5f);
    EXPECT_FLOAT_EQ(wide.get(), 3.0f);
    EXPECT_FLOAT_EQ(narrow.get(), 2.0f);
    EXPECT_EQ(watcher.notices.size(), 2u);
}
