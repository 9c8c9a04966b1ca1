// One band of the equaliser as an audio-graph node: a biquad cascade whose coefficients come from
// the band's analog prototype through the matched digital design.
//
// Three ramped inputs (frequency as log2 Hz, gain in dB, display Q) and two plain settings (shape,
// slope). A settled band costs one comparison per block; while an input ramps the band redesigns
// inside the block: the frequency is checked every 4 samples (a move of more than 0.1 octave
// redesigns), every input every 32 samples (any change redesigns). A gain shape within 0.05 dB of
// 0 dB fades its wet signal out linearly, so a 0 dB band passes its input untouched.
//
// [audio] everything but construction; nothing allocates after construction.
#pragma once
#include <cstdint>

#include "dsp/AnalogFilterPrototype.h"
#include "dsp/BiquadFilter.h"
#include "dsp/wave/FloatParameterSource.h"
#include "equaliser/EQBandDesign.h"
#include "foundation/Property.h"

namespace equaliser {

class EQFilter : public dsp::BiquadFilter {
public:
    // 6, 12, 18, 24, 30, 36, 48, 72, 96 dB/oct = order 1, 2, 3, 4, 5, 6, 8, 12, 16.
    enum Slope : std::int32_t {
        Slope6 = 0,
        Slope12 = 1,
        Slope18 = 2,
        Slope24 = 3,
        Slope30 = 4,
        Slope36 = 5,
        Slope48 = 6,
        Slope72 = 7,
        Slope96 = 8,
    };
    static constexpr const char* kSlopeItems =
        "6 dB/oct,12 dB/oct,18 dB/oct,24 dB/oct,30 dB/oct,36 dB/oct,48 dB/oct,72 dB/oct,96 dB/oct";

    // [construction] 1 kHz, 0 dB, Q 1, Bell, 12 dB/oct.
    explicit EQFilter(dsp::wave::Environment* environment);

    void updateCoefficients(std::int32_t frames, Cascade& cascade) override;
    // Redesigns from the cached inputs.
    void redesign();
    void sampleRateChanged() override;
    void unlinkPartner() override;
    void propertyChanged(const void* property) override;

    // The embedded ramps: frequency in log2 Hz [0, 15], gain in dB [-30, 30], Q [0.025, 40].
    dsp::FloatParameterSource& getFrequencySource() { return frequencySource; }
    dsp::FloatParameterSource& getGainSource() { return gainSource; }
    dsp::FloatParameterSource& getQSource() { return qSource; }

    // The inputs as the band reads them; they point at the embedded ramps unless redirected.
    // A null producer restores the embedded ramp.
    void setFrequencyInput(dsp::wave::Producer* p) { frequencyInput = p ? p : &frequencySource; }
    void setGainInput(dsp::wave::Producer* p) { gainInput = p ? p : &gainSource; }
    void setQInput(dsp::wave::Producer* p) { qInput = p ? p : &qSource; }

    const dsp::AnalogFilterPrototype& getPrototype() const { return prototype; }
    const dsp::BiquadCoefficients* getCoefficients() const { return coefficients; }
    std::int32_t getSectionCount() const { return getCascade().getSectionCount(); }
    float getWetGain() const { return wetGain; }
    float getCachedFrequency() const { return cachedFrequency; }
    float getCachedGain() const { return cachedGain; }
    float getCachedQ() const { return cachedQ; }
    // Designs so far (for diagnostics and tests).
    std::uint64_t getDesignCount() const { return designCount; }

private:
    void cacheAndRedesign(float f, float g, float q);
    // Sets the shape and slope designed with and the section count they take.
    void cacheShape(std::int32_t shape, std::int32_t slope);

    dsp::wave::Producer* frequencyInput;
    dsp::FloatParameterSource frequencySource;
    dsp::wave::Producer* gainInput;
    dsp::FloatParameterSource gainSource;
    dsp::wave::Producer* qInput;
    dsp::FloatParameterSource qSource;

public:
    Property<dsp::AnalogFilterPrototype::Shape> shape;
    Property<Slope> slope;

private:
    dsp::AnalogFilterPrototype prototype;
    dsp::BiquadCoefficients coefficients[kMaxSections];
    float cachedFrequency = -1.0f;
    float cachedGain = 0.0f;
    float wetGain = 1.0f;
    float cachedQ = 1.0f;
    std::int32_t cachedShape = dsp::AnalogFilterPrototype::Bell;
    std::int32_t cachedSlope = Slope6;
    std::int32_t cachedSections = 1;
    std::uint64_t designCount = 0;
};

} // namespace equaliser
