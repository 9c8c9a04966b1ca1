// Snapshots of a plug-in model's user-visible state, the undo ring and the A/B pair. Snapshots
// live in memory only. Everything here runs on the model's owner thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/PluginPresets.h"

namespace framework {

class GenericPlugin;

struct PluginStateSnapshot {
    // "Initial state" for a history's first snapshot, else empty.
    std::string label;
    PresetInfo preset;
    // The A/B slot that was current at capture time (0 = A, 1 = B).
    int32_t slot = 0;
    // Plain value of every parameter, in index order.
    std::vector<float> values;
    // Whatever the window stored besides the parameters.
    std::vector<uint8_t> extraState;

    PluginStateSnapshot() = default;
    PluginStateSnapshot(const PluginStateSnapshot&) = default;
    PluginStateSnapshot& operator=(const PluginStateSnapshot&) = default;
};

class PluginStateList {
public:
    explicit PluginStateList(GenericPlugin* plugin) : plugin(plugin) {}

    // New snapshots are empty.
    void resize(int32_t count) { states.resize(count > 0 ? static_cast<size_t>(count) : 0); }
    int32_t size() const { return static_cast<int32_t>(states.size()); }
    PluginStateSnapshot& operator[](int32_t i) { return states[static_cast<size_t>(i)]; }
    const PluginStateSnapshot& operator[](int32_t i) const { return states[static_cast<size_t>(i)]; }
    GenericPlugin* getPlugin() const { return plugin; }

private:
    GenericPlugin* plugin;
    std::vector<PluginStateSnapshot> states;
};

// A ring of snapshots; one of them always holds the current state, so capacity - 1 steps can
// be undone. The counts are kept by the caller that steps (the window).
class PluginUndoHistory {
public:
    static constexpr const char* kInitialLabel = "Initial state";

    PluginUndoHistory(GenericPlugin* plugin, int32_t capacity);

    // Records the current state as the next step; drops the redo branch.
    void push(const std::string& label);
    // Moves by -1 (undo) or +1 (redo) and restores that snapshot.
    void step(int32_t delta);
    // Captures the first snapshot, once, before anything was recorded.
    void pushInitialState();

    int32_t getCapacity() const { return states.size(); }
    int32_t getPosition() const { return position; }
    const PluginStateSnapshot& getState(int32_t i) const { return states[i]; }

    // Undo and redo as the window runs them: step only when a count allows it, then move the
    // counts. False when there was nothing to step.
    bool undo();
    bool redo();

    int32_t undoCount = 0;
    int32_t redoCount = 0;

private:
    GenericPlugin* plugin;
    PluginStateList states;
    int32_t position = 0;
};

class PluginCompareStates {
public:
    explicit PluginCompareStates(GenericPlugin* plugin);

    // Both slots take the current state, once per pair.
    void initialize();
    // The other slot takes the current state.
    void copyToOther();
    // Saves the current state into the current slot and makes slot current; restores nothing.
    void selectSlot(int32_t slot);

    int32_t getCurrentSlot() const { return currentSlot; }
    const PluginStateSnapshot& getState(int32_t slot) const { return states[slot]; }
    bool isInitialized() const { return initialized; }
    bool differs() const { return differFlag; }
    void setDiffers(bool on) { differFlag = on; }

private:
    GenericPlugin* plugin;
    PluginStateList states;
    int32_t currentSlot = 0;
    bool differFlag = false;
    bool initialized = false;
};

} // namespace framework
