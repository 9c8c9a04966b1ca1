// Presets of the previous product version: a refused file changes nothing, an accepted one leaves
// every value in its range.
#include "FuzzInput.h"
#include "PluginFixture.h"
#include "equaliser/V1PresetLoader.h"
#include "foundation/BinaryDataReader.h"

using namespace equaliser;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OrvellaPlugin& p = fuzz::plugin();
    const std::vector<float> before = fuzz::valuesOf(p);
    auto stream = fuzz::streamOf(data, size);
    BinaryDataReader reader(&stream);
    V1PresetLoader loader(p);
    if (!loader.load(reader)) fuzz::checkUnchanged(p, before);
    fuzz::checkValues(p);
    fuzz::restoreValues(p, before);
    return 0;
}
