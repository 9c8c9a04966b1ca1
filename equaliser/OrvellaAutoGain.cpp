// The automatic gain: the inverse of the band curve's loudness-weighted average magnitude over the
// analysis points.
#include "equaliser/OrvellaProcessor.h"

#include "equaliser/BandResponse.h"
#include "equaliser/OrvellaChannelGraph.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace dsp;

namespace equaliser {

namespace {

// Corner points of a piecewise linear curve, paired by index with kWeights. The frequencies must
// rise strictly, since loudnessWeight searches them in order and divides by their differences.
constexpr float kWeightFrequencies[8] = {10.0f, 20.0f, 30.0f, 60.0f, 90.0f, 6250.0f, 18000.0f, 20000.0f};
constexpr float kWeights[8] = {0.0f, 0.035f, 0.2f, 0.85f, 1.0f, 1.0f, 0.4f, 0.0f};

// Filled by the first processor; lives to the end of the process.
float weightingTable[OrvellaProcessor::kAnalysisPoints];

// Log2 of 20 Hz, about 4.3219. These three constants depend on each other in order: the step is
// computed from the two ends.
const float kAnalysisStart = float(std::log(20.0) / std::log(2.0));
const float kAnalysisEnd = float(std::log(20000.0) / std::log(2.0));
// The factor is 1/512, so a step is about 0.0195 octave and point 256 lies near 632 Hz, the
// geometric middle of the range.
const float kAnalysisStep = (kAnalysisEnd - kAnalysisStart) * 0.001953125f;

} // namespace

float OrvellaProcessor::analysisFrequency(std::int32_t i) { return float(i) * kAnalysisStep + kAnalysisStart; }

float OrvellaProcessor::loudnessWeight(float hz) {
    // Written as a negated comparison so that NaN also gets weight 0.
    if (!(hz > 10.0f) || hz > 20000.0f) return 0.0f;
    // Finds the segment whose upper corner is k. For 45 Hz, k stops at 3 (60 Hz), giving 0.2 +
    // 15/30 * 0.65 = 0.525.
    std::int32_t k = 1;
    while (k < 7 && kWeightFrequencies[k] < hz) ++k;
    return kWeights[k - 1] +
           (hz - kWeightFrequencies[k - 1]) / (kWeightFrequencies[k] - kWeightFrequencies[k - 1]) * (kWeights[k] - kWeights[k - 1]);
}

const float* OrvellaProcessor::getWeightingTable() { return weightingTable; }

// Equals 10^-1.5, about 0.0316 or -30 dB, which caps the make-up gain at about +30 dB.
float OrvellaProcessor::autoGainFloor() { return float(std::exp(-3.4538776394910693)); }

// Must run before computeAutoGain, because the table starts out as zeros. Scaling the weights to a
// sum of 1 makes a flat curve average to 1, and so to unity gain.
void OrvellaProcessor::createSharedObjects() {
    double sum = 0.0;
    for (std::int32_t i = 0; i < kAnalysisPoints; ++i) {
        const float hz = float(std::exp(double(analysisFrequency(i)) * std::numbers::ln2));
        weightingTable[i] = loudnessWeight(hz);
        sum += double(weightingTable[i]);
    }
    const double scale = sum > 0.0 ? 1.0 / sum : 0.0;
    for (std::int32_t i = 0; i < kAnalysisPoints; ++i) weightingTable[i] = float(double(weightingTable[i]) * scale);
}

// Stores radians per sample, about 0.1309 for 1 kHz at 48 kHz, so it has to run again after a
// sample rate change.
void OrvellaProcessor::updateFrequencyTable() {
    const double rate = double(getEnvironment()->getSampleRate());
    for (std::int32_t i = 0; i < kAnalysisPoints; ++i) {
        const double hz = std::exp(double(analysisFrequency(i)) * std::numbers::ln2);
        analysisOmegas[i] = float(2.0 * hz * std::numbers::pi / rate);
    }
}

// Mode 1 ignores stereo placement and treats each enabled band as acting on everything; mode 2
// looks at the channels separately once an enabled band is not Stereo.
float OrvellaProcessor::computeAutoGain() {
    const std::int32_t mode = std::int32_t(globals.autoGain.getEnumValue());
    if (mode == 0) return 1.0f;
    float* combined = combinedPower.data();
    bool oneSided = false;
    if (mode == 2 && getChannelCount() >= 2) {
        for (std::int32_t k = 0; k < kBandCount && !oneSided; ++k)
            oneSided = isBandEnabled(k) && getBand(k)->stereoPlacement.getEnumValue() != StereoPlacement::Stereo;
    }
    if (oneSided) {
        orvellaChannels[0]->multiplyBandPowers(combined);
        float* scratch = powerScratch.data();
        for (std::int32_t c = 1; c < getChannelCount() && c < 2; ++c) {
            orvellaChannels[c]->multiplyBandPowers(scratch);
            // Keeps the louder of the first two channels at each point, so a boost on one side
            // alone still lowers the gain.
            for (std::int32_t i = 0; i < kAnalysisPoints; ++i) combined[i] = std::max(combined[i], scratch[i]);
        }
    } else {
        // Bands in series multiply, so the product starts at 1; with no band enabled the curve
        // stays flat.
        for (std::int32_t i = 0; i < kAnalysisPoints; ++i) combined[i] = 1.0f;
        for (std::int32_t k = 0; k < kBandCount; ++k) {
            if (!isBandEnabled(k)) continue;
            const float* power = bandResponses[k]->getBandPower().data();
            for (std::int32_t i = 0; i < kAnalysisPoints; ++i) combined[i] *= power[i];
        }
    }
    // Four partial sums advance together, so kAnalysisPoints must be a multiple of 4 or the last
    // step would read past the arrays.
    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (std::int32_t i = 0; i < kAnalysisPoints; i += 4)
        for (std::int32_t j = 0; j < 4; ++j) sums[j] += magnitudeOfPower(combined[i + j]) * weightingTable[i + j];
    const float sum = sums[0] + ((sums[1] + sums[2]) + sums[3]);
    const float floor = autoGainFloor();
    if (!(sum >= floor)) return 1.0f / floor;
    // A curve with magnitude 2 throughout averages to 2 and returns 0.5.
    return 1.0f / sum;
}

} // namespace equaliser
