// The bands of one EQ Match: runs the fit on a measured difference curve, keeps the results and
// writes the first n of them into free bands of the model, remembering which bands it took so
// that a smaller n (or 0) gives them back. [ui]
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "equaliser/EQMatchEngine.h"

namespace equaliser { class OrvellaPlugin; }

namespace editor {

class EQMatchBands {
public:
    // One fitted band: centre frequency (Hz), linear gain, filter order, design q and the
    // model's shape number.
    struct Result {
        double frequency = 1000.0;
        float gain = 1.0f;
        std::int32_t order = 2;
        float q = 0.70710678f;
        std::int32_t shape = dsp::AnalogFilterPrototype::Bell;
    };

    // What the last apply() met: all asked bands written, fewer results than asked, or no free
    // band left (which wins over the former).
    enum Outcome : std::int32_t { AllWritten = 0, ResultsCut = 1, NoFreeBand = 2 };

    // Replaces the engine's fit: fills the results (best first) and the suggested count.
    using Fitter = std::function<void(const float* curve, std::int32_t count, std::vector<Result>& results,
                                      std::int32_t& suggested)>;

    explicit EQMatchBands(equaliser::OrvellaPlugin& model);

    // Forgets the assigned bands (they stay in the model) and fits the curve: count dB values
    // from 2^lowerAxis to 2^upperAxis Hz, measured at sampleRate.
    void run(const float* curve, std::int32_t count, float lowerAxis, float upperAxis, float sampleRate);

    // Writes results 0 .. n-1 into the assigned bands, taking free bands as needed, and returns
    // the assigned bands past n to Unused (last first); one update batch of the model.
    Outcome apply(std::int32_t n);

    // The bands stay as they are and belong to the user from now on.
    void release() { assigned.clear(); }

    // The first band whose state is Unused, or -1.
    std::int32_t findFreeBand() const;

    const std::vector<std::int32_t>& getAssignedBands() const { return assigned; }
    const std::vector<Result>& getResults() const { return results; }
    std::int32_t getSuggestedCount() const { return suggested; }
    equaliser::EQMatchEngine& getEngine() { return engine; }

    // Lowest and highest frequency a fitted band may take, Hz.
    static constexpr float kLowestBandFrequency = 10.0f;
    static constexpr float kHighestBandFrequency = 30000.0f;

    Fitter fitter;

private:
    void writeBand(std::int32_t band, const Result& result);

    equaliser::OrvellaPlugin& model;
    equaliser::EQMatchEngine engine;
    std::vector<Result> results;
    std::vector<std::int32_t> assigned;
    std::int32_t suggested = 0;
};

} // namespace editor
