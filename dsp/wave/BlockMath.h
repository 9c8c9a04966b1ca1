// Block arithmetic for the mixing nodes. Graph buffers are padded to whole groups of four, so each
// loop runs over frames rounded up to a multiple of four.
#pragma once
#include <cstdint>

namespace dsp::wave::blockmath {

inline std::int32_t groups(std::int32_t frames) { return (frames + 3) & ~3; }

inline void add(float* out, const float* a, const float* b, std::int32_t frames) {
    const std::int32_t n = groups(frames);
    for (std::int32_t i = 0; i < n; i += 4) {
        out[i] = a[i] + b[i];
        out[i + 1] = a[i + 1] + b[i + 1];
        out[i + 2] = a[i + 2] + b[i + 2];
        out[i + 3] = a[i + 3] + b[i + 3];
    }
}

inline void subtract(float* out, const float* a, const float* b, std::int32_t frames) {
    const std::int32_t n = groups(frames);
    for (std::int32_t i = 0; i < n; i += 4) {
        out[i] = a[i] - b[i];
        out[i + 1] = a[i + 1] - b[i + 1];
        out[i + 2] = a[i + 2] - b[i + 2];
        out[i + 3] = a[i + 3] - b[i + 3];
    }
}

// out = in x gain[i]
inline void multiply(float* out, const float* in, const float* gain, std::int32_t frames) {
    const std::int32_t n = groups(frames);
    for (std::int32_t i = 0; i < n; i += 4) {
        out[i] = in[i] * gain[i];
        out[i + 1] = in[i + 1] * gain[i + 1];
        out[i + 2] = in[i + 2] * gain[i + 2];
        out[i + 3] = in[i + 3] * gain[i + 3];
    }
}

// out = in x gain
inline void scale(float* out, const float* in, float gain, std::int32_t frames) {
    const std::int32_t n = groups(frames);
    for (std::int32_t i = 0; i < n; i += 4) {
        out[i] = in[i] * gain;
        out[i + 1] = in[i + 1] * gain;
        out[i + 2] = in[i + 2] * gain;
        out[i + 3] = in[i + 3] * gain;
    }
}

// out = in x gain[i] + operand; out may be operand
inline void multiplyAdd(float* out, const float* in, const float* gain, const float* operand, std::int32_t frames) {
    const std::int32_t n = groups(frames);
    for (std::int32_t i = 0; i < n; i += 4) {
        out[i] = in[i] * gain[i] + operand[i];
        out[i + 1] = in[i + 1] * gain[i + 1] + operand[i + 1];
        out[i + 2] = in[i + 2] * gain[i + 2] + operand[i + 2];
        out[i + 3] = in[i + 3] * gain[i + 3] + operand[i + 3];
    }
}

// out = in x gain + operand; out may be operand
inline void scaleAdd(float* out, const float* in, float gain, const float* operand, std::int32_t frames) {
    const std::int32_t n = groups(frames);
    for (std::int32_t i = 0; i < n; i += 4) {
        out[i] = in[i] * gain + operand[i];
        out[i + 1] = in[i + 1] * gain + operand[i + 1];
        out[i + 2] = in[i + 2] * gain + operand[i + 2];
        out[i + 3] = in[i + 3] * gain + operand[i + 3];
    }
}

} // namespace dsp::wave::blockmath

#include "dsp/AlignedArray.h"

#include <cmath>

namespace dsp::wave {

// Sums inputs each through a gain block into an output buffer, avoiding work for gains of exactly
// 1: a single such input stands for the output itself (pass-through, no copy).
class GainSum {
public:
    static constexpr float kEpsilon = 1.1920929e-7f;

    // A gain block that reads as silence: constant and within the epsilon of 0.
    static bool isSilent(const float* gain, bool constant) { return constant && std::fabs(gain[0]) <= kEpsilon; }

    GainSum(AlignedArray<float>* own, std::int32_t frames) : own(own), frames(frames) {}

    void add(const AlignedArray<float>* input, const float* gain, bool constant) {
        const float* operand = own->data();
        if (state == Pending) {
            operand = pending->data();
            state = Sum;
        }
        float* out = own->data();
        const float* in = input->data();
        if (constant && std::fabs(gain[0] - 1.0f) <= kEpsilon) {
            if (state == None) {
                pending = input;
                state = Pending;
            } else {
                blockmath::add(out, operand, in, frames);
            }
        } else if (state == None) {
            if (constant)
                blockmath::scale(out, in, gain[0], frames);
            else
                blockmath::multiply(out, in, gain, frames);
            state = Sum;
        } else {
            if (constant)
                blockmath::scaleAdd(out, in, gain[0], operand, frames);
            else
                blockmath::multiplyAdd(out, in, gain, operand, frames);
        }
    }

    bool nothingAdded() const { return state == None; }
    // The array standing for the output when one input passes through, else null.
    const AlignedArray<float>* passThrough() const { return state == Pending ? pending : nullptr; }

private:
    enum State { None, Pending, Sum };
    AlignedArray<float>* own;
    std::int32_t frames;
    State state = None;
    const AlignedArray<float>* pending = nullptr;
};

} // namespace dsp::wave
