/*
 * Checks how the equaliser's parameters appear to a host as a flat list of entries. Two full
 * parameter sets stand behind one table: the model, from which values are refreshed, and the
 * processor, which must follow what the host sets. Auto Gain is the special case, because its
 * items are split between its own entry and an alias at the end of the list. The tests follow
 * values both ways, from the parameters through refreshValues into the stored entries and from
 * setFromHost back into both sets.
 */
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "equaliser/OrvellaParameters.h"
#include "hosts/HostParameterTable.h"
#include "tests/framework/RecordingOwner.h"

using namespace framework;
using namespace hosts;
using namespace equaliser;

namespace {

// RecordingOwner comes first among the bases, so it is already constructed when OrvellaParameters
// receives the pointer to this object.
struct TestModel : RecordingOwner, OrvellaParameters {
    TestModel() : OrvellaParameters(this)
    {
        setUpParameters();
        // Forgets what the setup recorded, so a test sees just its own changes.
        changes.clear();
    }
};

// The table keeps working on both models, so they are declared before it: constructed earlier and
// destroyed later. The entries must be built before the aliases can be named.
struct Tables {
    TestModel model;
    TestModel processor;
    HostParameterTable table{&model, &processor};
    Tables()
    {
        table.build();
        table.assignAliasNames();
    }
};

constexpr int32_t kAutoGain = 176;
// Parameters 0 to 188 take the entries with the same numbers, so the first alias lands at 189.
constexpr int32_t kAlias = 189;

} // namespace

TEST(EqualiserHostTable, HasOneAliasForAutoGain)
{
    Tables t;
    ASSERT_EQ(t.table.getEntryCount(), 190);
    for (int32_t e = 0; e < 189; ++e) {
        EXPECT_EQ(t.table.getEntry(e).parameter, static_cast<uint32_t>(e));
        EXPECT_EQ(t.table.getEntry(e).block, 0u);
        EXPECT_EQ(t.table.getEntryName(e), t.model.getParameter(e)->getDisplayName());
        // Entries of one parameter form a chain through next: 176 leads to 189, and -1 ends it.
        EXPECT_EQ(t.table.getEntry(e).next, e == kAutoGain ? kAlias : -1);
    }
    EXPECT_EQ(t.table.getEntry(kAlias).parameter, static_cast<uint32_t>(kAutoGain));
    EXPECT_EQ(t.table.getEntry(kAlias).block, 1u);
    EXPECT_EQ(t.table.getEntryName(kAlias), "Ex Auto Gain");
    EXPECT_EQ(t.table.getEntryName(0), "Band 1 State");
    EXPECT_EQ(t.table.getEntryName(188), "Solo Band");

    // Step counts agree with each entry's normalisation.
    EXPECT_EQ(t.table.getEntryStepCount(kAutoGain), 1);
    EXPECT_EQ(t.table.getEntryStepCount(kAlias), 1);
    EXPECT_EQ(t.table.getEntryStepCount(188), 25);
    EXPECT_EQ(t.table.getEntryStepCount(4), 7);
    EXPECT_EQ(t.table.getEntryStepCount(5), 8);
    // A step count of 0 marks a continuous parameter.
    EXPECT_EQ(t.table.getEntryStepCount(1), 0);
    EXPECT_EQ(t.table.getEntryDefaultValue(188), 0.0f);
    EXPECT_FLOAT_EQ(t.table.getEntryDefaultValue(4), 4.0f / 7.0f);
}

TEST(EqualiserHostTable, AutoGainEntriesSplitTheItems)
{
    Tables t;
    AbstractPluginParameter& autoGain = *t.model.getParameter(kAutoGain);
    // Items 0 and 1 belong to the old entry and item 2 to the alias. The entry that does not hold
    // the current item rests at 0, which the alias shows as "(Other)" and the old entry as its
    // first item, "Off".
    const struct {
        float item;
        float entry;
        float alias;
        const char* entryText;
        const char* aliasText;
        int32_t active;
    } cases[] = {
        {0, 0.0f, 0.0f, "Off", "(Other)", kAutoGain},
        {1, 1.0f, 0.0f, "On (Deprecated)", "(Other)", kAutoGain},
        {2, 0.0f, 1.0f, "Off", "On", kAlias},
    };
    for (const auto& c : cases) {
        autoGain.setValue(c.item, 0);
        t.table.refreshValues();
        EXPECT_EQ(t.table.getStoredValue(kAutoGain), c.entry) << c.item;
        EXPECT_EQ(t.table.getStoredValue(kAlias), c.alias) << c.item;
        EXPECT_EQ(t.table.getEntryDisplayText(kAutoGain), c.entryText) << c.item;
        EXPECT_EQ(t.table.getEntryDisplayText(kAlias), c.aliasText) << c.item;
        EXPECT_EQ(t.table.findActiveAlias(kAutoGain, c.item), c.active) << c.item;
    }

    // A host restoring the entries in index order: the alias, when on, wins.
    autoGain.setValue(0, 0);
    t.table.refreshValues();
    t.model.changes.clear();
    t.table.setFromHost(kAutoGain, 1.0f);
    EXPECT_EQ(autoGain.getValue(), 1.0f);
    EXPECT_EQ(t.processor.getParameter(kAutoGain)->getValue(), 1.0f);
    t.table.setFromHost(kAlias, 1.0f);
    EXPECT_EQ(autoGain.getValue(), 2.0f);
    EXPECT_EQ(t.processor.getParameter(kAutoGain)->getValue(), 2.0f);
    // While the alias claims the parameter the old entry waits.
    t.table.setFromHost(kAutoGain, 0.0f);
    // The 0 is stored for entry 176 but not applied, because the alias is still on.
    EXPECT_EQ(autoGain.getValue(), 2.0f);
    // Switching the alias off hands over to the old entry's stored value.
    t.table.setFromHost(kAlias, 0.0f);
    EXPECT_EQ(autoGain.getValue(), 0.0f);
    EXPECT_EQ(t.processor.getParameter(kAutoGain)->getValue(), 0.0f);
    // The three changes are the values 1, 2 and 0; the call that had to wait recorded none.
    ASSERT_EQ(t.model.changes.size(), 3u);
    for (const auto& change : t.model.changes)
        EXPECT_EQ(change.flags, GenericParameterOwner::FromHost);
}

TEST(EqualiserHostTable, RefreshReportsOnlyEntriesThatMoved)
{
    Tables t;
    std::vector<int32_t> changed;
    t.table.refreshValues(&changed);
    EXPECT_TRUE(changed.empty());

    t.model.getBand(2)->gain.setValue(6.0f, 0);
    t.model.getBand(2)->gain.setValue(6.0f + 1e-7f, 0);
    t.model.getParameter(kAutoGain)->setValue(2.0f, 0);
    t.model.globals.soloBand.setValue(3.0f, 0);
    t.table.refreshValues(&changed);
    // The order follows the parameters, with an alias right after its own: 189 belongs to
    // parameter 176 and so comes before 188. Entry 176 is missing because item 2 leaves it at 0.
    EXPECT_EQ(changed, (std::vector<int32_t>{16, kAlias, 188}));
    EXPECT_FLOAT_EQ(t.table.getStoredValue(16), 0.6f);
    // Solo Band starts at -1 and has 25 steps, so the value 3 is step 4.
    EXPECT_FLOAT_EQ(t.table.getStoredValue(188), 4.0f / 25.0f);

    changed.clear();
    t.table.refreshValues(&changed);
    EXPECT_TRUE(changed.empty());
}

TEST(EqualiserHostTable, HostileNormalisedValuesAreClamped)
{
    Tables t;
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), -0.25f, 1.75f, 3e38f};
    // Runs two entries past either end of the valid range 0 to 189; the stored value must read as
    // a number from 0 to 1 there as well.
    for (int32_t e = -2; e < 192; ++e) {
        for (float v : hostile) {
            t.table.setFromHost(e, v);
            const float stored = t.table.getStoredValue(e);
            EXPECT_TRUE(stored >= 0.0f && stored <= 1.0f) << e;
            (void)t.table.getEntryDisplayText(e);
            const float plain = t.table.fromEntryNormalized(e, v);
            if (t.table.isValidEntry(e)) {
                // Goes through the entry's parameter number, since alias 189 stands for parameter
                // 176 and is no parameter index itself.
                const AbstractPluginParameter* p = t.model.getParameter(static_cast<int32_t>(t.table.getEntry(e).parameter));
                EXPECT_GE(plain, p->getMinimum()) << e;
                EXPECT_LE(plain, p->getMaximum()) << e;
                EXPECT_GE(p->getValue(), p->getMinimum()) << e;
                EXPECT_LE(p->getValue(), p->getMaximum()) << e;
            }
        }
    }
    // After the whole run both sets must still hold equal values, so clamping has to come out the
    // same on either side.
    for (int32_t p = 0; p < 189; ++p) {
        EXPECT_EQ(t.model.getParameter(p)->getValue(), t.processor.getParameter(p)->getValue()) << p;
    }
}
