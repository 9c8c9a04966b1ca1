// Converts a channel pair between left/right and mid/side. Mode 0 passes both inputs through,
// mode 1 encodes (mid = (a + b) / 2, side = (a - b) / 2), any other mode decodes (a + b, a - b).
#pragma once
#include "dsp/wave/MultiProducer.h"
#include "foundation/Property.h"

namespace dsp {

class MidSideConverter : public wave::MultiProducer {
public:
    explicit MidSideConverter(wave::Environment* environment) : MultiProducer(environment, 2) {}

    Property<std::int32_t> mode{nullptr, 0};

    // Channel 0 or 1.
    void setInput(std::int32_t channel, wave::Producer* producer) { inputs[channel & 1] = producer; }
    wave::Producer* getInput(std::int32_t channel) const { return inputs[channel & 1]; }

    void produceAll(AlignedArray<float>* buffers, std::int32_t frames, std::uint32_t flags) override;

private:
    wave::Producer* inputs[2] = {nullptr, nullptr};
};

} // namespace dsp
