/*
 * Provides owners for parameter and property tests that store each change notice in a public
 * vector, in order of arrival, and track how deeply update batches are nested.
 */
#pragma once

#include <string>
#include <vector>

#include "framework/GenericPluginBase.h"

// A parameter owner that records what its parameters tell it.
class RecordingOwner : public framework::GenericPluginBase {
public:
    struct Change {
        int32_t index;
        float value;
        int32_t flags;
    };

    // Balanced begin and end calls bring the depth back to 0, so a test can detect a batch left
    // open.
    void beginUpdate() override { ++batchDepth; }
    void endUpdate() override { --batchDepth; }
    void parameterChanged(int32_t index, float value, int32_t flags) override
    {
        changes.push_back({index, value, flags});
    }
    // A known name returns its earlier index. The list starts with one entry, so the first new
    // name gets 1.
    int32_t addParameterGroup(const std::string& name) override
    {
        for (size_t i = 0; i < groups.size(); ++i) {
            if (groups[i] == name)
                return static_cast<int32_t>(i);
        }
        groups.push_back(name);
        return static_cast<int32_t>(groups.size()) - 1;
    }

    std::vector<int32_t>& blockEnds() { return parameterBlockEnds; }

    std::vector<Change> changes;
    std::vector<std::string> groups{""};
    int batchDepth = 0;
};

// Counts the change notices of the properties it owns.
class CountingPropertyOwner : public PropertyOwner {
public:
    void propertyChanged(const void* property) override { notices.push_back(property); }
    std::vector<const void*> notices;
};
