/*
 * Copies a plug-in's parameter values, preset record and extra data into snapshots and puts them
 * back, for an undo ring and a two-slot compare pair. Both hold their snapshots in lists and go
 * through captureState; only the ring's step calls restoreState, after moving the compare pair to
 * the slot the snapshot was taken in. The last two functions handle loose value blocks: one reads
 * and checks a block, the other applies it.
 */
#include "framework/PluginState.h"

#include <algorithm>
#include <cmath>

#include "foundation/BinaryDataReader.h"
#include "framework/GenericPlugin.h"

namespace framework {

// ---------------------------------------------------------------------------------------------
// Capture and restore

void GenericPlugin::captureState(PluginStateSnapshot& snapshot) const
{
    if (const PresetInfo* record = presets.getRecord())
        snapshot.preset = *record;
    // A plug-in without a compare pair records slot 0, which step later ignores because it finds
    // no pair to switch.
    snapshot.slot = compareStates ? compareStates->getCurrentSlot() : 0;
    const int32_t count = getParameterCount();
    snapshot.values.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        snapshot.values[static_cast<size_t>(i)] = getParameter(i)->getValue();
    snapshot.extraState = extraState;
}

void GenericPlugin::restoreState(const PluginStateSnapshot& snapshot)
{
    beginUpdate();
    // The smaller count wins, so a snapshot with fewer values than there are parameters leaves the
    // remaining parameters as they are.
    const int32_t count = std::min<int64_t>(getParameterCount(), static_cast<int64_t>(snapshot.values.size()));
    for (int32_t i = 0; i < count; ++i)
        getParameter(i)->setValue(snapshot.values[static_cast<size_t>(i)], 0);
    endReplacingUpdate();

    bool pathChanged = false;
    if (PresetInfo* record = presets.getRecord()) {
        // The paths must be compared before the assignment below, because afterwards they would be
        // equal and the change would go unnoticed.
        pathChanged = record->path.get() != snapshot.preset.path.get();
        *record = snapshot.preset;
    }
    if (pathChanged) {
        if (adapter)
            adapter->updateDisplay();
        notifyListener(kPresetChanged, 0);
    }
    // The extra data has to be in place before kStateRestored goes out, so that a listener reading
    // it sees the restored bytes.
    extraState = snapshot.extraState;
    notifyListener(kStateRestored, 0);
}

// ---------------------------------------------------------------------------------------------
// PluginUndoHistory

PluginUndoHistory::PluginUndoHistory(GenericPlugin* plugin, int32_t capacity)
    : plugin(plugin), states(plugin)
{
    // At least one snapshot must exist, since push and step divide by the list size.
    states.resize(std::max(capacity, 1));
}

void PluginUndoHistory::push(const std::string& label)
{
    const int32_t capacity = states.size();
    // Advancing wraps and overwrites the oldest snapshot: with capacity 4, position 3 goes to 0.
    // One snapshot is always the current state, so undoCount stops at 3.
    position = (position + 1) % capacity;
    PluginStateSnapshot& s = states[position];
    s.label = label;
    plugin->captureState(s);
    redoCount = 0;
    undoCount = std::min(undoCount + 1, capacity - 1);
}

void PluginUndoHistory::step(int32_t delta)
{
    const int32_t capacity = states.size();
    // Adding capacity twice keeps the index in range for negative deltas too: with capacity 4,
    // position 0 and delta -1, 3 % 4 gives 3. The undo and redo counts are not consulted here, so
    // the caller must check them first.
    position = ((capacity + delta + position) % capacity + capacity) % capacity;
    const PluginStateSnapshot& s = states[position];
    PluginCompareStates* pair = plugin->getCompareStates();
    if (pair)
        pair->selectSlot(s.slot);
    plugin->restoreState(s);
    if (pair)
        pair->setDiffers(true);
}

void PluginUndoHistory::pushInitialState()
{
    // Position 0 is filled in place without counting a step, so the first push goes to position 1
    // and can be undone back to here.
    if (position != 0 || undoCount != 0 || redoCount != 0)
        return;
    PluginStateSnapshot& s = states[position];
    s.label = kInitialLabel;
    plugin->captureState(s);
}

bool PluginUndoHistory::undo()
{
    if (undoCount <= 0)
        return false;
    step(-1);
    --undoCount;
    redoCount = std::min(redoCount + 1, states.size() - 1);
    return true;
}

bool PluginUndoHistory::redo()
{
    if (redoCount <= 0)
        return false;
    step(+1);
    --redoCount;
    undoCount = std::min(undoCount + 1, states.size() - 1);
    return true;
}

// ---------------------------------------------------------------------------------------------
// PluginCompareStates

PluginCompareStates::PluginCompareStates(GenericPlugin* plugin) : plugin(plugin), states(plugin)
{
    states.resize(2);
}

void PluginCompareStates::initialize()
{
    if (initialized)
        return;
    initialized = true;
    PluginStateSnapshot& s = states[currentSlot];
    s.label.clear();
    plugin->captureState(s);
    copyToOther();
}

void PluginCompareStates::copyToOther()
{
    PluginStateSnapshot& s = states[(currentSlot + 1) % 2];
    s.label.clear();
    plugin->captureState(s);
    differFlag = false;
}

void PluginCompareStates::selectSlot(int32_t slot)
{
    // A slot read from a snapshot that was never captured is 0; anything else but 1 is too.
    slot = slot == 1 ? 1 : 0;
    // Choosing the slot that is already current captures nothing, so its stored snapshot stays as
    // it was.
    if (slot == currentSlot)
        return;
    PluginStateSnapshot& s = states[currentSlot];
    s.label.clear();
    // Captured before currentSlot changes, so that the state lands in the slot being left.
    plugin->captureState(s);
    currentSlot = slot;
}

// ---------------------------------------------------------------------------------------------
// Value blocks from outside

bool GenericPlugin::readParameterValues(BinaryDataReader& reader, int32_t maxCount, std::vector<float>& values)
{
    const int32_t count = reader.readInt32();
    // The count comes from the stream, so it is bounded by maxCount before it is used to reserve
    // memory.
    if (reader.failed() || count < 0 || count > maxCount)
        return false;
    std::vector<float> read;
    read.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const float v = reader.readFloat();
        if (reader.failed() || !std::isfinite(v))
            return false;
        read.push_back(v);
    }
    // The output is replaced only after the last value has passed, so on failure the caller's
    // vector is unchanged.
    values = std::move(read);
    return true;
}

void GenericPlugin::applyParameterValues(const std::vector<float>& values)
{
    beginUpdate();
    const int32_t count = std::min<int64_t>(getParameterCount(), static_cast<int64_t>(values.size()));
    for (int32_t i = 0; i < count; ++i)
        getParameter(i)->setValue(values[static_cast<size_t>(i)], 0);
    endReplacingUpdate();
}

} // namespace framework
