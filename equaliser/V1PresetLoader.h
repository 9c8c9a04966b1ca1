// Presets of the equaliser's previous major version (tag "Zh4n", version 2): 179 values
// placed onto the current parameters, then converted where their meaning changed.
#pragma once

#include <cstdint>
#include <string>

#include "framework/PresetFiles.h"

namespace equaliser {

class OrvellaPlugin;

// Old band Q -> current band Q (piecewise linear over eight breakpoints).
float convertV1Q(float q);

class V1PresetLoader : public framework::CustomPresetLoader {
public:
    static constexpr int32_t kValueCount = 179;
    static constexpr uint32_t kVersion = 2;
    static constexpr const char* kPresetId = "Zh4n";

    explicit V1PresetLoader(OrvellaPlugin& plugin);

    void setValue(int32_t i, float value) override;
    // Parameters an old file has no value for start from their defaults, so the result does
    // not depend on what was set before.
    void resetMissingParameters(uint32_t version) override;
    void finishLoading(uint32_t version) override;

    bool load(BinaryDataReader& reader);

private:
    OrvellaPlugin& plugin;
    float bandsInUse = 0.0f;
    float processingCode = 0.0f;
    float ignored = 0.0f;
    int32_t valuesRead = 0;
};

// A current preset file first, else a previous-version one; false, with nothing changed,
// when the file is neither.
bool loadOrvellaPresetFile(OrvellaPlugin& plugin, const std::string& path);

} // namespace equaliser
