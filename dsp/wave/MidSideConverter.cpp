/*
 * Pulls two inputs and, depending on the mode, hands their blocks on by pointer or writes sums and
 * differences into the node's own buffers.
 */
#include "dsp/wave/MidSideConverter.h"

#include "dsp/wave/BlockMath.h"

namespace dsp {

void MidSideConverter::produceAll(AlignedArray<float>* buffers, std::int32_t frames, std::uint32_t flags) {
    if (flags & 1) return;
    const AlignedArray<float>* in[2];
    for (int c = 0; c < 2; ++c) {
        in[c] = wave::pullOutputArray(inputs[c], frames, 0);
        if (!in[c]) in[c] = zeros();
    }
    const std::int32_t m = mode.get();
    if (m == 0) {
        setCurrentOutput(0, in[0]);
        setCurrentOutput(1, in[1]);
        return;
    }
    const float* a = in[0]->data();
    const float* b = in[1]->data();
    float* out0 = buffers[0].data();
    float* out1 = buffers[1].data();
    const std::int32_t n = wave::blockmath::groups(frames);
    if (m == 1) {
        for (std::int32_t i = 0; i < n; ++i) {
            // With a = 0.8 and b = 0.2, d is 0.6 and the outputs are 0.5 and 0.3; the decoding
            // branch turns those back into 0.8 and 0.2.
            const float d = a[i] - b[i];
            out0[i] = a[i] - d * 0.5f;
            out1[i] = d * 0.5f;
        }
    } else {
        wave::blockmath::add(out0, a, b, frames);
        wave::blockmath::subtract(out1, a, b, frames);
    }
}

} // namespace dsp
