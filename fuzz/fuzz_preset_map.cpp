// Preset maps: the fuzzer's bytes are the map of an older preset version; a map is read on its
// own, then used to load a preset of that version.
#include "FuzzInput.h"
#include "PluginFixture.h"
#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include "foundation/ChunkHeader.h"
#include "framework/PresetFiles.h"

#include <memory>
#include <string>

using namespace framework;
using namespace equaliser;

namespace {

std::string mapBytes;

struct MapReader : BinaryDataReader {
    explicit MapReader(const std::string& bytes)
        : BinaryDataReader(nullptr), own(bytes, std::ios::in | std::ios::binary) {
        stream = &own;
    }
    std::istringstream own;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool source = (CustomPresetLoader::setPresetMapSource([](const std::string&) {
        return std::unique_ptr<BinaryDataReader>(new MapReader(mapBytes));
    }), true);
    (void)source;
    if (size < 1) return 0;
    const std::uint32_t version = data[0] % 4;
    mapBytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);

    OrvellaPlugin& p = fuzz::plugin();
    CustomPresetLoader loader(p);
    loader.mapAllParameters(0, p.getParameterCount());
    std::vector<std::uint32_t> targets, absent;
    std::int32_t dropped = 0;
    if (loader.readPresetMap(version, targets, absent, dropped)) {
        for (std::uint32_t t : targets)
            if (t != 0xFFFFFFFFu && !p.isValidParameterIndex(t)) std::abort();
        for (std::uint32_t a : absent)
            if (!p.isValidParameterIndex(a)) std::abort();
    }

    // A preset of that version with as many values as the map's first count says.
    std::ostringstream out(std::ios::out | std::ios::binary);
    BinaryDataWriter writer(&out);
    writer.writeHeader(p.getPluginId(), version);
    const std::int32_t count = std::int32_t(std::min<std::size_t>(targets.size() + 3, 400));
    writer.writeInt32(count);
    for (std::int32_t i = 0; i < count; ++i) writer.writeFloat(float(i % 7) * 0.5f);
    const std::vector<float> before = fuzz::valuesOf(p);
    std::istringstream in(out.str(), std::ios::in | std::ios::binary);
    BinaryDataReader reader(&in);
    CustomPresetLoader again(p);
    again.mapAllParameters(0, p.getParameterCount());
    if (!PresetLoader::load(again, reader, CustomPresetLoader::kNoVersion, "")) fuzz::checkUnchanged(p, before);
    fuzz::checkValues(p);
    fuzz::restoreValues(p, before);
    return 0;
}
