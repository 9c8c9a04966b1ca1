/*
 * Checks that a parameter set passes its parameters on to one real owner, so that indices run
 * through the whole plug-in while each set still counts its own three from 0. The sets are mostly
 * built inside an array against a RecordingOwner, whose records of groups, batch depth and value
 * changes are read back afterwards. Changes made as preparation are cleared from that record
 * before the step under test.
 */
#include <string>

#include <gtest/gtest.h>

#include "RecordingOwner.h"
#include "framework/IndexedPluginParameter.h"
#include "framework/PluginParameterSet.h"

using namespace framework;

namespace {

// The set hands itself to its members as their owner, so they register with it in declaration
// order: level is 0, mode 1, amount 2. Reordering the fields changes the indices the tests expect.
class ThreeSet : public PluginParameterSet {
public:
    ThreeSet(GenericParameterOwner* owner, const std::string& name)
        : PluginParameterSet(owner, name),
          level(this, name + " Level", {.minimum = -10.0f, .maximum = 10.0f, .defaultValue = 2.0f}),
          mode(this, name + " Mode", {.minimum = 0, .maximum = 3, .defaultValue = 1}),
          amount(this, name + " Amount", {.minimum = 0.0f, .maximum = 1.0f, .defaultValue = 0.5f})
    {
    }

    FloatPluginParameter level;
    IndexedPluginParameter<int> mode;
    FloatPluginParameter amount;
};

class ThreeSetArray : public ParameterSetArray<ThreeSet> {
public:
    ThreeSetArray(GenericParameterOwner* owner, int count)
    {
        // Names count from 1, and each set takes the next three indices of the owner.
        for (int i = 0; i < count; ++i)
            append(new ThreeSet(owner, "Set " + std::to_string(i + 1)));
    }
};

} // namespace

TEST(PluginParameterSet, ForwardsRegistrationSoIndicesArePluginWide)
{
    RecordingOwner owner;
    FloatPluginParameter before(&owner, "Before");
    ThreeSetArray array(&owner, 4);
    FloatPluginParameter after(&owner, "After");

    // 1 + 4 * 3 + 1 = 14, with "Before" at index 0 and "After" at 13.
    EXPECT_EQ(owner.getParameterCount(), 14);
    EXPECT_EQ(array.getSetCount(), 4);
    for (int s = 0; s < 4; ++s) {
        const ThreeSet* set = array.getSet(s);
        // Group 0 is the owner's own, so set s gets group s + 1.
        EXPECT_EQ(set->getParameterGroup(), s + 1);
        EXPECT_EQ(owner.groups[static_cast<size_t>(set->getParameterGroup())], "Set " + std::to_string(s + 1));
        ASSERT_EQ(set->getParameterCount(), 3);
        for (int k = 0; k < 3; ++k) {
            // For example, parameter 1 of set 2 has the plug-in index 1 + 3 * 2 + 1 = 8.
            EXPECT_EQ(set->getParameter(k)->getIndex(), 1 + 3 * s + k);
            EXPECT_EQ(owner.getParameter(1 + 3 * s + k), set->getParameter(k));
        }
        EXPECT_EQ(set->getParameter(3), nullptr);
        EXPECT_EQ(set->getParameter(-1), nullptr);
    }
    EXPECT_EQ(owner.getParameterGroup(), 0);
    EXPECT_EQ(after.getIndex(), 13);
    EXPECT_EQ(array.getSet(4), nullptr);

    EXPECT_EQ(array.getFirstParameterIndex(), 1);
    EXPECT_EQ(array.getLastParameterIndex(), 12);
    // A filled array also accepts -1, while the empty one further down refuses it.
    const std::pair<int32_t, bool> contains[] = {{-1, true}, {0, false}, {1, true}, {12, true}, {13, false}};
    for (const auto& [index, expected] : contains)
        EXPECT_EQ(array.containsParameterIndex(index), expected) << index;

    ParameterList list;
    // The result is 3, the size of one set, though the list receives all 12 parameters, set after
    // set.
    EXPECT_EQ(array.collectParameters(list), 3);
    EXPECT_EQ(list.size(), 12);
    EXPECT_EQ(list[11], &array.getSet(3)->amount);
}

TEST(PluginParameterSet, EmptyArrayContainsNothing)
{
    RecordingOwner owner;
    ThreeSetArray array(&owner, 0);
    // With no sets, -1 stands for "no index" at both ends.
    EXPECT_EQ(array.getFirstParameterIndex(), -1);
    EXPECT_EQ(array.getLastParameterIndex(), -1);
    EXPECT_FALSE(array.containsParameterIndex(-1));
    EXPECT_FALSE(array.containsParameterIndex(0));
}

TEST(PluginParameterSet, ResetNotifiesOnlyChangedParametersAndCopyTakesEveryValue)
{
    RecordingOwner owner;
    ThreeSetArray array(&owner, 2);
    ThreeSet& a = *array.getSet(0);
    ThreeSet& b = *array.getSet(1);
    a.level.setValue(-4.0f, 0);
    a.mode.setValue(3.0f, 0);
    owner.changes.clear();

    b.copyValuesFrom(a);
    EXPECT_EQ(b.level.getValue(), -4.0f);
    EXPECT_EQ(b.mode.getValue(), 3.0f);
    EXPECT_EQ(b.amount.getValue(), 0.5f);
    // amount already held 0.5 in both sets, so copying it causes no notice.
    ASSERT_EQ(owner.changes.size(), 2u);
    EXPECT_EQ(owner.changes[0].index, b.level.getIndex());
    EXPECT_EQ(owner.changes[1].index, b.mode.getIndex());
    EXPECT_EQ(owner.changes[1].flags, 0);

    owner.changes.clear();
    // Moves b.amount off its default so that the reset has to report it; a.amount still holds 0.5
    // and must stay out of the list.
    b.amount.setValue(0.9f, 0);
    owner.changes.clear();
    array.resetToDefaults();
    std::vector<int32_t> changed;
    for (const auto& c : owner.changes)
        changed.push_back(c.index);
    EXPECT_EQ(changed, (std::vector<int32_t>{a.level.getIndex(), a.mode.getIndex(), b.level.getIndex(),
                                              b.mode.getIndex(), b.amount.getIndex()}));
    EXPECT_EQ(a.level.getValue(), 2.0f);
    EXPECT_EQ(b.mode.getValue(), 1.0f);
}

TEST(PluginParameterSet, BatchesReachTheRealOwner)
{
    RecordingOwner owner;
    ThreeSet set(&owner, "Solo");
    set.beginUpdate();
    EXPECT_EQ(owner.batchDepth, 1);
    set.endUpdate();
    EXPECT_EQ(owner.batchDepth, 0);
    // Adding a name that is already known gives back the existing group.
    EXPECT_EQ(set.addParameterGroup("Solo"), set.getParameterGroup());
}
