// BinaryDataReader: headers, strings and numbers in any order the input chooses.
#include "FuzzInput.h"
#include "foundation/BinaryDataReader.h"

#include <cstdlib>

// Lets the first byte choose the calls: its four two-bit fields, lowest first, select the read for
// steps 0 to 3, and the pattern repeats until 64 steps or the reader fails. With 0xE4 the order is
// header, string, integers, raw bytes plus float.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t plan = data[0];
    auto stream = fuzz::streamOf(data + 1, size - 1);
    BinaryDataReader reader(&stream);
    for (int step = 0; step < 64 && !reader.failed(); ++step) {
        switch ((plan >> (step % 4 * 2)) & 3) {
        case 0: {
            const std::string tag = reader.readHeader();
            if (!tag.empty() && tag.size() != 4) std::abort();
            break;
        }
        case 1: {
            const std::string text = reader.readString();
            // The size still counts the plan byte, so the bound is one byte looser than the
            // stream's length.
            if (text.size() > size) std::abort(); // never more than arrived
            break;
        }
        case 2: reader.readUInt32(); reader.readInt32(); break;
        default: {
            char bytes[16];
            reader.readBytes(bytes, sizeof bytes);
            reader.readFloat();
        }
        }
    }
    return 0;
}
