#pragma once

// Short texts for values (numbers, levels, frequencies, notes, versions) and the reverse.
// All texts are UTF-8; nothing here keeps state, so every function may run on any thread.
// Number parsing and printing do not depend on the C locale.

#include "foundation/VersionNumber.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Nearest integer, halves away from zero (single-precision addition). NaN and values beyond the
// 32-bit range give the range ends (NaN the lower one).
int32_t roundToInt(float x);

// |a - b| <= tolerance, in single precision.
bool approximatelyEqual(float a, float b, float tolerance);

// Byte-wise comparison with ASCII letters folded to lower case: -1, 0 or 1. A prefix is smaller.
int compareNoCase(const std::string& a, const std::string& b);

// Prints value with a printf format holding one floating-point conversion, or with the bounded
// form "*[+]N<conversion>": at most N decimals, one fewer for each power of ten the rounded
// magnitude reaches beyond 10 ("*3f": 5.123, 12.35, 123.5, 1235). +inf gives "INF", -inf and
// NaN give "-INF"; a text that rounds to zero never carries a minus sign. At most 31 characters.
// A format that is not a single floating-point conversion, or whose field width exceeds 31 or
// precision 40, gives an empty text.
std::string formatNumber(double value, const std::string& format);

// Level in dB with at most one decimal: "0.0" for (near) zero and NaN, "-INF" at or below -179.9.
std::string formatDecibels(float db);
// The same with two decimals: "0.00", "%+.2f", "-INF".
std::string formatDecibelsPrecise(float db);

// Frequency in Hz without unit: 3 decimals up to 99.9995, 2 up to 999.995, 1 up to 9999.95, else 0.
std::string formatFrequency(float hz);

// "%d".
std::string intToString(int32_t value);

// Note number (69 = A4 = 440 Hz) as name, octave and cents: "A4 +00", "C4 -40". Notes below 0
// continue downwards ("B-2 +00" for -1).
std::string formatNoteName(float note);
// log2 of a frequency in Hz as a note text.
std::string formatNoteFromLog2Frequency(float log2Hz);
// Reads "A4", "c#", "Eb3+50", "A#5 + 20" (leading blanks allowed; octave 4 when none is given)
// into log2 of the frequency. Returns false and leaves out unchanged when the text is no note.
bool parseNoteToLog2Frequency(const std::string& text, float& out);

// Pieces between commas, empty ones included; a text without a comma is one piece.
void splitAtCommas(const std::string& text, std::vector<std::string>& list);

// Every occurrence of from replaced by to, left to right, never searching inside a replacement.
// An empty search text leaves the text unchanged.
std::string replaceAll(const std::string& text, const std::string& from, const std::string& to);

// Locale-independent readers at the start of a text.
// scanInteger: like "%d": blanks, optional sign, decimal digits; saturates at the 32-bit range.
bool scanInteger(std::string_view text, int32_t& value);
// scanDecimal: optional sign, digits, optional point and fraction, optional exponent, read in double
// precision (no blanks skipped, no "inf"/"nan"). length receives the characters consumed.
bool scanDecimal(std::string_view text, double& value, std::size_t& length);
