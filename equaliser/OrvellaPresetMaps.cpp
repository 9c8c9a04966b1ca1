/*
 * Builds in memory the table that leads version-1 preset values to the current parameters, and
 * hands it to the preset loader through a callback.
 */
#include "equaliser/OrvellaPresetMaps.h"

#include <cstdint>
#include <memory>
#include <sstream>

#include "foundation/BinaryDataWriter.h"
#include "foundation/BinaryFile.h"
#include "foundation/Paths.h"
#include "framework/PresetFiles.h"

std::string orvellaPresetMapV1()
{
    std::ostringstream out;
    BinaryDataWriter writer(&out);
    writer.writeHeader("PMap", 1);
    writer.writeUInt32(189);
    writer.writeUInt32(187);
    // The runs up to old value 186 give each old value its current index: 171 + 5 + 1 + 3 + 4 + 3
    // = 187 entries, matching the count written above.
    for (uint32_t i = 0; i <= 170; ++i)
        writer.writeUInt32(i);
    // The new parameter at 171 pushes these up by one; dropping 176 brings the next run level
    // again.
    for (uint32_t i = 171; i <= 175; ++i)
        writer.writeUInt32(i + 1);
    writer.writeUInt32(0xFFFFFFFFu);  // old value 176 is dropped
    for (uint32_t i = 177; i <= 179; ++i)
        writer.writeUInt32(i);
    for (uint32_t i = 180; i <= 183; ++i)
        writer.writeUInt32(i + 1);
    for (uint32_t i = 184; i <= 186; ++i)
        writer.writeUInt32(i + 2);
    // "Gain Scale", "Analyzer Range", "Spectrum Grab" are new.
    writer.writeUInt32(171);
    writer.writeUInt32(180);
    writer.writeUInt32(185);
    return out.str();
}

void installOrvellaPresetMaps()
{
    CustomPresetLoader::setPresetMapSource([](const std::string& name) -> std::unique_ptr<BinaryDataReader> {
        std::string key = getResourceName(name);
        for (char& c : key)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        // The name is compared in upper case, and other names yield null.
        if (key != "PRESETMAP_KW7M_1")
            return nullptr;
        return std::make_unique<BinaryFileReader>(std::make_unique<std::istringstream>(orvellaPresetMapV1()));
    });
}
