/*
 * Serves the ramp's buffer as the node's block, leaving it as it stands when the ramp is settled
 * and otherwise catching up before skipping or rendering.
 */
#include "dsp/wave/FloatParameterSource.h"

namespace dsp {

bool FloatParameterSource::produce(AlignedArray<float>*, std::int32_t frames, std::uint32_t flags) {
    if (ramp.holdSettled(frames)) {
        setCurrentOutput(ramp.getBuffer());
        return true;
    }
    ramp.catchUp(frames);
    setCurrentOutput(ramp.getBuffer());
    if (flags & 1) {
        ramp.skip(frames);
        return true;
    }
    return ramp.render(frames).constant;
}

} // namespace dsp
