/*
 * Turns a band's shape, slope index, dB gain and display Q into the numbers an analog prototype is
 * designed with, and works out the band's edges. designBandPrototype and computeBandEdges both go
 * through slopeToOrder and scaleQForShape, so design and edges follow one mapping. Nothing is kept
 * between calls; only the prototype passed in is changed.
 */
#include "equaliser/EQBandDesign.h"

#include <cmath>

using namespace dsp;

namespace equaliser {


namespace {

constexpr float kSqrtHalf = 0.70710678f;

bool isShelfLike(std::int32_t shape) {
    return shape == AnalogFilterPrototype::LowShelf || shape == AnalogFilterPrototype::HighShelf ||
           shape == AnalogFilterPrototype::TiltShelf;
}

float clampQ(float q) {
    // The negated test also catches NaN, which would otherwise pass both comparisons.
    if (!(q >= kEQMinimumQ)) return kEQMinimumQ;
    if (q > kEQMaximumQ) return kEQMaximumQ;
    return q;
}

} // namespace

std::int32_t slopeToOrder(std::int32_t shape, std::int32_t slopeIndex) {
    static constexpr std::int32_t orders[kEQSlopeCount] = {1, 2, 3, 4, 5, 6, 8, 12, 16};
    std::int32_t order = slopeIndex >= 0 && slopeIndex < kEQSlopeCount ? orders[slopeIndex] : 2;
    if (AnalogFilterPrototype::isBandShape(shape) && (order & 1)) ++order;
    return order;
}

std::int32_t orderToSlope(std::int32_t order) {
    switch (order) {
    case 1: return 0;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    case 8: return 6;
    case 12: return 7;
    case 16: return 8;
    default: return 1;
    }
}

bool isSlopeAllowedForShape(std::int32_t shape, std::int32_t slopeIndex) {
    if (!AnalogFilterPrototype::isBandShape(shape)) return true;
    // A cut keeps odd orders as they are, so asking for its order shows the slope's own parity
    // before any raising.
    return (slopeToOrder(AnalogFilterPrototype::HighCut, slopeIndex) & 1) == 0;
}

float scaleQForShape(std::int32_t shape, float q) {
    q = clampQ(q);
    if (isShelfLike(shape)) {
        // e runs from 0 to 1 over the Q range: Q 0.025 gives 0.125, Q 1 gives 32^0.5 / 8 = 0.707,
        // Q 40 gives 4.
        const float e = (std::log(q) / std::log(kEQMaximumQ) + 1.0f) * 0.5f;
        return std::pow(32.0f, e) * 0.125f;
    }
    return q * kSqrtHalf;
}

float unscaleQForShape(std::int32_t shape, float q) {
    if (!(q > 0.0f)) return kEQMinimumQ;
    if (isShelfLike(shape)) {
        const float e = (std::log(8.0f * q) / std::log(32.0f) - 0.5f) * 2.0f;
        return std::pow(kEQMaximumQ, e);
    }
    return q / kSqrtHalf;
}

std::pair<float, float> computeBandEdges(float q, float frequency, std::int32_t shape, std::int32_t slopeIndex) {
    if (slopeIndex == 0) q = 1.0f;
    float b = 0.5f / scaleQForShape(shape, q);
    if (shape == AnalogFilterPrototype::Bell || shape == AnalogFilterPrototype::LowShelf ||
        shape == AnalogFilterPrototype::HighShelf) {
        const std::int32_t order = slopeToOrder(shape, slopeIndex);
        b *= 2.0f / float(order) + (shape == AnalogFilterPrototype::Bell ? 1.0f : 0.0f);
    }
    // The factors s - b and s + b multiply to 1, so the edges lie symmetrically about the
    // frequency in octaves. Bell, Q 1, order 2: b = 0.707 * 2 = 1.414, s = 1.732, edges 0.318 and
    // 3.146 times the frequency.
    const float s = std::sqrt(b * b + 1.0f);
    return {(s - b) * frequency, (s + b) * frequency};
}

void designBandPrototype(std::int32_t shape, std::int32_t slopeIndex, float gainDb, float q, double w0,
                         AnalogFilterPrototype& prototype) {
    const float gain = std::exp(gainDb * 0.1151292546497023f);
    prototype.design(shape, slopeToOrder(shape, slopeIndex), scaleQForShape(shape, q), gain, kSqrtHalf, w0, 1.0 / w0);
}

} // namespace equaliser
