/*
 * Turns a band's parameters into an analog prototype and from it supplies powers, the analog
 * response and the response of matched biquads, bin by bin. update designs the prototype first,
 * then the biquads, and empties the caches. createSources and rebuild together replace the two
 * response sources, and the processor's responseEpoch marks each change. Bins outside the
 * processor's tables count as unity gain.
 */
#include "equaliser/BandResponse.h"

#include "dsp/MatchedBiquadDesign.h"
#include "equaliser/EQBandDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace dsp;

namespace equaliser {

namespace {

// A power that rounding took below zero (or NaN) is no power: 0.
float nonNegativePower(float p) { return p > 0.0f ? p : 0.0f; }

// Walks bins firstBin.. of count: each run inside the omega table goes to inside(omegas, outIndex, n)
// at once (four-wide where aligned); a bin outside it to outside(outIndex).
template <typename Inside, typename Outside>
void forTableRuns(const AlignedArray<float>& omegas, std::int32_t firstBin, std::int32_t count, Inside inside,
                  Outside outside) {
    // With a table of 8, firstBin -2 and count 12, outside gets indices 0 and 1, inside gets one
    // run of 8 from index 2, and outside gets 10 and 11.
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t bin = firstBin + i;
        if (bin >= 0 && bin < omegas.size()) {
            const std::int32_t n = std::min(count - i, omegas.size() - bin);
            inside(omegas.data() + bin, i, n);
            // One less than the run, because the loop adds the last step itself.
            i += n - 1;
        } else {
            outside(i);
        }
    }
}

} // namespace

OrvellaProcessor::BandResponse::BandResponse(OrvellaProcessor* processor, EQParameterSet* set)
    : bandPower(kAnalysisPoints), set(set), processor(processor) {
    // Unity power holds until the first update that runs with the band enabled and auto gain on.
    for (std::int32_t i = 0; i < kAnalysisPoints; ++i) bandPower[i] = 1.0f;
}

void OrvellaProcessor::BandResponse::computePowers(std::int32_t firstBin, float* out, std::int32_t count) {
    forTableRuns(
        processor->getBinOmegas(), firstBin, count,
        [&](const float* omegas, std::int32_t i, std::int32_t n) {
            prototype.getMagnitudes(omegas, out + i, n);
            for (std::int32_t j = i; j < i + n; ++j) out[j] = nonNegativePower(out[j]);
        },
        [&](std::int32_t i) { out[i] = 1.0f; });
}

FrequencyResponseSource::Complex OrvellaProcessor::BandResponse::AnalogResponse::computeResponse(std::int32_t bin) {
    Complex h;
    // Goes through the range version, so single bins and ranges follow the same rules.
    computeResponses(bin, &h, 1);
    return h;
}

void OrvellaProcessor::BandResponse::AnalogResponse::computeResponses(std::int32_t firstBin, Complex* out,
                                                                     std::int32_t count) {
    forTableRuns(
        processor->getBinOmegas(), firstBin, count,
        [&](const float* omegas, std::int32_t i, std::int32_t n) { prototype.getResponses(omegas, out + i, n); },
        [&](std::int32_t i) { out[i] = Complex(1.0f, 0.0f); });
}

OrvellaProcessor::BandResponse::BiquadResponse::BiquadResponse(OrvellaProcessor* processor,
                                                               AnalogFilterPrototype& prototype, std::int32_t bins)
    : CachedDiscreteFrequencyResponseSource(processor->getResponseMapping(), bins), processor(processor),
      prototype(prototype) {
    // The sections pass the signal unchanged until redesign fills them. The prototype is held by
    // reference, so it must outlive this object.
    for (BiquadCoefficients& set : sections) set = kBiquadPassThrough;
}

// Reads the shared prototype, so it must run after designBandPrototype has written the new design.
void OrvellaProcessor::BandResponse::BiquadResponse::redesign() {
    designMatchedBiquads(prototype, sections, nullptr, audibleTop(processor->getEnvironment()->getSampleRate()));
}

void OrvellaProcessor::BandResponse::BiquadResponse::computeResponses(std::int32_t firstBin, Complex* out,
                                                                     std::int32_t count) {
    const AlignedArray<double>& c = processor->getBinCosines();
    const AlignedArray<double>& s = processor->getBinSines();
    const std::int32_t sectionCount = std::min(prototype.getSectionCount(), std::int32_t(BiquadFilter::kMaxSections));
    // The table path needs the whole range inside the sine and cosine tables, and those no longer
    // than the omega table, beyond which bins are unity. The 64-bit sum keeps firstBin + count
    // from overflowing.
    if (firstBin >= 0 && count >= 0 && std::int64_t(firstBin) + count <= c.size() && c.size() <= processor->getBinOmegas().size()) {
        BiquadFilter::computeResponses(sections, sectionCount, c.data() + firstBin, s.data() + firstBin, out, count);
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) out[i] = computeResponse(firstBin + i);
}

FrequencyResponseSource::Complex OrvellaProcessor::BandResponse::BiquadResponse::computeResponse(std::int32_t bin) {
    const AlignedArray<float>& omegas = processor->getBinOmegas();
    if (bin < 0 || bin >= omegas.size()) return Complex(1.0f, 0.0f);
    const std::int32_t count = std::min(prototype.getSectionCount(), std::int32_t(BiquadFilter::kMaxSections));
    const AlignedArray<double>& c = processor->getBinCosines();
    const AlignedArray<double>& s = processor->getBinSines();
    // Bins past the cosine table but still within the omega table are worked out from the angle
    // itself.
    if (bin < c.size()) return BiquadFilter::computeResponse(sections, count, c[bin], s[bin]);
    return BiquadFilter::computeResponse(sections, count, double(omegas[bin]));
}

float OrvellaProcessor::BandResponse::getDesignGain() const { return set->gain.getValue() * set->gain.gainScale.get(); }

// Fills the caller's pointers and leaves the sources in use untouched until rebuild swaps them.
void OrvellaProcessor::BandResponse::createSources(std::int32_t bins, std::unique_ptr<AnalogResponse>& analog,
                                                  std::unique_ptr<BiquadResponse>& biquad) {
    analog = std::make_unique<AnalogResponse>(processor, prototype, bins);
    biquad = std::make_unique<BiquadResponse>(processor, prototype, bins);
}

// After the swaps the caller's pointers own the old sources. From epoch 7, version becomes 8 here,
// then 9 in update if the band is enabled; otherwise it stays 8 and the new biquads still pass the
// signal unchanged.
void OrvellaProcessor::BandResponse::rebuild(std::unique_ptr<AnalogResponse>& analog,
                                            std::unique_ptr<BiquadResponse>& biquad) {
    ++processor->responseEpoch;
    version = processor->responseEpoch;
    analogResponse.swap(analog);
    biquadResponse.swap(biquad);
    update();
}

void OrvellaProcessor::BandResponse::update() {
    // Raised before the early return, so switching a band off counts as a change too.
    ++processor->responseEpoch;
    if (set->state.getEnumValue() != ItemEnableState::Enabled) return;
    const float q = knobToQ(set->q.getValue());
    const double hz = std::exp2(double(set->frequency.getValue()));
    // Angle per sample: 1000 Hz at 48000 Hz gives about 0.1309.
    const float w0 = float(hz * 2.0 * std::numbers::pi / double(processor->getEnvironment()->getSampleRate()));
    designBandPrototype(set->shape.getEnumValue(), std::int32_t(set->slope.getEnumValue()), getDesignGain(), q, w0,
                        prototype);
    // These powers are computed only while auto gain is on; with it off, bandPower keeps its
    // earlier contents.
    if (processor->globals.autoGain.getEnumValue() != AutoGainMode::Off) {
        prototype.getMagnitudes(processor->analysisOmegas.data(), bandPower.data(), kAnalysisPoints);
        for (std::int32_t i = 0; i < kAnalysisPoints; ++i) bandPower[i] = nonNegativePower(bandPower[i]);
    }
    version = processor->responseEpoch;
    if (analogResponse) analogResponse->resetCache();
    if (biquadResponse) {
        // The new sections go in before the cache is emptied, so values cached afterwards come
        // from the new design.
        biquadResponse->redesign();
        biquadResponse->resetCache();
    }
}

} // namespace equaliser
