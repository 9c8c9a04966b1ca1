/*
 * Turns a measured difference curve into EQ bands and keeps the model in step with however many of
 * them are wanted. run fits the curve and stores the results; apply can then be called repeatedly
 * with different counts. Result i stays tied to the band number in assigned[i], so moving the
 * count up and down reuses the same bands.
 */
#include "editor/EQMatchBands.h"

#include <cmath>

#include "equaliser/EQBandDesign.h"
#include "equaliser/OrvellaPlugin.h"

using namespace dsp;
using namespace equaliser;

namespace editor {

namespace {

constexpr float kGainFloorDb = -180.0f;

// The "Shape" item of a shape number; a number without an item is taken as Bell.
int shapeItem(std::int32_t shape) {
    for (int i = 0; i < 8; ++i)
        if (EQParameterSet::shapeTable[i] == shape) return i;
    return 0;
}

float gainToDb(float gain) {
    // Written as a negated test so that NaN lands here too, along with zero and negative gains,
    // which have no usable logarithm. The limit is -200 dB, so gains between 1e-10 and 1e-9 still
    // need the clamp below.
    if (!(gain > 1e-10f)) return kGainFloorDb;
    const float db = 20.0f * std::log10(gain);
    return db > kGainFloorDb ? db : kGainFloorDb;
}

} // namespace

EQMatchBands::EQMatchBands(OrvellaPlugin& model) : model(model) {}

void EQMatchBands::run(const float* curve, std::int32_t count, float lowerAxis, float upperAxis, float sampleRate) {
    assigned.clear();
    results.clear();
    suggested = 0;
    // A set fitter bypasses the engine and sees neither the axis limits nor the sample rate.
    if (fitter) {
        fitter(curve, count, results, suggested);
        return;
    }
    engine.lowerAxis = lowerAxis;
    engine.upperAxis = upperAxis;
    engine.lowerFrequencyLimit = kLowestBandFrequency;
    engine.upperFrequencyLimit = kHighestBandFrequency;
    engine.setTargetCurve(curve, count, sampleRate);
    engine.fitBands();
    for (std::int32_t i = 0; i < engine.getBandCount(); ++i) {
        const AnalogFilterPrototype& b = engine.getBand(i);
        results.push_back({b.getPowerScale(), b.getGain(), b.getOrder(), b.getQ(), b.getShape()});
    }
    suggested = engine.getSuggestedCount();
}

std::int32_t EQMatchBands::findFreeBand() const {
    // The state is stored as a float, hence the rounding before the comparison.
    for (std::int32_t i = 0; i < OrvellaParameters::kBandCount; ++i)
        if (std::lround(model.getBand(i)->state.getValue()) == std::int32_t(ItemEnableState::Unused)) return i;
    return -1;
}

void EQMatchBands::writeBand(std::int32_t band, const Result& r) {
    EQParameterSet& s = *model.getBand(band);
    s.state.setValue(float(ItemEnableState::Enabled), 0);
    s.shape.setValue(float(shapeItem(r.shape)), 0);
    s.slope.setValue(float(orderToSlope(r.order)), 0);
    // The model keeps frequency as log2 Hz: 1000 Hz is written as about 9.966.
    s.frequency.setValue(float(std::log(float(r.frequency)) / std::log(2.0)), 0);
    s.gain.setValue(gainToDb(r.gain), 0);
    s.q.setValue(s.q.getFormat().fromProcessingValue(unscaleQForShape(r.shape, r.q)), 0);
    s.stereoPlacement.setValue(float(StereoPlacement::Stereo), 0);
}

// With five bands assigned and n = 3, the first three are rewritten and the last two return to
// Unused. A negative n counts as 0 and so gives everything back.
EQMatchBands::Outcome EQMatchBands::apply(std::int32_t n) {
    Outcome outcome = AllWritten;
    if (n < 0) n = 0;
    if (n > std::int32_t(results.size())) {
        n = std::int32_t(results.size());
        outcome = ResultsCut;
    }
    model.beginUpdate();
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t band;
        if (i < std::int32_t(assigned.size())) {
            band = assigned[std::size_t(i)];
        } else {
            band = findFreeBand();
            if (band < 0) {
                outcome = NoFreeBand;
                // The bands past those written are given back below.
                n = i;
                break;
            }
            assigned.push_back(band);
        }
        // Sets the band to Enabled, which keeps the next findFreeBand from returning it again.
        writeBand(band, results[std::size_t(i)]);
    }
    while (std::int32_t(assigned.size()) > n) {
        model.getBand(assigned.back())->state.setValue(float(ItemEnableState::Unused), 0);
        assigned.pop_back();
    }
    model.endUpdate();
    return outcome;
}

} // namespace editor
