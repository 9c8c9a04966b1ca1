/*
 * Mixes the inputs by their ramped gains: propertyChanged() sets the gain targets, and produce()
 * pulls just the inputs whose gain is not silent, then hands on a single unchanged input by
 * pointer, the mixed sum, or silence.
 */
#include "dsp/wave/Router.h"

#include "dsp/wave/BlockMath.h"

namespace dsp {

Router::Router(wave::Environment* environment, std::int32_t inputCount) : Source(environment) {
    for (std::int32_t i = 0; i < inputCount; ++i) records.push_back(std::make_unique<Record>(environment));
}

Router::~Router() = default;

void Router::propertyChanged(const void*) {
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i]->gain.setTarget(std::int32_t(i) == selected.get() ? 1.0f : 0.0f, crossfade.get());
}

bool Router::produce(AlignedArray<float>* output, std::int32_t frames, std::uint32_t flags) {
    if (flags & 1) return false;
    wave::GainSum sum(output, frames);
    const wave::Producer* passed = nullptr;
    for (auto& r : records) {
        RampedValue::Block block{r->gain.getBuffer(), true};
        // A settled gain is used as a constant block; a moving one must catch up before it renders
        // its ramp.
        if (!r->gain.holdSettled(frames)) {
            r->gain.catchUp(frames);
            block = r->gain.render(frames);
        }
        const float* gain = block.buffer->data();
        if (wave::GainSum::isSilent(gain, block.constant)) continue;
        if (!r->input) continue; // an unconnected input is silent
        const AlignedArray<float>* in = r->input->getOutput(frames, 0);
        sum.add(in ? in : zeros(), gain, block.constant);
        // Remembers whose buffer is being passed through, so that the return value can report that
        // input's own constancy.
        if (sum.passThrough()) passed = r->input;
    }
    if (const auto* through = sum.passThrough()) {
        setCurrentOutput(through);
        return passed->isConstant();
    }
    // With every gain at 0 the output is silence.
    if (sum.nothingAdded()) setCurrentOutput(zeros());
    return false;
}

} // namespace dsp
