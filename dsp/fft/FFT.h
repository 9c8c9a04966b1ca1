// The library's real-input, power-of-two Fourier transform, runnable in slices of its cost.
//
// Half-complex spectrum of a length-L transform (no scaling on the forward transform):
//
//   position   0      1   ...  L/2-1    L/2      L/2+1  ...  L-1
//   value      A_0    A_1 ...  A_L/2-1  A_L/2    B_1    ...  B_L/2-1
//
//   A_k = sum x[n] cos(2 pi n k / L)  (real part of X_k = sum x[n] e^(-2 pi i n k / L))
//   B_k = sum x[n] sin(2 pi n k / L)  (minus the imaginary part of X_k)
//
// The forward transform runs stages 1 .. log2 L - 1. Stage 1 is a four-point transform of the samples
// read in bit-reversed order, stage 2 makes 8-blocks, and stage s >= 3 joins pairs of half-complex
// blocks of 2^s values into blocks of 2^(s+1). Each stage reads one workspace buffer and writes the
// other, and has a fixed cost in work units (stage 1: 3L, stages 2-9: L, from stage 10: 2L), so a
// transform can be spread over many calls: FFTWorkspace::runForward(units) runs that many units.
//
// A call that pays for several whole stages runs them in fewer sweeps over memory (stages 1-3 at
// once, then two stages per sweep, the short-block ones chunk by chunk). Every value is computed with
// the same arithmetic as stage by stage, so the result does not depend on how a transform is sliced.
#pragma once
#include "dsp/AlignedArray.h"

#include <cstdint>
#include <vector>

namespace dsp {

class FFT {
public:
    enum WindowKind : std::int32_t { Rectangular = 0, Hann = 1, Hamming = 2, Kaiser = 3 };

    // [any] Capacity = the smallest power of two >= size, at least 8 (the smallest transform). No
    // length is set yet: setLength must come before any transform.
    explicit FFT(std::int32_t size);
    ~FFT();
    FFT(const FFT&) = delete;
    FFT& operator=(const FFT&) = delete;

    // Length = the smallest power of two >= n (at least 8) and rebuilds the tables; the same length
    // again does nothing. A length beyond the capacity is refused: false, nothing changes.
    // Allocates nothing (tables are sized for the capacity).
    bool setLength(std::int32_t n);

    // Window kind (any other value acts as rectangular) and Kaiser side-lobe level in dB. Recomputes
    // the window when a length is set and the kind or the parameter changed.
    void setWindow(std::int32_t kind, float parameter);
    // Recomputes the window of the current length and the amplitude normalisation 2 / sum.
    void updateWindow();

    std::int32_t capacity() const { return capacity_; }
    std::int32_t length() const { return length_; }
    std::int32_t log2Length() const { return log2Length_; }
    float inverseLength() const { return inverseLength_; }
    float amplitudeNormalisation() const { return amplitudeNormalisation_; }
    std::int32_t totalCost() const { return totalCost_; }
    // Work units of stage s (1 .. log2 L - 1).
    std::int32_t stageCost(std::int32_t stage) const { return stageCosts_[stage]; }
    std::int32_t windowKind() const { return windowKind_; }
    float windowParameter() const { return windowParameter_; }
    const float* window() const { return window_.data(); }
    const std::int32_t* indexTable() const { return indexTable_.data(); }
    // Twiddles of stage s >= 3: groups of four sines then the four matching cosines of k pi / 2^s.
    const float* twiddles(std::int32_t stage) const { return twiddles_.data() + ((1 << stage) - 8); }
    // The twiddles of stage s >= 4 in the mirrored order the two-stage sweeps read (bins Q - 4g - j).
    const float* mirroredTwiddles(std::int32_t stage) const {
        return twiddles_.data() + (capacity_ - 8) + ((1 << stage) - 8);
    }

    // Kaiser beta for a side-lobe level in dB.
    static double kaiserBeta(double sideLobeDb);

private:
    // Window values for n in [start, length) into window_; returns the sum the normalisation uses.
    double computeWindow(std::int32_t start, double sum);

    std::vector<std::int32_t> indexTable_;
    float inverseLength_ = 0.0f;
    std::int32_t capacity_ = 0;
    float amplitudeNormalisation_ = 0.0f;
    std::int32_t totalCost_ = 0;
    std::vector<std::int32_t> stageCosts_;
    AlignedArray<float> twiddles_;
    std::int32_t log2Length_ = 0;
    std::int32_t windowKind_ = Hann;
    float windowParameter_ = 60.0f;
    std::vector<float> window_;
    std::int32_t length_ = 0;
};

// One running transform: the two buffers and the cursor (stage, position, units done in the stage).
// [audio] after construction: nothing allocates.
class FFTWorkspace {
public:
    explicit FFTWorkspace(const FFT& transform);
    // A workspace whose second buffer is `scratch` (capacity values, 16-byte aligned), shared with
    // other workspaces of the transform that never run at the same time. Call keepResultInOwnBuffer
    // after each completed transform so the result survives the others' use of the scratch.
    FFTWorkspace(const FFT& transform, float* scratch);
    FFTWorkspace(const FFTWorkspace&) = delete;
    FFTWorkspace& operator=(const FFTWorkspace&) = delete;

    // current[offset + i] = samples[i] * window[offset + i]; ready for a forward transform.
    void loadWindowed(std::int32_t offset, const float* samples, std::int32_t count);
    // Runs up to `units` work units of the forward transform.
    void runForward(std::int32_t units);

    // Writes `count` complex values (re, im pairs, usual sign) for bins firstBin.. into the
    // half-complex layout; only the real part at bins 0 and L/2; stops after bin L/2. Ready for an
    // inverse transform.
    void loadSpectrum(std::int32_t firstBin, const float* pairs, std::int32_t count);
    // Runs up to `units` work units of the inverse transform; the result is L * x[n] in natural order.
    void runInverse(std::int32_t units);

    // out[i] = current[offset + i] / L, and the adding variant. Four at a time (whole groups of four
    // written) when both sides are 16-byte aligned, one at a time otherwise.
    void storeInverseOutput(std::int32_t offset, float* out, std::int32_t count) const;
    void addInverseOutput(std::int32_t offset, float* out, std::int32_t count) const;

    // Amplitude-normalised magnitude spectrum of `count` bins (bins past L/2 mirror), overwriting or
    // keeping the larger of old and new.
    void storeMagnitudes(float* out, std::int32_t count) const;
    void mergeMagnitudes(float* out, std::int32_t count) const;

    // With a shared scratch: moves the current buffer's contents into the own buffer when they sit
    // in the scratch (an exact copy; the cursor is kept). Otherwise nothing.
    void keepResultInOwnBuffer();

    // Cursor set-ups for data written straight into the current buffer.
    void resetForward();  // stage 1
    void resetInverse();  // stage log2 L

    float* data() { return current_; }
    const float* data() const { return current_; }
    const FFT& transform() const { return transform_; }
    std::int32_t stage() const { return stage_; }
    std::int32_t position() const { return position_; }
    std::int32_t stageCostDone() const { return stageCostDone_; }

private:
    // Runs the part of `stage` that `units` pays for; returns the units left over.
    template <typename Pass>
    std::int32_t runStage(std::int32_t& units, Pass&& pass);
    void swapBuffers();

    AlignedArray<float> otherStorage_;
    float* other_ = nullptr;  // capacity values inside otherStorage_ (see the constructor)
    std::int32_t stage_ = 1;
    std::int32_t position_ = 0;
    std::int32_t stageCostDone_ = 0;
    const FFT& transform_;
    AlignedArray<float> currentStorage_;
    float* own_ = nullptr;  // capacity values inside currentStorage_, on a 64-byte boundary
    float* current_ = nullptr;
    bool sharedScratch_ = false;
};

} // namespace dsp
