// Turns captured audio frames into magnitude spectra for the analyser display, on the display's
// thread and only when a reader locks a measurement: every hop of a quarter transform length of new
// audio (75 % overlap) yields one windowed transform per measurement channel. Within one analysis
// each bin keeps the maximum over the hops and over the channels of a measurement.
//
// Spectrum values are linear amplitudes: bin k (k x sample rate / L Hz) is the magnitude of the
// windowed transform times 2 / (sum of the window), so a full-scale sine on a bin reads 1.0.
//
// Reader protocol [display]: lock a measurement, read getUpdateCount(), getBinCount() and
// getSpectrum(), unlock. The lock that finds no other lock held runs the analysis over every frame
// that arrived since the previous one.
#pragma once
#include "dsp/AlignedArray.h"
#include "dsp/DisplaySources.h"
#include "dsp/fft/FFT.h"
#include "foundation/Property.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace dsp {

class RealTimeFrequencyAnalyzer {
public:
    class SpectrumMeasurement : public SpectrumSource {
    public:
        explicit SpectrumMeasurement(RealTimeFrequencyAnalyzer* analyser);

        void lock() override;
        void unlock() override;
        // The transform length's worth of values; bins 0 .. L/2 hold the spectrum, the others are 0.
        const float* getSpectrum() override { return spectrum.data(); }
        std::int32_t getBinCount() override;
        std::uint32_t getUpdateCount() override { return updateCount; }

        // The audio to analyse (not owned); none at construction.
        void setSource(AudioSource* audio) { source = audio; }
        AudioSource* getSource() const { return source; }

    private:
        friend class RealTimeFrequencyAnalyzer;

        RealTimeFrequencyAnalyzer* analyser;
        AudioSource* source = nullptr;
        AlignedArray<float> spectrum;
        std::uint32_t updateCount = 0;
    };

    // measurements and channels per measurement at least 1; the transform size becomes the next
    // power of two (at least 8): the ring length and the largest transform. The window is a Kaiser
    // window with the given side-lobe level (dB).
    RealTimeFrequencyAnalyzer(std::int32_t measurements, std::int32_t channelsPerMeasurement,
                              std::int32_t transformSize, float sideLobeLevel);
    virtual ~RealTimeFrequencyAnalyzer();
    RealTimeFrequencyAnalyzer(const RealTimeFrequencyAnalyzer&) = delete;
    RealTimeFrequencyAnalyzer& operator=(const RealTimeFrequencyAnalyzer&) = delete;

    // Transform length of the analysis, rounded up to a power of two and kept within 8 .. the
    // transform size; the transform size at construction. A new length starts the spectra from zero.
    Property<std::int32_t> fftSize;

    SpectrumMeasurement* getMeasurement(std::int32_t i) const;
    std::int32_t getMeasurementCount() const { return std::int32_t(measurements.size()); }
    std::int32_t getChannelsPerMeasurement() const { return channelsPerMeasurement; }
    std::int32_t getTransformSize() const { return transformSize; }
    // The length the analysis uses now.
    std::int32_t getAnalysisLength() const;
    std::int32_t getWritePosition() const { return writePosition; }

    // Consumes every frame the sources deliver; run by the first lock.
    void analyse();

private:
    void lockReader();
    void unlockReader();
    float* ring(std::int32_t m, std::int32_t c) { return rings[std::size_t(m * channelsPerMeasurement + c)].data(); }

    std::int32_t transformSize;
    std::vector<std::unique_ptr<FFTWorkspace>> workspaces;
    std::unique_ptr<FFT> transform;
    std::vector<AlignedArray<float>> rings;
    std::int32_t lockCount = 0;
    std::int32_t channelsPerMeasurement;
    std::vector<std::unique_ptr<SpectrumMeasurement>> measurements;
    std::int32_t writePosition = 0;
    std::int32_t spectrumLength = 0;
    std::vector<std::int32_t> analysedChannels;
};

} // namespace dsp
