/*
 * Converts single values between scales by plain arithmetic, keeping no state between calls. The
 * taper pair runs one interpolation over two shared tables, swapped for the inverse. The fader
 * pair shares one knee constant, so both directions switch from square law to decibels at the same
 * gain.
 */
#include "dsp/Mapping.h"

#include <cmath>
#include <numbers>

namespace dsp {

namespace {

constexpr int kTaperPoints = 9;
// Both tables must stay strictly increasing: each serves as the divisor's axis in one direction.
constexpr float kTaperX[kTaperPoints] = {0.0f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 1.0f};
constexpr float kTaperY[kTaperPoints] = {0.0f,         0.3f, 0.4f, 7.0f / 15.0f, 0.5f,
                                         8.0f / 15.0f, 0.6f, 0.7f, 1.0f};

float interpolate(float v, const float* from, const float* to) {
    // Negated so that NaN also returns 0; values past the last point fall out of the loop to 1.
    if (!(v > 0.0f)) return 0.0f;
    for (int i = 1; i < kTaperPoints; ++i) {
        if (v <= from[i]) return to[i - 1] + (v - from[i - 1]) / (from[i] - from[i - 1]) * (to[i] - to[i - 1]);
    }
    return 1.0f;
}

// ln(10^(-21.6/20)): the gain at the knee of the fader, a fifth of the way up.
constexpr double kFaderKneeLog = -2.4867918757295118;
// ln(10) / 20: decibels to natural-log gain.
constexpr double kDbToLog = 0.1151292546497023;

} // namespace

float mapDisplayTaper(float x) { return interpolate(x, kTaperX, kTaperY); }

float unmapDisplayTaper(float y) { return interpolate(y, kTaperY, kTaperX); }

float toLog2(float x) { return float(double(std::log(x)) / std::numbers::ln2); }

float fromLog2(float x) { return float(std::exp(double(x) * std::numbers::ln2)); }

float faderToGain(float position) {
    float t = (position + 1.0f) * 0.5f;
    if (!(t > 0.0f)) return 0.0f; // bottom of the travel, below it, or not a number
    if (t > 1.0f) t = 1.0f;
    if (t < 0.2f) {
        const float s = 5.0f * t;
        return float(std::exp(kFaderKneeLog)) * (s * s);
    }
    // The slope is 72 dB per unit of t: position 0 gives t = 0.5 and 0.3 * 72 - 21.6 = 0 dB. At t
    // = 0.2 it meets the square law's end.
    const float db = (t - 0.2f) * 57.6f * 1.25f - 21.6f;
    return float(std::exp(double(db) * kDbToLog));
}

float gainToFader(float gain) {
    const float knee = float(std::exp(kFaderKneeLog));
    float t;
    if (gain >= knee) {
        float db = kMinimumDb;
        if (gain > 1e-10f) {
            const float d = 20.0f * std::log10(gain);
            if (d > kMinimumDb) db = d;
        }
        // 0.8 * 0.017361112 is 1/72, undoing the slope in faderToGain.
        t = (db + 21.6f) * 0.8f * 0.017361112f + 0.2f;
        if (t > 1.0f) t = 1.0f; // louder than the top of the travel
    } else if (gain > 0.0f) {
        t = std::sqrt(gain / knee) * 0.2f;
    } else {
        t = 0.0f; // silence, a negative gain or not a number
    }
    return 2.0f * t - 1.0f;
}

float dbToGain(float db) { return float(std::exp(double(db) * kDbToLog)); }

float gainToDb(float gain) {
    // Keeps zero, negative and NaN gains away from the logarithm.
    if (gain > 1e-10f) {
        const float d = 20.0f * std::log10(gain);
        return d > kMinimumDb ? d : kMinimumDb;
    }
    return kMinimumDb;
}

float octavesToSemitones(float octaves) { return octaves * 12.0f; }

float semitonesToOctaves(float semitones) { return semitones * 0.083333336f; }

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (double m = 2.0;; m += 2.0) {
        const double r = x / m;
        // Builds each series term from the last: x = 2 adds 1, then 0.25.
        term *= r * r;
        sum += term;
        // Negated so that a NaN term ends the loop too.
        if (!(term > sum * 1e-9)) break;
    }
    return sum;
}

} // namespace dsp
