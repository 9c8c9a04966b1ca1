// EQ Match: fits up to 24 equaliser bands to a measured spectrum difference.
//
// The curve is given in dB on a log2 frequency axis (point k of n lies at
// 2^(lowerAxis + k (upperAxis - lowerAxis) / (n - 1)) Hz). Each pass of the fit tries a fixed family
// of candidates -- low and high cuts of orders 1..8, one shelf, and bells of orders 2..8 at the
// eight largest peaks of what is still unmatched -- tunes each by one-dimensional searches, keeps
// the one with the smallest mean-square error over the points up to Nyquist and subtracts its
// response. The fit stops when nothing improves the match or when the band limit is reached.
//
// A chosen band is an analog prototype: its shape (Bell, Low/High Shelf, Low/High Cut), its order,
// its design q (1/sqrt(2) for a display Q of 1), its linear gain and its frequency in Hz (the
// prototype's power scale).
//
// Owned and run by the editor's EQ Match panel on the window thread [ui]; a fit runs to completion
// in the calling thread.
#pragma once
#include <cstdint>
#include <vector>

#include "dsp/AlignedArray.h"
#include "dsp/AnalogFilterPrototype.h"
#include "foundation/Property.h"

namespace equaliser {

class EQMatchEngine {
public:
    EQMatchEngine();
    virtual ~EQMatchEngine();

    EQMatchEngine(const EQMatchEngine&) = delete;
    EQMatchEngine& operator=(const EQMatchEngine&) = delete;

    // Highest and lowest frequency a candidate may take, Hz.
    Property<float> upperFrequencyLimit;
    // log2 of the frequency of the curve's last point.
    Property<float> upperAxis;
    // Most bands to place.
    Property<int> bandLimit;
    Property<float> lowerFrequencyLimit;
    // log2 of the frequency of the curve's first point.
    Property<float> lowerAxis;

    // Takes a copy of the difference curve (dB, n points on the current axis) for a fit at the
    // given sample rate. Refused (false, and the engine holds no curve afterwards, so a fit places
    // nothing) when there are fewer than 2 points, the axis is empty or not finite, the sample
    // rate is not positive, or a value is not finite.
    bool setTargetCurve(const float* values, std::int32_t count, float sampleRate);

    // Fits bands to the current residual. Starts from an empty band list; afterwards the chosen
    // bands, the suggested count and the residual hold the results.
    void fitBands();

    bool hasCurve() const { return pointCount > 0; }
    std::int32_t getPointCount() const { return pointCount; }
    // Points at or below Nyquist, which the error covers.
    std::int32_t getUsablePoints() const { return usablePoints; }
    const float* getResidual() const { return residual.data(); }
    const float* getPointFrequencies() const { return pointFrequencies.data(); }

    std::int32_t getBandCount() const { return std::int32_t(chosenBands.size()); }
    const dsp::AnalogFilterPrototype& getBand(std::int32_t i) const { return chosenBands[std::size_t(i)]; }
    // How many of the chosen bands are worth using.
    std::int32_t getSuggestedCount() const { return suggestedCount; }

    // The candidates of the last pass and their errors, in the order tried.
    std::int32_t getCandidateCount() const { return std::int32_t(candidates.size()); }
    const dsp::AnalogFilterPrototype& getCandidate(std::int32_t i) const { return candidates[std::size_t(i)]; }
    float getCandidateError(std::int32_t i) const { return candidateErrors[std::size_t(i)]; }

    // Nearest curve point of a frequency (Hz), clamped to the curve.
    std::int32_t getPointIndex(float frequency) const;
    // Mean residual (dB) over the points from the index of f1 up to, not including, that of f2.
    float getMeanBetween(float f1, float f2) const;
    // Mean square of the residual minus the candidate's response (dB) over the usable points;
    // without a candidate, the mean square of the residual.
    double measureError(dsp::AnalogFilterPrototype* candidate);

private:
    enum Value { Frequency = 0, FrequencyWithGain = 1, Gain = 2, Q = 3 };

    float getTargetGainAt(std::int32_t index) const;
    void updatePrefixSums();
    void subtractResponse(dsp::AnalogFilterPrototype& band);
    void findPeaks();
    void setCandidateValue(dsp::AnalogFilterPrototype& c, std::int32_t which, double value);
    double optimizeCandidate(dsp::AnalogFilterPrototype& c, std::int32_t which, double low, double high);
    void addCutCandidate(std::int32_t order);
    void addShelfCandidate(std::int32_t order);
    void addBellCandidate(std::int32_t point, std::int32_t order);
    void redesign(dsp::AnalogFilterPrototype& c, float q, float gain);

    dsp::AlignedArray<float> residual;
    dsp::AlignedArray<float> pointFrequencies;
    std::int32_t suggestedCount = 0;
    std::int32_t usablePoints = 0;
    std::vector<float> candidateErrors;
    std::vector<dsp::AnalogFilterPrototype> candidates;
    std::vector<dsp::AnalogFilterPrototype> chosenBands;
    dsp::AlignedArray<float> work;
    std::vector<float> prefixSums;

    // The curve's size and the axis it was given on.
    std::int32_t pointCount = 0;
    float curveLowerAxis = 0;
    float curveUpperAxis = 0;
    std::vector<std::int32_t> peaks;
};

} // namespace equaliser
