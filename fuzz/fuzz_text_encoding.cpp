// UTF-8 <-> UTF-16: any bytes convert, and what one direction gives survives the way back.
#include "FuzzInput.h"
#include "foundation/TextEncoding.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Utf16String wide = utf8ToUtf16(bytes);
    const std::string narrow = utf16ToUtf8(wide);
    if (utf8ToUtf16(narrow) != wide) std::abort();

    Utf16String units(size / 2, Utf16Char(0));
    for (std::size_t i = 0; i < units.size(); ++i) units[i] = Utf16Char(data[2 * i] | (data[2 * i + 1] << 8));
    const std::string back = utf16ToUtf8(units);
    if (utf16ToUtf8(utf8ToUtf16(back)) != back) std::abort();
    return 0;
}
