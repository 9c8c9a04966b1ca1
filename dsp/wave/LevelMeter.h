// Measures the level of one signal for a display. On the audio thread each block is reduced to
// one extreme value and published without locking; the display side turns what was published into
// three levels in dB with their own ballistics:
//   0 fast level:  jumps to peaks, holds for the peak window, then falls at the fast fall rate;
//   1 held level:  holds each peak for the hold time, then falls at the held fall rate, holding
//                  again at the highest value seen in the second half of the previous hold;
//   2 maximum:     the largest value since resetPeaks().
// When no audio arrives (the host stopped processing), reading decays the levels as if silence
// had arrived for the time that passed, measured by a wall-clock timer.
//
// Direction 1 is the usual meter; any other direction mirrors everything (levels jump down and
// rise back, the ceiling is the rest value).
//
// Threads: produce() [audio] only writes the published slots and the sequence; getLevel() and
// resetPeaks() [display] own the levels. Settings and rate changes reset the levels directly, so
// they must not run while the display reads.
#pragma once
#include "dsp/AlignedArray.h"
#include "dsp/DisplaySources.h"
#include "dsp/wave/Producer.h"
#include "foundation/IntervalTimer.h"
#include "foundation/Property.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace dsp {

class LevelMeter : public wave::Source, public LevelSource, public PropertyOwner {
public:
    // Writes a block in another form for measuring (for example oversampled): factor output samples
    // per input sample.
    class Converter {
    public:
        virtual ~Converter() = default;
        virtual void convert(const float* input, float* output, std::int32_t frames) = 0;
    };

    // [construction] Measures with the platform's millisecond timer.
    explicit LevelMeter(wave::Environment* environment);
    // [construction] Measures with the given timer, which the meter owns.
    LevelMeter(wave::Environment* environment, IntervalTimer* timer);
    ~LevelMeter() override;

    // Settings. Those that tell the meter (all but clip hold and idle interval, which are read when
    // used) recompute the derived values; a change of direction, input kind, decibel conversion,
    // floor or ceiling also resets the levels and drops unread data.
    Property<std::int32_t> direction{this, 1};
    // With direction 1 and a ceiling above 0 dB: a value above 0 dB freezes the held level until
    // resetPeaks().
    Property<bool> clipHold{nullptr, true};
    Property<float> peakWindow{this, 0.05f};      // seconds the fast level holds
    Property<float> idleInterval{nullptr, 100.0f}; // ms without audio before reads decay the meter
    // 0 sample amplitudes, 1 values already in dB, 2 power values.
    Property<std::int32_t> inputKind{this, 0};
    Property<bool> preProcessing{this, false};
    Property<float> ceiling{this, 6.0f};           // dB
    Property<float> floor{this, -90.0f};           // dB
    Property<std::int32_t> decibelConversion{this, 1};
    Property<float> holdTime{this, 2.0f};          // seconds the held level holds
    Property<float> heldFallRate{this, 15.0f};     // dB per second
    Property<float> fastFallRate{this, 150.0f};    // dB per second

    // [construction] The producer measured (not owned); none at construction.
    void setInput(wave::Producer* producer) { input = producer; }
    wave::Producer* getInput() const { return input; }
    // [construction] Attaches a converter (owned) used while pre-processing is on; factor >= 1.
    void setConverter(Converter* converter, std::int32_t factor);

    // [audio]
    bool produce(AlignedArray<float>* output, std::int32_t frames, std::uint32_t flags) override;
    void sampleRateChanged() override;

    // [display] Takes in what was published, then returns level 0, 1 or 2 (dB); the reset value for
    // any other index.
    float getLevel(std::int32_t index) override;
    void resetPeaks() override;

    void propertyChanged(const void* property) override;
    // Recomputes the derived values from the settings and the sample rate.
    void updateSettings();

    float getResetValue() const { return resetValue; }
    std::int32_t getWindowSamples() const { return windowSamples; }
    std::int32_t getHoldSamples() const { return holdSamples; }

private:
    struct Slot {
        std::atomic<float> value{0.0f};
        std::atomic<std::int32_t> count{0};
    };

    bool rising() const { return direction.get() == 1; }
    float extreme(float a, float b) const;
    float clampLevel(float v) const;
    void resetLevels();
    void publish(float value, std::int32_t count);
    void update(float value, std::int32_t count);
    void updateLevel(std::int32_t i, float v, std::int32_t n);

    // Derived values.
    double effectiveRate = 44100.0;
    double fallPerSample[2] = {0.0, 0.0};
    std::int32_t windowSamples = 0;
    std::int32_t holdSamples = 0;
    float resetValue = -90.0f;
    float startValue = 0.0f;

    // Measurement state [display].
    float levels[3];
    std::int32_t counters[3] = {0, 0, 0};
    float heldPeak;
    bool clipped = false;
    bool idle = false;
    // Published blocks [audio -> display]: the newest slot holds the extreme and the sample count of
    // every block since the last read; -1 = nothing published since then.
    Slot slots[2];
    std::atomic<std::int32_t> sequence{-1};

    std::unique_ptr<IntervalTimer> timer;
    wave::Producer* input = nullptr;
    AlignedArray<float> converted;
    std::unique_ptr<Converter> converter;
    std::int32_t converterFactor = 1;
};

} // namespace dsp
