// A node with several outputs computed together: pulling any output runs produceAll() once per
// block and stamps every output.
#pragma once
#include "dsp/wave/Producer.h"

#include <memory>

namespace dsp {

namespace wave {

class MultiProducer {
public:
    class Output final : public Producer {
    public:
        Output(MultiProducer* parent, std::int32_t index)
            : Producer(parent->environment, true), parent(parent), index(index) {}
        bool produce(AlignedArray<float>* output, std::int32_t frames, std::uint32_t flags) override;
        void sampleRateChanged() override { parent->sampleRateChanged(); }
        void listen() { listenToRate(); }

    private:
        MultiProducer* parent;
        std::int32_t index;
    };

    // [construction]
    MultiProducer(Environment* environment, std::int32_t outputCount);
    MultiProducer(const MultiProducer&) = delete;
    MultiProducer& operator=(const MultiProducer&) = delete;
    virtual ~MultiProducer();

    // Computes every output. buffers[i] is output i's own buffer; an entry of currentOutputs may be
    // pointed at another array instead (pass-through).
    virtual void produceAll(AlignedArray<float>* buffers, std::int32_t frames, std::uint32_t flags) = 0;
    virtual void sampleRateChanged() {}

    Producer* getOutput(std::int32_t i) const { return outputs[i].get(); }
    std::int32_t getOutputCount() const { return outputCount; }
    Environment* getEnvironment() const { return environment; }

protected:
    // Registers (through the first output) for sampleRateChanged().
    void listenToRate() { outputs[0]->listen(); }
    void setCurrentOutput(std::int32_t i, const AlignedArray<float>* array) { currentOutputs[i] = array; }
    // Marks output i constant over this block (every output starts each block not constant).
    void setOutputConstant(std::int32_t i, bool value) { constants[i] = value; }
    const AlignedArray<float>* zeros() const { return environment->getZeroBuffer(); }

private:
    void runAll(std::int32_t frames, std::uint32_t flags);

    Environment* environment;
    std::int32_t outputCount;
    std::unique_ptr<AlignedArray<float>[]> buffers;
    std::unique_ptr<std::unique_ptr<Output>[]> outputs;
    std::unique_ptr<const AlignedArray<float>*[]> currentOutputs;
    std::unique_ptr<bool[]> constants;
};

} // namespace wave

} // namespace dsp
