// libFuzzer harness of the PNG reader: any bytes either decode or end in gui::EBitmap.
#include "gui/BitmapFiler.h"
#include "gui/MemoryBitmap.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    gui::MemoryBitmap bitmap;
    try {
        bitmap.load(in);
        // A decoded image must be drawable.
        gui::MemoryBitmap target(8, 8);
        target.getCanvas().blit(bitmap, {0, 0, 8, 8}, {0, 0});
    } catch (const gui::EBitmap&) {
    }
    return 0;
}
