// A continuous control as a graph node: its output is the block of a RampedValue. [audio]
#pragma once
#include "dsp/wave/Producer.h"
#include "dsp/wave/RampedValue.h"

namespace dsp {

class FloatParameterSource : public wave::Source {
public:
    FloatParameterSource(wave::Environment* environment, float initial)
        : Source(environment, true), ramp(environment, initial) {
        setCurrentOutput(ramp.getBuffer());
    }

    // Catches up with the samples that passed, then renders the ramp. With bit 0 of flags set
    // nothing is rendered: the ramp moves on and the output (left as it stands) counts as constant.
    bool produce(AlignedArray<float>* output, std::int32_t frames, std::uint32_t flags) override;

    // getOutput(frames, 0) without the calls through the node for a settled ramp whose buffer
    // holds the block already; the same result and ramp position either way. (A count beyond the
    // buffer never holds; one below 0 holds as 0 does, so the count needs no clamping here.)
    const AlignedArray<float>* pullBlock(std::int32_t frames) {
        if (isStale()) {
            if (!ramp.holdSettled(frames)) return getOutput(frames, 0);
            markHeld(ramp.getBuffer());
        }
        return getCurrentOutput();
    }

    void setTarget(float value, float timeMs = -1.0f) { ramp.setTarget(value, timeMs); }
    void jump(float value) { ramp.jump(value); }
    float getTarget() const { return ramp.getTarget(); }

    RampedValue ramp;
};

} // namespace dsp
