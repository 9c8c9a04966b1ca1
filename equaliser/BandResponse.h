#pragma once
#include "dsp/AlignedArray.h"
#include "dsp/AnalogFilterPrototype.h"
#include "dsp/BiquadFilter.h"
#include "dsp/FrequencyResponseSource.h"
#include "equaliser/EQParameterSet.h"
#include "equaliser/OrvellaProcessor.h"

#include <cstdint>
#include <memory>

namespace equaliser {

// One band's analog prototype, designed from its parameters, and its power at the analysis points.
class OrvellaProcessor::BandResponse {
public:
    // The prototype's complex response on the kernel's bins (Natural Phase).
    class AnalogResponse : public dsp::CachedDiscreteFrequencyResponseSource {
    public:
        AnalogResponse(OrvellaProcessor* processor, dsp::AnalogFilterPrototype& prototype)
            : dsp::CachedDiscreteFrequencyResponseSource(processor->getResponseMapping()), processor(processor),
              prototype(prototype) {}
        // Cached on `bins` bins (built before the mapping has the grid).
        AnalogResponse(OrvellaProcessor* processor, dsp::AnalogFilterPrototype& prototype, std::int32_t bins)
            : dsp::CachedDiscreteFrequencyResponseSource(processor->getResponseMapping(), bins), processor(processor),
              prototype(prototype) {}
        Complex computeResponse(std::int32_t bin) override;
        void computeResponses(std::int32_t firstBin, Complex* out, std::int32_t count) override;

    private:
        OrvellaProcessor* processor;
        dsp::AnalogFilterPrototype& prototype;
    };

    // The response of the digital sections the band filter runs (Natural Phase).
    class BiquadResponse : public dsp::CachedDiscreteFrequencyResponseSource {
    public:
        BiquadResponse(OrvellaProcessor* processor, dsp::AnalogFilterPrototype& prototype);
        BiquadResponse(OrvellaProcessor* processor, dsp::AnalogFilterPrototype& prototype, std::int32_t bins);
        Complex computeResponse(std::int32_t bin) override;
        void computeResponses(std::int32_t firstBin, Complex* out, std::int32_t count) override;
        // Redesigns the sections from the prototype, as the band filter does.
        void redesign();

    private:
        OrvellaProcessor* processor;
        dsp::AnalogFilterPrototype& prototype;
        dsp::BiquadCoefficients sections[dsp::BiquadFilter::kMaxSections];
    };

    BandResponse(OrvellaProcessor* processor, EQParameterSet* set);

    // Replaces the response sources with the given ones (those of the path being installed; the
    // old ones are left in their place), then updates.
    void rebuild(std::unique_ptr<AnalogResponse>& analog, std::unique_ptr<BiquadResponse>& biquad);
    // Zero-phase powers of the prototype on kernel bins firstBin .. firstBin + count - 1 (Linear
    // Phase); 1 outside the bin table. Computed on every call: a rebuild evaluates each band once
    // per bin anyway, and a cache per band would hold a kernel's worth of bins for each of them.
    void computePowers(std::int32_t firstBin, float* out, std::int32_t count);
    AnalogResponse* getAnalogResponse() const { return analogResponse.get(); }
    BiquadResponse* getBiquadResponse() const { return biquadResponse.get(); }
    // The band gain the prototype is designed with: the gain the band filter receives, "Gain" times
    // "Gain Scale".
    float getDesignGain() const;

    // Redesigns an enabled band's prototype; refreshes its powers while "Auto Gain" is on. A band
    // that is not enabled keeps its last values.
    void update();

    const dsp::AlignedArray<float>& getBandPower() const { return bandPower; }
    const dsp::AnalogFilterPrototype& getPrototype() const { return prototype; }
    // Changes whenever the band's responses do.
    std::uint64_t getVersion() const { return version; }

    // [any] New Natural Phase sources for this band, cached on `bins` bins; the band itself is
    // left alone.
    void createSources(std::int32_t bins, std::unique_ptr<AnalogResponse>& analog,
                       std::unique_ptr<BiquadResponse>& biquad);

private:
    std::unique_ptr<AnalogResponse> analogResponse;
    dsp::AlignedArray<float> bandPower;
    std::unique_ptr<BiquadResponse> biquadResponse;
    EQParameterSet* set;
    OrvellaProcessor* processor;
    dsp::AnalogFilterPrototype prototype;
    std::uint64_t version = 0;
};

} // namespace equaliser
