/*
 * Loads a preset in the older 179-value layout into the current parameters. The constructor builds
 * a table that ties each file position to a parameter or to a local float, for values that have no
 * direct counterpart. setValue records how far the file reached, and finishLoading then
 * reinterprets the values whose meaning changed. That last step works in place on the parameters,
 * so it must run exactly once per load, after the values have arrived.
 */
#include "equaliser/V1PresetLoader.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "equaliser/EQBandDesign.h"
#include "equaliser/EQParameterSet.h"
#include "foundation/BinaryFile.h"
#include "equaliser/OrvellaPlugin.h"

using namespace dsp;
using namespace framework;

namespace equaliser {

namespace {

// Position of the display-range value in an old file.
constexpr int32_t kOldDisplayRange = 171;

// Truncates a stored float to an integer in [lo, hi].
int32_t truncated(float v, int32_t lo, int32_t hi)
{
    const float t = std::trunc(v);
    // Written as a negation so that NaN also ends up at lo. Both limits are tested before the cast
    // because converting an out-of-range float to an integer is undefined.
    if (!(t >= float(lo)))
        return lo;
    if (t >= float(hi))
        return hi;
    return static_cast<int32_t>(t);
}

bool isCut(AnalogFilterPrototype::Shape shape)
{
    return shape == AnalogFilterPrototype::LowCut || shape == AnalogFilterPrototype::HighCut;
}

}  // namespace

// Interpolates linearly between breakpoints and clamps at both ends; NaN gives the minimum. For q
// = 0.8, between 0.6 and 1.0, the result is 0.422 + 0.5 * (0.74 - 0.422) = 0.581. Below 0.01 and
// from 1.4 to 40 the two tables agree, so q passes unchanged.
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

V1PresetLoader::V1PresetLoader(OrvellaPlugin& plugin) : CustomPresetLoader(plugin), plugin(plugin)
{
    // The order of the addEntry calls is the file layout and must not change. Position 0 is the
    // band count, and band b takes the seven positions from 1 + 7 * b, so the 24 bands end at 168
    // and the display range lands on 171.
    addEntry(nullptr, &bandsInUse);
    for (int32_t b = 0; b < OrvellaParameters::kBandCount; ++b) {
        EQParameterSet* band = plugin.getBand(b);
        for (AbstractPluginParameter* p : {static_cast<AbstractPluginParameter*>(&band->frequency),
                                           static_cast<AbstractPluginParameter*>(&band->gain),
                                           static_cast<AbstractPluginParameter*>(&band->q),
                                           static_cast<AbstractPluginParameter*>(&band->shape),
                                           static_cast<AbstractPluginParameter*>(&band->slope),
                                           static_cast<AbstractPluginParameter*>(&band->stereoPlacement),
                                           static_cast<AbstractPluginParameter*>(&band->state)})
            addEntry(p, nullptr);
    }
    GlobalParameters& g = plugin.globals;
    addEntry(&g.outputLevel, nullptr);
    addEntry(&g.outputPan, nullptr);
    addEntry(&g.displayRange, nullptr);
    addEntry(nullptr, &processingCode);
    addEntry(&g.channelMode, nullptr);
    // Placeholders keep the later entries at their right positions; their values are dropped.
    addEntry(nullptr, &ignored);
    addEntry(&g.receiveMidi, nullptr);
    for (int32_t i = 0; i < 3; ++i)
        addEntry(nullptr, &ignored);
}

void V1PresetLoader::setValue(int32_t i, float value)
{
    CustomPresetLoader::setValue(i, value);
    // Highest position seen plus one, which lets finishLoading tell a stored value from one the
    // file was too short to hold.
    valuesRead = std::max(valuesRead, i + 1);
}

void V1PresetLoader::resetMissingParameters(uint32_t /*version*/)
{
    std::vector<bool> mapped(size_t(plugin.getParameterCount()), false);
    // Entries bound to a local float have no parameter, so the parameters they feed, such as the
    // processing mode, count as missing and are reset here.
    for (const Entry& e : getEntries())
        if (e.parameter && e.parameter->getIndex() >= 0 && e.parameter->getIndex() < plugin.getParameterCount())
            mapped[size_t(e.parameter->getIndex())] = true;
    for (int32_t i = 0; i < plugin.getParameterCount(); ++i)
        if (!mapped[size_t(i)])
            if (AbstractPluginParameter* p = plugin.getParameter(i))
                p->resetToDefault();
}

bool V1PresetLoader::load(BinaryDataReader& reader)
{
    // Clears what an earlier load with this loader left, since a short file may not overwrite it.
    bandsInUse = 0.0f;
    processingCode = 0.0f;
    valuesRead = 0;
    return PresetLoader::load(*this, reader, kVersion, kPresetId);
}

void V1PresetLoader::finishLoading(uint32_t /*version*/)
{
    const int32_t inUse = truncated(bandsInUse, 0, OrvellaParameters::kBandCount);
    for (int32_t b = 0; b < OrvellaParameters::kBandCount; ++b) {
        EQParameterSet* band = plugin.getBand(b);
        // The file stores a state for all 24 bands, but only the first inUse of them count.
        if (b >= inUse)
            band->state.setEnumValue(ItemEnableState::Unused);
        // Shapes other than the cuts are forced to 12 dB/oct, whatever slope was stored.
        if (!isCut(band->shape.getEnumValue())) {
            band->slope.setEnumValue(EQFilter::Slope12);
        } else {
            // Old cut slopes 2 and 3 were 24 and 48 dB/oct.
            const int32_t slope = band->slope.getIndexValue();
            if (slope == 2)
                band->slope.setEnumValue(EQFilter::Slope24);
            else if (slope == 3)
                band->slope.setEnumValue(EQFilter::Slope48);
        }
        // Read again after the remapping above, so the Q conversion depends on the new slope. The
        // parameter holds a knob position, hence the trip through Q and back.
        const EQFilter::Slope slope = band->slope.getEnumValue();
        if (slope == EQFilter::Slope24 || slope == EQFilter::Slope48)
            band->q.setValue(qToKnob(convertV1Q(knobToQ(band->q.getValue()))), 0);
    }

    // The display range choices are rotated by one: old 0, 1, 2, 3 become 1, 2, 3, 0.
    GlobalParameters& g = plugin.globals;
    // A display range the file did not hold keeps its default.
    if (valuesRead > kOldDisplayRange)
        g.displayRange.setValue(float((truncated(g.displayRange.getValue(), 0, 3) + 1) % 4), 0);

    // One old number held both mode and resolution: 0 is Zero Latency, and n above 0 is Linear
    // Phase with resolution n - 1, so 3 selects resolution 2.
    const int32_t code = truncated(processingCode, 0, 1 << 20);
    if (code == 0) {
        g.processingMode.setEnumValue(ProcessingMode::ZeroLatency);
        g.processingResolution.resetToDefault();
    } else {
        g.processingMode.setEnumValue(ProcessingMode::LinearPhase);
        g.processingResolution.setValue(float(code - 1), 0);
    }
}

bool loadOrvellaPresetFile(OrvellaPlugin& plugin, const std::string& path)
{
    if (plugin.GenericPlugin::loadPresetFile(path))
        return true;
    V1PresetLoader loader(plugin);
    // A new reader opens the file again, so the second attempt starts at its first byte.
    BinaryFileReader reader(path);
    if (reader.failed())
        return false;
    return loader.load(reader);
}

} // namespace equaliser
