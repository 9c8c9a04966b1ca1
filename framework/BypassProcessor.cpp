/*
 * Fades between the graph's output and the input delayed by the graph's latency, so that both stay
 * in time with each other. An amount of 0 is the graph alone, 1 the delayed input alone. Each
 * piece keeps one order: copy the input to dry, settle a reset or countdown, render the ramp, feed
 * the delay lines, render the graph unless its tail has run out, then write the output. The dry
 * copy comes first because the outputs may share memory with the inputs.
 */
#include "framework/FiniteSamples.h"
#include "framework/GenericPluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace dsp;

namespace framework {

namespace {
constexpr float kEpsilon = 1.1920929e-7f;
}

GenericPluginProcessor::BypassProcessor::BypassProcessor(GenericPluginProcessor* processor)
    : ramp(processor->getEnvironment(), 0.0f), processor(processor) {
    const std::int32_t size = processor->getEnvironment()->getBlockSize();
    for (AlignedArray<float>& d : dry) d.resize(size);
    updateLatency();
}

GenericPluginProcessor::BypassProcessor::~BypassProcessor() = default;

// New lines are built only when the running latency has changed, since this allocates and drops
// the delayed input held so far. At latency 0 there are no lines, and process copies dry straight
// to the output.
void GenericPluginProcessor::BypassProcessor::updateLatency() {
    if (!processor->effect) return;
    const std::int32_t wanted = std::int32_t(std::min<std::uint32_t>(processor->getRunningLatency(), 0x7FFFFFFFu));
    if (wanted == latency) return;
    latency = wanted;
    for (std::unique_ptr<DelayLine>& line : delayLines) {
        line.reset();
        if (wanted > 0) {
            line = std::make_unique<DelayLine>(processor->getEnvironment(), wanted);
            line->setDelay(wanted);
        }
    }
}

// Takes over lines the caller has built. When samples equals the running latency, the next
// updateLatency finds nothing to do and does not allocate. The old lines go back through the
// caller's array, which decides when they are freed.
void GenericPluginProcessor::BypassProcessor::adoptDelayLines(std::unique_ptr<DelayLine> (&lines)[2],
                                                              std::int32_t samples) {
    if (!processor->effect) return;
    for (std::int32_t i = 0; i < 2; ++i) delayLines[i].swap(lines[i]);
    latency = samples;
}

void GenericPluginProcessor::BypassProcessor::fadeTo(float target) {
    // A fade that turns round mid-way starts from where the amount stands, not from its old target.
    if (ramp.isRamping()) ramp.jump(ramp.getCurrentValue());
    ramp.setTarget(target, kFadeMilliseconds);
}

void GenericPluginProcessor::BypassProcessor::process(const float* const* inputs, std::int32_t inputCount,
                                                      float* const* outputs, std::int32_t outputCount,
                                                      std::int32_t offset, std::int32_t frames, std::uint32_t& flags) {
    wave::Environment* environment = processor->getEnvironment();
    updateLatency();
    environment->beginBlock();
    // The dry buffers hold one environment block, so a piece may not be longer.
    frames = std::clamp(frames, 0, environment->getBlockSize());
    outputCount = outputs ? std::clamp(outputCount, 0, 2) : 0;
    if (!inputs) inputCount = 0;

    // The dry signal of this piece; a channel without a host buffer is silent.
    for (std::int32_t i = 0; i < outputCount; ++i) {
        const float* in = nullptr;
        if (processor->effect && i < processor->channelCount && i < inputCount && inputs[i]) in = inputs[i] + offset;
        if (in)
            copyFiniteSamples(in, dry[i].data(), frames);
        else
            std::memset(dry[i].data(), 0, std::size_t(frames) * sizeof(float));
    }

    // A reset skips whatever is left of a fade: the ramp jumps to its target. A pending countdown
    // is dropped, with the target set to 0 first, so that the graph is heard at once.
    if (resetRequest) {
        resetRequest = false;
        if (waiting) {
            ramp.setTarget(0.0f);
            waiting = false;
        }
        ramp.jump(ramp.getTarget());
    }
    // The countdown is tested before it is reduced, so the fade starts in the first piece that
    // finds it used up. With 100 frames left and pieces of 64 it goes to 36, then -28, and the
    // third piece begins the fade.
    if (waiting) {
        if (countdown > 0) {
            countdown -= frames;
        } else {
            fadeTo(0.0f);
            waiting = false;
        }
    }

    const RampedValue::Block block = ramp.render(frames);
    const float* amount = block.buffer->data();

    for (std::int32_t i = 0; i < outputCount; ++i)
        if (delayLines[i]) delayLines[i]->write(dry[i].data(), frames);

    // The first amount speaks for the whole piece only when the block is constant; a fade that
    // just leaves 1 still needs the graph.
    const bool fullyBypassed = block.constant && std::fabs(amount[0] - 1.0f) <= kEpsilon;
    const bool mix = !fullyBypassed;
    bool rendered = false;
    // While waiting, the graph runs even though only the input is heard, so that it has already
    // worked on the signal when the fade to it begins.
    if (!fullyBypassed || waiting) {
        if (!(flags & kInputSilent)) {
            tailRemaining = kEndlessTail;
        } else if (tailRemaining == kEndlessTail) {
            const std::int32_t tail = processor->getTailLength();
            if (tail < 0) {
                tailRemaining = kEndlessTail;
            } else {
                // The graph still sounds for its tail plus its latency after the input falls
                // silent. With a tail of 1000, a latency of 64 and pieces of 512, the rest goes
                // 1064, 552, 40, 0: three more pieces are rendered. Any input that is not silent
                // makes the tail endless again.
                const std::uint64_t total = std::uint64_t(tail) + std::uint64_t(std::max(latency, 0));
                // Capped one below kEndlessTail, so that a very long finite tail is not taken for
                // the endless one.
                tailRemaining = std::uint32_t(std::min<std::uint64_t>(total, kEndlessTail - 1));
            }
        }
        if (tailRemaining != 0) {
            processor->renderChannels(wet, outputCount, frames);
            rendered = true;
            if (tailRemaining != kEndlessTail)
                tailRemaining = tailRemaining > std::uint32_t(frames) ? tailRemaining - std::uint32_t(frames) : 0;
            flags &= ~kNothingRendered;
        } else {
            // With the tail over, the silent input stands in for the graph's output, and wet still
            // points at valid samples for the code below.
            for (std::int32_t i = 0; i < outputCount; ++i) wet[i] = dry[i].data();
        }
    }

    environment->advance(frames, rendered ? 0 : 1);

    if (block.constant && std::fabs(amount[0]) <= kEpsilon) {
        // The graph's output as it is; the copy checks the range on the way.
        bool inRange = true;
        for (std::int32_t i = 0; i < outputCount; ++i) {
            float* out = outputs[i] ? outputs[i] + offset : nullptr;
            if (!out) continue;
            const float* w = wet[i];
            // Only separate ranges can be copied and checked in one go. Overlapping ones are moved
            // unchecked, so inRange turns false to have guardOutputs look at them. The copy stands
            // left of && because it must run for later channels too.
            if (w + frames <= out || out + frames <= w) {
                inRange = copyCheckingRange(w, out, frames) && inRange;
            } else {
                std::memmove(out, w, std::size_t(frames) * sizeof(float));
                inRange = false;
            }
        }
        if (!inRange) guardOutputs(outputs, outputCount, offset, frames);
        return;
    }

    for (std::int32_t i = 0; i < outputCount; ++i) {
        float* out = outputs[i];
        if (!out) continue;
        out += offset;
        if (!processor->effect)
            std::memset(out, 0, std::size_t(frames) * sizeof(float));
        else if (latency < 1 || !delayLines[i])
            std::memcpy(out, dry[i].data(), std::size_t(frames) * sizeof(float));
        else
            delayLines[i]->read(out, frames);

        if (!mix) continue;
        const float* w = wet[i];
        std::int32_t k = 0;
        for (; k + 4 <= frames; k += 4) {
            // Linear mix, with out holding the delayed input beforehand: a graph sample of 0.2, an
            // input of 1.0 and an amount of 0.25 give 0.2 + 0.8 * 0.25 = 0.4.
            out[k] = w[k] + (out[k] - w[k]) * amount[k];
            out[k + 1] = w[k + 1] + (out[k + 1] - w[k + 1]) * amount[k + 1];
            out[k + 2] = w[k + 2] + (out[k + 2] - w[k + 2]) * amount[k + 2];
            out[k + 3] = w[k + 3] + (out[k + 3] - w[k + 3]) * amount[k + 3];
        }
        for (; k < frames; ++k) out[k] = w[k] + (out[k] - w[k]) * amount[k];
    }
    // Fully bypassed, the output is the scrubbed input: only a mix with the graph needs the guard.
    if (mix) guardOutputs(outputs, outputCount, offset, frames);
}

void GenericPluginProcessor::BypassProcessor::guardOutputs(float* const* outputs, std::int32_t outputCount,
                                                           std::int32_t offset, std::int32_t frames) {
    bool nonFinite = false;
    for (std::int32_t i = 0; i < outputCount; ++i) {
        float* out = outputs[i];
        if (!out || samplesInRange(out + offset, frames)) continue;
        // The call stands left of || so that each channel out of range is scrubbed, even after an
        // earlier one was found non-finite.
        nonFinite = scrubAndReportNonFinite(out + offset, frames) || nonFinite;
    }
    // Filter states that overflowed give nothing finite again: the graph restarts clean with
    // the next piece.
    if (nonFinite) processor->environment->reset();
}

} // namespace framework
