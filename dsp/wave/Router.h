// Selects one of its inputs, crossfading linearly over the crossfade time whenever the selection
// changes; once settled the selected input passes through by pointer. [audio]
#pragma once
#include "dsp/wave/Producer.h"
#include "dsp/wave/RampedValue.h"
#include "foundation/Property.h"

#include <memory>
#include <vector>

namespace dsp {

class Router : public wave::Source, public PropertyOwner {
public:
    struct Record {
        explicit Record(wave::Environment* environment) : gain(environment, 1.0f) {}
        RampedValue gain;
        wave::Producer* input = nullptr;
    };

    // [construction] Every gain starts at 1 until the selection or the crossfade time is set.
    Router(wave::Environment* environment, std::int32_t inputCount);
    ~Router() override;

    Property<std::int32_t> selected{this, 0};
    // Milliseconds.
    Property<float> crossfade{this, 20.0f};

    Record& record(std::int32_t i) { return *records[std::size_t(i)]; }
    std::int32_t getRecordCount() const { return std::int32_t(records.size()); }

    bool produce(AlignedArray<float>* output, std::int32_t frames, std::uint32_t flags) override;
    // Any change retargets every gain: 1 for the selected input, 0 for the others.
    void propertyChanged(const void* property) override;

private:
    std::vector<std::unique_ptr<Record>> records;
};

} // namespace dsp
