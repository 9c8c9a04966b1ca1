/*
 * Feeds a biquad cascade with coefficients that follow three input signals and two settings. Each
 * block, updateCoefficients pulls the inputs, compares them with the cached values of the last
 * design and calls redesign only where they have moved, then appends runs of coefficients and wet
 * gain that together cover the block. The cached values are also the means of invalidation: the
 * other callbacks set the cached frequency to -1, outside the embedded ramp's range, so that the
 * next block designs again.
 */
#include "equaliser/EQFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/MatchedBiquadDesign.h"

using namespace dsp;

namespace equaliser {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr std::int32_t kCheckStep = 4;
constexpr std::int32_t kFullCheckStep = 32;
constexpr float kMaxFrequencyMove = 0.1f; // octaves
constexpr float kFadeGainDb = 0.05f;
constexpr float kMinimumDesignGainDb = 0.01f;

// The negated comparison makes a NaN on either side count as a difference.
bool differs(float a, float b) { return !(std::fabs(a - b) <= kEpsilon); }

} // namespace

EQFilter::EQFilter(wave::Environment* environment)
    : BiquadFilter(environment),
      frequencyInput(&frequencySource),
      frequencySource(environment, 10.0f),
      gainInput(&gainSource),
      gainSource(environment, 0.0f),
      qInput(&qSource),
      qSource(environment, 1.0f),
      shape(nullptr, AnalogFilterPrototype::Bell),
      slope(nullptr, Slope12) {
    frequencySource.ramp.setLimits(0.0f, 15.0f);
    gainSource.ramp.setLimits(-30.0f, 30.0f);
    qSource.ramp.setLimits(kEQMinimumQ, kEQMaximumQ);
    std::fill(coefficients, coefficients + kMaxSections, kBiquadPassThrough);
    Cascade& c = getCascade();
    c.seedMode = SeedMode::FirstSample;
    c.setClearRequest(ClearRequest::ClearToZeros);
    c.completeFade();
    // The cached slope starts at 6 dB/oct while the property starts at 12, so a first block with
    // default settings already takes the shape-change path and asks for a reseed.
    cacheShape(cachedShape, cachedSlope);
}

void EQFilter::cacheShape(std::int32_t newShape, std::int32_t newSlope) {
    cachedShape = newShape;
    cachedSlope = newSlope;
    const std::int32_t order = slopeToOrder(cachedShape, cachedSlope);
    // An odd order needs one extra section for its single pole: order 5 takes 3 sections, order 16
    // takes 8.
    cachedSections = order / 2 + (order & 1);
}

void EQFilter::cacheAndRedesign(float f, float g, float q) {
    cachedFrequency = f;
    cachedGain = g;
    cachedQ = q;
    redesign();
}

void EQFilter::updateCoefficients(std::int32_t frames, Cascade& cascade) {
    auto pull = [frames](wave::Producer* input, FloatParameterSource& own) {
        return input == &own ? own.pullBlock(frames) : wave::pullOutputArray(input, frames, 0);
    };
    const AlignedArray<float>* fa = pull(frequencyInput, frequencySource);
    const AlignedArray<float>* ga = pull(gainInput, gainSource);
    const AlignedArray<float>* qa = pull(qInput, qSource);
    const float* f = fa && !fa->empty() ? fa->data() : nullptr;
    const float* g = ga && !ga->empty() ? ga->data() : nullptr;
    const float* q = qa && !qa->empty() ? qa->data() : nullptr;
    // An input without samples holds the value last designed with.
    const float held[3] = {cachedFrequency, cachedGain, cachedQ};

    if (shape.get() != cachedShape || slope.get() != cachedSlope) {
        // The held values were copied before this line, so an input without samples still supplies
        // its old frequency rather than the -1 marker.
        cachedFrequency = -1.0f;
        cacheShape(shape.get(), slope.get());
        cascade.requestReseed();
    }

    if (cascade.getSectionCount() != cachedSections) cascade.setSectionCount(cachedSections);

    const bool constant = (!f || frequencyInput->isConstant()) && (!g || gainInput->isConstant()) &&
                          (!q || qInput->isConstant());
    // A block with no frames comes here too and appends runs of length zero, but still picks up
    // changed inputs.
    if (constant || frames <= 0) {
        const float f0 = f ? f[0] : held[0];
        const float g0 = g ? g[0] : held[1];
        const float q0 = q ? q[0] : held[2];
        if (differs(f0, cachedFrequency) || differs(g0, cachedGain) || differs(q0, cachedQ))
            cacheAndRedesign(f0, g0, q0);
        cascade.appendCoefficients(std::uint32_t(std::max(frames, 0)), coefficients);
        cascade.appendGain(std::uint32_t(std::max(frames, 0)), wetGain);
        return;
    }

    std::int32_t appended = 0;
    std::int32_t pending = 0;
    // The block is cut into runs wherever a redesign happens. With 64 frames, a steady frequency
    // and a ramping gain, designs fall at samples 0 and 32: the second appends 32 samples with the
    // old coefficients, and the rest goes out after the loop.
    for (std::int32_t i = 0; i < frames; i += kCheckStep) {
        const float fi = f ? f[i] : held[0];
        const float gi = g ? g[i] : held[1];
        const float qi = q ? q[i] : held[2];
        const bool full = (i % kFullCheckStep) == 0 &&
                          (differs(fi, cachedFrequency) || differs(gi, cachedGain) || differs(qi, cachedQ));
        // The cached frequency is log2 Hz, so the plain difference is already in octaves.
        if (full || std::fabs(fi - cachedFrequency) > kMaxFrequencyMove) {
            // The finished run must be appended before cacheAndRedesign overwrites the
            // coefficients and wet gain it was computed with.
            if (pending > 0) {
                cascade.appendCoefficients(std::uint32_t(pending), coefficients);
                cascade.appendGain(std::uint32_t(pending), wetGain);
                appended += pending;
            }
            cacheAndRedesign(fi, gi, qi);
            pending = 0;
        }
        pending += kCheckStep;
    }
    // The last run is counted from the frames left, not from pending, which overshoots when the
    // block is not a multiple of 4: for 30 frames pending reaches 32.
    cascade.appendCoefficients(std::uint32_t(frames - appended), coefficients);
    cascade.appendGain(std::uint32_t(frames - appended), wetGain);
}

void EQFilter::redesign() {
    ++designCount;
    wetGain = 1.0f;
    float designGain = cachedGain;
    if (AnalogFilterPrototype::isGainShape(cachedShape)) {
        const float a = std::fabs(cachedGain);
        if (a < kFadeGainDb) {
            // The fade meets full level at its edge: 0.05 dB gives 1, 0.025 dB gives 0.5 and 0 dB
            // gives 0. Below 0.01 dB the design gain is held at 0.01 dB with its sign kept, while
            // the wet gain goes on falling.
            wetGain = 20.0f * a;
            if (a < kMinimumDesignGainDb) designGain = cachedGain >= 0.0f ? kMinimumDesignGainDb : -kMinimumDesignGainDb;
        }
    }
    // The 1 Hz floor bounds the design frequency from below whatever the input delivers. An input
    // of 10 means 1024 Hz, or w0 = 0.134 at 48 kHz.
    const double hz = std::max(1.0, std::exp(std::numbers::ln2 * double(cachedFrequency)));
    const float w0 = float(hz * 2.0 * std::numbers::pi / double(environment->getSampleRate()));
    designBandPrototype(cachedShape, cachedSlope, designGain, cachedQ, w0, prototype);
    designMatchedBiquads(prototype, coefficients, nullptr, audibleTop(environment->getSampleRate()));
}

void EQFilter::sampleRateChanged() {
    BiquadFilter::sampleRateChanged();
    cachedFrequency = -1.0f;
    cachedGain = 0.0f;
    cachedQ = 1.0f;
    // Any band not set to a 6 dB/oct bell will then see a shape change in its next block, which
    // also requests a reseed; the -1 above covers that one remaining case.
    cacheShape(AnalogFilterPrototype::Bell, Slope6);
}

void EQFilter::unlinkPartner() {
    BiquadFilter::unlinkPartner();
    cachedFrequency = -1.0f;
    // Caching the current shape and slope keeps the next block from seeing a shape change, so it
    // redesigns without requesting a reseed.
    cacheShape(shape.get(), slope.get());
}

void EQFilter::propertyChanged(const void* property) {
    BiquadFilter::propertyChanged(property);
    // An enabled band starts from a fresh design; disabling leaves the cache as it is.
    if (property == &enabled && enabled.get()) cachedFrequency = -1.0f;
}

} // namespace equaliser
