/*
 * Implements the life of a graph node: registration with the environment, running once its output
 * is stale, and two basic ways to produce, from an input node or from host memory. The autoRun and
 * rateListener flags record what a node wants, while active says whether the environment's lists
 * hold it now.
 */
#include "dsp/wave/Producer.h"

#include <algorithm>
#include <cstring>

namespace dsp {

namespace wave {

Producer::Producer(Environment* environment, bool noBuffer)
    : Component(environment), currentOutput(environment->getZeroBuffer()) {
    if (!noBuffer) ownBuffer = new AlignedArray<float>(environment->getBlockSize());
    if (DetachedNodes::isOpen())
        active = false;
    else
        environment->nodeCreated();
}

Producer::~Producer() {
    // An inactive node is in neither list, so there is nothing to remove.
    if (active) unregister();
    delete ownBuffer;
}

void Producer::unregister() {
    if (autoRun) environment->removeAutoProducer(this, order);
    if (rateListener) environment->removeRateListener(this);
}

void Producer::process(std::int32_t frames, std::uint32_t flags) { setConstant(produce(ownBuffer, frames, flags)); }

void Producer::run(std::int32_t frames, std::uint32_t flags) {
    // Buffers hold one block: a larger count would write past them.
    frames = std::clamp(frames, 0, environment->getBlockSize());
    // Drops a redirection left from the last block; produce() may set a new one. Without an own
    // buffer this is null until produce() sets an output.
    currentOutput = ownBuffer;
    process(frames, flags);
    stamp = environment->getBlockCounter();
}

void Producer::setAutoProcess(std::int32_t newOrder) {
    if (active) {
        // Removal needs the order the node was registered under, so it comes before order is
        // overwritten.
        if (autoRun) environment->removeAutoProducer(this, order);
        environment->addAutoProducer(this, newOrder);
    }
    order = newOrder;
    autoRun = true;
}

void Producer::listenToRate() {
    if (rateListener) return;
    rateListener = true;
    if (active) environment->addRateListener(this);
}

void Producer::setActive(bool value) {
    if (value == active) return;
    if (!value) {
        // Both wishes stay set, so a later activation can register the node again.
        unregister();
        active = false;
        return;
    }
    active = true;
    if (autoRun) environment->addAutoProducer(this, order);
    if (rateListener) {
        environment->addRateListener(this);
        sampleRateChanged();
    }
}

bool FilterBase::produce(AlignedArray<float>* output, std::int32_t frames, std::uint32_t flags) {
    // Mask 2 turns flags 3 into 2, so the input is pulled, while filter() still sees the full
    // flags.
    const std::uint32_t mask = flagsMask & flags;
    const AlignedArray<float>* in = nullptr;
    if (input) in = input->getOutput(frames, mask);
    return filter(in, output, frames, flags);
}

bool Input::produce(AlignedArray<float>* output, std::int32_t frames, std::uint32_t) {
    float* out = output->data();
    // With 64 frames and 40 samples remaining, 40 are copied and 24 zeroed; the next call gives
    // only silence.
    std::int32_t n = source ? std::min(frames, std::max(remaining, 0)) : 0;
    if (n > 0) std::memcpy(out, source, std::size_t(n) * sizeof(float));
    if (n < frames) std::memset(out + n, 0, std::size_t(frames - n) * sizeof(float));
    if (source) source += n;
    remaining -= n;
    return false;
}

} // namespace wave

} // namespace dsp
