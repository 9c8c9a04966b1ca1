// A cascade of up to eight digital biquad sections as an audio-graph filter.
//
// The subclass supplies, for every block, run-length segments of coefficient sets (one
// BiquadCoefficients per section) and of wet gains. The cascade keeps the section state in double
// precision (direct form I), blends the filtered signal with the dry input by the wet gain and by a
// 20 ms on/off fade, passes audio through untouched while the filter is off, and runs the two
// channels of a linked stereo pair in one pass.
//
// The segment lists hold block size / 4 entries (64 for 256-sample blocks), so the coefficients
// may change every four samples, plus the one slot a list keeps free.
//
// [audio] everything except construction. Nothing allocates after construction.
#pragma once
#include <complex>
#include <cstdint>
#include <vector>

#include "dsp/AlignedArray.h"
#include "dsp/BiquadCoefficients.h"
#include "dsp/wave/Producer.h"
#include "foundation/Property.h"

namespace dsp {

// Run-length list of value tuples: entry j holds a sample count and valuesPerEntry values.
// Appending values equal to the last entry's grows that entry. The list keeps one slot free: an
// entry that would take the last free slot is added to the previous entry instead, so a list of
// capacity C holds at most C - 1 entries.
template <typename T>
class SegmentList {
public:
    // [construction]
    SegmentList(std::int32_t capacity, std::int32_t valuesPerEntry, std::int32_t maxValuesPerEntry);

    // Changes the tuple size (at most the maximum given at construction) and empties the list.
    void setValuesPerEntry(std::int32_t n);
    std::int32_t getValuesPerEntry() const { return perEntry; }
    std::int32_t getCapacity() const { return capacity; }

    void append(std::uint32_t count, const T* values);

    std::int32_t size() const { return entries; }
    std::uint32_t countAt(std::int32_t i) const { return counts[i]; }
    const T* valuesAt(std::int32_t i) const { return values.data() + std::size_t(i) * perEntry; }
    const std::uint32_t* countData() const { return counts.data(); }
    const T* valueData() const { return values.data(); }
    // The values in force: the last entry's, or after clear() the last entry's before it.
    const T* currentValues() const { return valuesAt(entries > 0 ? entries - 1 : 0); }

    // Makes the counts add up to frames: later entries are cut or dropped, the last entry is
    // extended, and an empty list gets one entry of the values in force.
    void cover(std::uint32_t frames);
    // Empties the list, keeping the last entry's values at the front as the values in force.
    void clear();
    // Empties the list and makes these the values in force.
    void setCurrentValues(const T* values);

private:
    std::int32_t capacity;
    std::int32_t perEntry;
    std::int32_t maxPerEntry;
    std::int32_t entries = 0;
    std::vector<std::uint32_t> counts;
    std::vector<T> values;
};

class BiquadFilter : public wave::Filter, public PropertyOwner {
public:
    static constexpr std::int32_t kMaxSections = 8;
    static constexpr float kFadeSeconds = 0.02f;
    // The node kind tag of biquad filters.
    static constexpr std::uint8_t kNodeKind = 1;

    // What a cascade does with its section state before the next sample.
    enum class ClearRequest : std::int32_t { None = 0, ClearAndSeed = 1, ClearToZeros = 2 };
    // What a cleared section starts from.
    enum class SeedMode : std::int32_t { Zeros = 0, FirstSample = 1 };

    class Cascade {
    public:
        // [construction]
        explicit Cascade(wave::Environment* environment);

        // Section count (1..8) for the coefficient sets appended from now on. A change empties the
        // coefficient list; the sets in force carry over and added sections pass audio through.
        void setSectionCount(std::int32_t count);
        std::int32_t getSectionCount() const { return sectionCount; }

        // count samples run with these sets (one per section, sections in a row).
        void appendCoefficients(std::uint32_t count, const BiquadCoefficients* sets) {
            coefficients.append(count, sets);
        }
        // count samples blend with this wet gain.
        void appendGain(std::uint32_t count, float gain) { gains.append(count, &gain); }

        // Fades to on or off over 20 ms (at once when no audio has run since the last reset).
        void setEnabled(bool on);
        // None: state valid; ClearAndSeed: clear and seed before the next sample; ClearToZeros.
        // A cascade clears only its own state on its own request (a linked partner's follows its own).
        void setClearRequest(ClearRequest request) { clearRequest = request; }
        ClearRequest getClearRequest() const { return clearRequest; }
        // Requests a clear and re-seed unless one is pending already.
        void requestReseed() {
            if (clearRequest == ClearRequest::None) clearRequest = ClearRequest::ClearAndSeed;
        }
        // Ends a running fade at its target.
        void completeFade();
        void reset();

        // FirstSample: seed cleared sections from their first input sample instead of zeros.
        Property<SeedMode> seedMode;

        float getFadeGain() const { return fadeGain; }
        float getFadeTarget() const { return fadeTarget; }
        std::int32_t getFadeRemaining() const { return fadeRemaining; }
        bool isSteadilyOn() const { return fadeGain == 1.0f && fadeRemaining == 0; }
        bool isSteadilyOff() const { return fadeGain == 0.0f && fadeRemaining == 0; }
        // One entry per run: getSectionCount() sets.
        const SegmentList<BiquadCoefficients>& getCoefficientSegments() const { return coefficients; }
        const SegmentList<float>& getGainSegments() const { return gains; }
        const double* getState() const { return state.data(); }
        double* getState() { return state.data(); }
        const AlignedArray<float>* getCurrentOutput() const { return currentOutput; }
        Cascade* getLink() const { return link; }

    private:
        friend class BiquadFilter;

        void beginBlock(const AlignedArray<float>* input, AlignedArray<float>* output, std::int32_t frames);
        void process(std::int32_t frames);
        void seedSection(std::int32_t k);
        void mixDryWet(float gain, std::int32_t start, std::int32_t count);
        void applyFade(bool on);

        wave::Environment* environment;
        SegmentList<BiquadCoefficients> coefficients;
        float fadeTarget = 1.0f;
        std::int32_t fadeRemaining = 0;
        float fadeStep = 0.0f;
        float fadeGain = 1.0f;
        const AlignedArray<float>* input = nullptr;
        std::int32_t blockPosition = 0;
        bool enabled = true;
        ClearRequest clearRequest = ClearRequest::ClearToZeros;
        std::int32_t frames = 0;
        SegmentList<float> gains;
        std::int32_t sectionCount = 1;
        AlignedArray<float>* output = nullptr;
        Cascade* link = nullptr;
        const AlignedArray<float>* currentOutput = nullptr;
        std::uint64_t lastPosition = 0;
        AlignedArray<double> state;
    };

    // [construction] Own buffer, enabled, no partner, eight sections; listens to rate changes.
    explicit BiquadFilter(wave::Environment* environment);

    void propertyChanged(const void* property) override;
    void sampleRateChanged() override;
    // A linked stereo filter fed by a chain of such filters runs the chain's settled filters
    // together (see runChain); otherwise as any filter.
    bool produce(AlignedArray<float>* output, std::int32_t frames, std::uint32_t flags) override;
    bool filter(const AlignedArray<float>* input, AlignedArray<float>* output, std::int32_t frames,
                std::uint32_t flags) override;

    // Appends this block's coefficient and gain segments (frames samples in all).
    virtual void updateCoefficients(std::int32_t frames, Cascade& cascade) = 0;
    virtual void linkPartner();
    virtual void unlinkPartner();

    // The other channel of a stereo pair; the owner sets both sides. Linked partners must receive
    // identical control values: only the leading side's segments are used for both.
    void setPartner(BiquadFilter* other) { partner = other; }
    BiquadFilter* getPartner() const { return partner; }
    bool isLinked() const { return cascade.link != nullptr; }

    Cascade& getCascade() { return cascade; }
    const Cascade& getCascade() const { return cascade; }

    // The owner's word that nothing but the filter it feeds reads this filter's output. Inside a
    // chain of settled filters such an output is then not stored; the chain's last one always is.
    void setOutputReadOnlyByNext(bool only) { outputReadOnlyByNext = only; }

    // Product over the sections of (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) at
    // z = e^jw; a section whose denominator vanishes is skipped.
    static std::complex<float> computeResponse(const BiquadCoefficients* sets, std::int32_t count, double w);
    // The same with cos w and sin w given (tables of them spare the trigonometry per call).
    static std::complex<float> computeResponse(const BiquadCoefficients* sets, std::int32_t count, double cosW,
                                               double sinW);
    // out[i] for n frequencies given by their cosines and sines; the same values as one at a time.
    static void computeResponses(const BiquadCoefficients* sets, std::int32_t count, const double* cosW,
                                 const double* sinW, std::complex<float>* out, std::int32_t n);

    Property<bool> enabled;

private:
    struct ChainGroup;

    // Whether this filter can join a chain run in the block: linked to its partner, steadily on,
    // not produced yet.
    bool chainable(std::uint32_t block) const;
    // Runs this filter and the chainable filters feeding it (both channels) in this block, each
    // with its own coefficient and output handling, the settled ones' sections as one wavefront.
    // False (nothing done) when no filter feeds this one that way.
    bool runChain(std::int32_t frames, std::uint32_t flags);
    // After a filter's block ran inside a chain: outputs and partner bookkeeping as filter() does.
    void finishChained(std::uint32_t block);

    BiquadFilter* partner = nullptr;
    Cascade cascade;
    // Block counter of the block whose output the linked partner already computed for this side.
    std::uint32_t producedByPartner = 0;
    bool hasProducedByPartner = false;
    bool outputReadOnlyByNext = false;
};

} // namespace dsp
