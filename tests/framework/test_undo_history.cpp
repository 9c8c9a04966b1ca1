// Snapshots, the undo ring, the A/B pair and value blocks from outside.
#include <cmath>
#include <limits>
#include <sstream>

#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include "tests/framework/PluginModelFixture.h"

using namespace framework;

namespace {

using State = GenericPlugin::State;

// Each test edits the plugin, records snapshots in the undo history, moves between them, and
// compares the values with what the adapter and listener recorded. A step stores the state that
// was reached, not the one that was left, so edit() and switchSlot() change the plugin first and
// push afterwards. That is also why pushInitialState() runs before the first edit: without it
// there would be no base state to step back to. clearRecords() stands just before the action under
// test, so the records that are compared belong to that action. The last tests feed raw value
// blocks through the static reader, apart from the history.
class UndoTest : public PluginModelTest {
protected:
    GenericPlugin::UndoHistory& history() { return *plugin->getUndoHistory(); }
    GenericPlugin::CompareStates& ab() { return *plugin->getCompareStates(); }

    // What the window does after an edit.
    void edit(int32_t i, float v)
    {
        plugin->set(i, v);
        history().push("");
    }
    // The window's A/B button.
    void switchSlot()
    {
        // Slots are 0 and 1, so adding one modulo 2 turns 0 into 1 and 1 into 0.
        const int32_t other = (ab().getCurrentSlot() + 1) % 2;
        // The slot being left must hold the live values before restoreState overwrites them, or an
        // edit made there would be gone on the way back.
        ab().selectSlot(other);
        plugin->restoreState(ab().getState(other));
        // The switch is a step of its own, so one undo can cross back over it.
        history().push("");
    }
};

TEST_F(UndoTest, InitialStateThenOneStepBack)
{
    const std::vector<float> initial = plugin->values();
    history().pushInitialState();
    EXPECT_EQ(history().getState(0).label, "Initial state");
    edit(0, 0.9f);
    EXPECT_EQ(history().getPosition(), 1);
    EXPECT_EQ(history().undoCount, 1);
    EXPECT_EQ(history().redoCount, 0);
    EXPECT_EQ(history().getState(1).label, "");

    clearRecords();
    history().step(-1);
    EXPECT_EQ(history().getPosition(), 0);
    EXPECT_EQ(plugin->values(), initial);
    // One change of all parameters with ramps jumping, one notice for all, then the restore notice.
    ASSERT_EQ(adapter.changes.size(), 1u);
    EXPECT_EQ(adapter.changes[0].index, -1);
    EXPECT_TRUE(adapter.changes[0].replace);
    EXPECT_EQ(listener.notices, (std::vector<Notice>{{GenericPlugin::kParametersChanged, -1},
                                                     {GenericPlugin::kStateRestored, 0}}));

    // Nothing is recorded as initial once a step exists.
    plugin->set(1, 0.0f);
    // Parameter 1 has just moved, so recording again would make entry 0 differ from the values
    // saved at the start.
    history().pushInitialState();
    EXPECT_EQ(history().getState(0).values, initial);
}

TEST_F(UndoTest, NinetyNineStepsBackNeverReachTheCurrentState)
{
    history().pushInitialState();
    const int pushes = 120;
    // Every push gets its own value, k / 200, so the value alone tells which step a later undo or
    // redo landed on.
    for (int k = 1; k <= pushes; ++k)
        edit(0, float(k) / 200.0f);
    EXPECT_EQ(history().undoCount, 99);
    EXPECT_EQ(history().redoCount, 0);

    // The newest state is 120 / 200. The loop goes from k = 119 down to 21, which is 99 undos, and
    // the older steps have been overwritten by then.
    for (int k = pushes - 1; k >= pushes - 99; --k) {
        ASSERT_TRUE(history().undo());
        EXPECT_FLOAT_EQ(plugin->value(0), float(k) / 200.0f);
    }
    EXPECT_EQ(history().undoCount, 0);
    EXPECT_EQ(history().redoCount, 99);
    EXPECT_FALSE(history().undo()) << "the 100th snapshot holds the newest state";
    // A refused undo leaves the plugin where it was, at step 21.
    EXPECT_FLOAT_EQ(plugin->value(0), 21.0f / 200.0f);

    // All the way forward again.
    for (int k = pushes - 98; k <= pushes; ++k) {
        // k runs from 22 to 120, so the same 99 steps are replayed up to the newest state.
        ASSERT_TRUE(history().redo());
        EXPECT_FLOAT_EQ(plugin->value(0), float(k) / 200.0f);
    }
    EXPECT_FALSE(history().redo());
    EXPECT_EQ(history().undoCount, 99);
    EXPECT_LE(history().undoCount + history().redoCount, GenericPlugin::kUndoCapacity - 1);
}

TEST_F(UndoTest, PushAfterUndoDropsTheRedoBranch)
{
    history().pushInitialState();
    edit(0, 0.1f);
    edit(0, 0.2f);
    edit(0, 0.3f);
    ASSERT_TRUE(history().undo());
    ASSERT_TRUE(history().undo());
    EXPECT_FLOAT_EQ(plugin->value(0), 0.1f);
    // Two undos from 0.3 lead over 0.2 to 0.1, leaving 0.2 and 0.3 ahead.
    EXPECT_EQ(history().redoCount, 2);

    edit(1, 0.9f);
    EXPECT_EQ(history().redoCount, 0);
    EXPECT_FALSE(history().redo());
    // What remains is the initial state, the 0.1 step and this new step, so two undos are
    // possible.
    EXPECT_EQ(history().undoCount, 2);
    ASSERT_TRUE(history().undo());
    EXPECT_FLOAT_EQ(plugin->value(0), 0.1f);
    EXPECT_FLOAT_EQ(plugin->value(1), 0.25f);
    ASSERT_TRUE(history().redo());
    EXPECT_FLOAT_EQ(plugin->value(1), 0.9f) << "the new branch, not the dropped 0.2 / 0.3 steps";
    EXPECT_FLOAT_EQ(plugin->value(0), 0.1f);
}

TEST_F(UndoTest, ExtraStateTravelsWithTheSnapshot)
{
    history().pushInitialState();
    // The extra bytes are set before edit(), because the push inside it takes them into the
    // snapshot together with the values.
    plugin->extraState = {1, 2, 3};
    edit(2, 0.1f);
    plugin->extraState = {9};
    edit(2, 0.2f);
    ASSERT_TRUE(history().undo());
    EXPECT_EQ(plugin->getExtraState(), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(UndoTest, AbSwapAndCopy)
{
    ab().initialize();
    history().pushInitialState();
    const std::vector<float> a = plugin->values();
    // initialize() fills both slots from the live state, so the pair starts out equal.
    EXPECT_EQ(ab().getState(0).values, a);
    EXPECT_EQ(ab().getState(1).values, a);

    // Edit in A, switch to B: B still holds the first state.
    edit(0, 0.8f);
    const std::vector<float> edited = plugin->values();
    switchSlot();
    EXPECT_EQ(ab().getCurrentSlot(), 1);
    EXPECT_EQ(plugin->values(), a);
    // Back to A: the edit returns.
    switchSlot();
    EXPECT_EQ(ab().getCurrentSlot(), 0);
    EXPECT_EQ(plugin->values(), edited);

    // Copy A into B: B now holds the edit; switching changes no value.
    ab().copyToOther();
    EXPECT_FALSE(ab().differs());
    clearRecords();
    switchSlot();
    EXPECT_EQ(plugin->values(), edited);
    EXPECT_TRUE(adapter.changes.empty()) << "nothing changed, nothing reported";
    // The restore notice is sent even when no value differs; the parameter change is what gets
    // left out.
    EXPECT_EQ(listener.count(GenericPlugin::kStateRestored), 1);

    // initialize runs once per pair.
    plugin->set(3, 0.0f);
    ab().initialize();
    // Parameter 3 was moved first so that a second run would show: slot 0 would then match the
    // live values.
    EXPECT_NE(ab().getState(0).values, plugin->values());
}

TEST_F(UndoTest, UndoAcrossAbSwitchReturnsToTheSlotThen)
{
    ab().initialize();
    history().pushInitialState();
    edit(0, 0.8f);          // in A
    switchSlot();           // now B, values of the first state
    edit(1, 0.6f);          // in B

    ASSERT_TRUE(history().undo()); // back to the switch step: recorded in B
    // A history step remembers the slot it was recorded in. The switch was pushed after slot 1
    // became current, so undoing the edit in B stays in B.
    EXPECT_EQ(ab().getCurrentSlot(), 1);
    plugin->set(2, 0.1f);          // an edit in B that is not recorded
    const std::vector<float> left = plugin->values();
    ASSERT_TRUE(history().undo()); // back to the edit in A
    EXPECT_EQ(ab().getCurrentSlot(), 0);
    EXPECT_FLOAT_EQ(plugin->value(0), 0.8f);
    // The unrecorded 0.1 belongs to B, so the step in A brings back 0.5 for parameter 2.
    EXPECT_FLOAT_EQ(plugin->value(2), 0.5f);
    // B kept the state that was left.
    EXPECT_EQ(ab().getState(1).values, left);
    EXPECT_TRUE(ab().differs());
}

TEST_F(UndoTest, RestoreSendsPresetNoticeOnlyForAnotherPath)
{
    plugin->getCurrentPreset()->path.set("C:\\Presets\\One.vtp");
    plugin->getCurrentPreset()->name.set("One");
    State snapshot;
    plugin->captureState(snapshot);
    EXPECT_EQ(snapshot.preset.name.get(), "One");

    // Same path, different values: -1025 and -1028, no -1026.
    plugin->set(0, 0.9f);
    clearRecords();
    plugin->restoreState(snapshot);
    EXPECT_EQ(listener.notices, (std::vector<Notice>{{GenericPlugin::kParametersChanged, -1},
                                                     {GenericPlugin::kStateRestored, 0}}));
    EXPECT_EQ(adapter.displayUpdates, 0);

    // Another path: the host display and -1026, and the record follows the snapshot.
    plugin->getCurrentPreset()->path.set("C:\\Presets\\Two.vtp");
    plugin->getCurrentPreset()->modified.set(true);
    clearRecords();
    plugin->restoreState(snapshot);
    // The first restore already brought the values back to the snapshot, so no parameter notice
    // appears here and the preset notice comes first.
    EXPECT_EQ(listener.notices, (std::vector<Notice>{{GenericPlugin::kPresetChanged, 0},
                                                     {GenericPlugin::kStateRestored, 0}}));
    EXPECT_EQ(adapter.displayUpdates, 1);
    EXPECT_EQ(plugin->getCurrentPreset()->path.get(), "C:\\Presets\\One.vtp");
    EXPECT_EQ(plugin->getCurrentPreset()->modified.get(), snapshot.preset.modified.get());

    // A short snapshot leaves the parameters it lacks alone.
    State shortOne;
    shortOne.preset = snapshot.preset;
    // One value against four parameters: index 0 is written, and index 3 keeps the 0.33 set below.
    shortOne.values = {0.0f};
    plugin->set(3, 0.33f);
    plugin->restoreState(shortOne);
    EXPECT_FLOAT_EQ(plugin->value(0), 0.0f);
    EXPECT_FLOAT_EQ(plugin->value(3), 0.33f);
}

TEST_F(UndoTest, SnapshotCopiesValuesNotObservers)
{
    int heard = 0;
    struct Counter {
        int* n;
        void onChange(NotifyEvent::Argument) { ++*n; }
    };
    Counter counter{&heard};
    State a;
    a.preset.changeEvent.addListener(&counter, &Counter::onChange);
    a.preset.name.set("A");
    EXPECT_EQ(heard, 1);
    // The copy constructor takes the name but not the listener, so renaming b leaves the counter
    // at 1.
    State b(a);
    b.preset.name.set("B");
    EXPECT_EQ(heard, 1) << "the copy has no observers";
    a = b;
    // The name of a goes from "A" to "B" while a keeps its own listener, which raises the count to
    // 2. Repeating the assignment finds equal names and stays silent.
    EXPECT_EQ(heard, 2) << "assignment tells the target's observers";
    a = b;
    EXPECT_EQ(heard, 2) << "only of real changes";
}

// ---------------------------------------------------------------------------------------------
// Value blocks from a file or a host

std::string block(int32_t count, const std::vector<float>& values)
{
    std::ostringstream out;
    BinaryDataWriter w(&out);
    // The count is written as given, independent of how many values follow, so a test can make the
    // two disagree.
    w.writeInt32(count);
    for (float v : values)
        w.writeFloat(v);
    return out.str();
}

TEST_F(UndoTest, BadValueBlockIsRefusedWithoutChangingAnything)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::string cut = block(4, {0.1f, 0.2f, 0.3f, 0.4f});
    // Dropping two bytes leaves the last float incomplete while the count still says 4.
    cut.resize(cut.size() - 2);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The two-byte case passes its length explicitly, because a plain literal would end at the
    // zero byte. The oversized count, 1 << 30, is far above the limit of 1000 passed to the
    // reader.
    const Case cases[] = {
        {"empty", ""},
        {"count cut short", std::string("\4\0", 2)},
        {"values cut short", cut},
        {"fewer values than counted", block(4, {0.1f, 0.2f})},
        {"negative count", block(-1, {})},
        {"count beyond the limit", block(1 << 30, {0.5f})},
        {"NaN", block(4, {0.1f, nan, 0.3f, 0.4f})},
        {"infinity", block(4, {0.1f, 0.2f, 0.3f, -inf})},
    };
    plugin->set(0, 0.9f);
    const std::vector<float> before = plugin->values();
    for (const Case& c : cases) {
        clearRecords();
        std::istringstream in(c.bytes);
        BinaryDataReader reader(&in);
        // The 7 is a marker: a failed read must leave the output vector as it was, not cleared or
        // half filled.
        std::vector<float> values = {7.0f};
        EXPECT_FALSE(GenericPlugin::readParameterValues(reader, 1000, values)) << c.what;
        EXPECT_EQ(values, std::vector<float>{7.0f}) << c.what;
        EXPECT_EQ(plugin->values(), before) << c.what;
        EXPECT_TRUE(adapter.changes.empty()) << c.what;
        EXPECT_TRUE(listener.notices.empty()) << c.what;
    }
}

TEST_F(UndoTest, GoodValueBlockIsAppliedAsOneReplacement)
{
    std::istringstream in(block(3, {0.1f, 0.2f, 0.3f}));
    BinaryDataReader reader(&in);
    std::vector<float> values;
    // Reading and applying are separate steps, so a block is checked completely before the plugin
    // sees any of its values.
    ASSERT_TRUE(GenericPlugin::readParameterValues(reader, 1000, values));
    plugin->applyParameterValues(values);
    // The block holds three values for four parameters, so the fourth keeps its 0.75.
    EXPECT_EQ(plugin->values(), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.75f}));
    ASSERT_EQ(adapter.changes.size(), 1u);
    EXPECT_EQ(adapter.changes[0].index, -1);
    EXPECT_TRUE(adapter.changes[0].replace);
    EXPECT_EQ(listener.notices, (std::vector<Notice>{{GenericPlugin::kParametersChanged, -1}}));
}

} // namespace
