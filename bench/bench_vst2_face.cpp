// Cost of the VST 2.4 face's parameter path: one host setParameter (host table, model and
// processor) against setting the processor's parameter alone.
#include "bench/bench.h"
#include "equaliser/OrvellaProcessor.h"
#include "hosts/vst2/Vst2PluginAdapter.h"

#include <cmath>
#include <cstdio>
#include <memory>

using namespace hosts;
using namespace equaliser;

namespace {
VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}
} // namespace

BENCHMARK_FIGURES("VST 2.4 face: ns per band-frequency change") {
    auto effect = std::make_unique<Vst2PluginAdapter>(&quietHost, 0, "bench.exe");
    AEffect* e = effect->getAeffect();
    int k = 0;
    const double host = bench::secondsPerCall(
        [&] {
            ++k;
            e->setParameter(e, (k % 24) * 7 + 1, 0.5f + 0.02f * float(std::sin(0.01 * k)));
        },
        200000);
    auto* processor = static_cast<OrvellaProcessor*>(effect->getProcessor());
    const double direct = bench::secondsPerCall(
        [&] {
            ++k;
            processor->getBand(k % 24)->frequency.setValue(10.0f + 0.2f * float(std::sin(0.01 * k)), 1);
        },
        200000);
    std::printf("  host setParameter %8.1f   processor parameter alone %8.1f\n", host * 1e9, direct * 1e9);
    // Keep the parameter queue from filling: let the audio side drain it.
    effect.reset();
}
