// Magnitude-matched digital biquads from analog prototype sections.
//
// Each analog section, scaled so that its characteristic frequency is w0 in radians per sample, is
// replaced by a digital biquad whose power equals the analog power at DC and at three match
// frequencies f1, f2, f3, and whose power at Nyquist equals the analog power at the anchor f4.
//
// Coefficient sets: see BiquadCoefficients.h; a cascade's sets are in a row, section k at sets[k].
//
// Allocation-free; runs on the audio thread whenever a band's inputs move.
#pragma once
#include <cstdint>

#include "dsp/AnalogFilterPrototype.h"
#include "dsp/BiquadCoefficients.h"

namespace dsp {

// Match frequencies in radians per sample; f4 = 0 stands for Nyquist.
struct MatchFrequencies {
    double f1 = 0, f2 = 0, f3 = 0, f4 = 0;
};

MatchFrequencies chooseMatchFrequencies(AnalogFilterPrototype& prototype, std::int32_t section);

// Why a fit does not meet every match point exactly (bits of fitMatchedBiquad's result).
enum : std::uint32_t {
    kFitSingular = 1, // the match points give a singular system (equal powers): no resonance term
    kFitFloored = 2,  // the resonance term hit its floor; Nyquist no longer matched
    kFitClipped = 4,  // a squared term came out negative and was clipped to zero
};

// Fits one section; writes its coefficients to out and returns the kFit* bits (0: DC, f1, f2, f3
// and Nyquist matched exactly). The result may be degenerate (see isUsableBiquad):
// designMatchedBiquads screens it before it can reach a filter.
std::uint32_t fitMatchedBiquad(AnalogFilterPrototype::BiquadPrototype& section, double f1, double f2,
                               double f3, BiquadCoefficients& out, double f4);

// True when every coefficient is finite, both poles lie inside the unit circle (by a margin of
// 1e-12 on the stability triangle) and the numerator is not identically zero.
bool isUsableBiquad(const BiquadCoefficients& set);

// Designs every section of a designed and scaled prototype (setScaling(w0, 1 / w0)) into
// sets[k]. A section whose fit is not usable keeps the set it held before when that one
// is usable and meets the section's power at DC, f1, f2, f3 and the anchor more closely than a
// pass-through, else becomes a pass-through (1, 0, 0, 0, 0). Returns the number of sections that
// fell back (0 when every fit was usable). Bit k of suspects is set when section k's fit may leave
// the band's range: a clipped or singular fit of a gain shape, a floored one of a band shape, or,
// in a Bell within 1.5 dB of unity, a fit that moved the section's zeros against its poles.
std::int32_t designMatchedSections(AnalogFilterPrototype& prototype, BiquadCoefficients* sets,
                                   std::uint32_t* suspects = nullptr);

// The top of the audible band in radians per sample: 20 kHz, at most 0.907 pi (20 kHz at 44.1 kHz).
constexpr double kAudibleTop = 2.849517146113191;
inline double audibleTop(double sampleRate) {
    const double w = 2 * 3.141592653589793 * 20000 / sampleRate;
    return w > 0 && w < kAudibleTop ? w : kAudibleTop;
}

// The fidelity screen: false when the band's sets leave the band's range (Bell and shelves:
// between 0 dB and the gain; tilt: within the gain either way; other shapes: at most 0 dB; the
// analog band's own value where that lies outside) by more than 0.45 dB at the points checked:
// the pole and zero frequencies of the suspect sections (bit k: section k) and, when any is
// suspect, half-octave steps around w0. Bands that reach pi / 4 (w0, the upper edge of a band
// shape; every Low Cut) are checked at the top of the band, those that reach 0.3 pi at every
// section and Bells from 0.45 pi on just below w0; bands below w0 = 0.003 at every section and
// around w0; those checked at the top of the band also at top (see audibleTop) when it lies lower;
// narrow Bells crowding Nyquist over four widths below w0, Notches and High Cuts centred near or
// above top over the octave below it. A few dozen evaluations at most, none for most bands;
// allocation-free.
bool isFaithfulBand(AnalogFilterPrototype& prototype, const BiquadCoefficients* sets, std::uint32_t suspects,
                    double top = kAudibleTop);

// The robust design: the bilinear transform of every section, warped to be exact at w0 (at 0.9 pi
// for bands above that). The digital band is the analog band on a warped frequency axis, so it
// never leaves the analog band's range and near-cancelling pole/zero pairs stay near-cancelling.
// Returns the number of sections that became pass-throughs (not usable).
std::int32_t designBilinearBiquads(AnalogFilterPrototype& prototype, BiquadCoefficients* sets);

// The band's design: the matched sections, screened. A band that fails the screen is designed the
// robust way as well, and the robust sets replace the matched ones when they are the better of the
// two over the audible band up to top (see audibleTop): they leave the band's range less and lie no
// farther from the analog band, or both leave the range and they lie closer. Matched sets kept that
// still leave the range the analog band spans, or lie more than 1 dB from it, are refitted section
// by section (the anchor moved to the top of the audible band, the band's errors taken into the
// section's match points, the robust section, a flat one, least-squares fits of the section to
// what the band needs of it and to the analog section alone), where that brings the band closer to
// its range and no farther from the analog band, and leaves the band below the part refitted as it
// was to within 0.1 dB (or 0.5 dB of the analog band). robust, when given, tells whether the sets
// differ from the matched ones. Returns the number of sections that fell back.
std::int32_t designMatchedBiquads(AnalogFilterPrototype& prototype, BiquadCoefficients* sets, bool* robust = nullptr,
                                  double top = kAudibleTop);

} // namespace dsp
