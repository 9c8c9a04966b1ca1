/*
 * Turns frequencies into bins and back on a shared grid, and answers requests for a filter's
 * response at those bins from caches that fill on demand. On a miss the subclass's compute method
 * is called, and a single bin's result is kept only where it extends the bins already held. The
 * complex source tracks a prefix from bin 0 plus one separate run, the magnitude source just a
 * prefix. Caches do not follow the mapping by themselves, so resetCache has to run after a change
 * to the grid or the filter.
 */
#include "dsp/FrequencyResponseSource.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dsp {

namespace {

constexpr std::int32_t roundUp4(std::int64_t n) { return std::int32_t((n + 3) & ~std::int64_t(3)); }

} // namespace

FrequencyResponseSource::~FrequencyResponseSource() = default;

FrequencyResponseSource::Complex FrequencyResponseSource::getResponseAt(float) { return Complex(1.0f, 0.0f); }

// ---- Mapping --------------------------------------------------------------------------------------

DiscreteFrequencyResponseSource::Mapping::Mapping()
    : logarithmic(this, false), highest(this, 20000.0f), intervals(this, 0), lowest(this, 20.0f) {
    intervals.set(255);
}

// Recomputes what is derived from the properties, and notifies last so that listeners see the new
// step and an emptied table. With the range 20 to 20000 and 255 intervals the linear step is 19980
// / 255, about 78.35 Hz; the logarithmic one is ln(1000) / 255, about 0.0271 per bin.
void DiscreteFrequencyResponseSource::Mapping::propertyChanged(const void*) {
    const int n = intervals.get();
    if (n >= 0 && std::int64_t(n) >= std::int64_t(frequencyTable.size())) frequencyTable.resize(std::size_t(n) + 1, 0.0f);
    cachedFrequencies = 0;
    // No intervals, or a logarithmic range that does not lie above zero, has no step: every bin
    // then sits at the lowest frequency.
    float s = 0.0f;
    if (n >= 1) {
        if (logarithmic.get()) {
            const float ratio = highest.get() / lowest.get();
            if (ratio > 0.0f && std::isfinite(ratio)) s = std::log(ratio) / float(n);
        } else {
            s = (highest.get() - lowest.get()) / float(n);
        }
    }
    step = std::isfinite(s) ? s : 0.0f;
    changeEvent.notify(reinterpret_cast<NotifyEvent::Argument>(this));
}

void DiscreteFrequencyResponseSource::Mapping::takeTable(std::vector<float>& larger) {
    if (larger.size() <= frequencyTable.size()) return;
    frequencyTable.swap(larger);
    // The table received was filled elsewhere, so none of its values counts as computed here.
    cachedFrequencies = 0;
}

std::int32_t DiscreteFrequencyResponseSource::Mapping::getBinIndex(float frequency) const {
    if (step == 0.0f) return 0;
    // On a linear grid from 20 Hz in steps of 78.35 Hz, 100 Hz gives x = 1.02 and so bin 1. On a
    // rising logarithmic grid, zero gives minus infinity, which the limits below catch, and a
    // negative frequency gives NaN, which goes to bin 0.
    const float x = logarithmic.get() ? std::log(frequency / lowest.get()) / step : (frequency - lowest.get()) / step;
    if (!(x == x)) return 0;
    const float r = std::round(x); // halves away from zero
    if (r <= float(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    // As a float the largest 32-bit integer becomes 2147483648, which no longer fits, so the
    // comparison must include equality to keep the cast defined.
    if (r >= float(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(r);
}

float DiscreteFrequencyResponseSource::Mapping::getBinFrequency(std::int32_t bin) {
    if (bin >= 0 && bin < cachedFrequencies) return frequencyTable[std::size_t(bin)];
    const float f = logarithmic.get() ? lowest.get() * std::exp(float(bin) * step) : lowest.get() + float(bin) * step;
    // Storing just the next bin in order keeps the filled part free of gaps: with 3 held, bin 3 is
    // added but bin 5 is computed without being stored.
    if (bin == cachedFrequencies && bin < getTableSize()) {
        frequencyTable[std::size_t(bin)] = f;
        ++cachedFrequencies;
    }
    return f;
}

// ---- Discrete source ------------------------------------------------------------------------------

FrequencyResponseSource::Complex DiscreteFrequencyResponseSource::getResponseAt(float frequency) {
    return getResponse(mapping.getBinIndex(frequency));
}

// ---- Complex cache --------------------------------------------------------------------------------

CachedDiscreteFrequencyResponseSource::CachedDiscreteFrequencyResponseSource(Mapping& mapping)
    : DiscreteFrequencyResponseSource(mapping) {
    const std::int32_t bins = cachedBins(mapping);
    if (bins >= 1) cache.resize(std::size_t(bins));
}

CachedDiscreteFrequencyResponseSource::CachedDiscreteFrequencyResponseSource(Mapping& mapping, std::int32_t bins)
    : DiscreteFrequencyResponseSource(mapping) {
    if (bins >= 1) cache.resize(std::size_t(bins));
}

FrequencyResponseSource::Complex CachedDiscreteFrequencyResponseSource::getResponse(std::int32_t bin) {
    const bool inside = bin >= 0 && bin < std::int32_t(cache.size());
    if (inside && isCached(bin)) return cache[std::size_t(bin)];
    const Complex value = computeResponse(bin);
    // Kept when it extends the cached bins and is asked in bin order (or below what a range reached).
    if (inside && bin <= cachedCount && (bin == prefixEnd || (runStart < runEnd && bin == runEnd))) {
        cache[std::size_t(bin)] = value;
        if (bin == prefixEnd) ++prefixEnd;
        else ++runEnd;
        if (bin == cachedCount) ++cachedCount;
        // Once the prefix meets the run the two become one: prefixEnd 8 and a run 8 .. 11 give
        // prefixEnd 12 and an empty run.
        if (runStart < runEnd && prefixEnd >= runStart) {
            prefixEnd = std::max(prefixEnd, runEnd);
            runStart = runEnd = 0;
        }
    }
    return value;
}

// An empty or reversed range does nothing, and getCachedResponses leans on that when a request
// ends inside the run.
void CachedDiscreteFrequencyResponseSource::fill(std::int32_t first, std::int32_t end) {
    if (end > first) computeResponses(first, cache.data() + first, end - first);
}

const FrequencyResponseSource::Complex* CachedDiscreteFrequencyResponseSource::getCachedResponses(std::int32_t first,
                                                                                           std::int32_t count) {
    if (first < 0 || count < 0 || std::int64_t(first) + count > std::int64_t(cache.size())) return nullptr;
    const std::int32_t end = first + count;
    cachedCount = std::max(cachedCount, end);
    if (end <= prefixEnd || count == 0) return cache.data() + first;
    const bool run = runStart < runEnd;
    if (first <= prefixEnd) {
        // Extends the bins from 0, around the run where it is met.
        if (run && runStart <= end) {
            // A prefix of 4, a run 10 .. 19 and a request for 2 .. 14 compute just 4 .. 9; the
            // second fill is reversed, and prefixEnd becomes 20.
            fill(prefixEnd, runStart);
            fill(runEnd, end);
            prefixEnd = std::max(end, runEnd);
            runStart = runEnd = 0;
        } else {
            fill(prefixEnd, end);
            prefixEnd = end;
        }
    } else if (run && first <= runEnd && end >= runStart) {
        // A run 10 .. 19 and a request for 15 .. 24 compute just 20 .. 24 and leave the run at 10
        // .. 24.
        fill(first, runStart);
        fill(runEnd, end);
        runStart = std::min(first, runStart);
        runEnd = std::max(end, runEnd);
    } else {
        // Bins above the cached ones, not reaching down to them: the run starts over there.
        fill(first, end);
        // Just one run is remembered, so an earlier one elsewhere counts as uncomputed again.
        runStart = first;
        runEnd = end;
    }
    return cache.data() + first;
}

void CachedDiscreteFrequencyResponseSource::computeResponses(std::int32_t firstBin, Complex* out, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) out[i] = computeResponse(firstBin + i);
}

void CachedDiscreteFrequencyResponseSource::getResponses(std::int32_t firstBin, Complex* out, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) out[i] = getResponse(firstBin + i);
}

float CachedDiscreteFrequencyResponseSource::getPower(std::int32_t bin) {
    const Complex v = getResponse(bin);
    return v.real() * v.real() + v.imag() * v.imag();
}

void CachedDiscreteFrequencyResponseSource::getPowers(std::int32_t firstBin, float* out, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) out[i] = getPower(firstBin + i);
}

std::int32_t CachedDiscreteFrequencyResponseSource::cachedBins(const Mapping& mapping) {
    // The mapping's table keeps the size of the finest grid it ever had; a source needs only the
    // bins of the grid it is asked on.
    return std::min(mapping.getTableSize(), mapping.getBinCount());
}

void CachedDiscreteFrequencyResponseSource::resetCache() {
    const std::int32_t table = cachedBins(mapping);
    if (table - 1 >= std::int32_t(cache.size())) cache.resize(std::size_t(table));
    // Old values stay in the storage, but with the counts at zero they are no longer returned.
    prefixEnd = runStart = runEnd = 0;
    cachedCount = 0;
}

// ---- Magnitude cache ------------------------------------------------------------------------------

CachedDiscreteMagnitudeResponseSource::CachedDiscreteMagnitudeResponseSource(Mapping& mapping)
    : DiscreteFrequencyResponseSource(mapping) {
    if (mapping.getTableSize() >= 1) cache.resize(roundUp4(mapping.getTableSize()));
}

float CachedDiscreteMagnitudeResponseSource::getPower(std::int32_t bin) {
    if (bin >= 0 && bin < cachedCount) return cache[bin];
    const float value = computeResponse(bin);
    if (bin == cachedCount && bin < cache.size()) {
        cache[bin] = value;
        ++cachedCount;
    }
    return value;
}

bool CachedDiscreteMagnitudeResponseSource::fillCache(std::int32_t first, std::int32_t end) {
    if (first < 0 || end < first || end > cache.size()) return false;
    if (end > cachedCount) {
        // Starts at a group boundary, so up to three bins stored singly are computed again: with 6
        // held and end = 9, bins 4 .. 11 are filled. The offset stays a multiple of four floats,
        // or 16 bytes, as computePowers needs.
        const std::int32_t from = cachedCount & ~3;
        const std::int32_t to = std::min(roundUp4(end), cache.size());
        computePowers(from, cache.data() + from, to - from);
        cachedCount = to;
    }
    return true;
}

void CachedDiscreteMagnitudeResponseSource::getPowers(std::int32_t firstBin, float* out, std::int32_t count) {
    if (count <= 0) return;
    const std::int64_t end = std::int64_t(firstBin) + count;
    // The end is formed in 64 bits because firstBin + count can pass the 32-bit limit; ranges that
    // do not fit the cache go bin by bin below.
    if (end <= std::numeric_limits<std::int32_t>::max() && fillCache(firstBin, std::int32_t(end))) {
        std::copy(cache.data() + firstBin, cache.data() + end, out);
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) out[i] = getPower(std::int32_t(firstBin + std::int64_t(i)));
}

FrequencyResponseSource::Complex CachedDiscreteMagnitudeResponseSource::getResponse(std::int32_t bin) {
    return Complex(magnitudeOfPower(getPower(bin)), 0.0f);
}

void CachedDiscreteMagnitudeResponseSource::getResponses(std::int32_t firstBin, Complex* out, std::int32_t count) {
    if (count <= 0) return;
    const std::int64_t end = std::int64_t(firstBin) + count;
    if (end <= std::numeric_limits<std::int32_t>::max() && fillCache(firstBin, std::int32_t(end))) {
        for (std::int32_t i = 0; i < count; ++i) out[i] = Complex(magnitudeOfPower(cache[firstBin + i]), 0.0f);
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) out[i] = getResponse(std::int32_t(firstBin + std::int64_t(i)));
}

void CachedDiscreteMagnitudeResponseSource::resetCache() {
    const std::int32_t table = mapping.getTableSize();
    if (table - 1 >= cache.size()) cache.resize(roundUp4(table));
    cachedCount = 0;
}

} // namespace dsp
