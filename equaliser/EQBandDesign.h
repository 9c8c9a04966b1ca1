// Band shape maths shared by the band filter, the parameter model, EQ Match, the display responses
// and the editor: slopes and orders, the Q mapping of each shape, band edges, and the analog
// prototype of one band.
//
// Slope index 0..8 = 6, 12, 18, 24, 30, 36, 48, 72, 96 dB/oct = order 1, 2, 3, 4, 5, 6, 8, 12, 16.
// Bell, Band Pass and Notch only have even orders.
//
// Q: the band's display Q spans [0.025, 40] (1 is the neutral value). The prototype's design q is
// Q * sqrt(0.5) for most shapes, and a logarithmic map onto [0.125, 4] for the shelves and the tilt.
//
// Pure functions; allocation-free, usable on any thread.
#pragma once
#include <cstdint>
#include <utility>

#include "dsp/AnalogFilterPrototype.h"

namespace equaliser {

constexpr std::int32_t kEQSlopeCount = 9;
constexpr float kEQMinimumQ = 0.025f;
constexpr float kEQMaximumQ = 40.0f;

// Filter order of a slope index; an index outside 0..8 gives 2. Odd orders are raised by one for
// the band shapes (Bell, Band Pass, Notch).
std::int32_t slopeToOrder(std::int32_t shape, std::int32_t slopeIndex);

// Slope index of an order; orders without a slope of their own (2 included) give index 1.
std::int32_t orderToSlope(std::int32_t order);

// False only for the odd-order slopes (6, 18, 30 dB/oct) of the band shapes.
bool isSlopeAllowedForShape(std::int32_t shape, std::int32_t slopeIndex);

// Display Q -> design q. Q outside [0.025, 40] (or NaN) is taken at the nearest end of that range.
float scaleQForShape(std::int32_t shape, float q);
// Design q -> display Q (the inverse of scaleQForShape). A non-positive q gives the smallest Q.
float unscaleQForShape(std::int32_t shape, float q);

// Lower and upper edge of a band, in the unit of frequency.
std::pair<float, float> computeBandEdges(float q, float frequency, std::int32_t shape, std::int32_t slopeIndex);

// Designs the band's analog prototype and places its characteristic frequency at w0 (the caller's
// frequency unit: radians per sample for the digital design, Hz for displays).
void designBandPrototype(std::int32_t shape, std::int32_t slopeIndex, float gainDb, float q, double w0,
                         dsp::AnalogFilterPrototype& prototype);

} // namespace equaliser
