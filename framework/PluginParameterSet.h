#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/GenericParameterOwner.h"
#include "framework/PluginParameter.h"

namespace framework {

// A group of parameters that register through the set with the real owner,
// so each still gets its plug-in-wide index. The set registers a named group.
class PluginParameterSet : public GenericParameterOwner {
public:
    PluginParameterSet(GenericParameterOwner* owner, const std::string& name);

    void beginUpdate() override { owner->beginUpdate(); }
    void endUpdate() override { owner->endUpdate(); }
    int32_t getParameterCount() const override { return static_cast<int32_t>(parameters.size()); }
    // Parameter at a position within the set; null outside.
    AbstractPluginParameter* getParameter(int32_t position) const override;
    int32_t getParameterGroup() const override { return group; }
    void parameterChanged(int32_t index, float value, int32_t flags) override
    {
        owner->parameterChanged(index, value, flags);
    }
    int32_t addParameter(AbstractPluginParameter* parameter) override;
    int32_t addParameterGroup(const std::string& name) override { return owner->addParameterGroup(name); }

    int32_t collectParameters(ParameterList& list) const;
    // Takes the values of another set of the same kind, position by position.
    void copyValuesFrom(const PluginParameterSet& other);
    void resetToDefaults();

    GenericParameterOwner* getOwner() const { return owner; }

private:
    int32_t group = 0;
    GenericParameterOwner* owner;
    std::vector<AbstractPluginParameter*> parameters;
};

// Many sets of one kind, with operations over all of them.
class AbstractParameterSetArray {
public:
    virtual int32_t collectParameters(ParameterList& list) const;
    virtual bool containsParameterIndex(int32_t index) const;
    virtual int32_t getSetCount() const = 0;
    // Null for a position outside 0 .. getSetCount() - 1.
    virtual PluginParameterSet* getSet(int32_t position) const = 0;
    virtual void resetToDefaults();
    virtual int32_t getFirstParameterIndex() const;
    virtual ~AbstractParameterSetArray() = default;

protected:
    virtual int32_t getLastIndex() const = 0;
};

// Owns its sets; T derives from PluginParameterSet.
template <typename T>
class ParameterSetArray : public AbstractParameterSetArray {
public:
    ParameterSetArray() = default;
    ParameterSetArray(const ParameterSetArray&) = delete;
    ParameterSetArray& operator=(const ParameterSetArray&) = delete;

    ~ParameterSetArray() override
    {
        for (T* set : sets)
            delete set;
        sets.clear();
    }

    int32_t getSetCount() const override { return static_cast<int32_t>(sets.size()); }

    T* getSet(int32_t position) const override
    {
        if (position < 0 || position >= getSetCount())
            return nullptr;
        return sets[static_cast<size_t>(position)];
    }

    // Index of the last parameter of the last set, or getFirstParameterIndex().
    int32_t getLastParameterIndex() const
    {
        if (sets.empty() || sets.back()->getParameterCount() == 0)
            return getFirstParameterIndex();
        const T* last = sets.back();
        return last->getParameter(last->getParameterCount() - 1)->getIndex();
    }

protected:
    int32_t getLastIndex() const override { return getLastParameterIndex(); }

    // Appends a set as soon as it exists.
    void append(T* set) { sets.push_back(set); }

    std::vector<T*> sets;
};

} // namespace framework
