// Nodes of the audio graph. A producer computes one block of single-precision samples when it is
// pulled and the environment's block counter says its output is stale; a node feeding several
// consumers therefore runs once per block. Buffers hold the environment's block size, 16-byte
// aligned and padded to whole groups of four.
//
// Flags passed down a pull: bit 0 = compute nothing stale, use outputs as they stand (auto-run
// nodes of order 1 and 2 run so); bit 1 = an auto-run node of the front group runs again.
#pragma once
#include "dsp/AlignedArray.h"
#include "dsp/wave/Environment.h"

#include <cstdint>

namespace dsp {

namespace wave {

// Links a node to its environment.
class Component {
public:
    explicit Component(Environment* environment) : environment(environment) {}
    Environment* getEnvironment() const { return environment; }

protected:
    Environment* environment;
};

class Producer : public Component {
public:
    // [construction] With noBuffer set the node has no own buffer and must point its current output
    // at arrays owned elsewhere. Inside a DetachedNodes scope the node starts inactive.
    explicit Producer(Environment* environment, bool noBuffer = false);
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;
    virtual ~Producer();

    // Produces into the own buffer; the base calls produce().
    virtual void process(std::int32_t frames, std::uint32_t flags);
    // Computes one block. Returns whether every sample of the output holds one repeated value.
    virtual bool produce(AlignedArray<float>* output, std::int32_t frames, std::uint32_t flags) = 0;
    // Recomputes rate-dependent state; called for rate listeners on every reset and rate change.
    virtual void sampleRateChanged() {}

    // Runs the node at the end of every block in the given order (0 front group, 1 right after it,
    // other values at the back).
    void setAutoProcess(std::int32_t order);
    // An inactive node is in neither list; activation re-registers it (and tells a rate listener
    // the current rate at once).
    void setActive(bool active);
    bool isActive() const { return active; }
    bool isAutoProcess() const { return autoRun; }
    std::int32_t getAutoOrder() const { return order; }

    // The pull rule: a stale output is produced (unless bit 0 of flags is set), then returned.
    const AlignedArray<float>* getOutput(std::int32_t frames, std::uint32_t flags) {
        pull(frames, flags);
        return currentOutput;
    }
    const float* getOutputData(std::int32_t frames, std::uint32_t flags) {
        pull(frames, flags);
        return currentOutput ? currentOutput->data() : nullptr;
    }

    // A tag a node class may set so that nodes of its kind recognise each other without a type
    // query; 0 for any other node.
    std::uint8_t getNodeKind() const { return nodeKind; }

    // This block's output as it stands, without pulling.
    const AlignedArray<float>* getCurrentOutput() const { return currentOutput; }
    bool isConstant() const { return (constant & 1) != 0; }
    std::uint32_t getStamp() const { return stamp; }
    AlignedArray<float>* getOwnBuffer() { return ownBuffer; }

protected:
    // Registers for sampleRateChanged() on every reset and rate change.
    void listenToRate();
    // Points this block's output elsewhere (pass-through, or the shared zero buffer).
    void setCurrentOutput(const AlignedArray<float>* output) { currentOutput = output; }
    void setConstant(bool value) { constant = value ? 1 : 0; }
    void setNodeKind(std::uint8_t kind) { nodeKind = kind; }
    const AlignedArray<float>* zeros() const { return environment->getZeroBuffer(); }
    // Whether the output still belongs to an earlier block.
    bool isStale() const { return stamp != environment->getBlockCounter(); }
    // For a node that found its output standing without a run: this block's output, constant,
    // stamped as produced (what run() leaves after a produce() that returned true).
    void markHeld(const AlignedArray<float>* output) {
        currentOutput = output;
        constant = 1;
        stamp = environment->getBlockCounter();
    }
    // For a node whose block another node of its kind computed: this block's output, not constant,
    // stamped as produced.
    void markProduced(const AlignedArray<float>* output) {
        currentOutput = output;
        constant = 0;
        stamp = environment->getBlockCounter();
    }

private:
    friend class Environment;
    friend class MultiProducer;

    void pull(std::int32_t frames, std::uint32_t flags) {
        if (stamp != environment->getBlockCounter() && !(flags & 1)) run(frames, flags);
    }
    // Produces into the own buffer and stamps the node with the current block.
    void run(std::int32_t frames, std::uint32_t flags);
    void unregister();

    AlignedArray<float>* ownBuffer = nullptr;
    std::int32_t order = 0;
    std::int32_t constant = 0;
    bool active = true;
    bool autoRun = false;
    bool rateListener = false;
    std::uint8_t nodeKind = 0;
    std::uint32_t stamp = 0;
    const AlignedArray<float>* currentOutput;
};

// A producer without an audio input (parameter sources, mixers, meters).
class Source : public Producer {
public:
    using Producer::Producer;
};

// Pulls a holder's output: the array, or null when there is no producer.
inline const AlignedArray<float>* pullOutputArray(Producer* input, std::int32_t frames, std::uint32_t flags) {
    return input ? input->getOutput(frames, flags) : nullptr;
}
// Pulls a holder's samples: null when there is no producer or it has no output.
inline const float* pullOutput(Producer* input, std::int32_t frames, std::uint32_t flags) {
    return input ? input->getOutputData(frames, flags) : nullptr;
}

// The input side of a filter. The mask is ANDed with the flags a filter runs with before it pulls
// its input; with bit 0 clear (mask 2) the input is pulled even when the filter runs with bit 0 set.
class Consumer {
public:
    explicit Consumer(Producer* input = nullptr, std::uint32_t flagsMask = 3) : input(input), flagsMask(flagsMask) {}
    void setInput(Producer* producer) { input = producer; }
    Producer* getInput() const { return input; }
    std::uint32_t getFlagsMask() const { return flagsMask; }

protected:
    Producer* input;
    std::uint32_t flagsMask;
};

// A producer with one audio input: produce() pulls the input and hands its array to filter().
class FilterBase : public Producer, public Consumer {
public:
    explicit FilterBase(Environment* environment, bool noBuffer = false, std::uint32_t flagsMask = 3)
        : Producer(environment, noBuffer), Consumer(nullptr, flagsMask) {}

    bool produce(AlignedArray<float>* output, std::int32_t frames, std::uint32_t flags) override;
    // input is the input's current output, or null without an input. Returns whether the output is
    // constant.
    virtual bool filter(const AlignedArray<float>* input, AlignedArray<float>* output, std::int32_t frames,
                        std::uint32_t flags) = 0;
};

class Filter : public FilterBase {
public:
    using FilterBase::FilterBase;
};

// Feeds host audio into the graph: copies from a pointer into the host's buffer, which the
// framework sets for each piece together with the number of samples it may read.
class Input : public Source {
public:
    explicit Input(Environment* environment) : Source(environment) {}

    // The next samples to take; at most count of them are read. Past them, and without a source,
    // the input produces silence.
    void setSource(const float* samples, std::int32_t count) {
        source = samples;
        remaining = count;
    }
    const float* getSource() const { return source; }
    std::int32_t getRemaining() const { return remaining; }

    bool produce(AlignedArray<float>* output, std::int32_t frames, std::uint32_t flags) override;

private:
    const float* source = nullptr;
    std::int32_t remaining = 0;
};

} // namespace wave

} // namespace dsp
