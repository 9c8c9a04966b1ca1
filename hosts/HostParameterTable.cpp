/*
 * Turns a plug-in's parameters into a flat list of host entries and converts values in both
 * directions. build creates the entries and has to run before the rest is useful; assignAliasNames
 * then names them. The entries of one parameter form a chain that starts at firstEntries and
 * follows next, with rising index and block. setFromHost carries a host change to the owner and
 * the mirror, and refreshValues brings the owner's values back into the table.
 */
#include "hosts/HostParameterTable.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "foundation/ValueText.h"
#include "framework/ParameterConversions.h"

using namespace framework;

namespace hosts {

HostParameterTable::HostParameterTable(GenericPluginBase* owner, GenericParameterOwner* mirror)
    : owner(owner), mirror(mirror)
{
}

float HostParameterTable::clampNormalized(float v)
{
    // Negated on purpose: every comparison with NaN is false, so v < 0.0f would let NaN through.
    if (!(v >= 0.0f))
        return 0.0f;
    if (v > 1.0f)
        return 1.0f;
    return v;
}

AbstractPluginParameter* HostParameterTable::parameterOf(const Entry& entry) const
{
    return owner->getParameter(static_cast<int32_t>(entry.parameter));
}

void HostParameterTable::appendEntry(int32_t p, int32_t block)
{
    Entry entry;
    entry.parameter = static_cast<uint32_t>(p);
    entry.block = static_cast<uint32_t>(block);
    const AbstractPluginParameter* parameter = owner->getParameter(p);
    // A missing parameter still gets its entry, with value 0, so that the indices after it do not
    // shift.
    if (parameter != nullptr)
        entry.value = clampNormalized(parameter->toNormalizedForDisplay(parameter->getValue(), block));
    entries.push_back(entry);
}

// Each block first adds its new parameters, then aliases for older ones. With 3 parameters and the
// single block end 2, block 0 creates entries 0 and 1, and block 1 creates entry 2 for parameter
// 2. If parameter 0 has an enum value for block 0, it then gets alias entry 3, and its chain is 0,
// 3.
void HostParameterTable::build()
{
    entries.clear();
    const int32_t count = owner->getParameterCount();
    firstEntries.assign(static_cast<size_t>(count), 0);
    const std::vector<int32_t>& blockEnds = owner->getParameterBlockEnds();

    int32_t previousCount = 0;
    for (int32_t block = 0;; ++block) {
        int32_t blockCount = count;
        bool last = true;
        // A -1 or the end of the list makes this the last block, which takes all remaining
        // parameters. A repeated end adds no parameters, but the block can still add aliases.
        if (static_cast<size_t>(block) < blockEnds.size() && blockEnds[static_cast<size_t>(block)] != -1) {
            // A block end beyond the parameters or before the previous one
            // cannot address anything: keep it within what exists.
            blockCount = std::min(std::max(blockEnds[static_cast<size_t>(block)], previousCount), count);
            last = false;
        }

        for (int32_t p = previousCount; p < blockCount; ++p) {
            firstEntries[static_cast<size_t>(p)] = getEntryCount();
            appendEntry(p, block);
        }

        if (block > 0) {
            for (int32_t p = 0; p < previousCount; ++p) {
                const AbstractPluginParameter* parameter = owner->getParameter(p);
                // Without an enum value for the previous block, the parameter's items do not stop
                // there, so no alias is needed.
                if (parameter->indexOfEnumValue(block - 1) == -1)
                    continue;
                // Appending at the tail keeps the chain in block order, which setFromHost and
                // findActiveAlias depend on.
                int32_t end = firstEntries[static_cast<size_t>(p)];
                while (entries[static_cast<size_t>(end)].next != -1)
                    end = entries[static_cast<size_t>(end)].next;
                // Linked before the append, while the entry count still equals the index the new
                // entry will get. Indices are used because the append may move the entries in
                // memory.
                entries[static_cast<size_t>(end)].next = getEntryCount();
                appendEntry(p, block);
            }
        }

        previousCount = blockCount;
        if (last)
            break;
    }
}

void HostParameterTable::assignAliasNames()
{
    for (size_t p = 0; p < firstEntries.size(); ++p) {
        const AbstractPluginParameter* parameter = owner->getParameter(static_cast<int32_t>(p));
        if (parameter == nullptr)
            continue;
        const std::string name = parameter->getDisplayName();
        int32_t k = 0;
        // Three entries of a parameter named Mode become "Mode", "Ex Mode" and "Ex2 Mode".
        for (int32_t e = firstEntries[p]; e != -1; e = entries[static_cast<size_t>(e)].next, ++k) {
            std::string& entryName = entries[static_cast<size_t>(e)].name;
            if (k == 0)
                entryName = name;
            else if (k == 1)
                entryName = "Ex " + name;
            else
                entryName = "Ex" + intToString(k) + " " + name;
        }
    }
}

int32_t HostParameterTable::getFirstEntry(int32_t parameter) const
{
    if (parameter < 0 || static_cast<size_t>(parameter) >= firstEntries.size())
        return -1;
    return firstEntries[static_cast<size_t>(parameter)];
}

float HostParameterTable::getStoredValue(int32_t e) const
{
    return isValidEntry(e) ? getEntry(e).value : 0.0f;
}

std::string HostParameterTable::getEntryName(int32_t e) const
{
    return isValidEntry(e) ? getEntry(e).name : std::string();
}

std::string HostParameterTable::getEntryDisplayText(int32_t e) const
{
    return isValidEntry(e) ? formatEntryValue(e, getEntry(e).value) : std::string();
}

std::string HostParameterTable::formatEntryValue(int32_t e, float normalized) const
{
    if (!isValidEntry(e))
        return std::string();
    const Entry& entry = getEntry(e);
    const AbstractPluginParameter* parameter = parameterOf(entry);
    if (parameter == nullptr)
        return std::string();
    float plain = 0.0f;
    // A failed conversion means that this entry does not determine the value; setFromHost skips
    // aliases by the same test.
    if (!parameter->fromNormalizedForDisplay(clampNormalized(normalized), static_cast<int32_t>(entry.block), plain))
        return "(Other)";
    return parameter->formatValue(plain);
}

float HostParameterTable::getEntryDefaultValue(int32_t e) const
{
    if (!isValidEntry(e))
        return 0.0f;
    const Entry& entry = getEntry(e);
    const AbstractPluginParameter* parameter = parameterOf(entry);
    if (parameter == nullptr)
        return 0.0f;
    // Each entry sees the parameter's one default through its own block, so the entries of a chain
    // can report different defaults.
    return clampNormalized(
        parameter->toNormalizedForDisplay(parameter->getDefaultValue(), static_cast<int32_t>(entry.block)));
}

float HostParameterTable::getEntryNormalizedValue(int32_t e, float plain) const
{
    if (!isValidEntry(e))
        return 0.0f;
    const Entry& entry = getEntry(e);
    const AbstractPluginParameter* parameter = parameterOf(entry);
    if (parameter == nullptr)
        return 0.0f;
    return clampNormalized(parameter->toNormalizedForDisplay(plain, static_cast<int32_t>(entry.block)));
}

// The reverse of getEntryNormalizedValue. Where the position converts to no value, the parameter's
// minimum stands in.
float HostParameterTable::fromEntryNormalized(int32_t e, float normalized) const
{
    if (!isValidEntry(e))
        return 0.0f;
    const Entry& entry = getEntry(e);
    const AbstractPluginParameter* parameter = parameterOf(entry);
    if (parameter == nullptr)
        return 0.0f;
    float plain = 0.0f;
    if (parameter->fromNormalizedForDisplay(clampNormalized(normalized), static_cast<int32_t>(entry.block), plain))
        return plain;
    return parameter->getMinimum();
}

int32_t HostParameterTable::getEntryStepCount(int32_t e) const
{
    if (!isValidEntry(e))
        return 0;
    const Entry& entry = getEntry(e);
    const AbstractPluginParameter* parameter = parameterOf(entry);
    // 0 tells the caller that the entry has no steps, as for every kind but the indexed one.
    if (parameter == nullptr || parameter->getKind() != AbstractPluginParameter::IndexedKind)
        return 0;
    const int32_t block = static_cast<int32_t>(entry.block);
    // The highest item of the block, or the parameter's maximum when the block sets no end. With
    // minimum 0, maximum 6 and an enum value of 3 for block 0 only, the block 0 entry has 3 - 0 =
    // 3 steps and the block 1 alias 6 - 3 = 3.
    int32_t n = parameter->indexOfEnumValue(block);
    if (n == -1)
        n = paramconv::truncateToIndex(parameter->getMaximum(), INT32_MIN, INT32_MAX);
    // The steps between the lowest and highest item of the entry's block, as
    // its normalisation counts them: a first block starts at the minimum.
    int32_t lowest = paramconv::truncateToIndex(parameter->getMinimum(), INT32_MIN, INT32_MAX);
    if (block > 0) {
        const int32_t previous = parameter->indexOfEnumValue(block - 1);
        if (previous != -1)
            lowest = previous;
    }
    const int64_t steps = static_cast<int64_t>(n) - lowest;
    // An empty or reversed range counts as no steps.
    return steps > 0 ? static_cast<int32_t>(steps) : 0;
}

// Picks the last alias on which plain lies above the bottom of its range, or the first entry when
// there is none. The small threshold keeps rounding errors near 0 from selecting an alias.
int32_t HostParameterTable::findActiveAlias(int32_t p, float plain) const
{
    const int32_t first = getFirstEntry(p);
    if (first == -1)
        return -1;
    const AbstractPluginParameter* parameter = owner->getParameter(p);
    int32_t result = first;
    for (int32_t e = getEntry(first).next; e != -1; e = getEntry(e).next) {
        if (parameter->toNormalizedForDisplay(plain, static_cast<int32_t>(getEntry(e).block)) > 0.001f)
            result = e;
    }
    return result;
}

void HostParameterTable::applyToOwner(GenericParameterOwner* target, uint32_t p, float normalized,
                                      uint32_t block) const
{
    if (target == nullptr)
        return;
    AbstractPluginParameter* parameter = target->getParameter(static_cast<int32_t>(p));
    if (parameter == nullptr)
        return;
    float plain = 0.0f;
    // A position that converts to no value leaves the target unchanged. The value is not clamped
    // here, because setFromHost passes stored values that already are.
    if (parameter->fromNormalizedForDisplay(normalized, static_cast<int32_t>(block), plain))
        parameter->setValue(plain, GenericParameterOwner::FromHost);
}

// Stores the value, then decides which entry of the chain determines the parameter: the last alias
// whose stored value converts, or else the first entry.
void HostParameterTable::setFromHost(int32_t e, float normalized)
{
    if (!isValidEntry(e))
        return;
    entries[static_cast<size_t>(e)].value = clampNormalized(normalized);

    const uint32_t p = getEntry(e).parameter;
    const AbstractPluginParameter* parameter = owner->getParameter(static_cast<int32_t>(p));
    if (parameter == nullptr)
        return;
    int32_t active = firstEntries[p];
    for (int32_t k = getEntry(active).next; k != -1; k = getEntry(k).next) {
        float plain = 0.0f;
        if (parameter->fromNormalizedForDisplay(getEntry(k).value, static_cast<int32_t>(getEntry(k).block), plain))
            active = k;
    }
    // A later entry overrides this one, so the change is only stored and takes effect once that
    // entry gives way. Comparing indices works because they rise along the chain.
    if (active > e)
        return;
    const Entry& activeEntry = getEntry(active);
    // The active entry's value is sent, which need not be the one just set: when alias e stops
    // converting, an earlier entry takes over with the value it had stored.
    applyToOwner(owner, p, activeEntry.value, activeEntry.block);
    applyToOwner(mirror, p, activeEntry.value, activeEntry.block);
}

void HostParameterTable::refreshValues(std::vector<int32_t>* changed)
{
    for (size_t p = 0; p < firstEntries.size(); ++p) {
        const AbstractPluginParameter* parameter = owner->getParameter(static_cast<int32_t>(p));
        if (parameter == nullptr)
            continue;
        const float value = parameter->getValue();
        // All entries of the chain are recomputed from the same plain value, so a change in one
        // block can also move the positions of the other aliases.
        for (int32_t e = firstEntries[p]; e != -1; e = entries[static_cast<size_t>(e)].next) {
            Entry& entry = entries[static_cast<size_t>(e)];
            const float v = clampNormalized(parameter->toNormalizedForDisplay(value, static_cast<int32_t>(entry.block)));
            // Differences within Epsilon are stored but not reported. The comparison must come
            // before the assignment, which overwrites the old value.
            if (changed != nullptr && std::fabs(v - entry.value) > AbstractPluginParameter::Epsilon)
                changed->push_back(e);
            entry.value = v;
        }
    }
}

} // namespace hosts
