#include "framework/PluginState.h"

#include <algorithm>
#include <cmath>

#include "foundation/BinaryDataReader.h"

namespace framework {

// ---------------------------------------------------------------------------------------------
// Capture and restore

void GenericPlugin::captureState(State& snapshot) const
{
    if (currentPreset)
        snapshot.preset = *currentPreset;
    snapshot.slot = compareStates ? compareStates->getCurrentSlot() : 0;
    const int32_t count = getParameterCount();
    snapshot.values.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        snapshot.values[static_cast<size_t>(i)] = getParameter(i)->getValue();
    snapshot.extraState = extraState;
}

void GenericPlugin::restoreState(const State& snapshot)
{
    beginUpdate();
    const int32_t count = std::min<int64_t>(getParameterCount(), static_cast<int64_t>(snapshot.values.size()));
    for (int32_t i = 0; i < count; ++i)
        getParameter(i)->setValue(snapshot.values[static_cast<size_t>(i)], 0);
    replaceNext = true;
    endUpdate();

    bool pathChanged = false;
    if (currentPreset) {
        pathChanged = currentPreset->path.get() != snapshot.preset.path.get();
        *currentPreset = snapshot.preset;
    }
    if (pathChanged) {
        if (adapter)
            adapter->updateDisplay();
        notifyListener(kPresetChanged, 0);
    }
    extraState = snapshot.extraState;
    notifyListener(kStateRestored, 0);
}

// ---------------------------------------------------------------------------------------------
// UndoHistory

GenericPlugin::UndoHistory::UndoHistory(GenericPlugin* plugin, int32_t capacity)
    : plugin(plugin), states(plugin)
{
    states.resize(std::max(capacity, 1));
}

void GenericPlugin::UndoHistory::push(const std::string& label)
{
    const int32_t capacity = states.size();
    position = (position + 1) % capacity;
    State& s = states[position];
    s.label = label;
    plugin->captureState(s);
    redoCount = 0;
    undoCount = std::min(undoCount + 1, capacity - 1);
}

void GenericPlugin::UndoHistory::step(int32_t delta)
{
    const int32_t capacity = states.size();
    position = ((capacity + delta + position) % capacity + capacity) % capacity;
    const State& s = states[position];
    CompareStates* pair = plugin->getCompareStates();
    if (pair)
        pair->selectSlot(s.slot);
    plugin->restoreState(s);
    if (pair)
        pair->setDiffers(true);
}

void GenericPlugin::UndoHistory::pushInitialState()
{
    if (position != 0 || undoCount != 0 || redoCount != 0)
        return;
    State& s = states[position];
    s.label = kInitialLabel;
    plugin->captureState(s);
}

bool GenericPlugin::UndoHistory::undo()
{
    if (undoCount <= 0)
        return false;
    step(-1);
    --undoCount;
    redoCount = std::min(redoCount + 1, states.size() - 1);
    return true;
}

bool GenericPlugin::UndoHistory::redo()
{
    if (redoCount <= 0)
        return false;
    step(+1);
    --redoCount;
    undoCount = std::min(undoCount + 1, states.size() - 1);
    return true;
}

// ---------------------------------------------------------------------------------------------
// CompareStates

GenericPlugin::CompareStates::CompareStates(GenericPlugin* plugin) : plugin(plugin), states(plugin)
{
    states.resize(2);
}

void GenericPlugin::CompareStates::initialize()
{
    if (initialized)
        return;
    initialized = true;
    State& s = states[currentSlot];
    s.label.clear();
    plugin->captureState(s);
    copyToOther();
}

void GenericPlugin::CompareStates::copyToOther()
{
    State& s = states[(currentSlot + 1) % 2];
    s.label.clear();
    plugin->captureState(s);
    differFlag = false;
}

void GenericPlugin::CompareStates::selectSlot(int32_t slot)
{
    // A slot read from a snapshot that was never captured is 0; anything else but 1 is too.
    slot = slot == 1 ? 1 : 0;
    if (slot == currentSlot)
        return;
    State& s = states[currentSlot];
    s.label.clear();
    plugin->captureState(s);
    currentSlot = slot;
}

// ---------------------------------------------------------------------------------------------
// Value blocks from outside

bool GenericPlugin::readParameterValues(BinaryDataReader& reader, int32_t maxCount, std::vector<float>& values)
{
    const int32_t count = reader.readInt32();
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
    values = std::move(read);
    return true;
}

void GenericPlugin::applyParameterValues(const std::vector<float>& values)
{
    beginUpdate();
    const int32_t count = std::min<int64_t>(getParameterCount(), static_cast<int64_t>(values.size()));
    for (int32_t i = 0; i < count; ++i)
        getParameter(i)->setValue(values[static_cast<size_t>(i)], 0);
    replaceNext = true;
    endUpdate();
}

} // namespace framework
