/*
 * Fits a short list of filter bands to a target curve in dB by greedy subtraction. setTargetCurve
 * stores the curve as the residual and must succeed before fitBands has anything to do. Each round
 * of fitBands proposes cuts, a shelf and bells, tunes each proposal against the residual, keeps
 * the one with the lowest mean square error and subtracts its response, so the next round works on
 * what is left. The prefix sums and the peak list describe the residual of the current round and
 * are rebuilt after every subtraction.
 */
#include "equaliser/EQMatchEngine.h"

#include <algorithm>
#include <cmath>

#include "dsp/VectorMath.h"
#include "equaliser/EQBandDesign.h"

using namespace dsp;

namespace equaliser {


namespace {

constexpr float kSqrtHalf = 0.70710678f;
constexpr double kLn2 = 0.69314718055994530942;
constexpr std::int32_t kMaxPeaks = 8;
// Slopes tried for a cut; each entry costs a full frequency search per round.
constexpr std::int32_t kCutOrders[] = {1, 2, 3, 4, 6, 8};
// Even orders only, as bells have no odd ones.
constexpr std::int32_t kBellOrders[] = {2, 4, 6, 8};

float log2Of(float hz) { return float(double(std::log(hz)) / kLn2); }
float pow2Of(double x) { return float(std::exp(kLn2 * x)); }

// 20 log10 x, never below -180.
double decibelsOf(double x) {
    // Zero, negative values and NaN all end at the floor, so no infinity reaches the residual.
    if (!(x > 1e-10)) return -180.0;
    return std::max(20.0 * std::log10(x), -180.0);
}

} // namespace

EQMatchEngine::EQMatchEngine()
    : upperFrequencyLimit(nullptr, 20000.0f),
      upperAxis(nullptr, log2Of(20000.0f)),
      bandLimit(nullptr, 24),
      lowerFrequencyLimit(nullptr, 20.0f),
      lowerAxis(nullptr, log2Of(20.0f)) {}

EQMatchEngine::~EQMatchEngine() = default;

bool EQMatchEngine::setTargetCurve(const float* values, std::int32_t count, float sampleRate) {
    const float lower = lowerAxis.get();
    const float upper = upperAxis.get();
    // The spacing divides by count - 1 and the index lookup by upper - lower, hence at least two
    // points and a range above zero. One non-finite value rejects the whole curve.
    bool usable = values != nullptr && count >= 2 && std::isfinite(lower) && std::isfinite(upper) &&
                  upper > lower && std::isfinite(sampleRate) && sampleRate > 0.0f;
    for (std::int32_t i = 0; usable && i < count; ++i) usable = std::isfinite(values[i]);
    if (!usable) {
        residual.free();
        pointFrequencies.free();
        work.free();
        prefixSums.clear();
        // With no points left, fitBands clears its results and returns at once.
        pointCount = 0;
        usablePoints = 0;
        return false;
    }

    residual.free();
    pointFrequencies.free();
    work.free();
    residual.resize(count);
    pointFrequencies.resize(count);
    work.resize(count);
    std::copy(values, values + count, residual.data());
    // The count and both axis ends must be set before getPointIndex is called below. The ends are
    // copied so that later changes to the axis properties don't shift a curve already loaded.
    pointCount = count;
    curveLowerAxis = lower;
    curveUpperAxis = upper;

    const float f0 = pow2Of(lower);
    const float step = (upper - lower) / float(count - 1);
    // Points are evenly spaced in octaves, so neighbours share one frequency ratio; it is
    // multiplied up in double to keep rounding from building up over many points.
    const double ratio = double(pow2Of(double(lower + step))) / double(f0);
    double f = f0;
    for (std::int32_t k = 0; k < count; ++k) {
        pointFrequencies[k] = float(f);
        f *= ratio;
    }

    // The nearest point to Nyquist counts itself, unless it lies above Nyquist.
    const float nyquist = sampleRate * 0.5f;
    // Example: 1001 points from 20 Hz to 20 kHz at a 32 kHz rate. Nyquist is 16 kHz, nearest index
    // 968 at about 16034 Hz. That is above Nyquist, so points 0 to 967 are usable and the rest
    // repeat the value at 967.
    const std::int32_t nearest = getPointIndex(nyquist);
    std::int32_t m = nearest + 1;
    if (pointFrequencies[nearest] > nyquist) m = nearest;
    m = std::max(m, 1);
    usablePoints = m;
    for (std::int32_t k = m; k < count; ++k) residual[k] = residual[m - 1];
    return true;
}

// Index of the point nearest to a frequency, measured on the log axis; frequencies off the curve
// give its first or last point.
std::int32_t EQMatchEngine::getPointIndex(float frequency) const {
    if (pointCount <= 0) return 0;
    const float x = log2Of(frequency);
    float idx = (x - curveLowerAxis) * float(pointCount - 1) / (curveUpperAxis - curveLowerAxis);
    if (!(idx >= 0.0f)) return 0; // NaN and -inf included
    if (idx > float(pointCount - 1)) return pointCount - 1;
    idx += 0.5f;
    return std::min(std::int32_t(idx), pointCount - 1);
}

// Mean of the residual from the point at f1 up to, but not including, the point at f2. An empty
// range gives 0, which the cut and shelf proposals read as nothing to correct.
float EQMatchEngine::getMeanBetween(float f1, float f2) const {
    const std::int32_t i1 = getPointIndex(f1);
    const std::int32_t i2 = getPointIndex(f2);
    if (i2 <= i1 || prefixSums.size() < std::size_t(pointCount) + 1) return 0.0f;
    return (prefixSums[std::size_t(i2)] - prefixSums[std::size_t(i1)]) / float(i2 - i1);
}

float EQMatchEngine::getTargetGainAt(std::int32_t index) const {
    // Limits the gain to the 30 dB either way that the gain search also allows, about 0.032 to
    // 31.6 as a factor.
    const float db = std::clamp(residual[index], -30.0f, 30.0f);
    return std::exp(db * 0.1151292546497023f);
}

// Entry k holds the sum of the first k residual values, so a range mean takes one subtraction.
// Must run after each change to the residual and before the cut and shelf proposals.
void EQMatchEngine::updatePrefixSums() {
    prefixSums.resize(std::size_t(pointCount) + 1);
    double sum = 0.0;
    prefixSums[0] = 0.0f;
    for (std::int32_t k = 0; k < pointCount; ++k) {
        sum += residual[k];
        prefixSums[std::size_t(k) + 1] = float(sum);
    }
}

// Mean squared difference in dB between the residual and a candidate over the usable points. With
// no candidate it is the error of adding no band, the figure a candidate has to beat.
double EQMatchEngine::measureError(AnalogFilterPrototype* candidate) {
    const std::int32_t m = usablePoints;
    if (m <= 0) return 0.0;
    const float* r = residual.data();
    // Four running sums keep the double-precision accumulation from serialising the loop.
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    std::int32_t i = 0;
    if (candidate) {
        float* w = work.data();
        candidate->getMagnitudes(pointFrequencies.data(), w, m);
        linearToDecibels(w, w, m);
        for (; i + 4 <= m; i += 4)
            for (std::int32_t j = 0; j < 4; ++j) {
                // The prototype's magnitudes are treated as powers, so their 20 log10 value is
                // halved: a power of 4 reads 12.04 dB and counts as 6.02 dB.
                const double d = w[i + j] * -0.5f + r[i + j];
                sums[j] += d * d;
            }
        for (; i < m; ++i) {
            const double d = w[i] * -0.5f + r[i];
            sums[0] += d * d;
        }
    } else {
        for (; i + 4 <= m; i += 4)
            for (std::int32_t j = 0; j < 4; ++j) sums[j] += double(r[i + j]) * double(r[i + j]);
        for (; i < m; ++i) sums[0] += double(r[i]) * double(r[i]);
    }
    return ((sums[0] + sums[1]) + (sums[2] + sums[3])) / double(m);
}

void EQMatchEngine::subtractResponse(AnalogFilterPrototype& band) {
    // Runs over all points, not just the usable ones, because the range means and the peak search
    // also read those above Nyquist.
    for (std::int32_t k = 0; k < pointCount; ++k) {
        const double d = decibelsOf(band.getMagnitude(pointFrequencies[k]));
        residual[k] = float(residual[k] - 0.5 * d);
    }
}

// Lists local maxima of the residual's absolute value between 20 Hz and 20 kHz, largest first, so
// dips count as well as bumps. A curve still rising at the end of the range adds no peak there.
void EQMatchEngine::findPeaks() {
    peaks.clear();
    const std::int32_t i0 = getPointIndex(20.0f);
    const std::int32_t i1 = getPointIndex(20000.0f);
    float previous = 0.0f;
    bool rising = false;
    for (std::int32_t i = i0; i < i1; ++i) {
        const float a = std::fabs(residual[i]);
        if (a >= previous) {
            rising = true;
        } else if (rising) {
            // The peak is the last point before the fall, so a flat top gives its right end:
            // values 1, 3, 3, 2 give the third point.
            peaks.push_back(i - 1);
            rising = false;
        }
        previous = a;
    }
    const float* r = residual.data();
    std::sort(peaks.begin(), peaks.end(),
              [r](std::int32_t a, std::int32_t b) { return std::fabs(r[a]) > std::fabs(r[b]); });
}

void EQMatchEngine::redesign(AnalogFilterPrototype& c, float q, float gain) {
    c.design(c.getShape(), c.getOrder(), q, gain, c.getQ2());
}

void EQMatchEngine::setCandidateValue(AnalogFilterPrototype& c, std::int32_t which, double value) {
    switch (which) {
    case Frequency:
        c.setScaling(value, 1.0 / value);
        break;
    case FrequencyWithGain:
        c.setScaling(value, 1.0 / value);
        // The gain is read again from the curve at each frequency tried, so the bell follows the
        // residual's height as it moves.
        redesign(c, c.getQ(), getTargetGainAt(getPointIndex(float(value))));
        break;
    case Gain:
        redesign(c, c.getQ(), float(value));
        break;
    default:
        redesign(c, float(value), c.getGain());
        break;
    }
}

// Steps downwards from the upper bound by a factor; a worse point becomes the new lower bound and
// the next pass restarts one step above the best point with the square root of the factor.
double EQMatchEngine::optimizeCandidate(AnalogFilterPrototype& c, std::int32_t which, double low, double high) {
    // Callers may pass bounds far too wide; they are cut down here to the engine's frequency
    // limits, to 30 dB either way as a linear gain, or to the design q range of the shape.
    switch (which) {
    case Frequency:
    case FrequencyWithGain:
        low = std::max(low, double(lowerFrequencyLimit.get()));
        high = std::min(high, double(upperFrequencyLimit.get()));
        break;
    case Gain:
        low = std::max(low, std::pow(10.0, -30.0 / 20.0));
        high = std::min(high, std::exp(3.4538776394910693));
        break;
    default:
        low = std::max(low, double(scaleQForShape(c.getShape(), kEQMinimumQ)));
        high = std::min(high, double(scaleQForShape(c.getShape(), kEQMaximumQ)));
        break;
    }

    setCandidateValue(c, which, high);
    double anchor = high;
    double anchorError = measureError(&c);
    double best = anchor;
    double bestError = anchorError;
    double s = 0.5;
    // The factor goes 0.5, 0.707, 0.841 and so on to 0.989, at most seven passes. Example with the
    // best value near 6000: the first pass tries 20000, 10000, 5000 and 2500, which is worse, so
    // the second restarts at 10000 with 0.707 and a lower bound of 2500.
    while (s < 0.99) {
        best = anchor;
        bestError = anchorError;
        double x = s * best;
        while (x > low) {
            setCandidateValue(c, which, x);
            const double e = measureError(&c);
            if (e > bestError) {
                low = x;
                // When the worse point and the anchor differ by no more than 0.01 in error, the
                // curve is flat enough; a factor of 1 ends the outer loop.
                if (std::fabs(e - anchorError) <= 0.01) s = 1.0;
                break;
            }
            // The anchor trails one step above the best point, because the minimum may lie on
            // either side of that point.
            anchor = best;
            anchorError = bestError;
            best = x;
            bestError = e;
            x *= s;
        }
        s = std::sqrt(s);
    }
    // The candidate still holds the last value tried, often a worse one, so the best value is set
    // again before returning.
    setCandidateValue(c, which, best);
    return bestError;
}

void EQMatchEngine::addCutCandidate(std::int32_t order) {
    const float fL = pow2Of(curveLowerAxis);
    const float mL = getMeanBetween(fL, 2.0f * fL);
    const float mH = getMeanBetween(15000.0f, 20000.0f);
    // A cut is proposed only if the lowest octave or the 15 to 20 kHz range averages -6 dB or
    // less; the lower of the two decides which end is cut.
    if (std::min(mL, mH) > -6.0f) return;
    const std::int32_t shape = mL < mH ? AnalogFilterPrototype::LowCut : AnalogFilterPrototype::HighCut;
    AnalogFilterPrototype c(shape, order, kSqrtHalf, 1.0f, kSqrtHalf);
    // The bounds are wide open here; optimizeCandidate narrows them to the frequency limits.
    const double error = optimizeCandidate(c, Frequency, -100.0, 1000000.0);
    candidates.push_back(c);
    candidateErrors.push_back(float(error));
}

void EQMatchEngine::addShelfCandidate(std::int32_t order) {
    const float fL = pow2Of(curveLowerAxis);
    const float mL = getMeanBetween(fL, 2.0f * fL);
    const float mH = getMeanBetween(15000.0f, 20000.0f);
    std::int32_t shape = AnalogFilterPrototype::HighShelf;
    float m = mH;
    if (std::fabs(mL) > std::fabs(mH)) {
        shape = AnalogFilterPrototype::LowShelf;
        m = mL;
    }
    // The end with the larger mean, up or down, gets the shelf, but a mean under 1 dB is not worth
    // one. The gain is fixed from that mean and only the frequency is searched.
    if (std::fabs(m) < 1.0f) return;
    AnalogFilterPrototype c(shape, order, kSqrtHalf, std::exp(m * 0.1151292546497023f), kSqrtHalf);
    const double error = optimizeCandidate(c, Frequency, -100.0, 1000000.0);
    candidates.push_back(c);
    candidateErrors.push_back(float(error));
}

// Fits a bell at one peak in four steps: Q, then frequency with gain, then gain, then Q again.
// Each later step is undone if it ends worse than the one before, so the error carried forward
// never grows between steps.
void EQMatchEngine::addBellCandidate(std::int32_t point, std::int32_t order) {
    AnalogFilterPrototype c(AnalogFilterPrototype::Bell, order, kSqrtHalf, getTargetGainAt(point), kSqrtHalf);
    const double fk = pointFrequencies[point];
    c.setScaling(fk, 1.0 / fk);
    const double e1 = optimizeCandidate(c, Q, -100.0, 1000000.0);

    // Frequency within the bell's edges, the gain following the curve.
    const double f = c.getPowerScale();
    // The edges use h = 1/q at every order. For a design q of 2, h = 0.5 and r = 1.118, so the
    // search covers 0.618 to 1.618 times the peak frequency.
    const double h = 1.0 / scaleQForShape(AnalogFilterPrototype::Bell,
                                          unscaleQForShape(AnalogFilterPrototype::Bell, c.getQ()));
    const double r = std::sqrt(h * h + 1.0);
    double e2 = optimizeCandidate(c, FrequencyWithGain, f * (r - h), f * (r + h));
    if (e2 > e1) {
        c.setScaling(f, 1.0 / f);
        redesign(c, c.getQ(), getTargetGainAt(getPointIndex(float(f))));
        e2 = e1;
    }

    const float g = c.getGain();
    // The gain is linear, so half to double means about 6 dB down or up from the value found so
    // far.
    double e3 = optimizeCandidate(c, Gain, 0.5 * g, 2.0 * g);
    if (e3 > e2) {
        redesign(c, c.getQ(), g);
        e3 = e2;
    }

    const float q = c.getQ();
    double e4 = optimizeCandidate(c, Q, 0.5 * q, 2.0 * q);
    if (e4 > e3) {
        redesign(c, q, c.getGain());
        e4 = e3;
    }
    candidates.push_back(c);
    candidateErrors.push_back(float(e4));
}

void EQMatchEngine::fitBands() {
    chosenBands.clear();
    suggestedCount = 0;
    candidates.clear();
    candidateErrors.clear();
    if (bandLimit.get() <= 0 || pointCount <= 0) return;

    while (true) {
        candidates.clear();
        candidateErrors.clear();
        // Sums first, then the cut and shelf proposals that read them; likewise the peaks must be
        // found before the bells are placed.
        updatePrefixSums();
        for (std::int32_t order : kCutOrders) addCutCandidate(order);
        addShelfCandidate(2);
        findPeaks();
        const std::int32_t peakCount = std::min(kMaxPeaks, std::int32_t(peaks.size()));
        for (std::int32_t p = 0; p < peakCount; ++p)
            for (std::int32_t order : kBellOrders) addBellCandidate(peaks[std::size_t(p)], order);

        // The earliest of equal errors wins; an error that is not a number never does.
        std::int32_t best = -1;
        for (std::int32_t i = 0; i < std::int32_t(candidates.size()); ++i) {
            const float e = candidateErrors[std::size_t(i)];
            if (std::isfinite(e) && (best < 0 || e < candidateErrors[std::size_t(best)])) best = i;
        }
        if (best < 0) break;
        const float bestError = candidateErrors[std::size_t(best)];
        const float e0 = float(measureError(nullptr));
        // Stops when the best candidate doesn't lower the error, so a band that gains nothing is
        // never added.
        if (e0 <= bestError) break;

        AnalogFilterPrototype& band = candidates[std::size_t(best)];
        // Equality means every band so far has counted. Once one bell fails the test the two
        // numbers part for good, so suggestedCount is the length of the leading run of worthwhile
        // bands.
        if (suggestedCount == std::int32_t(chosenBands.size())) {
            bool counts = true;
            if (band.getShape() == AnalogFilterPrototype::Bell) {
                const double level = decibelsOf(band.getGain());
                // Weak, narrow bells fail: 3 dB at a design q of 4 gives 0.75 and counts, 1 dB at
                // the same q gives 0.25 and doesn't.
                counts = std::fabs(level) / band.getQ() > 0.5;
            }
            if (counts) ++suggestedCount;
        }
        chosenBands.push_back(band);
        subtractResponse(chosenBands.back());
        if (std::int32_t(chosenBands.size()) >= bandLimit.get()) break;
    }
}

} // namespace equaliser
