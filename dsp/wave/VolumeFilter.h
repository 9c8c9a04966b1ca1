// Applies a ramped gain to one input; a settled gain of 0 outputs silence. [audio]
#pragma once
#include "dsp/wave/FloatParameterSource.h"
#include "dsp/wave/Producer.h"

namespace dsp {

class VolumeFilter : public wave::Filter {
public:
    explicit VolumeFilter(wave::Environment* environment) : Filter(environment, false, 3), gain(environment, 1.0f) {}

    // The gain's producer: the own source unless pointed elsewhere.
    wave::Producer* gainInput = &gain;
    FloatParameterSource gain;

    bool filter(const AlignedArray<float>* input, AlignedArray<float>* output, std::int32_t frames,
                std::uint32_t flags) override;
};

} // namespace dsp
