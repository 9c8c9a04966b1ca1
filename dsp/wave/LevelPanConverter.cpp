/*
 * Pulls a level block and a pan block and combines them into two gain signals. It takes the
 * cheapest case that fits: both outputs share the level block, both share one negated copy, or the
 * loop at the end fills two buffers.
 */
#include "dsp/wave/LevelPanConverter.h"

#include "dsp/wave/BlockMath.h"

#include <algorithm>
#include <cmath>

namespace dsp {

LevelPanConverter::LevelPanConverter(wave::Environment* environment)
    : MultiProducer(environment, 2), level(environment, 1.0f), pan(environment, 0.0f) {
    level.ramp.setLimits(0.0f, 100000.0f);
    pan.ramp.setLimits(-1.0f, 1.0f);
}

void LevelPanConverter::produceAll(AlignedArray<float>* buffers, std::int32_t frames, std::uint32_t flags) {
    const AlignedArray<float>* g = levelInput ? levelInput->getOutput(frames, flags) : nullptr;
    const AlignedArray<float>* p = panInput ? panInput->getOutput(frames, flags) : nullptr;
    const bool panConstant = !p || panInput->isConstant();
    const bool levelConstant = !g || levelInput->isConstant();
    // Set ahead of the early returns so that it holds for them too; a missing producer counts as
    // constant.
    for (std::int32_t i = 0; i < 2; ++i) setOutputConstant(i, levelConstant && panConstant);
    if (!g) g = zeros();
    if (!p) p = zeros();
    const std::int32_t n = wave::blockmath::groups(frames);
    const bool inverted = invert.get();

    // Looking at one sample is enough only because panConstant is tested first.
    if (panConstant && std::fabs(p->data()[0]) <= 1.1920929e-7f) {
        if (!inverted) {
            setCurrentOutput(0, g);
            setCurrentOutput(1, g);
            return;
        }
        wave::blockmath::scale(buffers[0].data(), g->data(), -1.0f, frames);
        setCurrentOutput(1, &buffers[0]);
        return;
    }

    const float* gain = g->data();
    const float* position = p->data();
    float* left = buffers[0].data();
    float* right = buffers[1].data();
    const float sign = inverted ? -1.0f : 1.0f;
    // Level 0.8 at pan 0.5 gives left 0.4 and right 0.8; at pan -0.25, left 0.8 and right 0.6.
    for (std::int32_t i = 0; i < n; ++i) {
        const float v = sign * gain[i];
        left[i] = v * (1.0f - std::max(position[i], 0.0f));
        right[i] = v * (1.0f + std::min(position[i], 0.0f));
    }
}

} // namespace dsp
