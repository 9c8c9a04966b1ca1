/*
 * Copies frames from the measurements' sources into one ring per measurement channel and, each
 * time a quarter of the transform length has been filled, transforms the newest stretch of every
 * ring in use. The first reader lock starts this through analyse(); nested locks see the same
 * result. Rings, workspaces and the per-measurement channel counts are allocated in the
 * constructor, and one write position serves all rings, so the channels advance in step. That
 * position outlives a call, so audio short of a full hop waits in the rings for the next analysis.
 */
#include "dsp/RealTimeFrequencyAnalyzer.h"

#include <algorithm>
#include <cstring>

namespace dsp {

namespace {

// Samples per channel one analysis reads at most.
constexpr std::int64_t kMaxAnalysedSamples = std::int64_t(1) << 22;

// Doubles from 8 until n is reached, so 3000 gives 4096, and 0 or a negative n gives 8. The bound
// at 1 << 30 keeps the shift from overflowing.
std::int32_t powerOfTwoAtLeast(std::int32_t n) {
    std::int32_t p = 8;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

} // namespace

// ---- SpectrumMeasurement ------------------------------------------------------------------------

RealTimeFrequencyAnalyzer::SpectrumMeasurement::SpectrumMeasurement(RealTimeFrequencyAnalyzer* analyser)
    : analyser(analyser), spectrum(analyser->transformSize) {}

void RealTimeFrequencyAnalyzer::SpectrumMeasurement::lock() { analyser->lockReader(); }

void RealTimeFrequencyAnalyzer::SpectrumMeasurement::unlock() { analyser->unlockReader(); }

std::int32_t RealTimeFrequencyAnalyzer::SpectrumMeasurement::getBinCount() { return analyser->spectrumLength; }

// ---- Analyser -----------------------------------------------------------------------------------

RealTimeFrequencyAnalyzer::RealTimeFrequencyAnalyzer(std::int32_t measurementCount, std::int32_t channels,
                                                     std::int32_t size, float sideLobeLevel)
    : fftSize(nullptr, powerOfTwoAtLeast(size)),
      transformSize(powerOfTwoAtLeast(size)),
      channelsPerMeasurement(std::max(channels, 1)) {
    measurementCount = std::max(measurementCount, 1);
    // The transform must exist before the workspaces, which are constructed from it. The
    // measurements read transformSize, already set by the initialiser list.
    transform = std::make_unique<FFT>(transformSize);
    transform->setWindow(FFT::Kaiser, sideLobeLevel);
    transform->setLength(transformSize);
    spectrumLength = transformSize;
    for (std::int32_t m = 0; m < measurementCount; ++m)
        measurements.push_back(std::make_unique<SpectrumMeasurement>(this));
    analysedChannels.resize(std::size_t(measurementCount), 0);
    // Rings and workspaces share one flat index, m * channelsPerMeasurement + c.
    const std::int32_t pairs = measurementCount * channelsPerMeasurement;
    rings.resize(std::size_t(pairs));
    for (std::int32_t i = 0; i < pairs; ++i) {
        rings[std::size_t(i)].resize(transformSize);
        workspaces.push_back(std::make_unique<FFTWorkspace>(*transform));
    }
}

RealTimeFrequencyAnalyzer::~RealTimeFrequencyAnalyzer() = default;

RealTimeFrequencyAnalyzer::SpectrumMeasurement* RealTimeFrequencyAnalyzer::getMeasurement(std::int32_t i) const {
    if (i < 0 || i >= std::int32_t(measurements.size())) return nullptr;
    return measurements[std::size_t(i)].get();
}

std::int32_t RealTimeFrequencyAnalyzer::getAnalysisLength() const {
    return std::min(powerOfTwoAtLeast(fftSize.get()), transformSize);
}

void RealTimeFrequencyAnalyzer::lockReader() {
    // Only the step from 0 to 1 analyses, so the spectra stay unchanged while nested locks are
    // held.
    if (lockCount++ == 0) analyse();
}

void RealTimeFrequencyAnalyzer::unlockReader() {
    // An unlock without a matching lock is ignored; a negative count would keep the next lock from
    // analysing.
    if (lockCount > 0) --lockCount;
}

void RealTimeFrequencyAnalyzer::analyse() {
    const std::int32_t measurementCount = std::int32_t(measurements.size());
    for (auto& m : measurements)
        if (m->source) m->source->lock();

    // Frame size and count come from the first source: all of them normally read one capture buffer.
    std::int32_t frameSize = 0;
    std::int32_t frameCount = 0;
    for (auto& m : measurements) {
        if (!m->source) continue;
        frameSize = m->source->getFrameSize();
        frameCount = m->source->getFrameCount();
        break;
    }

    // Channels analysed per measurement: never more than the rings made for it.
    std::int32_t* channelsOf = analysedChannels.data();
    for (std::int32_t m = 0; m < measurementCount; ++m) {
        AudioSource* source = measurements[std::size_t(m)]->source;
        // A measurement without a source gets zero channels, which keeps the copy loop below from
        // dereferencing its null source.
        const std::int32_t n = source ? source->getChannelCount() : 0;
        channelsOf[m] = std::clamp(n, 0, channelsPerMeasurement);
    }

    const std::int32_t length = getAnalysisLength();
    if (length != spectrumLength) {
        // Clearing removes bins of a longer previous transform, which the shorter one would no
        // longer overwrite.
        for (auto& m : measurements) m->spectrum.clear();
        spectrumLength = length;
    }
    transform->setLength(length);
    const std::int32_t hop = length / 4;
    const std::int32_t bins = length / 2 + 1;

    // A source that claims more audio than any capture holds: only its newest frames are analysed.
    std::int32_t pass = 0;
    std::int32_t frame = 0;
    // The product is formed in 64 bits because it can exceed 32. With frames of 512 samples the
    // limit is 8192 frames, so of 10000 frames the first 1808 are skipped.
    if (frameSize > 0 && std::int64_t(frameCount) * frameSize > kMaxAnalysedSamples)
        frame = frameCount - std::int32_t(kMaxAnalysedSamples / frameSize);
    std::int32_t offset = 0;
    bool more = frameSize > 0;
    while (more) {
        // Samples missing to the next multiple of hop. With length 2048, hop is 512; at write
        // position 700, 324 are needed to reach 1024. This also realigns the position after a
        // length change.
        std::int32_t need = hop - writePosition % hop;
        while (need > 0) {
            if (frame >= frameCount) {
                more = false;
                break;
            }
            // A chunk ends at the frame's end or the hop boundary, whichever is nearer. As the
            // ring size is a multiple of hop, no copy runs past the ring's end.
            const std::int32_t chunk = std::min(need, frameSize - offset);
            for (std::int32_t m = 0; m < measurementCount; ++m) {
                AudioSource* source = measurements[std::size_t(m)]->source;
                for (std::int32_t c = 0; c < channelsOf[m]; ++c) {
                    float* dst = ring(m, c) + writePosition;
                    // A source that holds fewer or shorter frames than the first one reads as silence.
                    const float* src = nullptr;
                    if (source->getFrameSize() == frameSize && frame < source->getFrameCount())
                        src = source->getFrame(frame, c);
                    if (src)
                        std::memcpy(dst, src + offset, std::size_t(chunk) * sizeof(float));
                    else
                        std::memset(dst, 0, std::size_t(chunk) * sizeof(float));
                }
            }
            offset += chunk;
            if (offset == frameSize) {
                ++frame;
                offset = 0;
            }
            writePosition += chunk;
            need -= chunk;
        }
        if (!more) break;

        // A hop boundary: one transform per measurement channel over the last `length` samples.
        const std::int32_t start = (writePosition - length + transformSize) % transformSize;
        // The span may wrap. With a ring of 8192, length 2048 and write position 1024, start is
        // 7168: 1024 samples come from the ring's end, then 1024 from its beginning.
        const std::int32_t first = std::min(length, transformSize - start);
        for (std::int32_t m = 0; m < measurementCount; ++m) {
            SpectrumMeasurement& measurement = *measurements[std::size_t(m)];
            ++measurement.updateCount;
            for (std::int32_t c = 0; c < channelsOf[m]; ++c) {
                FFTWorkspace& workspace = *workspaces[std::size_t(m * channelsPerMeasurement + c)];
                const float* samples = ring(m, c);
                workspace.loadWindowed(0, samples + start, first);
                if (first < length) workspace.loadWindowed(first, samples, length - first);
                workspace.runForward(transform->totalCost());
                // The first channel of the first hop overwrites the previous analysis; later ones
                // merge into it. If no hop completes, the old spectrum and update count stay.
                if (pass == 0 && c == 0)
                    workspace.storeMagnitudes(measurement.spectrum.data(), bins);
                else
                    workspace.mergeMagnitudes(measurement.spectrum.data(), bins);
            }
        }
        // Wraps only after the transforms; until then the position may equal transformSize, which
        // the modulo for start handles.
        if (writePosition == transformSize) writePosition = 0;
        ++pass;
    }

    for (auto& m : measurements)
        if (m->source) m->source->unlock();
}

} // namespace dsp
