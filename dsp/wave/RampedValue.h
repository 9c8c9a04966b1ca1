// A control value that glides to each new target along a linear ramp whose length depends on the
// size of the jump (20 ms for large jumps up to 150 ms for tiny ones), rendered into a block
// buffer that is rewritten only when its content changes. [audio]
#pragma once
#include "dsp/AlignedArray.h"
#include "dsp/wave/Environment.h"
#include "foundation/Property.h"

#include <cstdint>

namespace dsp {

class RampedValue {
public:
    // A rendered block and whether every sample of it equals the target.
    struct Block {
        const AlignedArray<float>* buffer;
        bool constant;
    };

    // [construction] Limits start as [min(v, 0), max(v, 1)].
    RampedValue(wave::Environment* environment, float initial);
    RampedValue(const RampedValue&) = delete;
    RampedValue& operator=(const RampedValue&) = delete;

    // Moves towards value (clamped into the limits) over timeMs milliseconds; a negative time picks
    // the automatic time: when the value was rendered in the block that just ended (or set earlier in
    // this block) it glides, otherwise it jumps. A change within the float epsilon does nothing.
    // Not to be called while the graph renders.
    void setTarget(float value, float timeMs = -1.0f);
    // Jumps to value at once, also ending any running ramp towards it.
    void jump(float value);

    // Sets other limits and clamps the target (and a running ramp's end) into them. The range that
    // scales the automatic time becomes maximum - minimum unless set apart with setRange().
    void setLimits(float minimum, float maximum);
    void setRange(float value) { range = value; }

    // Accounts for the samples that passed since the value was last rendered (finishing a ramp
    // outright after a reset or rate change); run at the start of every block that renders.
    void catchUp(std::int32_t frames);
    // Renders frames samples (at most one block) into the buffer.
    Block render(std::int32_t frames);
    // Moves the ramp on by frames without rendering.
    void skip(std::int32_t frames);
    // catchUp() and render() in one for a value that has settled and whose buffer already holds
    // frames samples of it; false (nothing done) otherwise.
    bool holdSettled(std::int32_t frames) {
        if (isRamping() || fillIndex < frames) return false;
        lastPosition = environment->getPosition() + std::uint64_t(frames > 0 ? frames : 0);
        return true;
    }

    float getTarget() const { return target; }
    // The value at the ramp's current position (the target once settled).
    float getCurrentValue() const;
    bool isRamping() const { return rampPosition < rampLength; }
    std::int32_t getRampLength() const { return rampLength; }
    std::int32_t getRampPosition() const { return rampPosition; }
    float getMinimum() const { return minimum; }
    float getMaximum() const { return maximum; }
    float getRange() const { return range; }
    const AlignedArray<float>* getBuffer() const { return &buffer; }
    wave::Environment* getEnvironment() const { return environment; }

    // 0 = no wrapping; otherwise the ramp runs the short way round a circle of this circumference.
    Property<float> wrapPeriod{nullptr, 0.0f};
    // Automatic ramp times in milliseconds: the slow one for vanishing jumps, the fast one for jumps
    // of 0.3 of the range and more.
    Property<float> slowTime{nullptr, 150.0f};
    Property<float> fastTime{nullptr, 20.0f};

private:
    float clampToLimits(float v) const;
    // Positions are unsigned; a position before the last one (a render later in this block) counts
    // as no time passed.
    std::int64_t samplesSinceLast() const;

    wave::Environment* environment;
    AlignedArray<float> buffer;
    std::int32_t rampPosition = 0;
    std::int32_t rampLength = 0;
    float start;
    float increment = 0.0f;
    float maximum;
    float minimum;
    float range;
    std::uint64_t lastPosition = 0;
    std::int32_t fillIndex = 0;
    float target;
};

} // namespace dsp
