// What a filter does at a frequency, for displays and kernel design.
//
// Discrete sources are evaluated on the bins of a shared Mapping (frequencies spaced linearly or
// logarithmically between two limits) and cache their results, so a display asking for the whole
// curve every frame pays only for bins not computed since the last change.
// Not thread-safe: a source and its mapping are used from one thread at a time.
#pragma once
#include "dsp/AlignedArray.h"
#include "foundation/NotifyEvent.h"
#include "foundation/Property.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace dsp {

// The magnitude of a power. Rounding can take a power that should be zero (a notch centre) a
// little below it, and that gives 0 here, as does NaN, never the NaN of a square root.
inline float magnitudeOfPower(float power) { return power > 0.0f ? std::sqrt(power) : 0.0f; }

class FrequencyResponseSource {
public:
    using Complex = std::complex<float>;

    virtual ~FrequencyResponseSource();
    // Complex response at a frequency in Hz; the base is a unity response.
    virtual Complex getResponseAt(float frequency);
};

class DiscreteFrequencyResponseSource : public FrequencyResponseSource {
public:
    // Bin frequencies 0 .. intervals between lowest and highest.
    class Mapping : public PropertyOwner {
    public:
        Mapping();
        Mapping(const Mapping&) = delete;
        Mapping& operator=(const Mapping&) = delete;
        virtual ~Mapping() = default;

        // Nearest bin, halves away from zero; not clamped, so frequencies outside the range give
        // bins outside 0 .. intervals. A mapping without a usable step maps everything to bin 0.
        std::int32_t getBinIndex(float frequency) const;
        // The bin's frequency; the table fills strictly from bin 0 upward.
        float getBinFrequency(std::int32_t bin);

        float getStep() const { return step; }
        std::int32_t getTableSize() const { return std::int32_t(frequencyTable.size()); }
        std::int32_t getCachedFrequencies() const { return cachedFrequencies; }
        std::int32_t getBinCount() const { return intervals.get() + 1; }
        // Takes the storage of a larger table (prepared elsewhere) for its own and hands its own
        // back in exchange, so a finer grid set next needs no allocation; a smaller one is left.
        void takeTable(std::vector<float>& larger);

        Property<bool> logarithmic;
        Property<float> highest;
        Property<int> intervals;
        Property<float> lowest;
        // Fired after every property change, with the mapping as argument.
        NotifyEvent changeEvent;

    protected:
        void propertyChanged(const void* property) override;

    private:
        float step = 0.0f;
        std::int32_t cachedFrequencies = 0;
        std::vector<float> frequencyTable;
    };

    explicit DiscreteFrequencyResponseSource(Mapping& mapping) : mapping(mapping) {}

    // The nearest bin's response.
    Complex getResponseAt(float frequency) override;

    virtual Complex getResponse(std::int32_t bin) = 0;
    virtual void getResponses(std::int32_t firstBin, Complex* out, std::int32_t count) = 0;
    virtual float getPower(std::int32_t bin) = 0;
    virtual void getPowers(std::int32_t firstBin, float* out, std::int32_t count) = 0;

    Mapping& getMapping() const { return mapping; }

protected:
    Mapping& mapping;
};

// A source computing complex values, cached from bin 0 upward (and in one run of bins above those).
class CachedDiscreteFrequencyResponseSource : public DiscreteFrequencyResponseSource {
public:
    explicit CachedDiscreteFrequencyResponseSource(Mapping& mapping);
    // With a cache of `bins` bins, for a source built before its mapping takes the grid it is to
    // be asked on (the mapping is not read).
    CachedDiscreteFrequencyResponseSource(Mapping& mapping, std::int32_t bins);

    Complex getResponse(std::int32_t bin) override;
    void getResponses(std::int32_t firstBin, Complex* out, std::int32_t count) override;
    float getPower(std::int32_t bin) override;
    void getPowers(std::int32_t firstBin, float* out, std::int32_t count) override;

    // The subclass's computation for one bin.
    virtual Complex computeResponse(std::int32_t bin) = 0;
    // The same for a run of bins (the base computes them one at a time).
    virtual void computeResponses(std::int32_t firstBin, Complex* out, std::int32_t count);

    // Empties the cache (growing it to the mapping's bins). Call whenever the source's parameters
    // or the mapping change.
    void resetCache();
    // How far from bin 0 the source has been asked since the last reset (by getResponse in bin
    // order or getCachedResponses); bins below a range asked for may still be uncomputed.
    std::int32_t getCachedCount() const { return cachedCount; }
    // Computes the bins of the range not cached yet and returns the cached values of the range;
    // null when the range does not fit the cache.
    const Complex* getCachedResponses(std::int32_t first, std::int32_t count);

private:
    // Bins a cache holds: the mapping's bins (its table may be larger, from an earlier grid).
    static std::int32_t cachedBins(const Mapping& mapping);
    bool isCached(std::int32_t bin) const { return bin < prefixEnd || (bin >= runStart && bin < runEnd); }
    // Computes bins first .. end - 1 into the cache.
    void fill(std::int32_t first, std::int32_t end);

    std::vector<Complex> cache;
    // The cached bins: 0 .. prefixEnd - 1 and a run runStart .. runEnd - 1 above them (empty when
    // runStart == runEnd), so a range asked for in the middle spares the bins below it.
    std::int32_t prefixEnd = 0;
    std::int32_t runStart = 0;
    std::int32_t runEnd = 0;
    std::int32_t cachedCount = 0;
};

// A zero-phase source computing powers (squared magnitudes), cached from bin 0 upward in groups of
// four bins so that computePowers can use the four-wide kernels.
class CachedDiscreteMagnitudeResponseSource : public DiscreteFrequencyResponseSource {
public:
    explicit CachedDiscreteMagnitudeResponseSource(Mapping& mapping);

    Complex getResponse(std::int32_t bin) override;
    void getResponses(std::int32_t firstBin, Complex* out, std::int32_t count) override;
    float getPower(std::int32_t bin) override;
    void getPowers(std::int32_t firstBin, float* out, std::int32_t count) override;

    // The subclass's power at one bin.
    virtual float computeResponse(std::int32_t bin) = 0;
    // Powers of bins firstBin .. firstBin + count - 1 into out (firstBin and count multiples of 4;
    // out 16-byte aligned).
    virtual void computePowers(std::int32_t firstBin, float* out, std::int32_t count) = 0;

    void resetCache();
    std::int32_t getCachedCount() const { return cachedCount; }

private:
    // Fills the cache up to `end` bins when the range [first, end) lies inside it; false otherwise.
    bool fillCache(std::int32_t first, std::int32_t end);

    AlignedArray<float> cache;
    std::int32_t cachedCount = 0;
};

} // namespace dsp
