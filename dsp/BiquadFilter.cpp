/*
 * Runs cascades of biquad sections over blocks of audio, with coefficients and dry/wet gain that
 * may change inside a block, and computes their frequency response. Two lists gather runs of
 * samples with their values; Cascade::process fits both to the block, runs the sections, mixes in
 * the dry signal and empties the lists, leaving the last values in force. beginBlock has to come
 * first, since it sets the buffers and the fade position that process reads. Two linked partners
 * share one pass, and the partner later hands out what was computed for it. When such pairs feed
 * one another, runChain prepares them from the source onwards and queues their sections for a
 * joint run.
 */
#include "dsp/BiquadFilter.h"

#include "dsp/ComplexDivide.h"
#include "dsp/ResponseKernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "dsp/BiquadCascadeKernels.h"
#include "dsp/BiquadRunKernels.h"

namespace dsp {

// ---------------------------------------------------------------------------------------------
// SegmentList

template <typename T>
SegmentList<T>::SegmentList(std::int32_t capacity_, std::int32_t valuesPerEntry, std::int32_t maxValuesPerEntry)
    : capacity(std::max(capacity_, 2)),
      perEntry(std::clamp(valuesPerEntry, 1, std::max(maxValuesPerEntry, 1))),
      maxPerEntry(std::max(maxValuesPerEntry, 1)),
      counts(std::size_t(capacity), 0u),
      values(std::size_t(capacity) * std::size_t(maxPerEntry), T{}) {}

// Changes the width of a tuple and drops the queued runs. Growing leaves the added values at
// whatever the array held there, which is why setSectionCount follows up with setCurrentValues.
template <typename T>
void SegmentList<T>::setValuesPerEntry(std::int32_t n) {
    n = std::clamp(n, 1, maxPerEntry);
    if (n == perEntry) {
        clear();
        return;
    }
    // Keep the values in force across the change of layout.
    const std::int32_t keep = std::min(n, perEntry);
    // The values go through a local copy because they are read from and written to the same array,
    // under two different layouts.
    T front[64];
    const std::int32_t saved = std::min<std::int32_t>(keep, 64);
    std::copy(currentValues(), currentValues() + saved, front);
    perEntry = n;
    entries = 0;
    std::copy(front, front + saved, values.begin());
}

namespace {

// A tuple of a few values: a library call would cost more than the copy itself.
template <typename T>
inline void copyTuple(T* to, const T* from, std::int32_t n) {
    // The tail below ends with a 4-byte step, so a size that is no multiple of 4 would lose its
    // last bytes.
    static_assert(sizeof(T) % 4 == 0 && std::is_trivially_copyable_v<T>);
    char* d = reinterpret_cast<char*>(to);
    const char* s = reinterpret_cast<const char*>(from);
    const std::size_t bytes = std::size_t(n) * sizeof(T);
    std::size_t i = 0;
    // One coefficient set is 40 bytes: two rounds of 16 here, then the 8-byte step. Three sets are
    // 120 bytes: seven rounds and again the 8. A single float takes just the 4-byte step.
    for (; i + 16 <= bytes; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    if (i + 8 <= bytes) {
        std::memcpy(d + i, s + i, 8);
        i += 8;
    }
    if (i + 4 <= bytes) std::memcpy(d + i, s + i, 4);
}

} // namespace

// Queues a run of count samples with the values v. Equal neighbours merge, so a block whose values
// don't change ends up with one entry, which is what the unity test in process and the settled
// test in runChain look for.
template <typename T>
void SegmentList<T>::append(std::uint32_t count, const T* v) {
    if (count == 0) return;
    if (entries > 0) {
        // Compares values, not bytes: 0.0 and -0.0 merge, while a tuple holding a NaN starts a new
        // entry each time.
        const T* last = valuesAt(entries - 1);
        if (std::equal(v, v + perEntry, last)) {
            counts[entries - 1] += count;
            return;
        }
        // The last free slot stays free: the surplus keeps the previous values.
        if (entries + 1 >= capacity) {
            // With a capacity of 5, four entries are the most that get stored. A fifth change only
            // lengthens the fourth, so the total sample count stays right while the newer values
            // are dropped.
            counts[entries - 1] += count;
            return;
        }
    }
    copyTuple(values.data() + std::ptrdiff_t(entries) * perEntry, v, perEntry);
    counts[entries] = count;
    ++entries;
}

// Makes the counts add up to exactly the given frames, which the kernels and the mixing loop rely
// on. Counts of 100 and 200 against 256 frames become 100 and 156; counts of 100 and 50 become 100
// and 156 too, the last run being stretched by 106.
template <typename T>
void SegmentList<T>::cover(std::uint32_t frames) {
    if (entries == 0) {
        // Nothing was appended, so the tuple at the front, left there by clear or
        // setCurrentValues, becomes one run over the whole block.
        counts[0] = frames;
        entries = frames > 0 ? 1 : 0;
        return;
    }
    std::uint32_t total = 0;
    for (std::int32_t i = 0; i < entries; ++i) {
        // total < frames holds here, so every kept entry keeps at least one sample.
        if (counts[i] >= frames - total) {
            counts[i] = frames - total;
            // Entries behind this one are cut off, so the values a later clear keeps are those of
            // the last run that reached into the block.
            entries = frames > 0 ? i + 1 : 0;
            return;
        }
        total += counts[i];
    }
    // Here the runs were too short together; total is below frames, so the unsigned difference
    // can't wrap.
    counts[entries - 1] += frames - total;
}

// Replaces the values in force without queuing a run: with no entries, the next cover picks up
// this front tuple.
template <typename T>
void SegmentList<T>::setCurrentValues(const T* v) {
    entries = 0;
    std::copy(v, v + perEntry, values.begin());
}

// Forgets the runs but moves the last tuple to the front, where cover looks for it in a block
// without changes. A single entry already sits there, so only two or more need the copy.
template <typename T>
void SegmentList<T>::clear() {
    if (entries > 1) std::copy(valuesAt(entries - 1), valuesAt(entries - 1) + perEntry, values.begin());
    entries = 0;
}

// The member templates are defined in this source file, so a list of another value type needs its
// own line here or its users won't link.
template class SegmentList<BiquadCoefficients>;
template class SegmentList<float>;

// ---------------------------------------------------------------------------------------------
// BiquadFilter::Cascade

namespace {

std::int32_t segmentCapacity(const wave::Environment* environment) {
    // One entry per four samples of a block (64 for 256 samples) plus the slot the list keeps free.
    return environment->getBlockSize() / 4 + 1;
}

// True when the four state values of every section are finite numbers.
bool stateIsFinite(const double* state, std::int32_t sections) {
    // Each product is zero or not a number; two values per register.
    const __m128d zero = _mm_setzero_pd();
    // A finite value times zero gives a zero, an infinity or NaN gives NaN, and a NaN stays in the
    // sum whatever is added later. One comparison at the end therefore covers all the values,
    // without a branch per value.
    __m128d sum = zero;
    for (std::int32_t i = 0; i < 4 * sections; i += 2)
        sum = _mm_add_pd(sum, _mm_mul_pd(_mm_loadu_pd(state + i), zero));
    // NaN compares unequal to zero, so its bit stays clear and the mask falls short of 3. A sum of
    // -0.0 still counts as equal.
    return _mm_movemask_pd(_mm_cmpeq_pd(sum, zero)) == 3;
}

} // namespace

// The lists are built at their full width of kMaxSections sets, so that later changes of the
// section count stay within the storage reserved here.
BiquadFilter::Cascade::Cascade(wave::Environment* environment_)
    : seedMode(nullptr, SeedMode::Zeros),
      environment(environment_),
      coefficients(segmentCapacity(environment_), kMaxSections, kMaxSections),
      gains(segmentCapacity(environment_), 1, 1),
      state(4 * kMaxSections) {
    // Until a subclass appends anything, the values in force pass audio through.
    coefficients.setValuesPerEntry(1);
    coefficients.setCurrentValues(&kBiquadPassThrough);
    const float one = 1.0f;
    gains.setCurrentValues(&one);
}

// Clamps the count and carries the sets over. Going from one section to three keeps set 0 and
// gives sections 1 and 2 the pass-through set. Runs already queued are dropped when the width
// changes.
void BiquadFilter::Cascade::setSectionCount(std::int32_t count) {
    count = std::clamp(count, 1, kMaxSections);
    if (coefficients.getValuesPerEntry() == count) {
        sectionCount = count;
        return;
    }
    // The sets in force carry over; added sections pass audio through.
    BiquadCoefficients sets[kMaxSections];
    // This points into the list that setValuesPerEntry is about to rearrange, so the sets are
    // gathered in a local array before that call. The loop also needs the old sectionCount, which
    // is why the member is updated after it.
    const BiquadCoefficients* current = coefficients.currentValues();
    for (std::int32_t k = 0; k < count; ++k) sets[k] = k < sectionCount ? current[k] : kBiquadPassThrough;
    sectionCount = count;
    coefficients.setValuesPerEntry(count);
    coefficients.setCurrentValues(sets);
}

// Starts a linear ramp of the wet gain towards on or off. Before any audio since the reset there
// is nothing to click against, so the gain jumps at once.
void BiquadFilter::Cascade::applyFade(bool on) {
    fadeTarget = on ? 1.0f : 0.0f;
    if (environment->getPosition() == environment->getResetPosition()) {
        fadeGain = fadeTarget;
        fadeRemaining = 0;
        fadeStep = 0;
    } else {
        const std::int32_t n = std::int32_t(environment->getSampleRate() * kFadeSeconds);
        // Less than one sample of fade also jumps, which keeps the division below away from zero.
        if (n < 1) {
            fadeGain = fadeTarget;
            fadeRemaining = 0;
            fadeStep = 0;
        } else {
            fadeRemaining = n;
            // The ramp starts from the present gain, so turning round in mid-fade makes no step.
            // From 0.4 up to 1 the step is 0.6 / n; the length stays n samples even for this
            // shorter way.
            fadeStep = (fadeTarget - fadeGain) / float(n);
        }
    }
    // Marks where the fade began, so that beginBlock counts the samples missed from here and not
    // from the last block that ran before the switch.
    lastPosition = std::max(lastPosition, environment->getPosition());
}

void BiquadFilter::Cascade::setEnabled(bool on) {
    if (on == enabled) return;
    enabled = on;
    applyFade(on);
    if (link) {
        // The link's fields are written directly: its own setEnabled would forward to its link,
        // which is this cascade, and start this fade a second time.
        link->enabled = on;
        link->applyFade(on);
    }
}

void BiquadFilter::Cascade::completeFade() {
    fadeRemaining = 0;
    fadeGain = fadeTarget;
}

// Only leaves a request; the states themselves are cleared by seedSection when the next block
// runs. ClearToZeros also overrules seeding from the first sample.
void BiquadFilter::Cascade::reset() {
    clearRequest = ClearRequest::ClearToZeros;
    completeFade();
}

// Inline: it runs twice per filter and block.
inline void BiquadFilter::Cascade::beginBlock(const AlignedArray<float>* in, AlignedArray<float>* out,
                                               std::int32_t n) {
    // Catches up on a fade for samples that passed while this cascade wasn't run. With 441 samples
    // of fade left, a last block that ended at 1024 and a position of 1280, 256 samples are
    // skipped: 185 remain and the gain moves by 256 steps.
    const std::uint64_t position = environment->getPosition();
    // If the cascade hasn't run since the reset, this default stands and a pending fade is
    // finished whole.
    std::int64_t skipped = fadeRemaining;
    if (lastPosition > environment->getResetPosition())
        skipped = std::max<std::int64_t>(0, std::int64_t(position - lastPosition));
    lastPosition = position + std::uint64_t(std::max(n, 0));
    const std::int64_t m = std::min<std::int64_t>(skipped, fadeRemaining);
    if (m > 0) {
        fadeRemaining -= std::int32_t(m);
        if (fadeRemaining == 0)
            fadeGain = fadeTarget;
        else
            fadeGain += float(m) * fadeStep;
    }
    input = in;
    output = out;
    frames = n;
    blockPosition = 0;
    // Until process has written something, the output is the unchanged input.
    currentOutput = in;
}

// Carries out a pending clear for section k on both sides. Seeding from the signal reads the
// section's first input, which for k > 0 is what section k - 1 has just written to the output, so
// that section must have run already.
void BiquadFilter::Cascade::seedSection(std::int32_t k) {
    auto seed = [k](Cascade& c) {
        if (c.clearRequest == ClearRequest::None) return;
        double v = 0;
        if (c.seedMode.get() == SeedMode::FirstSample && c.clearRequest != ClearRequest::ClearToZeros) {
            const float* from = k == 0 ? c.input->data() : c.output->data();
            v = from[c.blockPosition];
        }
        double* s = c.state.data() + 4 * k;
        // All four histories get the same value, as if the signal had stood at v for long. For a
        // section with a gain of 1 at zero frequency that is its resting state, so it starts
        // without a transient.
        s[0] = s[1] = s[2] = s[3] = v;
    };
    seed(*this);
    if (link) seed(*link);
}

// Runs the next n samples of the block from blockPosition, for this side and for a linked one,
// using the runs queued in this cascade's lists. Both lists are empty afterwards.
void BiquadFilter::Cascade::process(std::int32_t n) {
    Cascade* other = link;
    if (n <= 0) {
        coefficients.clear();
        gains.clear();
        return;
    }
    coefficients.cover(std::uint32_t(n));
    gains.cover(std::uint32_t(n));

    const bool off = isSteadilyOff() || (gains.size() == 1 && gains.valuesAt(0)[0] == 0.0f);
    if (off) {
        // The sections are skipped, so their histories no longer fit the signal and must be seeded
        // anew before they run again.
        requestReseed();
        if (other) other->requestReseed();
        for (Cascade* c : {this, other}) {
            if (!c) continue;
            // An earlier part of this block already went to the output buffer, so readers are
            // looking there and this part has to be copied behind it.
            if (c->currentOutput == c->output)
                std::memcpy(c->output->data() + blockPosition, c->input->data() + blockPosition,
                            std::size_t(n) * sizeof(float));
            else
                c->currentOutput = c->input;
        }
    } else {
        currentOutput = output;
        if (other) {
            other->currentOutput = other->output;
            // A linked pair runs one set of sections: a reseed asked of either side reseeds both.
            if (clearRequest == ClearRequest::None)
                clearRequest = other->clearRequest;
            else if (other->clearRequest == ClearRequest::None)
                other->clearRequest = clearRequest;
        }
        // Run r of section k has its set at r * stride + k. The single-section kernels count the
        // stride in doubles: with three sections it is 15, and section 1 of run 2 begins at double
        // 5 * (2 * 3 + 1) = 35.
        const std::int32_t stride = coefficients.getValuesPerEntry();  // sets per run
        const std::int32_t runs = coefficients.size();
        const std::uint32_t* lengths = coefficients.countData();
        // Seeding from the signal needs each section's first input before the section runs; that
        // block runs section after section. Otherwise all sections run in one wavefront pass.
        auto seedsFromSignal = [](const Cascade* c) {
            return c && c->clearRequest == ClearRequest::ClearAndSeed &&
                   c->seedMode.get() == SeedMode::FirstSample;
        };
        if (sectionCount == 1 || seedsFromSignal(this) || seedsFromSignal(other)) {
            for (std::int32_t k = 0; k < sectionCount; ++k) {
                seedSection(k);
                // Section k of every run, as the single-section kernels take it.
                const double* sets = flatCoefficients(coefficients.valueData() + k);
                // From the second section on, the cascade works in place: it reads the output
                // buffer that the section before filled and writes back into it.
                const float* in0 = (k == 0 ? input : output)->data() + blockPosition;
                float* out0 = output->data() + blockPosition;
                if (other) {
                    const float* in1 = (k == 0 ? other->input : other->output)->data() + blockPosition;
                    float* out1 = other->output->data() + blockPosition;
                    biquadRunStereo(in0, in1, out0, out1, state.data() + 4 * k, other->state.data() + 4 * k,
                                    sets, kBiquadCoefficients * stride, lengths, runs);
                } else {
                    biquadRun(in0, out0, state.data() + 4 * k, sets, kBiquadCoefficients * stride, lengths, runs);
                }
            }
        } else {
            for (std::int32_t k = 0; k < sectionCount; ++k) seedSection(k);  // clears to zeros
            const float* in0 = input->data() + blockPosition;
            float* out0 = output->data() + blockPosition;
            if (other) {
                biquadCascadeRunStereo(in0, other->input->data() + blockPosition, out0,
                                       other->output->data() + blockPosition, state.data(), other->state.data(),
                                       sectionCount, coefficients.valueData(), stride, lengths, runs);
            } else {
                biquadCascadeRun(in0, out0, state.data(), sectionCount, coefficients.valueData(), stride, lengths,
                                 runs);
            }
        }
        // The requests may only be dropped here, because seedSection tests them again for each
        // section.
        clearRequest = ClearRequest::None;
        if (other) other->clearRequest = ClearRequest::None;
        // A signal that overflowed inside the sections must not stay in their state for good: the
        // next block starts them from zeros.
        for (Cascade* c : {this, other})
            if (c && !stateIsFinite(c->state.data(), sectionCount))
                c->clearRequest = ClearRequest::ClearToZeros;

        // At full gain with no fade the blend would just give back the wet signal, so it is left
        // out.
        const bool unity = gains.size() == 1 && gains.valuesAt(0)[0] == 1.0f && isSteadilyOn();
        if (!unity) {
            std::int32_t start = 0;
            // cover made the counts add up to n, so start walks through this part of the block
            // without a gap.
            for (std::int32_t j = 0; j < gains.size(); ++j) {
                const std::int32_t count = std::int32_t(gains.countAt(j));
                mixDryWet(gains.valuesAt(j)[0], start, count);
                start += count;
            }
        }
    }
    blockPosition += n;
    coefficients.clear();
    gains.clear();
}

// Blends count samples from start with wet = dry + (wet - dry) * gain, where gain is the run's g
// times the fade. A dry 1.0 and a wet 0.5 at gain 0.25 give 0.875. It must run before process
// advances blockPosition.
void BiquadFilter::Cascade::mixDryWet(float g, std::int32_t start, std::int32_t count) {
    auto blend = [this](Cascade& c, std::int32_t from, std::int32_t n, double gain, double step) {
        const float* dry = c.input->data() + blockPosition + from;
        float* wet = c.output->data() + blockPosition + from;
        for (std::int32_t i = 0; i < n; ++i) {
            const double d = dry[i];
            wet[i] = float(d + (double(wet[i]) - d) * gain);
            gain += step;
        }
    };
    Cascade* other = link;
    std::int32_t done = 0;
    if (fadeRemaining > 0) {
        // The fade may end inside the run: with 256 samples and 100 left to fade, the first 100
        // follow the ramp and the other 156 use the constant gain below.
        const std::int32_t n = std::min(count, fadeRemaining);
        const double gain = double(g) * fadeGain, step = double(g) * fadeStep;
        blend(*this, start, n, gain, step);
        if (other) blend(*other, start, n, gain, step);
        fadeRemaining -= n;
        // Setting the gain to its target removes the rounding that the added steps have gathered,
        // so the cascade can end exactly at 0 or 1.
        if (fadeRemaining == 0)
            fadeGain = fadeTarget;
        else
            fadeGain += float(n) * fadeStep;
        if (other) {
            // Only this side counts the fade down, for both. Copying the result lets the partner
            // carry on from the same point if the pair is unlinked.
            other->fadeTarget = fadeTarget;
            other->fadeRemaining = fadeRemaining;
            other->fadeStep = fadeStep;
            other->fadeGain = fadeGain;
        }
        done = n;
    }
    if (done < count) {
        const double gain = double(g) * fadeGain;
        blend(*this, start + done, count - done, gain, 0);
        if (other) blend(*other, start + done, count - done, gain, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// BiquadFilter

BiquadFilter::BiquadFilter(wave::Environment* environment)
    : wave::Filter(environment, false, 3), enabled(this, true), cascade(environment) {
    // runChain casts an input to BiquadFilter on the strength of this kind alone.
    setNodeKind(kNodeKind);
    listenToRate();
}

void BiquadFilter::propertyChanged(const void* property) {
    if (property == &enabled) cascade.setEnabled(enabled.get());
}

// The histories and the samples left to fade both belong to the old rate, so the states start from
// zeros and the fade is completed.
void BiquadFilter::sampleRateChanged() { cascade.reset(); }

void BiquadFilter::linkPartner() {
    if (!partner) return;
    cascade.link = &partner->cascade;
    partner->cascade.link = &cascade;
}

// While linked, a switch on one side was forced on the other. Now each side goes back to its own
// enabled property, which starts a fade where the two differ. Both links must be cleared first, or
// setEnabled would pass the switch on again.
void BiquadFilter::unlinkPartner() {
    cascade.link = nullptr;
    if (partner) {
        partner->cascade.link = nullptr;
        partner->cascade.setEnabled(partner->enabled.get());
    }
    cascade.setEnabled(enabled.get());
}

// Computes one block in one of three ways: hand out what the partner already computed, pass the
// input through when steadily off, or run the cascade for this side and a linked partner. The
// output is reported through setCurrentOutput.
bool BiquadFilter::filter(const AlignedArray<float>* in, AlignedArray<float>* out, std::int32_t frames,
                          std::uint32_t flags) {
    const std::uint32_t block = environment->getBlockCounter();
    if (!in) in = zeros();

    // The linked partner ran first in this block and computed this side too.
    if (hasProducedByPartner && producedByPartner == block && cascade.link) {
        hasProducedByPartner = false;
        setCurrentOutput(cascade.currentOutput);
        return false;
    }
    hasProducedByPartner = false;

    // One shared fade can't follow two different switches, so the pair is split as soon as the
    // enabled properties differ.
    if (cascade.link) {
        if (!partner || enabled.get() != partner->enabled.get()) {
            if (partner)
                partner->unlinkPartner();
            else
                cascade.link = nullptr;
        }
    } else if (partner && partner->getStamp() != block && cascade.isSteadilyOn() &&
               partner->cascade.isSteadilyOn()) {
        // Linking waits until both sides are steadily on, since a shared pass has only one fade.
        // The partner must also not have run in this block, or its samples would pass through its
        // states twice.
        partner->linkPartner();
    }
    BiquadFilter* linked = cascade.link ? partner : nullptr;

    auto partnerInput = [&]() {
        const AlignedArray<float>* p =
            wave::pullOutputArray(linked->getInput(), frames, linked->getFlagsMask() & flags);
        return p ? p : zeros();
    };

    // With nothing to compute, both sides point straight at their inputs and no samples are
    // copied.
    if (cascade.isSteadilyOff()) {
        cascade.requestReseed();
        cascade.currentOutput = in;
        setCurrentOutput(in);
        if (linked) {
            linked->cascade.requestReseed();
            linked->cascade.currentOutput = partnerInput();
            linked->setCurrentOutput(linked->cascade.currentOutput);
            linked->producedByPartner = block;
            linked->hasProducedByPartner = true;
        }
        return false;
    }

    cascade.beginBlock(in, out, frames);
    // Only this side's coefficients are updated: process applies this cascade's sets to the linked
    // side as well.
    updateCoefficients(frames, cascade);
    if (linked) {
        // This sets the partner's buffers and block position and has to come before process, which
        // reads and writes them.
        linked->cascade.beginBlock(partnerInput(), linked->getOwnBuffer(), frames);
        cascade.process(frames);
        linked->setCurrentOutput(linked->cascade.currentOutput);
        linked->producedByPartner = block;
        linked->hasProducedByPartner = true;
    } else {
        cascade.process(frames);
    }
    setCurrentOutput(cascade.currentOutput);
    return false;
}

// ---- Chains of settled filters ---------------------------------------------------------------------
//
// With every band settled, each filter's one or two sections would wait on their own recursion
// sample after sample. Run as one wavefront, the sections of several filters overlap their
// recursions. Each filter still does its block's work as filter() would: the same coefficient
// update, seeding and bookkeeping, its sections' arithmetic unchanged, its own output written.

struct BiquadFilter::ChainGroup {
    // The arrays have room for the widest kernel, while limit is what this machine's kernel takes
    // in one pass.
    static constexpr std::int32_t kCapacity = kChainSections512;
    const std::int32_t limit = biquadChainMaxSections();
    std::int32_t sections = 0;
    std::int32_t filterCount = 0;
    BiquadFilter* filters[kCapacity];
    std::int32_t firstSection[kCapacity];
    const float* in0 = nullptr;
    const float* in1 = nullptr;
    // Each section's coefficients and states where its filter keeps them.
    const BiquadCoefficients* sets[kCapacity];
    double* states0[kCapacity];
    double* states1[kCapacity];
    // Only each filter's last section has an output, and only where someone else may read it; the
    // others' entries stay null. The group's last filter always stores.
    float* taps0[kCapacity] = {};
    float* taps1[kCapacity] = {};
    float* last0 = nullptr;
    float* last1 = nullptr;

    // Runs the queued sections in one pass, then does for each filter the closing work that
    // process would have done. With nothing queued it does nothing, so callers needn't check.
    void flush(std::int32_t frames, std::uint32_t block) {
        if (sections == 0) return;
        biquadChainRunStereo(in0, in1, last0, last1, states0, states1, sections, sets, std::uint32_t(frames), taps0,
                             taps1);
        for (std::int32_t i = 0; i < filterCount; ++i) {
            BiquadFilter* f = filters[i];
            Cascade& c = f->cascade;
            Cascade& o = *c.link;
            const std::int32_t first = firstSection[i];
            // The slots go back to null for the next group. After filters of two sections and one,
            // slots 1 and 2 are set; a following three-section filter fills only slot 2, so a
            // leftover in slot 1 would write into an old buffer.
            taps0[first + c.sectionCount - 1] = taps1[first + c.sectionCount - 1] = nullptr;
            c.clearRequest = ClearRequest::None;
            o.clearRequest = ClearRequest::None;
            // As in Cascade::process: a state that overflowed starts from zeros in the next block.
            if (!stateIsFinite(c.state.data(), c.sectionCount)) c.clearRequest = ClearRequest::ClearToZeros;
            if (!stateIsFinite(o.state.data(), c.sectionCount)) o.clearRequest = ClearRequest::ClearToZeros;
            c.blockPosition += frames;
            // From here on the group's pointers into this list are spent, so clearing has to wait
            // until the kernel has run.
            c.coefficients.clear();
            c.gains.clear();
            f->finishChained(block);
        }
        sections = 0;
        filterCount = 0;
    }
};

// True when both sides are linked to each other, steadily on, and neither this filter's own stamp
// nor its partner shows the block as done.
bool BiquadFilter::chainable(std::uint32_t block) const {
    return cascade.link && partner && partner->cascade.link == &cascade && partner->partner == this &&
           enabled.get() == partner->enabled.get() && cascade.isSteadilyOn() && partner->cascade.isSteadilyOn() &&
           getStamp() != block && !(hasProducedByPartner && producedByPartner == block);
}

void BiquadFilter::finishChained(std::uint32_t block) {
    // The partner counts as produced too: a pull of it (and of the partners feeding it) in this
    // block returns at once instead of walking its side of the chain again.
    partner->markProduced(partner->cascade.currentOutput);
    // If the partner's filter is still called in this block, this mark makes it return the stored
    // output instead of computing again.
    partner->producedByPartner = block;
    partner->hasProducedByPartner = true;
    markProduced(cascade.currentOutput);
}

// Tries the chain first. When runChain returns false it has pulled no input and changed no state,
// so the normal path starts from a clean slate.
bool BiquadFilter::produce(AlignedArray<float>* output, std::int32_t frames, std::uint32_t flags) {
    if (frames > 0 && !(flags & 1) && runChain(frames, flags)) return false;
    return wave::Filter::produce(output, frames, flags);
}

// Walks upstream from this filter as long as both sides run in parallel through linked pairs, then
// processes the pairs found in signal order. Returns false when there are fewer than two.
bool BiquadFilter::runChain(std::int32_t frames, std::uint32_t flags) {
    constexpr std::int32_t kMaxChain = 64;
    const std::uint32_t block = environment->getBlockCounter();
    BiquadFilter* chain[kMaxChain];
    std::uint32_t chainFlags[kMaxChain];
    std::int32_t count = 0;
    // chain[0] is this filter and the last entry is the one nearest the source. A chain longer
    // than kMaxChain is cut there, and the rest comes in through the pulls below.
    for (BiquadFilter* x = this; count < kMaxChain && x->chainable(block);) {
        chain[count] = x;
        chainFlags[count] = flags;
        ++count;
        wave::Producer* in = x->getInput();
        BiquadFilter* up = in && in->getNodeKind() == kNodeKind ? static_cast<BiquadFilter*>(in) : nullptr;
        const std::uint32_t upFlags = x->getFlagsMask() & flags;
        // The step upstream needs the partner's input to be the partner of this input, pulled with
        // the same flags. Otherwise the two sides part ways here, and their inputs are pulled
        // separately.
        if (!up || (upFlags & 1) || !up->partner || x->partner->getInput() != up->partner ||
            (x->partner->getFlagsMask() & flags) != upFlags)
            break;
        x = up;
        flags = upFlags;
    }
    if (count < 2) return false;

    // The first filter's inputs, pulled as its filter() would.
    BiquadFilter* first = chain[count - 1];
    const std::uint32_t firstFlags = chainFlags[count - 1];
    const AlignedArray<float>* in0 = wave::pullOutputArray(first->getInput(), frames, first->getFlagsMask() & firstFlags);
    const AlignedArray<float>* in1 =
        wave::pullOutputArray(first->partner->getInput(), frames, first->partner->getFlagsMask() & firstFlags);
    if (!in0) in0 = zeros();
    if (!in1) in1 = zeros();

    ChainGroup group;
    auto seedsFromSignal = [](const Cascade& c) {
        return c.clearRequest == ClearRequest::ClearAndSeed && c.seedMode.get() == SeedMode::FirstSample;
    };
    // Goes from the source to this filter, as each one takes the output of the one before as its
    // input.
    for (std::int32_t i = count - 1; i >= 0; --i) {
        BiquadFilter* x = chain[i];
        BiquadFilter* p = x->partner;
        Cascade& c = x->cascade;
        Cascade& o = p->cascade;
        x->hasProducedByPartner = false;
        c.beginBlock(in0, x->getOwnBuffer(), frames);
        x->updateCoefficients(frames, c);
        o.beginBlock(in1, p->getOwnBuffer(), frames);
        c.coefficients.cover(std::uint32_t(frames));
        c.gains.cover(std::uint32_t(frames));
        // Tested after the update and the cover, when the lists show what this block really holds:
        // one set of coefficients and one gain of exactly 1 over all its frames.
        const bool settled = c.link == &o && c.coefficients.size() == 1 && c.gains.size() == 1 &&
                             c.gains.valuesAt(0)[0] == 1.0f && c.isSteadilyOn() && !seedsFromSignal(c) &&
                             !seedsFromSignal(o);
        if (!settled) {
            // Coefficients or gain moving in this block, a fade, a reseed from the signal: this
            // filter's block as filter() runs it, after the filters before it.
            group.flush(frames, block);
            // This reads the output of the filter before, which exists only once the flush above
            // has run the queued sections.
            c.process(frames);
            x->finishChained(block);
        } else {
            // A filter's sections stay together. With a limit of 8 and 7 queued, a two-section
            // filter first flushes the 7 and then opens a new group.
            if (group.sections + c.sectionCount > group.limit) group.flush(frames, block);
            if (c.clearRequest == ClearRequest::None)
                c.clearRequest = o.clearRequest;
            else if (o.clearRequest == ClearRequest::None)
                o.clearRequest = c.clearRequest;
            // Both sides' requests are merged: zero on this side means no section to clear.
            if (c.clearRequest != ClearRequest::None)
                for (std::int32_t k = 0; k < c.sectionCount; ++k) c.seedSection(k);
            // The buffers are named before they are filled; up to the flush only their addresses
            // are passed on.
            c.currentOutput = c.output;
            o.currentOutput = o.output;
            if (group.sections == 0) {
                // A group that follows a flush starts from the last output of the previous one,
                // which the kernel stores even where that filter has no tap.
                group.in0 = in0->data();
                group.in1 = in1->data();
            }
            const std::int32_t base = group.sections;
            // The sets stay in the filter's list until the flush clears it.
            for (std::int32_t k = 0; k < c.sectionCount; ++k) {
                group.sets[base + k] = c.coefficients.valueData() + k;
                group.states0[base + k] = c.state.data() + 4 * k;
                group.states1[base + k] = o.state.data() + 4 * k;
            }
            // Overwritten by each filter that joins, so at the flush these are the buffers of the
            // group's last one.
            group.last0 = c.output->data();
            group.last1 = o.output->data();
            // Both sides store, or neither: the chain kernels take taps in pairs.
            const bool store = !x->outputReadOnlyByNext || !p->outputReadOnlyByNext;
            group.taps0[base + c.sectionCount - 1] = store ? group.last0 : nullptr;
            group.taps1[base + c.sectionCount - 1] = store ? group.last1 : nullptr;
            group.filters[group.filterCount] = x;
            group.firstSection[group.filterCount] = base;
            ++group.filterCount;
            group.sections += c.sectionCount;
        }
        in0 = c.currentOutput;
        in1 = o.currentOutput;
    }
    // Runs whatever is still queued, which includes this filter unless it went through process
    // itself.
    group.flush(frames, block);
    return true;
}

// Gives the response at the angular frequency w in radians per sample.
std::complex<float> BiquadFilter::computeResponse(const BiquadCoefficients* sets, std::int32_t count, double w) {
    return computeResponse(sets, count, std::cos(w), std::sin(w));
}

std::complex<float> BiquadFilter::computeResponse(const BiquadCoefficients* sets, std::int32_t count, double cosW,
                                                  double sinW) {
    std::complex<float> out;
    computeResponses(sets, count, &cosW, &sinW, &out, 1);
    return out;
}

// Multiplies the sections' responses at each bin. With z1 = cos w - i sin w and z2 = z1 * z1, a
// section gives (b0 + b1 z1 + b2 z2) / (1 + a1 z1 + a2 z2).
void BiquadFilter::computeResponses(const BiquadCoefficients* sets, std::int32_t count, const double* cosW,
                                    const double* sinW, std::complex<float>* out, std::int32_t n) {
    // Bins in chunks, sections outermost; per bin the complex arithmetic of std::complex spelled out.
    constexpr std::int32_t kChunk = 32;
    // The running product per bin, kept in double and rounded to float only at the end. For 70
    // bins the chunks are 32, 32 and 6.
    double hr[kChunk], hi[kChunk];
    for (std::int32_t start = 0; start < n; start += kChunk) {
        const std::int32_t m = std::min(kChunk, n - start);
        const double* cw = cosW + start;
        const double* sw = sinW + start;
        for (std::int32_t i = 0; i < m; ++i) {
            hr[i] = 1.0;
            hi[i] = 0.0;
        }
        // The widest registers first, then two bins at a time.
        const std::int32_t wide = biquadResponsesWide(sets, count, cw, sw, hr, hi, m);
        for (std::int32_t k = 0; k < count; ++k) {
            const BiquadCoefficients& c = sets[k];
            std::int32_t i = wide;
            // Two bins per register, each lane with the scalar loop's operations.
            const __m128d c0 = _mm_set1_pd(c.b0), c1 = _mm_set1_pd(c.b1), c2 = _mm_set1_pd(c.b2);
            const __m128d c3 = _mm_set1_pd(c.a1), c4 = _mm_set1_pd(c.a2);
            const __m128d one = _mm_set1_pd(1.0), zero = _mm_setzero_pd(), sign = _mm_set1_pd(-0.0);
            for (; i + 2 <= m; i += 2) {
                // Flipping the sign bit of the sine gives the imaginary part of z1.
                const __m128d z1r = _mm_loadu_pd(cw + i), z1i = _mm_xor_pd(_mm_loadu_pd(sw + i), sign);
                const __m128d z2r = _mm_sub_pd(_mm_mul_pd(z1r, z1r), _mm_mul_pd(z1i, z1i));
                const __m128d z2i = _mm_add_pd(_mm_mul_pd(z1r, z1i), _mm_mul_pd(z1i, z1r));
                const __m128d dr = _mm_add_pd(_mm_add_pd(_mm_mul_pd(z1r, c3), one), _mm_mul_pd(z2r, c4));
                const __m128d di = _mm_add_pd(_mm_mul_pd(z1i, c3), _mm_mul_pd(z2i, c4));
                // A denominator of exactly zero, such as a1 = -2 and a2 = 1 at w = 0, would spoil
                // the product, so that section is left out for that bin.
                const __m128d skip = _mm_and_pd(_mm_cmpeq_pd(dr, zero), _mm_cmpeq_pd(di, zero));
                if (_mm_movemask_pd(skip) == 3) continue;
                const __m128d nr = _mm_add_pd(_mm_add_pd(_mm_mul_pd(z1r, c1), c0), _mm_mul_pd(z2r, c2));
                const __m128d ni = _mm_add_pd(_mm_mul_pd(z1i, c1), _mm_mul_pd(z2i, c2));
                __m128d qr, qi;
                divideComplex2(nr, ni, dr, di, qr, qi);
                const __m128d a = _mm_loadu_pd(hr + i), b = _mm_loadu_pd(hi + i);
                const __m128d ur = _mm_sub_pd(_mm_mul_pd(a, qr), _mm_mul_pd(b, qi));
                const __m128d ui = _mm_add_pd(_mm_mul_pd(a, qi), _mm_mul_pd(b, qr));
                // When just one of the two bins is skipped, the division still ran for both; the
                // mask keeps the old product in the skipped lane and takes the new one in the
                // other.
                _mm_storeu_pd(hr + i, _mm_or_pd(_mm_and_pd(skip, a), _mm_andnot_pd(skip, ur)));
                _mm_storeu_pd(hi + i, _mm_or_pd(_mm_and_pd(skip, b), _mm_andnot_pd(skip, ui)));
            }
            for (; i < m; ++i) {
                const double z1r = cw[i], z1i = -sw[i];
                const double z2r = z1r * z1r - z1i * z1i, z2i = z1r * z1i + z1i * z1r;
                // At a quarter of the sample rate, with cosine 0 and sine 1, z1 is -i and z2 is
                // -1, so dr is 1 - a2 and di is -a1.
                const double dr = (z1r * c.a1 + 1.0) + z2r * c.a2, di = z1i * c.a1 + z2i * c.a2;
                if (dr == 0 && di == 0) continue;
                const double nr = (z1r * c.b1 + c.b0) + z2r * c.b2, ni = z1i * c.b1 + z2i * c.b2;
                const std::complex<double> q = divideComplex({nr, ni}, {dr, di});
                const double a = hr[i], b = hi[i];
                hr[i] = a * q.real() - b * q.imag();
                hi[i] = a * q.imag() + b * q.real();
            }
        }
        for (std::int32_t i = 0; i < m; ++i) out[start + i] = std::complex<float>(float(hr[i]), float(hi[i]));
    }
}

} // namespace dsp
