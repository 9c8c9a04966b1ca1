// MIDI controller map blocks: a refused block leaves the map as it was; an accepted one writes back
// to the same entries.
#include "FuzzInput.h"
#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include "framework/ControllerMapping.h"

#include <cstdlib>

using namespace framework;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ControllerMapping map;
    map.setTargetCounts(189, 4);
    // Plants a known entry before the read, so that a refused block has something to disturb. The
    // result is kept because the later comparison means nothing if the entry was not accepted.
    const bool seeded = map.setEntry(7, 3);
    auto stream = fuzz::streamOf(data, size);
    BinaryDataReader reader(&stream);
    const bool read = map.readBlock(reader);
    if (!read && seeded && map.getEntry(7) != 3) std::abort();
    // Runs one index below and one above the controllers as well; the results are ignored, the
    // lookups just have to return.
    for (int c = -1; c <= ControllerMapping::kControllerCount; ++c) map.getEntry(c);
    if (read) {
        std::ostringstream out(std::ios::out | std::ios::binary);
        BinaryDataWriter writer(&out);
        map.writeBlock(writer);
        std::istringstream again(out.str(), std::ios::in | std::ios::binary);
        BinaryDataReader second(&again);
        ControllerMapping copy;
        // The copy needs the same target counts as the first map, so that both reads judge the
        // entries against equal limits.
        copy.setTargetCounts(189, 4);
        if (!copy.readBlock(second)) std::abort();
        for (int c = 0; c < ControllerMapping::kControllerCount; ++c)
            if (copy.getEntry(c) != map.getEntry(c)) std::abort();
    }
    return 0;
}
