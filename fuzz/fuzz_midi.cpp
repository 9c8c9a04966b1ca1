// MIDI from the host into the processor: any status and data bytes at any block offset, with
// controllers mapped to parameters; the block renders finite audio and parameters stay in range.
#include "FuzzInput.h"
#include "equaliser/OrvellaProcessor.h"
#include "framework/ControllerMapping.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace framework;
using namespace equaliser;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The processor lives across inputs, so parameter changes and audio state left by one input
    // carry into the next.
    static std::unique_ptr<OrvellaProcessor> p = [] {
        std::unique_ptr<OrvellaProcessor> made(createOrvellaProcessor(2));
        ControllerMapping* map = made->getControllerMapping();
        // Spreads the controllers over the parameters in steps of three, wrapping at the count:
        // with 100 parameters, controller 40 would map to 120 % 100 = 20.
        for (int c = 0; c < 128; ++c) map->setEntry(c, std::uint32_t(c * 3 % made->getParameterCount()));
        return made;
    }();
    constexpr int kFrames = 128;
    static std::vector<float> in(kFrames, 0.25f), outL(kFrames), outR(kFrames);
    fuzz::Input input(data, size);
    // Each message takes four bytes. A short tail is filled with zeros, so six bytes give two
    // messages, the second with data2 and offset 0.
    for (int i = 0; i < 64 && !input.empty(); ++i) {
        GenericPluginProcessor::MidiItem item;
        item.status = input.byte();
        item.data1 = input.byte();
        item.data2 = input.byte();
        // Offsets run from 0 to 135 while the block has 128 frames, so the last eight values lie
        // past its end.
        item.offset = input.byte() % (kFrames + 8);
        p->receiveMidiMessage(item);
    }
    const float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {outL.data(), outR.data()};
    // Messages are queued before this call, so the block renders with them pending; both input
    // channels read the same constant buffer.
    p->process(ins, 2, outs, 2, kFrames, nullptr);
    for (int i = 0; i < kFrames; ++i)
        if (!std::isfinite(outL[std::size_t(i)]) || !std::isfinite(outR[std::size_t(i)])) std::abort();
    for (std::int32_t i = 0; i < p->getParameterCount(); ++i) {
        const AbstractPluginParameter* q = p->getParameter(i);
        const float v = q->getValue();
        // The bounds are ordered first, as a parameter's minimum may exceed its maximum, and the
        // negation makes NaN abort.
        if (!(v >= std::fmin(q->getMinimum(), q->getMaximum()) && v <= std::fmax(q->getMinimum(), q->getMaximum())))
            std::abort();
    }
    return 0;
}
