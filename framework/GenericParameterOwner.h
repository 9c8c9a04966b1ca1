#pragma once

#include <cstdint>
#include <string>

namespace framework {

class AbstractPluginParameter;

// Whoever parameters register with: the plug-in model, the processor, or a
// parameter set that forwards to one of them.
class GenericParameterOwner {
public:
    // Bit 0 of a change's flags: the change came from the host side.
    static constexpr int32_t FromHost = 1;

    virtual void beginUpdate() = 0;
    virtual void endUpdate() = 0;
    virtual int32_t getParameterCount() const = 0;
    // Null for an index outside 0 .. getParameterCount() - 1.
    virtual AbstractPluginParameter* getParameter(int32_t index) const = 0;
    virtual int32_t getParameterGroup() const = 0;
    virtual void parameterChanged(int32_t index, float value, int32_t flags) = 0;
    virtual int32_t addParameter(AbstractPluginParameter* parameter) = 0;
    virtual int32_t addParameterGroup(const std::string& name) = 0;
    virtual ~GenericParameterOwner() = default;

    // True when index addresses one of this owner's parameters; for indices
    // that come from files, hosts or MIDI maps.
    bool isValidParameterIndex(int64_t index) const
    {
        return index >= 0 && index < getParameterCount();
    }
};

} // namespace framework
