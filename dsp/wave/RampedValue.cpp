/*
 * Turns target changes into linear ramps and renders them block by block. setTarget() fixes the
 * start, step and length; catchUp() then accounts for time that passed unrendered, and render()
 * writes samples and moves the ramp on. catchUp() has to come before render(), because it alone of
 * the two updates lastPosition, by which setTarget() tells a value in use from an idle one.
 * fillIndex counts the leading buffer samples that already hold the settled target.
 */
#include "dsp/wave/RampedValue.h"

#include <algorithm>
#include <cmath>

namespace dsp {

namespace {
constexpr float kEpsilon = 1.1920929e-7f;
// The longest ramp kept, in samples; longer times are cut to it.
constexpr double kMaximumLength = double(1 << 30);
} // namespace

// An initial value of 2 gives limits 0 to 2. The range is computed from both limits, so it must
// stay declared after them.
RampedValue::RampedValue(wave::Environment* environment, float initial)
    : environment(environment), start(initial), maximum(std::max(initial, 1.0f)), minimum(std::min(initial, 0.0f)),
      range(maximum - minimum), target(initial) {
    buffer.resize(environment->getBlockSize());
}

float RampedValue::clampToLimits(float v) const {
    if (!(v >= minimum)) return minimum; // not a number included
    if (v > maximum) return maximum;
    return v;
}

std::int64_t RampedValue::samplesSinceLast() const {
    const std::uint64_t now = environment->getPosition();
    return now >= lastPosition ? std::int64_t(now - lastPosition) : 0;
}

float RampedValue::getCurrentValue() const {
    if (!isRamping()) return target;
    return start + float(rampPosition) * increment;
}

void RampedValue::setLimits(float newMinimum, float newMaximum) {
    minimum = newMinimum;
    maximum = newMaximum;
    // Overwrites a range given to setRange(), which therefore has to be called afterwards.
    range = maximum - minimum;
    const float clamped = clampToLimits(target);
    if (clamped != target) {
        target = clamped;
        rampPosition = rampLength; // settle at the new bound
        fillIndex = 0;
    }
}

void RampedValue::setTarget(float value, float timeMs) {
    const float v = clampToLimits(value);
    if (std::fabs(v - target) <= kEpsilon) return;

    const bool rendered = lastPosition > environment->getResetPosition();
    const bool live = rendered && samplesSinceLast() == 0;
    // Rendered earlier in this block, the value already stands at the block's end: the new ramp
    // starts with the next block, so the catch-up must not count this block as skipped.
    lastPosition = std::max(lastPosition, environment->getPosition());

    // Reads the old ramp and target, so it must run before rampPosition is reset and target
    // replaced.
    float from = (isRamping() && live) ? start + float(rampPosition) * increment : target;
    rampPosition = 0;
    fillIndex = 0;

    const float period = wrapPeriod.get();
    if (period > 0.0f) {
        const float a = std::fmod(from / period, 1.0f);
        const float b = std::fmod(v / period, 1.0f);
        float d = std::fmod(b - a, 1.0f);
        if (d > 0.5f)
            d -= 1.0f;
        else if (d < -0.5f)
            d += 1.0f;
        // With period 1, going from 0.9 to 0.1 gives d = -0.8, wrapped to 0.2, so the ramp starts
        // at -0.1 and rises by 0.2 instead of falling by 0.8. A minimum of 0 would cut that start
        // to 0.
        from = clampToLimits(v - d * period);
    }
    start = from;

    double time;
    if (timeMs >= 0.0f) {
        time = timeMs;
    } else if (live) {
        const float jump = range > 0.0f ? std::fabs(v - start) / range : 1.0f;
        // A jump of 0.15 of the range gives t = 0.5 and, with the default times, 130 x 0.25 + 20 =
        // 52.5 ms.
        const float t = std::max(0.0f, 0.3f - jump) * 3.3333333f;
        time = (slowTime.get() - fastTime.get()) * t * t + fastTime.get();
    } else {
        time = 0.0;
    }
    const double samples = std::trunc(time * double(environment->getSampleRate()) * 0.001);
    // Cut before the cast so that the length fits 32 bits. Under one sample the length is 0, which
    // counts as settled.
    rampLength = samples >= 1.0 ? std::int32_t(std::min(samples, kMaximumLength)) : 0;
    increment = rampLength >= 1 ? (v - start) / float(rampLength) : 0.0f;
    target = v;
}

void RampedValue::jump(float value) {
    setTarget(value, 0.0f);
    // Still ramping only if setTarget() returned early because value already was the ramp's
    // target.
    if (isRamping()) {
        rampPosition = rampLength;
        fillIndex = 0;
    }
}

void RampedValue::catchUp(std::int32_t frames) {
    // By default the rest of the ramp is skipped; the elapsed samples replace that only if the
    // value was rendered or set after the last reset.
    std::int64_t skipped = std::int64_t(rampLength) - rampPosition;
    if (lastPosition > environment->getResetPosition()) skipped = samplesSinceLast();
    lastPosition = environment->getPosition() + std::uint64_t(std::max(frames, 0));
    if (skipped > 0) rampPosition = std::int32_t(std::min<std::int64_t>(rampPosition + skipped, rampLength));
}

void RampedValue::skip(std::int32_t frames) {
    if (frames > 0) rampPosition = std::int32_t(std::min<std::int64_t>(std::int64_t(rampPosition) + frames, rampLength));
}

RampedValue::Block RampedValue::render(std::int32_t frames) {
    frames = std::clamp(frames, 0, buffer.size());
    float* out = buffer.data();
    if (!isRamping()) {
        // Writes just the missing tail: with 64 samples filled and 128 asked for, samples 64 to
        // 127.
        if (fillIndex < frames) {
            std::fill(out + fillIndex, out + frames, target);
            fillIndex = frames;
        }
        return {&buffer, true};
    }
    const std::int32_t n = std::min(rampLength - rampPosition, frames);
    // The first sample is the value at the current position, before any step. Summing in double
    // keeps rounding errors small over a long block.
    double value = double(start + float(rampPosition) * increment);
    const double step = increment;
    for (std::int32_t i = 0; i < n; ++i) {
        out[i] = float(value);
        value += step;
    }
    rampPosition += n;
    // fillIndex stays 0 here, so the first settled block rewrites the buffer from its start.
    std::fill(out + n, out + frames, target);
    return {&buffer, false};
}

} // namespace dsp
