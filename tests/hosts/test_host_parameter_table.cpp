/*
 * Tests the table that maps plugin parameters to host entries, using small hand-built owners.
 * Parameters come first in their own order; a parameter whose item list grew in a later block gets
 * further alias entries at the end, one for the items added in that block. Setting a parameter and
 * calling refreshValues moves values into the entries, while setFromHost goes the other way, with
 * an active alias taking precedence over the entries before it. The remaining tests cover step
 * counts, values and indices outside the range, and block ends that do not fit the parameters.
 */
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/IndexedPluginParameter.h"
#include "hosts/HostParameterTable.h"
#include "tests/framework/RecordingOwner.h"

using namespace framework;
using namespace hosts;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Seven parameters, block ends [5]; parameter 2 ("Shape", items 0 .. 4) grew
// after item 2 in block 0.
struct SevenParameterOwner : RecordingOwner {
    SevenParameterOwner()
    {
        for (int i = 0; i < 7; ++i) {
            if (i == 2) {
                // The split {2, 0} says that block 0 ends with item 2: Zero, One and Two belong to
                // entry 2, Three and Four to the alias.
                auto shape = std::make_unique<IndexedPluginParameter<int>>(
                    this, "Band Shape",
                    IndexedPluginParameter<int>::Attributes{.minimum = 0,
                                                            .maximum = 4,
                                                            .defaultValue = 0,
                                                            .items = "Zero,One,Two,Three,Four",
                                                            .blockSplits = {{2, 0}},
                                                            .displayName = "Shape"});
                // Taken before the move; afterwards the vector owns the parameter and the local
                // pointer is empty.
                indexed = shape.get();
                parameters_.push_back(std::move(shape));
            } else if (i == 4) {
                auto plain = std::make_unique<IndexedPluginParameter<int>>(
                    this, "Plain",
                    IndexedPluginParameter<int>::Attributes{.minimum = 0, .maximum = 3, .defaultValue = 1, .items = "A,B,C,D"});
                parameters_.push_back(std::move(plain));
            } else {
                auto f = std::make_unique<FloatPluginParameter>(
                    this, std::string("F").append(std::to_string(i)),
                    FloatPluginParameter::Attributes{.minimum = -10.0f, .maximum = 10.0f, .defaultValue = 0.0f});
                parameters_.push_back(std::move(f));
            }
            // Closes block 0 after parameter 4, so the recorded end is 5 and parameters 5 and 6
            // fall into block 1.
            if (i == 4)
                addParameterBlockEnd(*parameters_.back());
        }
        changes.clear();
    }

    // Points into parameters_ and owns nothing.
    IndexedPluginParameter<int>* indexed = nullptr;
    std::vector<std::unique_ptr<AbstractPluginParameter>> parameters_;
};

// Builds a table that is ready to use: entries first, then alias names. The table refers to the
// owner and the mirror, so both must outlive it; without a mirror the host's values go to the
// owner alone.
HostParameterTable makeTable(GenericPluginBase& owner, GenericParameterOwner* mirror = nullptr)
{
    HostParameterTable table(&owner, mirror);
    table.build();
    table.assignAliasNames();
    return table;
}

} // namespace

TEST(HostParameterTable, LaysOutBlocksAndAliasesOfGrownItemLists)
{
    SevenParameterOwner owner;
    ASSERT_EQ(owner.getParameterBlockEnds(), std::vector<int32_t>{5});
    HostParameterTable table = makeTable(owner);
    ASSERT_EQ(table.getEntryCount(), 8);
    // Entry 7 is the alias: it points back to parameter 2 but belongs to block 1, where the items
    // Three and Four were added.
    const uint32_t parameters[] = {0, 1, 2, 3, 4, 5, 6, 2};
    const uint32_t blocks[] = {0, 0, 0, 0, 0, 1, 1, 1};
    for (int32_t e = 0; e < 8; ++e) {
        EXPECT_EQ(table.getEntry(e).parameter, parameters[e]) << e;
        EXPECT_EQ(table.getEntry(e).block, blocks[e]) << e;
        EXPECT_EQ(table.getEntry(e).next, e == 2 ? 7 : -1) << e;
    }
    EXPECT_EQ(table.getFirstEntry(2), 2);
    EXPECT_EQ(table.getFirstEntry(6), 6);
    EXPECT_EQ(table.getEntryName(2), "Shape");
    EXPECT_EQ(table.getEntryName(7), "Ex Shape");
    EXPECT_EQ(table.getEntryName(4), "Plain");
    EXPECT_EQ(table.getEntryStepCount(2), 2);
    // The alias has three positions, "(Other)" at 0 and then Three and Four, which makes two
    // steps. Entry 2 also has two, from its items Zero to Two.
    EXPECT_EQ(table.getEntryStepCount(7), 2);
    EXPECT_EQ(table.getEntryStepCount(4), 3);
    EXPECT_EQ(table.getEntryStepCount(0), 0);
}

TEST(HostParameterTable, AliasCarriesTheItemsOfItsOwnBlock)
{
    SevenParameterOwner owner;
    HostParameterTable table = makeTable(owner);
    owner.indexed->setValue(1.0f, 0);
    table.refreshValues();
    // Item 1 of 0 to 2 lies halfway; the alias has no such item and rests at 0.
    EXPECT_FLOAT_EQ(table.getStoredValue(2), 0.5f);
    EXPECT_FLOAT_EQ(table.getStoredValue(7), 0.0f);
    EXPECT_EQ(table.findActiveAlias(2, 1.0f), 2);
    EXPECT_EQ(table.getEntryDisplayText(7), "(Other)");
    EXPECT_EQ(table.getEntryDisplayText(2), "One");

    owner.indexed->setValue(3.0f, 0);
    table.refreshValues();
    EXPECT_FLOAT_EQ(table.getStoredValue(2), 0.0f);
    // Three is position 1 of 2 on the alias, hence 0.5, while entry 2 falls back to 0 and shows
    // Zero.
    EXPECT_FLOAT_EQ(table.getStoredValue(7), 0.5f);
    EXPECT_EQ(table.findActiveAlias(2, 3.0f), 7);
    EXPECT_EQ(table.getEntryDisplayText(7), "Three");
    EXPECT_EQ(table.getEntryDisplayText(2), "Zero");

    // A parameter whose items never grew has one entry and never shows "(Other)".
    for (float n : {0.0f, 0.2f, 0.5f, 1.0f, kNaN})
        EXPECT_NE(table.formatEntryValue(4, n), "(Other)");
    EXPECT_EQ(table.getEntryDefaultValue(4), 1.0f / 3.0f);
    EXPECT_EQ(table.getEntryDefaultValue(7), 0.0f);
    EXPECT_EQ(table.fromEntryNormalized(7, 0.0f), 0.0f); // refused: the minimum
    // The top of the alias is position 2, which is item 4.
    EXPECT_EQ(table.fromEntryNormalized(7, 1.0f), 4.0f);
    EXPECT_EQ(table.getEntryNormalizedValue(7, 4.0f), 1.0f);
}

TEST(HostParameterTable, LaterActiveAliasDefersAnEarlierEntry)
{
    SevenParameterOwner owner;
    SevenParameterOwner mirror;
    HostParameterTable table = makeTable(owner, &mirror);
    owner.indexed->setValue(3.0f, 0);
    mirror.indexed->setValue(3.0f, 0);
    table.refreshValues();
    owner.changes.clear();
    mirror.changes.clear();

    // The alias holds item 3, so the 1.0 is kept as the stored value of entry 2 but does not reach
    // the parameter, and no change is recorded.
    table.setFromHost(2, 1.0f);
    EXPECT_FLOAT_EQ(table.getStoredValue(2), 1.0f);
    EXPECT_EQ(owner.indexed->getValue(), 3.0f);
    EXPECT_TRUE(owner.changes.empty());

    // Setting the alias to 0 gives up its claim. The value stored above for entry 2 now applies:
    // 1.0 of the items 0 to 2 is item 2, for the owner and the mirror alike.
    table.setFromHost(7, 0.0f);
    EXPECT_EQ(owner.indexed->getValue(), 2.0f);
    EXPECT_EQ(mirror.indexed->getValue(), 2.0f);
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes[0].flags & GenericParameterOwner::FromHost, GenericParameterOwner::FromHost);
    ASSERT_EQ(mirror.changes.size(), 1u);
    // The change names parameter 2, although the host wrote to entry 7.
    EXPECT_EQ(mirror.changes[0].index, 2);
}

TEST(HostParameterTable, UntrustedHostInputIsClampedOrIgnored)
{
    SevenParameterOwner owner;
    HostParameterTable table = makeTable(owner);
    // 8 is the first index behind the entries. Bad indices give neutral answers, 0 or an empty
    // string, and change no parameter.
    for (int32_t e : {-1, 8, INT_MAX, INT_MIN}) {
        table.setFromHost(e, 0.5f);
        EXPECT_EQ(table.getStoredValue(e), 0.0f);
        EXPECT_EQ(table.getEntryName(e), "");
        EXPECT_EQ(table.getEntryDisplayText(e), "");
        EXPECT_EQ(table.formatEntryValue(e, 0.5f), "");
        EXPECT_EQ(table.getEntryDefaultValue(e), 0.0f);
        EXPECT_EQ(table.getEntryNormalizedValue(e, 1.0f), 0.0f);
        EXPECT_EQ(table.fromEntryNormalized(e, 1.0f), 0.0f);
        EXPECT_EQ(table.getEntryStepCount(e), 0);
    }
    EXPECT_TRUE(owner.changes.empty());
    EXPECT_EQ(table.findActiveAlias(-1, 0.0f), -1);
    // This call takes a parameter index: 7 is a valid entry here, but the parameters end at 6.
    EXPECT_EQ(table.findActiveAlias(7, 0.0f), -1);

    struct Case {
        float normalized;
        float stored;
        float floatValue;
        float indexValue;
    };
    // NaN counts as 0 and values outside 0 to 1 go to the nearer end. For 0.75 the float parameter
    // gets -10 + 0.75 * 20 = 5, and Plain, with 0.75 * 3 = 2.25, lands on item 2.
    const Case cases[] = {
        {kNaN, 0.0f, -10.0f, 0.0f}, {-kInf, 0.0f, -10.0f, 0.0f}, {kInf, 1.0f, 10.0f, 3.0f},
        {2.0f, 1.0f, 10.0f, 3.0f},  {-0.5f, 0.0f, -10.0f, 0.0f}, {0.75f, 0.75f, 5.0f, 2.0f},
    };
    for (const Case& c : cases) {
        table.setFromHost(0, c.normalized);
        table.setFromHost(4, c.normalized);
        EXPECT_EQ(table.getStoredValue(0), c.stored);
        EXPECT_EQ(table.getStoredValue(4), c.stored);
        EXPECT_EQ(owner.getParameter(0)->getValue(), c.floatValue) << c.normalized;
        EXPECT_EQ(owner.getParameter(4)->getValue(), c.indexValue) << c.normalized;
        EXPECT_FALSE(table.formatEntryValue(0, c.normalized).empty());
    }
    EXPECT_EQ(table.formatEntryValue(0, kNaN), owner.getParameter(0)->formatValue(-10.0f));
}

TEST(HostParameterTable, RefreshReportsOnlyRealChanges)
{
    SevenParameterOwner owner;
    HostParameterTable table = makeTable(owner);
    std::vector<int32_t> changed;
    table.refreshValues(&changed);
    EXPECT_TRUE(changed.empty());

    owner.getParameter(5)->setValue(5.0f, 0);
    owner.getParameter(1)->setValue(1e-7f, 0); // below the epsilon: not stored
    owner.indexed->setValue(4.0f, 0);           // entry 2 stays 0; entry 7 moves
    table.refreshValues(&changed);
    // Entries are reported parameter by parameter, with aliases following their parameter, so 7
    // (parameter 2) comes before 5. The list is not sorted by entry number.
    EXPECT_EQ(changed, (std::vector<int32_t>{7, 5}));
    // 5 in the range -10 to 10 is (5 + 10) / 20 = 0.75.
    EXPECT_FLOAT_EQ(table.getStoredValue(5), 0.75f);
    changed.clear();
    table.refreshValues(&changed);
    EXPECT_TRUE(changed.empty());
}

TEST(HostParameterTable, ThreeBlocksNameAliasesAndCountStepsPerBlock)
{
    RecordingOwner owner;
    // Items 0 and 1 belong to block 0, items 2 and 3 to block 1, and the rest, 4 and 5, to the
    // final block.
    IndexedPluginParameter<int> mode(&owner, "Mode",
                                     {.minimum = 0, .maximum = 5, .defaultValue = 0, .blockSplits = {{1, 0}, {3, 1}}});
    FloatPluginParameter second(&owner, "Second");
    owner.addParameterBlockEnd(second);
    FloatPluginParameter third(&owner, "Third");
    owner.addParameterBlockEnd(third);
    HostParameterTable table = makeTable(owner);
    // Block ends [2, 3] and a final block with nothing new.
    ASSERT_EQ(table.getEntryCount(), 5);
    EXPECT_EQ(table.getEntryName(0), "Mode");
    EXPECT_EQ(table.getEntryName(3), "Ex Mode");
    EXPECT_EQ(table.getEntryName(4), "Ex2 Mode");
    EXPECT_EQ(table.getEntryName(2), "Third");
    EXPECT_EQ(table.getEntryStepCount(0), 1);
    // Two new items plus the "(Other)" position give two steps, whereas entry 0 has just its two
    // items and so one step.
    EXPECT_EQ(table.getEntryStepCount(3), 2);
    EXPECT_EQ(table.getEntryStepCount(4), 2);
    for (int32_t item = 0; item <= 5; ++item)
        EXPECT_EQ(table.findActiveAlias(0, static_cast<float>(item)), item <= 1 ? 0 : (item <= 3 ? 3 : 4)) << item;
}

TEST(HostParameterTable, StepCountAgreesWithNormalisationForANegativeMinimum)
{
    RecordingOwner owner;
    IndexedPluginParameter<int> solo(&owner, "Solo Band", {.minimum = -1, .maximum = 24, .defaultValue = -1});
    HostParameterTable table = makeTable(owner);
    const int32_t steps = table.getEntryStepCount(0);
    ASSERT_EQ(steps, 25);
    // Walks the 26 positions of the items -1 to 24: position k is the value k - 1, and converting
    // back must give k / 25 again. A step count that ignored the negative minimum would shift the
    // items.
    for (int32_t k = 0; k <= steps; ++k) {
        const float n = static_cast<float>(k) / static_cast<float>(steps);
        EXPECT_EQ(table.fromEntryNormalized(0, n), static_cast<float>(k - 1)) << k;
        EXPECT_FLOAT_EQ(table.getEntryNormalizedValue(0, static_cast<float>(k - 1)), n) << k;
    }
}

TEST(HostParameterTable, BlockEndsBeyondTheParametersAreBounded)
{
    RecordingOwner owner;
    FloatPluginParameter a(&owner, "A");
    FloatPluginParameter b(&owner, "B");
    // A block end far past the parameters, then one going backwards.
    owner.addParameterBlockEnd(a);
    // Written straight into the list to get ends of 1, 1000 and 1. The table must stop at the two
    // existing parameters and must not list one twice when an end goes backwards.
    owner.blockEnds().push_back(1000);
    owner.blockEnds().push_back(1);
    HostParameterTable table = makeTable(owner);
    EXPECT_EQ(table.getEntryCount(), 2);
    EXPECT_EQ(table.getEntryName(1), "B");
}
