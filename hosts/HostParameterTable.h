#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/GenericPluginBase.h"

namespace hosts {

// Lays a plug-in's parameters out as host parameters, block by block, so that
// host indices and the meaning of normalised values stay fixed when a later
// version adds parameters or items. A stepped parameter whose item list grew
// gets one alias entry per later block, covering only the items of that block.
//
// Host input is untrusted: indices outside the table are answered with 0 or
// an empty text, and normalised values are clamped to 0 .. 1 (NaN gives 0).
class HostParameterTable {
public:
    struct Entry {
        float value = 0.0f;      // normalised value the host sees
        uint32_t parameter = 0;  // index in the owner
        uint32_t block = 0;      // block that created the entry
        int32_t next = -1;       // next entry of the same parameter, -1 ends the chain
        std::string name;
    };

    // The owner's layout must be complete; the mirror (may be null) has the
    // same parameter list and receives every host change as well.
    explicit HostParameterTable(framework::GenericPluginBase* owner, framework::GenericParameterOwner* mirror = nullptr);

    void setMirror(framework::GenericParameterOwner* newMirror) { mirror = newMirror; }
    framework::GenericParameterOwner* getMirror() const { return mirror; }

    void build();
    void assignAliasNames();

    int32_t getEntryCount() const { return static_cast<int32_t>(entries.size()); }
    bool isValidEntry(int32_t e) const { return e >= 0 && e < getEntryCount(); }
    // The entry's record; only for valid indices.
    const Entry& getEntry(int32_t e) const { return entries[static_cast<size_t>(e)]; }
    // First host index of a parameter, -1 for an unknown parameter.
    int32_t getFirstEntry(int32_t parameter) const;
    // Calls f with each host index of a parameter: its first entry, then the aliases.
    template <class F>
    void forEachEntry(int32_t parameter, F f) const
    {
        for (int32_t e = getFirstEntry(parameter); isValidEntry(e); e = getEntry(e).next)
            f(e);
    }

    float getStoredValue(int32_t e) const;
    std::string getEntryName(int32_t e) const;
    std::string getEntryDisplayText(int32_t e) const;
    std::string formatEntryValue(int32_t e, float normalized) const;
    float getEntryDefaultValue(int32_t e) const;
    float getEntryNormalizedValue(int32_t e, float plain) const;
    float fromEntryNormalized(int32_t e, float normalized) const;
    int32_t getEntryStepCount(int32_t e) const;

    // Host index of the entry that currently carries plain for a parameter.
    int32_t findActiveAlias(int32_t parameter, float plain) const;

    void setFromHost(int32_t e, float normalized);

    // Recomputes every stored value; appends the host indices whose value
    // changed to changed when given.
    void refreshValues(std::vector<int32_t>* changed = nullptr);

    // 0 .. 1; NaN gives 0.
    static float clampNormalized(float v);

private:
    framework::AbstractPluginParameter* parameterOf(const Entry& entry) const;
    void appendEntry(int32_t parameter, int32_t block);
    void applyToOwner(framework::GenericParameterOwner* target, uint32_t parameter, float normalized, uint32_t block) const;

    framework::GenericPluginBase* owner;
    std::vector<int32_t> firstEntries;
    framework::GenericParameterOwner* mirror;
    std::vector<Entry> entries;
};

} // namespace hosts
