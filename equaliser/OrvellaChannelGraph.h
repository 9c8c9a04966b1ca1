// One channel of the processor: the band chain, the path of the processing mode, the solo path and
// the output stages, as the signal path in OrvellaProcessor.h describes them.
#pragma once
#include "dsp/AlignedArray.h"
#include "dsp/FrequencyResponseSource.h"
#include "dsp/fft/FrequencyResponseKernel.h"
#include "dsp/wave/LevelMeter.h"
#include "dsp/wave/Mixer.h"
#include "dsp/wave/Router.h"
#include "dsp/wave/VolumeFilter.h"
#include "equaliser/EQFilter.h"
#include "equaliser/OrvellaProcessor.h"

#include <complex>
#include <cstdint>
#include <memory>

namespace equaliser {

class OrvellaProcessor::OrvellaChannel : public framework::GenericPluginProcessor::Channel, public dsp::DiscreteFrequencyResponseSource {
public:
    static constexpr std::int32_t kBandCount = OrvellaParameters::kBandCount;

    explicit OrvellaChannel(OrvellaProcessor* processor);
    ~OrvellaChannel() override;

    void parameterChanged(std::int32_t index) override;

    // The response the channel's kernel realises.
    Complex getResponse(std::int32_t bin) override;
    void getResponses(std::int32_t firstBin, Complex* out, std::int32_t count) override;
    float getPower(std::int32_t bin) override;
    // Natural Phase: analog over digital response of the counting bands, complex.
    void getNaturalResponses(std::int32_t firstBin, Complex* out, std::int32_t count);
    // The products A (analog) and D (digital) over the bands of bins first .. first + n - 1.
    static void computeNaturalProducts(BandResponse* const* counting, std::int32_t bands, std::int32_t first,
                                       std::int32_t n, double* aRe, double* aIm, double* dRe, double* dIm);
    // (A, D) times the bands' responses, band after band.
    static void multiplyNaturalProducts(BandResponse* const* counting, std::int32_t bands, std::int32_t first,
                                        std::int32_t n, double* aRe, double* aIm, double* dRe, double* dIm);
    void getPowers(std::int32_t firstBin, float* out, std::int32_t count) override;

    // The nodes of one path of a channel.
    struct PathNodes {
        std::unique_ptr<dsp::FrequencyResponseKernel> kernel;
        std::unique_ptr<PathConvolver> convolver;
        std::unique_ptr<PathDelay> inputDelay;
        std::unique_ptr<PathDelay> sideChainDelay;
        // The products of the bands that did not move, kept between Natural Phase rebuilds.
        dsp::AlignedArray<double> steadyProducts;
    };
    // Deletes the convolver, its kernel and the delays.
    void clearPath();
    // Takes the path's nodes out of the graph (they stay where they are).
    void deactivatePath();
    // Puts the nodes (built detached, or none for Zero Latency) in place of the deactivated ones,
    // which are left in nodes, and wires them.
    void installPath(PathNodes& nodes);
    // Also weighs the spectrum sampling of the rebuild by what its band responses will cost, so the
    // rebuild spreads that work as evenly over its period as its transforms. While the processor
    // applies queued changes the weighing waits for the end of the queue (updateKernelCost).
    void requestKernelUpdate();
    void updateKernelCost();
    bool isKernelCostDue() const { return kernelCostDue; }
    PathConvolver* getConvolver() const { return convolver.get(); }
    PathDelay* getInputDelay() const { return inputDelay.get(); }
    void updateSolo();
    void updateSoloFilter();
    // out := the product of the powers of every enabled band acting on this channel.
    void multiplyBandPowers(float* out);

    BandFilter& getBand(std::int32_t k) { return *bands[k]; }
    dsp::wave::Producer* getChainInput();
    std::int32_t getSoloBand() const { return soloBand; }
    EQFilter& getSoloPreFilter() { return *soloPreFilter; }
    EQFilter& getSoloFilter() { return *soloFilter; }
    dsp::Mixer& getMixer() { return *mixer; }
    dsp::VolumeFilter& getOutputStage() { return *outputStage; }
    dsp::VolumeFilter& getAutoGainStage() { return *autoGainStage; }
    dsp::LevelMeter& getLevelMeter() { return *levelMeter; }
    dsp::Router* getInputRouter() const { return inputRouter.get(); }
    dsp::Router* getPreRouter() const { return preRouter.get(); }
    dsp::Router* getOutputRouter() const { return outputRouter.get(); }

private:
    std::unique_ptr<BandFilter> bands[kBandCount];
    std::unique_ptr<PathConvolver> convolver;
    std::unique_ptr<PathDelay> inputDelay;
    std::unique_ptr<PathDelay> sideChainDelay;
    std::unique_ptr<dsp::FrequencyResponseKernel> kernel;
    std::complex<double> heldResponse{0.0, 0.0};
    // Natural Phase: the products over the bands that kept their responses while others changed
    // (keyed by those bands), so that each later rebuild multiplies in only the changed ones; the
    // bands' versions then, and at the last sampling.
    SharedBins steady;
    dsp::AlignedArray<double> steadyProducts;
    std::uint64_t steadyKey = 0;
    std::uint64_t steadyVersions[kBandCount] = {};
    std::uint64_t seenVersions[kBandCount] = {};
    bool kernelCostDue = false;
    std::unique_ptr<dsp::Router> inputRouter;
    std::unique_ptr<dsp::Router> preRouter;
    std::unique_ptr<dsp::Router> outputRouter;
    std::unique_ptr<dsp::LevelMeter> levelMeter;
    OrvellaProcessor* processor;
    std::int32_t soloBand = -1;
    std::unique_ptr<EQFilter> soloPreFilter;
    std::unique_ptr<EQFilter> soloFilter;
    std::unique_ptr<dsp::Mixer> mixer;
    std::unique_ptr<dsp::VolumeFilter> outputStage;
    std::unique_ptr<dsp::VolumeFilter> autoGainStage;
};

} // namespace equaliser
