// Sums any number of inputs, each through its own ramped gain. Gains of exactly 0 skip an input
// without pulling it; a single input at gain 1 passes through by pointer. [audio]
#pragma once
#include "dsp/wave/FloatParameterSource.h"
#include "dsp/wave/Producer.h"
#include "foundation/Property.h"

#include <memory>
#include <vector>

namespace dsp {

class Mixer : public wave::Source, public PropertyOwner {
public:
    struct Record {
        explicit Record(wave::Environment* environment) : source(environment, 1.0f) {}
        // The gain's producer: the record's own source unless pointed elsewhere.
        wave::Producer* gainInput = &source;
        FloatParameterSource source;
        wave::Producer* input = nullptr;
    };

    // [construction] No inputs; set inputCount to add records.
    explicit Mixer(wave::Environment* environment);
    ~Mixer() override;

    // [construction] Records beyond the count are destroyed; new ones have gain 1 and no input.
    Property<std::int32_t> inputCount{this, 0};

    Record& record(std::int32_t i) { return *records[std::size_t(i)]; }
    std::int32_t getRecordCount() const { return std::int32_t(records.size()); }

    bool produce(AlignedArray<float>* output, std::int32_t frames, std::uint32_t flags) override;
    void propertyChanged(const void* property) override;

private:
    std::vector<std::unique_ptr<Record>> records;
};

} // namespace dsp
