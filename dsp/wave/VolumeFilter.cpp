/*
 * Multiplies a block by the gain pulled from gainInput, and avoids the arithmetic for a missing
 * gain, for silence and for a constant gain of 1 by pointing the output at an existing buffer.
 */
#include "dsp/wave/VolumeFilter.h"

#include "dsp/wave/BlockMath.h"

namespace dsp {

bool VolumeFilter::filter(const AlignedArray<float>* input, AlignedArray<float>* output, std::int32_t frames,
                          std::uint32_t flags) {
    if (flags & 1) return false;
    const float* g = gainInput ? gainInput->getOutputData(frames, 0) : nullptr;
    if (!g) {
        // No gain stage: unity.
        setCurrentOutput(input ? input : zeros());
        return false;
    }
    if (!input || wave::GainSum::isSilent(g, gainInput->isConstant())) {
        setCurrentOutput(zeros());
        return true;
    }
    if (gainInput->isConstant() && g[0] == 1.0f) {
        setCurrentOutput(input);
        return false;
    }
    // A constant gain is read from its first sample alone; a ramp needs a product per sample.
    if (gainInput->isConstant())
        wave::blockmath::scale(output->data(), input->data(), g[0], frames);
    else
        wave::blockmath::multiply(output->data(), input->data(), g, frames);
    return false;
}

} // namespace dsp
