// Scalar mappings between stored parameter values and what the DSP or the display needs.
// Each forward function has an inverse; they are handed around as pairs of function pointers.
#pragma once

namespace dsp {

// A value mapping as stored by parameter units and knobs.
using MappingFunction = float (*)(float);

// Piecewise-linear display taper over a nine-point table; input and result are fractions 0..1.
float mapDisplayTaper(float x);
float unmapDisplayTaper(float y);

// log2 of a positive value (Hz) and its inverse 2^x.
float toLog2(float x);
float fromLog2(float x);

// Output fader position -1..1 to linear gain: silence at -1, a square-law fade up to -21.6 dB over the
// lowest fifth of the travel, then linear in dB up to +36 dB at +1. Positions outside -1..1 are held
// at the ends.
float faderToGain(float position);
float gainToFader(float gain);

// Decibels and linear gain; gainToDb never goes below -180 dB.
float dbToGain(float db);
float gainToDb(float gain);
constexpr float kMinimumDb = -180.0f;

float octavesToSemitones(float octaves);
float semitonesToOctaves(float semitones);

// Modified Bessel function of the first kind, order 0 (for the Kaiser window).
double besselI0(double x);

} // namespace dsp
