/*
 * Keeps groups of parameters in order while leaving registration and plug-in-wide indices to the
 * owner. A set stores its own pointers, so lookups, value copies and resets go by position in the
 * set, whereas index questions are answered from the parameters themselves. The array operations
 * walk the sets by position and judge membership by one range of indices, which is exact only if
 * the sets were registered one after another with no other parameters in between.
 */
#include "framework/PluginParameterSet.h"

#include <algorithm>

namespace framework {

PluginParameterSet::PluginParameterSet(GenericParameterOwner* owner, const std::string& name) : owner(owner)
{
    group = owner->addParameterGroup(name);
}

AbstractPluginParameter* PluginParameterSet::getParameter(int32_t position) const
{
    if (position < 0 || position >= getParameterCount())
        return nullptr;
    return parameters[static_cast<size_t>(position)];
}

int32_t PluginParameterSet::addParameter(AbstractPluginParameter* parameter)
{
    parameters.push_back(parameter);
    // The result comes from the owner and is not the position in this set, which is what
    // getParameter expects.
    return owner->addParameter(parameter);
}

int32_t PluginParameterSet::collectParameters(ParameterList& list) const
{
    for (AbstractPluginParameter* p : parameters)
        list.add(p);
    return getParameterCount();
}

void PluginParameterSet::copyValuesFrom(const PluginParameterSet& other)
{
    // Sets of unequal length share only their leading positions: with 5 and 3 parameters,
    // positions 0 to 2 are copied and the rest keep their values.
    const size_t n = std::min(parameters.size(), other.parameters.size());
    for (size_t i = 0; i < n; ++i)
        parameters[i]->setValue(other.parameters[i]->getValue(), 0);
}

void PluginParameterSet::resetToDefaults()
{
    for (AbstractPluginParameter* p : parameters)
        p->setValue(p->getDefaultValue(), 0);
}

int32_t AbstractParameterSetArray::collectParameters(ParameterList& list) const
{
    int32_t appended = 0;
    for (int32_t i = 0; i < getSetCount(); ++i)
        appended = getSet(i)->collectParameters(list);
    return appended;
}

bool AbstractParameterSetArray::containsParameterIndex(int32_t index) const
{
    const int32_t first = getFirstParameterIndex();
    if (first == -1)
        return false;
    const int32_t last = getLastIndex();
    // First 10 and last 14 give a range of 5; last 9 would give 0, an empty range that contains
    // nothing.
    if (last - first + 1 < 1)
        return false;
    if (index == -1)
        return true;
    return first <= index && index <= last;
}

void AbstractParameterSetArray::resetToDefaults()
{
    for (int32_t i = 0; i < getSetCount(); ++i)
        getSet(i)->resetToDefaults();
}

int32_t AbstractParameterSetArray::getFirstParameterIndex() const
{
    if (getSetCount() == 0)
        return -1;
    const PluginParameterSet* first = getSet(0);
    if (first->getParameterCount() == 0)
        return -1;
    return first->getParameter(0)->getIndex();
}

} // namespace framework
