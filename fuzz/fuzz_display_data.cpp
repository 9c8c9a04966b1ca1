// Display-data records: audio frames, spectra and levels in any order and shape, as the model reads
// them back from the processor, then analysed as the window would.
#include "FuzzInput.h"
#include "PluginFixture.h"
#include "dsp/RealTimeFrequencyAnalyzer.h"
#include "foundation/BinaryDataReader.h"
#include "framework/DisplayDataProxies.h"

using namespace dsp;
using namespace framework;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    AudioSourceProxy audio;
    SpectrumSourceProxy spectrum;
    LevelSourceProxy level;
    auto stream = fuzz::streamOf(data + 1, size - 1);
    BinaryDataReader reader(&stream);
    for (int i = 0; i < 8 && !reader.failed(); ++i) {
        switch ((data[0] >> (i % 4 * 2)) & 3) {
        case 0:
        case 1: audio.read(reader); break;
        case 2: spectrum.read(reader); break;
        default: level.read(reader); break;
        }
    }
    if (audio.getFrameCount() > AudioSourceProxy::kMaxFrames) std::abort();
    RealTimeFrequencyAnalyzer analyser(1, 2, 1024, 120.0f);
    analyser.getMeasurement(0)->setSource(&audio);
    analyser.getMeasurement(0)->lock();
    analyser.getMeasurement(0)->unlock();
    spectrum.lock();
    spectrum.unlock();

    // The whole stream as the model takes it.
    auto again = fuzz::streamOf(data + 1, size - 1);
    BinaryDataReader whole(&again);
    fuzz::plugin().applyDisplayData(whole);
    return 0;
}
