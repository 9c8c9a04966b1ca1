/*
 * Wires one channel's node graph and computes the frequency response that its convolution kernel
 * asks for. The constructor chains the band filters, adds a solo branch and the output stages, and
 * installs an empty path, so the last band feeds the automatic-gain stage until installPath brings
 * in a convolver and delays. With such a path in place, the kernel samples bins through
 * getResponses, which multiplies the responses of the enabled bands acting on the channel:
 * magnitudes in mode 2, a complex analog-over-digital quotient otherwise. Finished bins go into
 * stores on the processor, so a channel with the same bands can copy them instead of computing
 * them again.
 */
#include "equaliser/OrvellaChannelGraph.h"

#include "dsp/ComplexDivide.h"
#include "dsp/ResponseKernels.h"
#include "equaliser/BandResponse.h"
#include "equaliser/EQBandDesign.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

using namespace dsp;

namespace equaliser {

namespace {

// Natural Phase spectrum sampling cost per bin, in transform work units.
constexpr std::int32_t kNaturalBinUnits = 8;
constexpr std::int32_t kNaturalBandUnits = 4;
// Charged per section and separately for the analog and the digital response, so a band with
// neither cached pays it twice.
constexpr std::int32_t kNaturalSectionUnits = 20;
// The same for Linear Phase (magnitudes only, four bins at a time).
constexpr std::int32_t kLinearBinUnits = 2;
constexpr std::int32_t kLinearBandUnits = 1;
constexpr std::int32_t kLinearSectionUnits = 2;

} // namespace

// Channel 0 must already be in orvellaChannels when a later channel is built, because the bands
// pair with it. The path is installed last, since installPath uses the stages, bands and routers
// made here.
OrvellaProcessor::OrvellaChannel::OrvellaChannel(OrvellaProcessor* owner)
    : Channel(owner), DiscreteFrequencyResponseSource(owner->responseMapping), processor(owner) {
    wave::Environment* env = owner->getEnvironment();
    const std::int32_t index = getIndex();
    const bool stereo = owner->getChannelCount() >= 2;

    soloPreFilter = std::make_unique<EQFilter>(env);
    soloFilter = std::make_unique<EQFilter>(env);
    soloPreFilter->shape.set(AnalogFilterPrototype::BandPass);
    soloPreFilter->slope.set(EQFilter::Slope96);
    soloFilter->setInput(soloPreFilter.get());

    outputStage = std::make_unique<VolumeFilter>(env);
    autoGainStage = std::make_unique<VolumeFilter>(env);

    mixer = std::make_unique<Mixer>(env);
    mixer->inputCount.set(2);
    RampedValue& soloGain = mixer->record(1).source.ramp;
    // The solo input may rise above unity because a soloed Bell band is played at its own boost
    // (see updateSolo).
    soloGain.setLimits(0.0f, kMaxAutoGain);
    soloGain.setRange(kMaxAutoGain);
    mixer->record(1).source.setTarget(0.0f);
    mixer->record(1).input = soloFilter.get();

    outputStage->gainInput = owner->levelPan->getOutput(index);
    outputStage->setInput(mixer.get());

    if (stereo) {
        // Input 0 of each router is the signal as it stands and input 1 its mid/side counterpart.
        // The starting gains agree with the selection, so exactly one input is open from the
        // start.
        const bool midSide = owner->globals.channelMode.getEnumValue() == MidSideMode;
        owner->converters[0]->setInput(index, getMainInput());
        inputRouter = std::make_unique<Router>(env, 2);
        preRouter = std::make_unique<Router>(env, 2);
        outputRouter = std::make_unique<Router>(env, 2);
        for (Router* r : {inputRouter.get(), preRouter.get(), outputRouter.get()}) {
            owner->globals.channelMode.addTarget(&r->selected);
            r->selected.set(midSide ? 1 : 0);
            r->record(0).gain.jump(midSide ? 0.0f : 1.0f);
            r->record(1).gain.jump(midSide ? 1.0f : 0.0f);
        }
        inputRouter->record(0).input = getMainInput();
        inputRouter->record(1).input = owner->converters[0]->getOutput(index);
        owner->converters[2]->setInput(index, outputStage.get());
        outputRouter->record(0).input = outputStage.get();
        outputRouter->record(1).input = owner->converters[2]->getOutput(index);
        setOutput(outputRouter.get());
    } else {
        setOutput(outputStage.get());
    }

    wave::Producer* previous = getChainInput();
    for (std::int32_t k = 0; k < kBandCount; ++k) {
        bands[k] = std::make_unique<BandFilter>(env);
        BandFilter& band = *bands[k];
        band.setInput(previous);
        // The last band is the exception because its reader depends on the path: the
        // automatic-gain stage or the convolver.
        band.setOutputReadOnlyByNext(k + 1 < kBandCount);
        previous = &band;
        EQParameterSet* set = owner->getBand(k);
        // The parameters drive the band's sources directly, which is why parameterChanged has only
        // the solo filters to look after.
        set->frequency.addTarget(&band.getFrequencySource().ramp);
        set->gain.addTarget(&band.getGainSource().ramp);
        set->q.addTarget(&band.getQSource().ramp);
        set->shape.addTarget(&band.shape);
        set->slope.addTarget(&band.slope);
        // Pairs each band with the same band of channel 0. Both directions are set before the two
        // are linked.
        if (index > 0) {
            BandFilter& first = owner->orvellaChannels[0]->getBand(k);
            band.setPartner(&first);
            first.setPartner(&band);
            band.linkPartner();
        }
    }
    BandFilter& last = *bands[kBandCount - 1];
    last.setAutoProcess(1);
    last.setConsumerFlagsMask(2);

    RampedValue& agc = autoGainStage->gain.ramp;
    agc.setLimits(kMinAutoGain, kMaxAutoGain);
    agc.setRange(1.0f);
    autoGainStage->gain.setTarget(1.0f);
    agc.fastTime.set(10.0f);
    mixer->record(0).input = autoGainStage.get();

    levelMeter = std::make_unique<LevelMeter>(env);
    levelMeter->clipHold.set(false);
    levelMeter->floor.set(-180.0f);
    levelMeter->ceiling.set(4.0f);
    levelMeter->direction.set(1);
    levelMeter->inputKind.set(0);
    levelMeter->peakWindow.set(0.05f);
    levelMeter->fastFallRate.set(40.0f);
    levelMeter->setInput(getOutput());
    // The single sources come first, then one block per channel, and the meter takes the first
    // slot of its block. With 2 single sources and 3 per channel, channel 1 lands at 3 * 1 + 2 =
    // 5. An index outside the list leaves the meter unlisted.
    const std::int32_t levelIndex = owner->getChannelLevelSourceCount() * index + owner->getSingleLevelSourceCount();
    auto& levels = owner->getLevelSources();
    if (levelIndex >= 0 && std::size_t(levelIndex) < levels.size()) levels[std::size_t(levelIndex)] = levelMeter.get();

    owner->capture->getMeasurement(1)->setInput(index, getOutput());

    // Empty nodes select the Zero Latency wiring in installPath.
    PathNodes none;
    installPath(none);
}

// clearPath runs first, while the bands and stages it rewires still exist. Links are then undone
// on all bands before any partner pointer is cleared.
OrvellaProcessor::OrvellaChannel::~OrvellaChannel() {
    clearPath();
    for (auto& b : bands)
        if (b && b->isLinked()) b->unlinkPartner();
    for (auto& b : bands)
        if (b) b->setPartner(nullptr);
}

wave::Producer* OrvellaProcessor::OrvellaChannel::getChainInput() {
    if (inputRouter) return inputRouter.get();
    return getMainInput();
}

// The gain stage and the solo filter are moved back to the band chain and the chain input before
// the nodes they may be reading are deleted.
void OrvellaProcessor::OrvellaChannel::clearPath() {
    if (autoGainStage) autoGainStage->setInput(bands[kBandCount - 1].get());
    if (soloPreFilter) soloPreFilter->setInput(getChainInput());
    convolver.reset();
    kernel.reset();
    inputDelay.reset();
    sideChainDelay.reset();
}

void OrvellaProcessor::OrvellaChannel::deactivatePath() {
    for (wave::Producer* node : {static_cast<wave::Producer*>(convolver.get()), static_cast<wave::Producer*>(inputDelay.get()),
                                 static_cast<wave::Producer*>(sideChainDelay.get())})
        if (node) node->setActive(false);
}

// Works by swapping, so the previous nodes end up in the caller's PathNodes and the caller decides
// when they are destroyed. They are deactivated before the swap, while the members still point at
// them.
void OrvellaProcessor::OrvellaChannel::installPath(PathNodes& nodes) {
    deactivatePath();
    kernel.swap(nodes.kernel);
    convolver.swap(nodes.convolver);
    inputDelay.swap(nodes.inputDelay);
    sideChainDelay.swap(nodes.sideChainDelay);
    const std::int32_t index = getIndex();
    wave::Producer* chainInput = getChainInput();
    wave::Producer* sideChain = getSideChainInput();
    wave::Producer* pre = chainInput;

    std::swap(steadyProducts, nodes.steadyProducts);
    // The swapped array holds nothing that matches the old key. A band count of -1 equals no real
    // count, so the next sampling cannot keep the old set, and the empty range prevents reads of
    // stale products.
    steady.bandCount = -1;
    steady.first = steady.end = 0;
    // The path counts only when complete; if any of the four nodes is missing, the channel is
    // wired as Zero Latency.
    if (convolver && kernel && inputDelay && sideChainDelay) {
        kernel->setSource(this);
        kernel->updateRequested = true;
        // In mode 1 the kernel holds only the ratio of analog to digital response, so it must
        // follow the band filters it corrects. In mode 2 the kernel holds the whole response and
        // takes the chain input, leaving the band filters out of the audible path; feeding it from
        // the bands would apply the equalisation twice.
        convolver->setInput(processor->builtMode == 1 ? static_cast<wave::Producer*>(bands[kBandCount - 1].get())
                                                      : chainInput);
        autoGainStage->setInput(convolver.get());
        convolver->setActive(true);
        inputDelay->setInput(chainInput);
        sideChainDelay->setInput(sideChain);
        // The solo branch, like the input measurement below, reads the delayed input rather than
        // the live one while a convolver is in the path.
        soloPreFilter->setInput(inputDelay.get());
        // Activation applies the delays and starts their lines empty.
        inputDelay->setActive(true);
        sideChainDelay->setActive(true);
        pre = inputDelay.get();
        sideChain = sideChainDelay.get();
    } else {
        // Zero Latency: the band chain feeds the automatic-gain stage directly.
        autoGainStage->setInput(bands[kBandCount - 1].get());
        soloPreFilter->setInput(chainInput);
    }

    // With mid/side selected, the chain input carries mid or side. The second router input
    // converts it back, so measurement 0 sees the same kind of signal in both channel modes.
    if (preRouter) {
        MidSideConverter* decode = processor->converters[1].get();
        decode->setInput(index, pre);
        preRouter->record(0).input = pre;
        preRouter->record(1).input = decode->getOutput(index);
        pre = preRouter.get();
    }
    processor->capture->getMeasurement(0)->setInput(index, pre);
    processor->capture->getMeasurement(2)->setInput(index, sideChain);
}

void OrvellaProcessor::OrvellaChannel::requestKernelUpdate() {
    if (!kernel) return;
    kernel->updateRequested = true;
    // The weight takes effect when a rebuild starts (while rendering): the last one counts.
    if (processor->applyingQueue) {
        // Weighing walks all the bands, so a queue of many changes marks it as due instead of
        // repeating it for each one.
        kernelCostDue = true;
        return;
    }
    updateKernelCost();
}

// Natural Phase example: two counting bands of 2 sections, one fully cached and one not at all,
// give 8 + 4 + 4 + 20 * 2 + 20 * 2 = 96 units per bin. The same bands in Linear Phase give 2 + 2 *
// (1 + 2 * 2) = 12. Bins that may be copied from the other channel are not deducted.
void OrvellaProcessor::OrvellaChannel::updateKernelCost() {
    kernelCostDue = false;
    if (!kernel) return;
    const std::int32_t mode = processor->builtMode;
    if (mode != 1 && mode != 2) return;
    // Work units per bin (one unit is about one transform butterfly element): the product over the
    // counting bands, plus the evaluation of every band whose responses are not cached.
    const bool natural = mode == 1;
    std::int32_t units = natural ? kNaturalBinUnits : kLinearBinUnits;
    const std::int32_t bins = processor->responseMapping.getBinCount();
    for (std::int32_t k = 0; k < kBandCount; ++k) {
        if (!processor->isBandEnabled(k) || !processor->bandActsOnChannel(k, getIndex())) continue;
        const BandResponse& band = *processor->bandResponses[k];
        const std::int32_t sections = band.getPrototype().getSectionCount();
        if (natural) {
            if (!band.getAnalogResponse() || !band.getBiquadResponse()) continue;
            units += kNaturalBandUnits;
            // A cache that covers only part of the bins is charged like an empty one.
            if (band.getAnalogResponse()->getCachedCount() < bins) units += kNaturalSectionUnits * sections;
            if (band.getBiquadResponse()->getCachedCount() < bins) units += kNaturalSectionUnits * sections;
        } else {
            units += kLinearBandUnits + kLinearSectionUnits * sections;
        }
    }
    kernel->setInitCostPerBin(units);
}

// Expects room for kAnalysisPoints values. With no counting band the result stays at 1, a flat
// response.
void OrvellaProcessor::OrvellaChannel::multiplyBandPowers(float* out) {
    for (std::int32_t i = 0; i < kAnalysisPoints; ++i) out[i] = 1.0f;
    for (std::int32_t k = 0; k < kBandCount; ++k) {
        if (!processor->isBandEnabled(k) || !processor->bandActsOnChannel(k, getIndex())) continue;
        const float* power = processor->bandResponses[k]->getBandPower().data();
        for (std::int32_t i = 0; i < kAnalysisPoints; ++i) out[i] *= power[i];
    }
}

FrequencyResponseSource::Complex OrvellaProcessor::OrvellaChannel::getResponse(std::int32_t bin) {
    Complex out;
    getResponses(bin, &out, 1);
    return out;
}

// Linear Phase is handled here and every other mode goes to getNaturalResponses. Each piece is
// either copied from the shared store or built as a product of powers, starting from the squared
// automatic gain, whose root is then taken. The output is real, so the kernel adds no phase of its
// own.
void OrvellaProcessor::OrvellaChannel::getResponses(std::int32_t firstBin, Complex* out, std::int32_t count) {
    if (processor->builtMode != 2) {
        getNaturalResponses(firstBin, out, count);
        return;
    }
    AlignedArray<float>& power = processor->binScratch[0];
    AlignedArray<float>& scratch = processor->binScratch[1];
    const float g = processor->autoGainFactor;
    // What the other channel computed for the same bands and gain since the last change is taken.
    std::int32_t counting[kBandCount];
    std::int32_t countingBands = 0;
    for (std::int32_t k = 0; k < kBandCount; ++k)
        if (processor->isBandEnabled(k) && processor->bandActsOnChannel(k, getIndex())) counting[countingBands++] = k;
    SharedBins& shared = processor->linearShare;
    // The gain is part of the key because it is multiplied into the stored values. Comparing its
    // bits means that even the smallest change of gain discards them.
    shared.key(processor->responseEpoch, std::bit_cast<std::uint32_t>(g), counting, countingBands);
    std::vector<Complex>& kept = processor->linearResponses;
    // In pieces that fit the per-bin scratch (with room for a piece widened to whole groups of four).
    const std::int32_t room = std::max(0, power.size() - 8);
    while (count > 0) {
        const std::int32_t n = room > 0 ? std::min(count, room) : count;
        if (shared.holds(firstBin, n)) {
            std::copy_n(kept.data() + (firstBin - shared.first), n, out);
            firstBin += n;
            out += n;
            count -= n;
            continue;
        }
        for (std::int32_t i = 0; i < n; ++i) {
            float p = g * g;
            if (room > 0) power[i] = p;
            if (room == 0) out[i] = Complex(g, 0.0f);
        }
        // Without scratch the band powers cannot be formed: the output is the plain gain for all
        // requested bins, and nothing is stored.
        if (room == 0) return;
        for (std::int32_t j = 0; j < countingBands; ++j) {
            // Whole groups of four around the piece, so the four-wide kernels apply.
            const std::int32_t group = firstBin & ~3;
            // For bins 5 to 10 (firstBin 5, n 6) the group starts at 4 and ends at 12. Eight
            // powers are computed and the values wanted begin at offset 1.
            const std::int32_t end = (firstBin + n + 3) & ~3;
            processor->bandResponses[counting[j]]->computePowers(group, scratch.data(), end - group);
            const float* values = scratch.data() + (firstBin - group);
            for (std::int32_t i = 0; i < n; ++i) power[i] *= values[i];
        }
        for (std::int32_t i = 0; i < n; ++i) out[i] = Complex(magnitudeOfPower(power[i]), 0.0f);
        // A result of -1 means only that the piece is not kept; the caller's output is already
        // complete.
        const std::int32_t at = firstBin >= 0 ? shared.take(firstBin, n, std::int32_t(kept.size())) : -1;
        if (at >= 0) std::copy_n(out, n, kept.data() + at);
        firstBin += n;
        out += n;
        count -= n;
    }
}

// Keeps the stored range only if epoch, gain and the list of bands all match; otherwise adopts the
// new key and empties the range. The bands are compared in order, so callers must list them the
// same way each time, which they do by collecting them in ascending order.
void OrvellaProcessor::SharedBins::key(std::uint64_t e, std::uint32_t g, const std::int32_t* b, std::int32_t count) {
    if (epoch == e && gain == g && bandCount == count && std::equal(b, b + count, bands)) return;
    epoch = e;
    gain = g;
    bandCount = count;
    std::copy(b, b + count, bands);
    first = end = 0;
}

// Reserves room for bins from .. from + n - 1 and returns the index to write them at, or -1 if
// they cannot fit. The store is one unbroken range: with bins 0 to 63 held, a piece of 64 starting
// at 64 is appended at index 64, while a piece starting elsewhere replaces everything and goes to
// index 0. The range counts as held on return, so the caller must write the values at once.
std::int32_t OrvellaProcessor::SharedBins::take(std::int32_t from, std::int32_t n, std::int32_t capacity) {
    // The sum is taken in 64 bits so that a large end plus n cannot overflow before the
    // comparison.
    if (end > first && from == end && std::int64_t(end) + n - first <= capacity) {
        end += n;
        return from - first;
    }
    // Refusing here leaves the range already held untouched.
    if (n <= 0 || n > capacity) return -1;
    first = from;
    end = from + n;
    return 0;
}

void OrvellaProcessor::OrvellaChannel::computeNaturalProducts(BandResponse* const* counting, std::int32_t bands,
                                                              std::int32_t first, std::int32_t n, double* aRe,
                                                              double* aIm, double* dRe, double* dIm) {
    for (std::int32_t i = 0; i < n; ++i) {
        aRe[i] = dRe[i] = 1.0;
        aIm[i] = dIm[i] = 0.0;
    }
    multiplyNaturalProducts(counting, bands, first, n, aRe, aIm, dRe, dIm);
}

// Both responses of each listed band must exist, because they are dereferenced unchecked;
// getNaturalResponses drops bands that lack either one. The arrays are multiplied in place and
// must already hold a valid product.
void OrvellaProcessor::OrvellaChannel::multiplyNaturalProducts(BandResponse* const* counting, std::int32_t bands,
                                                               std::int32_t first, std::int32_t n, double* aRe,
                                                               double* aIm, double* dRe, double* dIm) {
    for (std::int32_t k = 0; k < bands; ++k) {
        const Complex* ha = counting[k]->getAnalogResponse()->getCachedResponses(first, n);
        const Complex* hd = counting[k]->getBiquadResponse()->getCachedResponses(first, n);
        // Runs if either cache lacks the range, and then evaluates both responses bin by bin. The
        // block below runs only if both are there, so no band is multiplied in twice.
        for (std::int32_t i = 0; i < n && !(ha && hd); ++i) {
            // Bins past the cache: one at a time.
            const Complex va = counting[k]->getAnalogResponse()->getResponse(first + i);
            const Complex vd = counting[k]->getBiquadResponse()->getResponse(first + i);
            multiplyResponses(aRe + i, aIm + i, &va, 1);
            multiplyResponses(dRe + i, dIm + i, &vd, 1);
        }
        if (ha && hd) {
            multiplyResponses(aRe, aIm, ha, n);
            multiplyResponses(dRe, dIm, hd, n);
        }
    }
}

// Forms, for each bin, the product A of the analog and D of the digital responses, then A / D.
// Bins should be requested in ascending order, since a notch bin repeats the value of the bin
// before it, even across calls through heldResponse.
void OrvellaProcessor::OrvellaChannel::getNaturalResponses(std::int32_t firstBin, Complex* out, std::int32_t count) {
    const std::int32_t channel = getIndex();
    const float rate = processor->getEnvironment()->getSampleRate();
    BandResponse* counting[kBandCount];
    std::int32_t countingIndices[kBandCount];
    std::int32_t countingBands = 0;
    std::int32_t notches[kBandCount + 1];
    std::int32_t notchCount = 0;
    for (std::int32_t k = 0; k < kBandCount; ++k) {
        if (!processor->isBandEnabled(k) || !processor->bandActsOnChannel(k, channel)) continue;
        BandResponse* band = processor->bandResponses[k].get();
        if (!band->getAnalogResponse() || !band->getBiquadResponse()) continue;
        countingIndices[countingBands] = k;
        counting[countingBands++] = band;
        const EQParameterSet* set = processor->getBand(k);
        if (set->shape.getEnumValue() != AnalogFilterPrototype::Notch) continue;
        const double hz = double(set->frequency.toDisplayValue(set->frequency.getValue()));
        // Position of the notch in bins of a 512-point spectrum. At 48000 Hz a bin is 93.75 Hz
        // wide, so a notch at 9375 Hz gives exactly 100.
        const double x = hz / double(rate) * 512.0;
        const double n = std::round(x);
        // Only a notch practically on a bin centre counts. At bin 100 the tolerance is 0.02 bins,
        // about 1.9 Hz at 48000 Hz. Bins before this request are left out, as the scan below never
        // reaches them.
        if (n >= double(firstBin) && n < 256.0 && std::fabs(n - x) <= n * 0.0002) notches[notchCount++] = std::int32_t(n);
    }
    std::sort(notches, notches + notchCount);
    // The sentinel ends the scan over the sorted list without a separate bound check, provided
    // that bins do not go beyond 512. The array has one extra entry for it.
    notches[notchCount] = 512;
    std::int32_t nextNotch = 0;

    // Bands whose responses did not change since the last sampling while others did: their
    // products are kept while they stay so, and the changed bands are multiplied into them.
    bool keep = steady.bandCount > 0;
    // Both lists ascend, so one forward walk finds each steady band among the counting ones. A
    // band that was disabled, or whose version moved, ends the reuse.
    for (std::int32_t i = 0, j = 0; keep && i < steady.bandCount; ++i) {
        while (j < countingBands && countingIndices[j] < steady.bands[i]) ++j;
        keep = j < countingBands && countingIndices[j] == steady.bands[i] &&
               counting[j]->getVersion() == steadyVersions[i];
    }
    BandResponse* steadyBands[kBandCount];
    BandResponse* changedBands[kBandCount];
    std::int32_t steadyCount = 0, changedCount = 0;
    // Picks a new steady set: the bands whose version is the same as at the last sampling. If
    // bands 1, 4 and 6 count and only 4 is being moved, the set becomes 1 and 6; later rebuilds
    // keep it and multiply in band 4 alone.
    if (!keep) {
        std::int32_t indices[kBandCount];
        for (std::int32_t j = 0; j < countingBands; ++j)
            if (counting[j]->getVersion() == seenVersions[countingIndices[j]]) {
                steadyVersions[steadyCount] = counting[j]->getVersion();
                indices[steadyCount++] = countingIndices[j];
            }
        // A fresh key each time makes sure the old range is emptied, even if the same bands are
        // listed again with new versions.
        steady.key(++steadyKey, 0, indices, steadyCount);
        steadyCount = 0;
    }
    // Splits the counting bands into steady and changed; steadyCount is reused as the cursor into
    // the steady list. The versions are noted for every counting band, ready for the next choice
    // of a steady set.
    for (std::int32_t j = 0; j < countingBands; ++j) {
        if (steadyCount < steady.bandCount && steady.bands[steadyCount] == countingIndices[j])
            steadyBands[steadyCount++] = counting[j];
        else
            changedBands[changedCount++] = counting[j];
        seenVersions[countingIndices[j]] = counting[j]->getVersion();
    }
    // Four doubles per bin: the real and imaginary parts of A, then those of D.
    const std::int32_t steadyBins = steadyProducts.size() / 4;

    // Products another channel made for these bands since the last change are taken as they are.
    SharedBins& shared = processor->naturalShare;
    // The gain in the key is fixed at 0 because automatic gain plays no part in these products.
    shared.key(processor->responseEpoch, 0, countingIndices, countingBands);
    const std::int32_t sharedBins = processor->naturalProducts.size() / 4;

    // The products A and D of a chunk of bins, band by band (each bin sees the same operations in
    // the same order as when taken one at a time).
    constexpr std::int32_t kChunk = 64;
    double aRe[kChunk], aIm[kChunk], dRe[kChunk], dIm[kChunk];
    std::complex<double> response = heldResponse;
    for (std::int32_t chunkStart = 0; chunkStart < count; chunkStart += kChunk) {
        const std::int32_t n = std::min(kChunk, count - chunkStart);
        const std::int32_t first = firstBin + chunkStart;
        if (shared.holds(first, n)) {
            const double* stored = processor->naturalProducts.data() + 4 * (first - shared.first);
            for (std::int32_t i = 0; i < n; ++i) {
                aRe[i] = stored[4 * i];
                aIm[i] = stored[4 * i + 1];
                dRe[i] = stored[4 * i + 2];
                dIm[i] = stored[4 * i + 3];
            }
        } else {
            if (steadyCount > 0 && steady.holds(first, n)) {
                const double* stored = steadyProducts.data() + 4 * (first - steady.first);
                for (std::int32_t i = 0; i < n; ++i) {
                    aRe[i] = stored[4 * i];
                    aIm[i] = stored[4 * i + 1];
                    dRe[i] = stored[4 * i + 2];
                    dIm[i] = stored[4 * i + 3];
                }
                multiplyNaturalProducts(changedBands, changedCount, first, n, aRe, aIm, dRe, dIm);
            } else if (steadyCount > 0) {
                computeNaturalProducts(steadyBands, steadyCount, first, n, aRe, aIm, dRe, dIm);
                // Stored before the changed bands are multiplied in; otherwise their old responses
                // would remain in the kept products.
                const std::int32_t at = first >= 0 ? steady.take(first, n, steadyBins) : -1;
                if (at >= 0) {
                    double* stored = steadyProducts.data() + 4 * at;
                    for (std::int32_t i = 0; i < n; ++i) {
                        stored[4 * i] = aRe[i];
                        stored[4 * i + 1] = aIm[i];
                        stored[4 * i + 2] = dRe[i];
                        stored[4 * i + 3] = dIm[i];
                    }
                }
                multiplyNaturalProducts(changedBands, changedCount, first, n, aRe, aIm, dRe, dIm);
            } else {
                computeNaturalProducts(counting, countingBands, first, n, aRe, aIm, dRe, dIm);
            }
            // Whichever way they were made, the finished products of all counting bands are
            // offered to the other channel.
            const std::int32_t at = first >= 0 ? shared.take(first, n, sharedBins) : -1;
            if (at >= 0) {
                double* stored = processor->naturalProducts.data() + 4 * at;
                for (std::int32_t i = 0; i < n; ++i) {
                    stored[4 * i] = aRe[i];
                    stored[4 * i + 1] = aIm[i];
                    stored[4 * i + 2] = dRe[i];
                    stored[4 * i + 3] = dIm[i];
                }
            }
        }
        // The quotients A / D, two bins at a time (those the loop below does not take are unused).
        double qRe[kChunk], qIm[kChunk];
        std::int32_t q = 0;
        for (; q + 2 <= n; q += 2) {
            __m128d re, im;
            divideComplex2(_mm_loadu_pd(aRe + q), _mm_loadu_pd(aIm + q), _mm_loadu_pd(dRe + q), _mm_loadu_pd(dIm + q),
                           re, im);
            _mm_storeu_pd(qRe + q, re);
            _mm_storeu_pd(qIm + q, im);
        }
        // An odd count leaves one bin, which is divided by itself.
        if (q < n) {
            const std::complex<double> r = divideComplex({aRe[q], aIm[q]}, {dRe[q], dIm[q]});
            qRe[q] = r.real();
            qIm[q] = r.imag();
        }
        for (std::int32_t j = 0; j < n; ++j) {
            const std::int32_t b = first + j;
            while (notches[nextNotch] < b) ++nextNotch;
            // Bin 0 is fixed at unity, which also gives a notch on bin 1 a defined value to
            // repeat.
            if (b == 0) {
                response = {1.0, 0.0};
            } else if (b == notches[nextNotch]) {
                // At a notch centre the ratio would divide by a near-zero: keep the neighbour's value.
                ++nextNotch;
            } else {
                const std::complex<double> d(dRe[j], dIm[j]);
                // A zero D, or one that is not a number, fails this test and yields unity instead
                // of the unusable quotient.
                if (std::norm(d) > 0.0) {
                    std::complex<double> r(qRe[j], qIm[j]);
                    // Fades the phase to zero over the last 8 bins without touching the magnitude.
                    // At bin 252, t is 0.5 and three quarters of the phase remain; at bin 256, t
                    // is 1 and the value is real, as a real signal's 512-point spectrum requires
                    // at its top bin.
                    if (b > 248) {
                        double phi = std::arg(r);
                        const double t = double(b - 248) * 0.125;
                        phi -= t * t * phi;
                        r = std::polar(std::abs(r), phi);
                    }
                    response = r;
                } else {
                    response = {1.0, 0.0};
                }
            }
            // Also replaces the value carried forward, so a bad bin cannot spread through a
            // following notch.
            if (!std::isfinite(response.real()) || !std::isfinite(response.imag())) response = {1.0, 0.0};
            out[chunkStart + j] = Complex(float(response.real()), float(response.imag()));
        }
    }
    heldResponse = response;
}

// More than a plain read: it goes through getResponses and may therefore move the shared stores'
// range and, in Natural Phase, the held response.
float OrvellaProcessor::OrvellaChannel::getPower(std::int32_t bin) { return std::norm(getResponse(bin)); }

void OrvellaProcessor::OrvellaChannel::getPowers(std::int32_t firstBin, float* out, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) out[i] = getPower(firstBin + i);
}

// An index of -1 is treated like a change of the soloed band. Otherwise only the frequency and Q
// of the band soloed on this channel retune the solo filters.
void OrvellaProcessor::OrvellaChannel::parameterChanged(std::int32_t index) {
    const GlobalParameters& globals = processor->globals;
    if (index == -1 || index == globals.soloBand.getIndex()) {
        updateSolo();
        return;
    }
    if (soloBand < 0 || !processor->bandActsOnChannel(soloBand, getIndex())) return;
    const EQParameterSet* set = processor->getBand(soloBand);
    if (index == set->frequency.getIndex() || index == set->q.getIndex()) updateSoloFilter();
}

void OrvellaProcessor::OrvellaChannel::updateSolo() {
    // "Solo Band" 24 names no band and solos nothing.
    const std::int32_t s = processor->globals.getSoloedBand();
    if (s == soloBand) return;
    // Set before updateSoloFilter is called, as that method reads the band from here.
    soloBand = s;
    Mixer::Record& wet = mixer->record(0);
    Mixer::Record& solo = mixer->record(1);
    if (s < 0) {
        wet.source.setTarget(1.0f);
        solo.source.setTarget(0.0f);
        return;
    }
    if (!processor->bandActsOnChannel(s, getIndex())) {
        // The other channel's band is soloed: this channel is silent.
        solo.source.setTarget(0.0f);
        wet.source.setTarget(0.0f);
        return;
    }
    const EQParameterSet* set = processor->getBand(s);
    const AnalogFilterPrototype::Shape shape = set->shape.getEnumValue();
    std::int32_t slope = std::int32_t(set->slope.getEnumValue());
    // Shelves are soloed with at least slope index 6, so a shelf set to 2 uses 6 while one set to
    // 8 keeps 8.
    if ((shape == AnalogFilterPrototype::LowShelf || shape == AnalogFilterPrototype::HighShelf) && slope < 6) slope = 6;
    soloFilter->slope.set(EQFilter::Slope(slope));

    AnalogFilterPrototype::Shape soloShape = AnalogFilterPrototype::BandPass;
    // Cuts and shelves get the opposite cut, so soloing plays the region the band acts on: a
    // LowCut is heard through a HighCut, which passes the lows that the band removes.
    switch (shape) {
    case AnalogFilterPrototype::LowCut:
    case AnalogFilterPrototype::LowShelf: soloShape = AnalogFilterPrototype::HighCut; break;
    case AnalogFilterPrototype::HighCut:
    case AnalogFilterPrototype::HighShelf: soloShape = AnalogFilterPrototype::LowCut; break;
    case AnalogFilterPrototype::TiltShelf: soloShape = AnalogFilterPrototype::TiltShelf; break;
    default: soloShape = AnalogFilterPrototype::BandPass; break;
    }
    soloFilter->shape.set(soloShape);

    float gain = 1.0f;
    if (shape == AnalogFilterPrototype::Bell) {
        // Converts decibels to an amplitude factor: +6 gives about 2.0. A negative gain would give
        // less than 1 and is held at 1, so a band that cuts is not soloed more quietly.
        const float g = float(std::exp(double(set->gain.getValue()) * 0.1151292546497023));
        gain = g > 1.0f ? g : 1.0f;
    }
    // The filters are tuned before the mixer targets move from the full signal to the solo branch.
    updateSoloFilter();
    solo.source.setTarget(gain);
    wet.source.setTarget(0.0f);
}

void OrvellaProcessor::OrvellaChannel::updateSoloFilter() {
    if (soloBand < 0) return;
    const EQParameterSet* set = processor->getBand(soloBand);
    if (!set) return;
    const AnalogFilterPrototype::Shape shape = set->shape.getEnumValue();
    const std::int32_t slope = std::int32_t(set->slope.getEnumValue());
    const float q = knobToQ(set->q.getValue());
    const float frequency = set->frequency.getValue();

    float soloFrequency = frequency;
    if (shape == AnalogFilterPrototype::LowShelf || shape == AnalogFilterPrototype::HighShelf) {
        const float qEdge = slope == 0 ? 1.0f : q;
        // This reduces to b = 1 / (scaled Q * order), and s + b and s - b are reciprocal. With a
        // scaled Q of 1 and order 2, b is 0.5 and s about 1.118, so a LowShelf at 1000 Hz gets its
        // edge at about 1618 Hz and a HighShelf at about 618 Hz.
        const double b = 0.5 / double(scaleQForShape(shape, qEdge)) * 2.0 / double(slopeToOrder(shape, slope));
        const double s = std::sqrt(b * b + 1.0);
        // The frequency value is a base-2 logarithm, so the edge is worked out on a linear scale
        // and converted back.
        const double f = std::exp2(double(frequency));
        const double edge = shape == AnalogFilterPrototype::LowShelf ? (s + b) * f : (s - b) * f;
        soloFrequency = float(std::log2(edge));
    }
    soloFilter->getFrequencySource().setTarget(soloFrequency);

    const bool pre = shape == AnalogFilterPrototype::Bell || shape == AnalogFilterPrototype::Notch;
    // Bell and Notch are isolated by two band passes in series; for other shapes the first one is
    // switched off.
    soloPreFilter->enabled.set(pre);
    float soloQ = 1.0f;
    if (pre) {
        soloPreFilter->getFrequencySource().setTarget(frequency);
        soloPreFilter->getQSource().setTarget(q * (shape == AnalogFilterPrototype::Bell ? 0.4f : 0.9f));
        // Gentler slopes get a narrower solo band relative to their Q: order 2 gives 3 * q, order
        // 4 gives 2 * q.
        soloQ = (4.0f / float(slopeToOrder(shape, slope)) + 1.0f) * q;
    } else if (shape == AnalogFilterPrototype::TiltShelf || shape == AnalogFilterPrototype::BandPass) {
        soloQ = q;
    }
    soloFilter->getQSource().setTarget(soloQ);
    soloFilter->getGainSource().setTarget(set->gain.getValue());
}

} // namespace equaliser
