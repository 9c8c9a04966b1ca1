// Turns an output level (linear gain) and a pan position (-1 left .. +1 right) into two gain
// signals, output 0 for the left (or mid) channel and output 1 for the right (or side) channel.
// Panning only attenuates the far side, linearly, down to silence at full pan:
//   left = g x (1 - max(pan, 0)),  right = g x (1 + min(pan, 0)),  g = level (or -level inverted).
// A settled centre pan passes the level block through without computing. [audio]
#pragma once
#include "dsp/wave/FloatParameterSource.h"
#include "dsp/wave/MultiProducer.h"
#include "foundation/Property.h"

namespace dsp {

class LevelPanConverter : public wave::MultiProducer {
public:
    // [construction] Level 1 in [0, 100000], pan 0 in [-1, 1], not inverted.
    explicit LevelPanConverter(wave::Environment* environment);

    // Negates both gains (phase inversion).
    Property<bool> invert{nullptr, false};

    // The embedded sources; owners set their targets.
    FloatParameterSource level;
    FloatParameterSource pan;
    // The producers read for level and pan: the embedded sources unless pointed elsewhere. An empty
    // holder reads as 0 (silence for the level, centre for the pan).
    wave::Producer* levelInput = &level;
    wave::Producer* panInput = &pan;

    void produceAll(AlignedArray<float>* buffers, std::int32_t frames, std::uint32_t flags) override;
};

} // namespace dsp
