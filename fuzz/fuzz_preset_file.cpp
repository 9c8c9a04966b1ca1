// Preset files of the current version (older versions need a preset map, see fuzz_preset_map): a
// refused file changes nothing, an accepted one leaves every value in its range.
#include "FuzzInput.h"
#include "PluginFixture.h"
#include "foundation/BinaryDataReader.h"
#include "framework/PresetFiles.h"

using namespace framework;
using namespace equaliser;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    OrvellaPlugin& p = fuzz::plugin();
    const std::vector<float> before = fuzz::valuesOf(p);
    auto stream = fuzz::streamOf(data + 1, size - 1);
    BinaryDataReader reader(&stream);
    CustomPresetLoader loader(p);
    loader.mapAllParameters(0, p.getParameterCount());
    const std::int64_t expected = (data[0] & 1) ? CustomPresetLoader::kNoVersion : std::int64_t(data[0] >> 1);
    if (!PresetLoader::load(loader, reader, expected, ""))
        fuzz::checkUnchanged(p, before);
    fuzz::checkValues(p);
    fuzz::restoreValues(p, before);
    return 0;
}
