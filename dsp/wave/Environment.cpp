/*
 * Keeps a graph's clock and its two node lists. advance() runs the auto-run nodes and then moves
 * the position, while reset() and rate changes record the reset position and then notify the rate
 * listeners. Counting a new node reserves room in both lists ahead of its registration. A
 * per-thread count of open scopes tells whether nodes are being built detached.
 */
#include "dsp/wave/Environment.h"

#include "dsp/wave/Producer.h"
#include "foundation/EraseValue.h"

#include <cmath>

namespace dsp {

namespace wave {

Environment::Environment() { zeroBuffer.resize(blockSize); }

Environment::~Environment() = default;

void Environment::advance(std::int32_t frames, std::uint32_t flags) {
    if (!(flags & 1)) {
        for (std::size_t i = 0; i < autoProducers.size(); ++i) {
            Producer* p = autoProducers[i];
            if (p->order != 0) {
                // The node already ran during this block, so it is not run a second time; order 0
                // nodes run without this test.
                if (p->stamp == blockCounter) continue;
                p->run(frames, 1);
            } else {
                p->run(frames, 2);
            }
        }
    }
    if (frames > 0) position.store(position.load(std::memory_order_relaxed) + std::uint64_t(frames), std::memory_order_relaxed);
}

void Environment::notifyRateListeners() {
    for (std::size_t i = 0; i < rateListeners.size(); ++i) rateListeners[i]->sampleRateChanged();
}

void Environment::reset() {
    // Stored before the listeners run, so that one reading the reset position gets the new one.
    resetPosition.store(position.load(std::memory_order_relaxed), std::memory_order_relaxed);
    notifyRateListeners();
}

void Environment::setSampleRate(float rate) {
    // A rate from the host outside what audio hardware runs at (NaN included) is refused; the old
    // rate stays.
    if (!(rate >= kMinSampleRate && rate <= kMaxSampleRate)) return;
    const float previous = sampleRate;
    sampleRate = rate;
    // Neighbouring floats at 8000 and above lie further apart than this, so only an identical rate
    // leaves time running.
    if (std::fabs(rate - previous) > 1.1920929e-7f) {
        resetPosition.store(position.load(std::memory_order_relaxed), std::memory_order_relaxed);
        notifyRateListeners();
    }
}

void Environment::addAutoProducer(Producer* producer, std::int32_t order) {
    if (order == 0) {
        autoProducers.insert(autoProducers.begin(), producer);
        ++frontCount;
    } else if (order == 1) {
        // Later nodes go first within their group: order 0 nodes A, B and then order 1 nodes C, D
        // give B, A, D, C.
        autoProducers.insert(autoProducers.begin() + frontCount, producer);
    } else {
        autoProducers.push_back(producer);
    }
}

void Environment::addRateListener(Producer* producer) { rateListeners.push_back(producer); }

void Environment::nodeCreated() {
    ++nodeCount;
    const std::size_t wanted = std::size_t(nodeCount);
    if (wanted > autoProducers.capacity()) {
        // Geometric growth keeps construction of large graphs linear.
        const std::size_t room = wanted < 16 ? 16 : wanted * 2;
        autoProducers.reserve(room);
        rateListeners.reserve(room);
    }
}

void Environment::reserveNodes(std::int32_t extra) {
    const std::size_t wanted = std::size_t(nodeCount) + std::size_t(extra > 0 ? extra : 0);
    if (wanted > autoProducers.capacity()) autoProducers.reserve(wanted);
    if (wanted > rateListeners.capacity()) rateListeners.reserve(wanted);
}

namespace {
// A count rather than a flag, so that closing a nested scope leaves the outer one open.
thread_local std::int32_t detachedScopes = 0;
}

DetachedNodes::DetachedNodes() { ++detachedScopes; }
DetachedNodes::~DetachedNodes() { --detachedScopes; }
bool DetachedNodes::isOpen() { return detachedScopes > 0; }

void Environment::removeAutoProducer(Producer* producer, std::int32_t order) {
    const std::size_t before = autoProducers.size();
    eraseValue(autoProducers, producer);
    // Order 1 nodes are inserted at frontCount, so a count left too high would place them too deep
    // or beyond the end.
    if (order == 0 && autoProducers.size() != before) frontCount -= std::int32_t(before - autoProducers.size());
}

void Environment::removeRateListener(Producer* producer) { eraseValue(rateListeners, producer); }

} // namespace wave

} // namespace dsp
