// What a parameter change does to the processor: the path, the band responses, the automatic gain,
// the channels' bands and the capture taps.
#include "equaliser/OrvellaProcessor.h"

#include "equaliser/BandResponse.h"
#include "equaliser/OrvellaChannelGraph.h"

using namespace framework;

namespace equaliser {

// Index -1 stands for all parameters at once. Only the mode and the resolution enter the latency,
// so other changes leave it alone.
void OrvellaProcessor::handleParameterChange(std::int32_t index, float, std::int32_t) {
    if (index == -1 || index == globals.processingMode.getIndex() || index == globals.processingResolution.getIndex())
        updateLatency();
}

// The path comes first because the later steps read what it sets: builtMode and plan decide
// whether the bands update, where the automatic gain is applied and whether kernels are asked to
// follow.
void OrvellaProcessor::applyParameterChange(std::int32_t index) {
    const bool all = index == -1;
    const std::int32_t channelCount = getChannelCount();

    if ((all || index == globals.outputPan.getIndex()) && channelCount >= 2)
        levelPan->pan.setTarget(globals.outputPan.getValue());

    bool pathRebuilt = false;
    if (all || index == globals.processingMode.getIndex() || index == globals.processingResolution.getIndex()) {
        // pollPathBuild() sets installing around its call, so the worker's finished path is
        // swapped in here and the steps below refresh bands, gain and kernels exactly as after a
        // direct rebuild.
        if (installing) {
            installPath(*workerParts);
            pathRebuilt = true;
        } else if (offThread.load(std::memory_order_acquire) && (!getAdapter() || getAdapter()->isRenderingRealtime())) {
            // The old path runs on until the worker has built the new one.
            pathWanted = true;
        } else {
            rebuildLinearPhase();
            pathRebuilt = true;
        }
    }

    const bool autoGainOn = globals.autoGain.getEnumValue() != AutoGainMode::Off;
    // Switching "Auto Gain" changes whether the bands keep their powers: every band updates.
    const bool gainSwitched = all || index == globals.autoGain.getIndex();
    bool gainDirty = gainSwitched;
    // With automatic gain off and mode 0 running, the responses are left as they are. Switching
    // the gain on later sets gainSwitched, which brings every band up to date before the factor is
    // computed.
    if (autoGainOn || builtMode != 0) {
        for (std::int32_t k = 0; k < kBandCount; ++k) {
            const EQParameterSet* set = getBand(k);
            // "Gain Scale" moves every band's gain.
            const bool changed = all || index == globals.gainScale.getIndex() ||
                                 (index >= set->state.getIndex() && index <= set->stereoPlacement.getIndex());
            if (changed && autoGainOn) gainDirty = true;
            if (changed || pathRebuilt || gainSwitched) {
                bandResponses[k]->update();
                if (plan)
                    for (auto& c : orvellaChannels)
                        if (c) c->requestKernelUpdate();
            }
        }
    }
    if (gainDirty || pathRebuilt) {
        autoGainFactor = computeAutoGain();
        // Applying the factor in this stage as well would count it twice in mode 2. A factor of
        // 0.5 gives a stage gain of 1.0 there and 0.5 in the other modes.
        const float stage = builtMode == 2 ? 1.0f : autoGainFactor;
        for (auto& c : orvellaChannels)
            if (c) {
                c->getAutoGainStage().gain.setTarget(stage);
                // In Linear Phase the factor is part of the kernel.
                if (plan) c->requestKernelUpdate();
            }
    }

    for (std::int32_t k = 0; k < kBandCount; ++k) {
        const EQParameterSet* set = getBand(k);
        if (!all && index != set->state.getIndex() && index != set->stereoPlacement.getIndex()) continue;
        const bool enabled = set->state.getEnumValue() == ItemEnableState::Enabled;
        for (std::int32_t c = 0; c < channelCount && c < 2; ++c)
            if (orvellaChannels[c]) orvellaChannels[c]->getBand(k).enabled.set(enabled && bandActsOnChannel(k, c));
    }

    const IndexedPluginParameter<bool>* shows[3] = {&globals.analyzer.showPreProcessing,
                                                     &globals.analyzer.showPostProcessing,
                                                     &globals.analyzer.showSideChain};
    // The position in shows is also the measurement's number in the capture, so the order of the
    // array must stay pre, post, side chain.
    for (std::int32_t i = 0; i < 3; ++i)
        if (all || index == shows[i]->getIndex()) capture->getMeasurement(i)->enabled.set(shows[i]->getEnumValue());

    GenericPluginProcessor::applyParameterChange(index);
}

// The poll follows the queue so that it compares a finished path with the newest parameters.
// Kernel costs come last and therefore include kernels of a path installed in this call.
void OrvellaProcessor::applyQueuedParameterChanges() {
    applyingQueue = true;
    GenericPluginProcessor::applyQueuedParameterChanges();
    pollPathBuild();
    applyingQueue = false;
    for (auto& c : orvellaChannels)
        if (c && c->isKernelCostDue()) c->updateKernelCost();
}

} // namespace equaliser
