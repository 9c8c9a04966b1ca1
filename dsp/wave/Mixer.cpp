/*
 * Keeps one record per input and adds the inputs up block by block. For each record the gain is
 * pulled first and decides whether the input is pulled at all. A GainSum collects the result and
 * tells at the end whether the output can point at an existing block.
 */
#include "dsp/wave/Mixer.h"

#include "dsp/wave/BlockMath.h"

namespace dsp {

Mixer::Mixer(wave::Environment* environment) : Source(environment) {}

Mixer::~Mixer() { inputCount.set(0); }

void Mixer::propertyChanged(const void* property) {
    if (property != &inputCount) return;
    // A negative count is taken as 0. Records are held by pointer because each gainInput points at
    // the source inside its own record, which must not move when the vector grows.
    const std::size_t count = std::size_t(std::max(inputCount.get(), 0));
    if (records.size() > count) records.resize(count);
    while (records.size() < count) records.push_back(std::make_unique<Record>(environment));
}

bool Mixer::produce(AlignedArray<float>* output, std::int32_t frames, std::uint32_t flags) {
    if (flags & 1) return false;
    wave::GainSum sum(output, frames);
    for (auto& r : records) {
        if (!r->input) continue;
        const float* gain = nullptr;
        bool constant = true;
        static const float kUnity[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        if (r->gainInput) {
            gain = r->gainInput->getOutputData(frames, 0);
            constant = r->gainInput->isConstant();
        }
        if (!gain) {
            // No gain block: unity, a constant (kUnity holds one group of four, not a block).
            gain = kUnity;
            constant = true;
        }
        if (wave::GainSum::isSilent(gain, constant)) continue;
        const AlignedArray<float>* in = r->input->getOutput(frames, 0);
        sum.add(in ? in : zeros(), gain, constant);
    }
    if (sum.nothingAdded())
        setCurrentOutput(zeros());
    else if (const auto* through = sum.passThrough())
        setCurrentOutput(through);
    // The mix is not reported as constant, even when it is the zero block.
    return false;
}

} // namespace dsp
