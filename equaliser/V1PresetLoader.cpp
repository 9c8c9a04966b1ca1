#include "equaliser/V1PresetLoader.h"

#include <algorithm>
#include <cmath>

#include "equaliser/EQBandDesign.h"
#include "equaliser/EQParameterSet.h"
#include "foundation/BinaryFile.h"
#include "framework/GenericPlugin.h"

namespace {

// Parameter indices of the current layout.
constexpr int32_t kBandParameters = 7;
constexpr int32_t kBandCount = 24;
constexpr int32_t kState = 0, kFrequency = 1, kGain = 2, kQ = 3, kShape = 4, kSlope = 5, kPlacement = 6;
constexpr int32_t kProcessingMode = 168;
constexpr int32_t kProcessingResolution = 169;
constexpr int32_t kChannelMode = 170;
constexpr int32_t kOutputLevel = 172;
constexpr int32_t kOutputPan = 173;
constexpr int32_t kDisplayRange = 186;
constexpr int32_t kReceiveMidi = 187;

// Position of the display-range value in an old file.
constexpr int32_t kOldDisplayRange = 171;

constexpr float kUnused = 2.0f;
constexpr float kLowCut = 2.0f, kHighCut = 4.0f;
constexpr float kZeroLatency = 0.0f, kLinearPhase = 2.0f;

// Truncates a stored float to an integer in [lo, hi].
int32_t truncated(float v, int32_t lo, int32_t hi)
{
    const float t = std::trunc(v);
    if (!(t >= float(lo)))
        return lo;
    if (t >= float(hi))
        return hi;
    return static_cast<int32_t>(t);
}

}  // namespace

float convertV1Q(float q)
{
    static const float input[8] = {kEQMinimumQ, 0.01f, 0.6f, 1.0f, 1.2f, 1.3f, 1.4f, 40.0f};
    static const float output[8] = {kEQMinimumQ, 0.01f, 0.422f, 0.74f, 1.1f, 1.25f, 1.4f, 40.0f};
    if (!(q > input[0]))
        return output[0];
    int32_t i = 1;
    while (i < 8 && !(q <= input[i]))
        ++i;
    if (i == 8)
        return output[7];
    return output[i - 1] + (q - input[i - 1]) / (input[i] - input[i - 1]) * (output[i] - output[i - 1]);
}

V1PresetLoader::V1PresetLoader(GenericPlugin& plugin) : CustomPresetLoader(plugin)
{
    addEntry(nullptr, &bandsInUse);
    static const int32_t bandOrder[kBandParameters] = {kFrequency, kGain, kQ, kShape, kSlope, kPlacement, kState};
    for (int32_t b = 0; b < kBandCount; ++b)
        for (int32_t k : bandOrder)
            addEntry(owner->getParameter(b * kBandParameters + k), nullptr);
    addEntry(owner->getParameter(kOutputLevel), nullptr);
    addEntry(owner->getParameter(kOutputPan), nullptr);
    addEntry(owner->getParameter(kDisplayRange), nullptr);
    addEntry(nullptr, &processingCode);
    addEntry(owner->getParameter(kChannelMode), nullptr);
    addEntry(nullptr, &ignored);
    addEntry(owner->getParameter(kReceiveMidi), nullptr);
    for (int32_t i = 0; i < 3; ++i)
        addEntry(nullptr, &ignored);
}

void V1PresetLoader::setValue(int32_t i, float value)
{
    CustomPresetLoader::setValue(i, value);
    valuesRead = std::max(valuesRead, i + 1);
}

bool V1PresetLoader::load(BinaryDataReader& reader)
{
    bandsInUse = 0.0f;
    processingCode = 0.0f;
    valuesRead = 0;
    return PresetLoader::load(*this, reader, kVersion, kPresetId);
}

void V1PresetLoader::finishLoading(uint32_t /*version*/)
{
    auto parameter = [this](int32_t index) { return owner->getParameter(index); };
    auto set = [&](int32_t index, float value) {
        if (AbstractPluginParameter* p = parameter(index))
            p->setValue(value, 0);
    };
    auto get = [&](int32_t index) {
        AbstractPluginParameter* p = parameter(index);
        return p ? p->getValue() : 0.0f;
    };

    const int32_t inUse = truncated(bandsInUse, 0, kBandCount);
    for (int32_t b = 0; b < kBandCount; ++b) {
        const int32_t base = b * kBandParameters;
        if (b >= inUse)
            set(base + kState, kUnused);
        const float shape = get(base + kShape);
        const bool cut = shape == kLowCut || shape == kHighCut;
        if (!cut) {
            set(base + kSlope, float(EQFilter::Slope12));
        } else {
            const float slope = get(base + kSlope);
            if (slope == 2.0f)
                set(base + kSlope, 3.0f);
            else if (slope == 3.0f)
                set(base + kSlope, 6.0f);
        }
        const float slope = get(base + kSlope);
        if (slope == 3.0f || slope == 6.0f)
            set(base + kQ, qToKnob(convertV1Q(knobToQ(get(base + kQ)))));
    }

    // A display range the file did not hold keeps its default.
    if (valuesRead > kOldDisplayRange)
        set(kDisplayRange, float((truncated(get(kDisplayRange), 0, 3) + 1) % 4));

    const int32_t code = truncated(processingCode, 0, 1 << 20);
    if (code == 0) {
        set(kProcessingMode, kZeroLatency);
        if (AbstractPluginParameter* p = parameter(kProcessingResolution))
            p->setValue(p->getDefaultValue(), 0);
    } else {
        set(kProcessingMode, kLinearPhase);
        set(kProcessingResolution, float(code - 1));
    }
}

bool loadOrvellaPresetFile(GenericPlugin& plugin, const std::string& path)
{
    if (loadPluginPresetFile(plugin, path))
        return true;
    V1PresetLoader loader(plugin);
    BinaryFileReader reader(path);
    if (reader.failed())
        return false;
    return loader.load(reader);
}
