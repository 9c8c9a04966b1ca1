// Display-data bytes as they arrive through a host: the layout check on any bytes, and accepted
// bytes read back through the proxies the way the model reads them.
#include <cstdint>
#include <cstdlib>

#include "framework/DisplayDataProxies.h"
#include "framework/DisplayDataStream.h"

using namespace framework;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    DisplayDataStream::Layout layout;
    layout.audioRecords = data[0] & 3;
    layout.levelRecords = (data[0] >> 2) & 3;
    layout.spectrumRecords = (data[0] >> 4) & 3;
    layout.midiEcho = (data[0] & 0x40) != 0;
    if (!DisplayDataStream::matches(layout, data + 1, size - 1)) return 0;

    DisplayDataStream stream;
    stream.assign(data + 1, size - 1);
    AudioSourceProxy audio[3];
    LevelSourceProxy levels[3];
    SpectrumSourceProxy spectra[3];
    for (int i = 0; i < layout.audioRecords; ++i) audio[i].read(stream.reader());
    for (int i = 0; i < layout.levelRecords; ++i) levels[i].read(stream.reader());
    for (int i = 0; i < layout.spectrumRecords; ++i) spectra[i].read(stream.reader());
    if (layout.midiEcho) {
        std::uint8_t marker = 0, bytes[3];
        while (stream.reader().readBytes(&marker, 1) && marker == 1)
            if (!stream.reader().readBytes(bytes, 3)) std::abort(); // accepted, so never cut short
    }
    // Accepted bytes are read whole, never past their end.
    if (!stream.reader().failed() && stream.stream().peek() != std::char_traits<char>::eof()) std::abort();
    return 0;
}
