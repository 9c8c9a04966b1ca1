// The context of a pull-driven audio graph: block size, sample rate, a block counter that tells each
// node whether its output already belongs to the current block, the position in samples, and the
// lists of nodes that run at the end of every block (auto-run) or hear rate changes.
// [audio] unless noted: everything runs on the thread that processes audio; nothing is locked.
#pragma once
#include "dsp/AlignedArray.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace dsp {

namespace wave {

class Producer;

class Environment {
public:
    static constexpr std::int32_t kBlockSize = 256;

    Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    virtual ~Environment();

    // Starts a new block (piece): every node's output becomes stale.
    void beginBlock() { ++blockCounter; }

    // Runs the auto-run nodes unless bit 0 of flags is set, then moves the position on by frames.
    void advance(std::int32_t frames, std::uint32_t flags);

    // Time restarts here: every rate listener recomputes its rate-dependent state.
    void reset();

    // Makes the current position the reset position without telling the rate listeners: ramps
    // retargeted from here on jump, and those already running finish at their next render.
    void markResetPosition() { resetPosition.store(position.load(std::memory_order_relaxed), std::memory_order_relaxed); }

    static constexpr float kMinSampleRate = 8000.0f;
    static constexpr float kMaxSampleRate = 768000.0f;
    // Stores the rate; a change of more than the float epsilon also restarts time as reset() does.
    // A rate outside kMinSampleRate .. kMaxSampleRate (NaN included) is ignored.
    void setSampleRate(float rate);

    // Order 0 goes to the front (the front group), order 1 right after the front group, any other
    // order at the back.
    void addAutoProducer(Producer* producer, std::int32_t order);
    void addRateListener(Producer* producer);

    std::int32_t getBlockSize() const { return blockSize; }
    // [any] The rate may be read while a graph part is built on another thread.
    float getSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }
    // [any] Both positions may be read while a graph part is built on another thread.
    std::uint64_t getPosition() const { return position.load(std::memory_order_relaxed); }
    std::uint64_t getResetPosition() const { return resetPosition.load(std::memory_order_relaxed); }
    std::uint32_t getBlockCounter() const { return blockCounter; }
    std::int32_t getNodeCount() const { return nodeCount; }

    // Block-size zeros: the output of every node before its first block and of silent nodes.
    // Nobody writes into it.
    const AlignedArray<float>* getZeroBuffer() const { return &zeroBuffer; }

    // [construction] Room in both lists for `extra` nodes beyond those counted so far: nodes built
    // detached (see DetachedNodes) and activated later then register without allocating.
    void reserveNodes(std::int32_t extra);

    const std::vector<Producer*>& getAutoProducers() const { return autoProducers; }
    const std::vector<Producer*>& getRateListeners() const { return rateListeners; }

private:
    friend class Producer;

    void notifyRateListeners();
    // [construction] A new node: keep both lists reserved so registration never allocates later.
    void nodeCreated();
    void removeAutoProducer(Producer* producer, std::int32_t order);
    void removeRateListener(Producer* producer);

    std::int32_t blockSize = kBlockSize;
    std::int32_t nodeCount = 0;
    std::int32_t frontCount = 0;
    std::vector<Producer*> autoProducers;
    std::vector<Producer*> rateListeners;
    std::atomic<std::uint64_t> resetPosition{0};
    std::atomic<std::uint64_t> position{0};
    std::atomic<float> sampleRate{44100.0f};
    std::uint32_t blockCounter = 0;
    AlignedArray<float> zeroBuffer;
};

// While one is open on a thread, nodes constructed on that thread start inactive and leave their
// environment untouched (neither counted nor registered), so a part of a graph can be built on a
// thread other than the audio thread and activated there (Producer::setActive) once it is ready.
class DetachedNodes {
public:
    DetachedNodes();
    ~DetachedNodes();
    DetachedNodes(const DetachedNodes&) = delete;
    DetachedNodes& operator=(const DetachedNodes&) = delete;
    // Whether a scope is open on the calling thread.
    static bool isOpen();
};

} // namespace wave

} // namespace dsp
