/*
 * Lets one computation feed several outputs that are pulled separately. A pull on a stale output
 * passes through Producer::run() to Output::produce() and on to runAll(), which calls produceAll()
 * and then publishes all results under the same stamp.
 */
#include "dsp/wave/MultiProducer.h"

namespace dsp {

namespace wave {

// There is at least one output, since listenToRate() registers through outputs[0].
MultiProducer::MultiProducer(Environment* environment, std::int32_t outputCount)
    : environment(environment), outputCount(outputCount < 1 ? 1 : outputCount) {
    buffers.reset(new AlignedArray<float>[this->outputCount]);
    outputs.reset(new std::unique_ptr<Output>[this->outputCount]);
    currentOutputs.reset(new const AlignedArray<float>*[this->outputCount]);
    constants.reset(new bool[this->outputCount]());
    for (std::int32_t i = 0; i < this->outputCount; ++i) {
        buffers[i].resize(environment->getBlockSize());
        outputs[i].reset(new Output(this, i));
        currentOutputs[i] = environment->getZeroBuffer();
    }
}

MultiProducer::~MultiProducer() = default;

bool MultiProducer::Output::produce(AlignedArray<float>*, std::int32_t frames, std::uint32_t flags) {
    parent->runAll(frames, flags);
    // Producer::process() stores this result as the constant flag, so it has to repeat what
    // runAll() has just set.
    return parent->constants[index];
}

void MultiProducer::runAll(std::int32_t frames, std::uint32_t flags) {
    // Undoes the previous block's redirections and constant marks, so produceAll() only has to set
    // what differs.
    for (std::int32_t i = 0; i < outputCount; ++i) {
        currentOutputs[i] = &buffers[i];
        constants[i] = false;
    }
    produceAll(buffers.get(), frames, flags);
    const std::uint32_t counter = environment->getBlockCounter();
    for (std::int32_t i = 0; i < outputCount; ++i) {
        outputs[i]->currentOutput = currentOutputs[i];
        outputs[i]->setConstant(constants[i]);
        outputs[i]->stamp = counter;
    }
}

} // namespace wave

} // namespace dsp
